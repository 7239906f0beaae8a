/*
 * Changes cells of the current track: one cell's note, voice, effect or parameter, or the cursor
 * channel's whole column. Pitches are stored as periods, so a pitch change turns the period into
 * octave and note, works on the index octave * 12 + note and reads the new period from
 * PeriodTable. A period without a note comes back with octave kNoOctave, which must never reach
 * that index. Successful edits set ChangedFlag, and those that write across a channel or to a
 * given step also call MarkCurrentTrackChanged before the first write.
 */
#include "sequenceeditor/note_entry.h"

#include <string>

#include "sequenceeditor/track_view.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/line_editor.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

// 1-based position of key in the text, 0 when absent.
int PositionIn(const char* text, char key) {
    for (int i = 0; text[i] != '\0'; ++i)
        if (text[i] == key) return i + 1;
    return 0;
}

// Fills each step of the cursor channel from `first` on towards `last` with
// the cell one step further along, and empties step `last`.
void ShiftChannel(int first, int last) {
    TrackBlock* track = Song.chain.currentTrack;
    MarkCurrentTrackChanged();
    // The walk goes from `first` towards `last` so that each cell is read before it is
    // overwritten. InsertStep with the cursor on step 5 starts at kLastStep, whose old cell is
    // lost, ends by copying step 5 into step 6, and empties step 5.
    int direction = last > first ? 1 : -1;
    for (int s = first; s != last; s += direction)
        track->Cell(s, Seq.CurrentChannel) = track->Cell(s + direction, Seq.CurrentChannel);
    track->Cell(last, Seq.CurrentChannel) = EmptyCell;
    DrawChannels(Seq.CurrentChannel, Seq.CurrentChannel);
    ChangedFlag = true;
}

}  // namespace

void EnterNote(char key, int step, int channel) {
    if (key == 'B' || key == 'H') {
        bool switched = NoteNames[11][0] != key;
        SetTwelfthNoteLetter(key);
        // Every twelfth note on screen is named anew.
        if (switched) DrawShownChannels();
        // The lookup string below knows the twelfth note only as H, whichever letter is displayed.
        key = 'H';
    }
    // The x places stand for the sharps, so a match is the note number plus 1: C gives 1, D gives
    // 3, H gives 12. Space matches neither string and only fills in defaults.
    int letter = PositionIn("CxDxEFxGxAxH", key);
    int digit = PositionIn("123", key);
    MarkCurrentTrackChanged();
    TrackCell& cell = Song.chain.currentTrack->Cell(step, channel);
    if (cell.period == 0) cell.period = DefaultCell.period;
    NotePosition position = PeriodToNote(cell.period);
    if (digit > 0) {
        position.octave = static_cast<uint8_t>(digit - 1);
    } else if (letter > 0) {
        position.note = static_cast<uint8_t>(letter - 1);
        // A letter typed where there is no note yet lands in the octave that key 2 selects.
        if (position.octave == kNoOctave) position.octave = 1;
    }
    // For example, E in octave 1 is note 4 and reads entry 1 * 12 + 4 = 16.
    if (position.octave != kNoOctave) cell.period = PeriodTable[position.octave * 12 + position.note];
    // Only fields that are 0 take the default, so retyping a note keeps the cell's own voice,
    // effect and parameter.
    if (cell.voice == 0) cell.voice = DefaultCell.voice;
    if (cell.effect == 0) cell.effect = DefaultCell.effect;
    if (cell.param == 0) cell.param = DefaultCell.param;
    ChangedFlag = true;
}

void ChangeParameter() {
    TrackCell& cell = CursorCell();
    const EffectInfo& info = EffectTable[cell.effect & 15];
    OpenedDialog dialog;
    SetBackground(kLightGrey);
    SetForeground(kYellow);
    DrawBox(23, 6, 57, 16, kDouble, true, true);
    SetForeground(kWhite);
    PlaceCursor(1, 7);
    WriteCentered("Change \"" + info.longName + "\"");
    SetBackground(kBrown);
    bool single = info.label2.empty();
    // An effect with a second label packs two values of 0 to 15 into the byte: 74 is offered as 4
    // and 10, and put back together as 4 * 16 + 10. The edit limits keep the result within a byte.
    int values[2] = {single ? cell.param : cell.param / 16, cell.param % 16};
    int limit = single ? 255 : 15;
    for (int i = 1; i <= (single ? 1 : 2); ++i) {
        DrawBox(25, 4 * i + 5, 53, 4 * i + 7, kSingle, true, false);
        const std::string& label = i == 1 ? info.label1 : info.label2;
        WriteAt(27, 4 * i + 6, Decimal(i) + ". " + (label.empty() ? "Parameter" : label));
        values[i - 1] = EditNumber(47, 4 * i + 6, values[i - 1], 0, limit);
    }
    cell.param = static_cast<uint8_t>(single ? values[0] : values[0] * 16 + values[1]);
    dialog.Close();
    ChangedFlag = true;
}

void TransposeChannel() {
    TrackBlock* track = Song.chain.currentTrack;
    OpenedDialog dialog;
    ErrorFlag = false;
    SetForeground(kYellow);
    SetBackground(kMagenta);
    DrawBox(10, 10, 70, 16, kDouble, true, true);
    PlaceCursor(1, 11);
    WriteCentered("--- Transpose ---");
    WriteCentered("Current channel will be transposed...");
    SetForeground(kWhite);
    WriteAt(15, 14, "How many half-tone steps (-12 to +12)?");
    int halfTones = EditNumber(58, 14, 0, -12, 12);
    // This pass only checks, so one note out of range leaves the whole channel untouched, and each
    // offending step is reported. Octave 0, note 2, moved by -3 gives index -1, too low.
    for (int s = 0; s <= kLastStep; ++s) {
        NotePosition position = PeriodToNote(track->Cell(s, Seq.CurrentChannel).period);
        if (position.octave == kNoOctave) continue;
        int index = position.octave * 12 + position.note + halfTones;
        if (index >= 0 && index < kTableNotes) continue;
        ShowError("Note " + Decimal(s) + (index < 0 ? " is too low" : " is too high"));
        ErrorFlag = true;
    }
    if (!ErrorFlag) {
        MarkCurrentTrackChanged();
        for (int s = 0; s <= kLastStep; ++s) {
            TrackCell& cell = track->Cell(s, Seq.CurrentChannel);
            // The index needs no range check here because the first pass has accepted every note
            // of the channel.
            NotePosition position = PeriodToNote(cell.period);
            if (position.octave != kNoOctave)
                cell.period = PeriodTable[position.octave * 12 + position.note + halfTones];
        }
        DoneSignal();
        ChangedFlag = true;
    }
    dialog.Close();
    DrawChannels(Seq.CurrentChannel, Seq.CurrentChannel);
}

void InsertStep() { ShiftChannel(kLastStep, Seq.CurrentStep); }

void DeleteStep() { ShiftChannel(Seq.CurrentStep, kLastStep); }

void HalfToneUp() {
    TrackCell& cell = CursorCell();
    NotePosition position = PeriodToNote(cell.period);
    if (position.octave == kNoOctave) {
        Tone(50, 100);  // no note to raise: the limit tone, held longer
        RefusalBell();
        return;
    }
    int index = position.octave * 12 + position.note;
    // The highest note of the table stays where it is.
    if (index < kTableNotes - 1) ++index;
    cell.period = PeriodTable[index];
    ChangedFlag = true;
}

void NextEffect() {
    TrackCell& cell = CursorCell();
    cell.effect = cell.effect >= 15 ? 0 : static_cast<uint8_t>(cell.effect + 1);
    ChangedFlag = true;
}

// An arpeggio's parameter is cleared first: effect 0 with parameter 0 is
// "no effect", so the next PgUp wraps to command 15.
void PreviousEffect() {
    TrackCell& cell = CursorCell();
    if (cell.effect > 0) {
        --cell.effect;
    } else if (cell.param == 0) {
        cell.effect = 15;
    } else {
        LimitTone();
        cell.param = 0;
    }
    ChangedFlag = true;
}

void NextVoice() {
    TrackCell& cell = CursorCell();
    // Cycles through 0 to maxVoice; a voice already above maxVoice also goes to 0.
    cell.voice = cell.voice >= Song.maxVoice ? 0 : static_cast<uint8_t>(cell.voice + 1);
    ChangedFlag = true;
}

void PreviousVoice() {
    TrackCell& cell = CursorCell();
    cell.voice = cell.voice == 0 ? Song.maxVoice : static_cast<uint8_t>(cell.voice - 1);
    ChangedFlag = true;
}
