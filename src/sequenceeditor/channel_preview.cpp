#include "sequenceeditor/channel_preview.h"

#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "sound/song_player.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/line_editor.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"

const uint16_t SpeakerNoteTable[12] = {131, 139, 147, 155, 165, 174, 185, 196, 207, 220, 233, 247};

ChannelPreviewState Preview;

namespace {

// The delay field; the playing banner then covers the title.
void AskPreviewDelay() {
    SetBackground(kCyan);
    SetForeground(kWhite);
    DrawBox(18, 3, 62, 6, kSingle, true, true);
    PlaceCursor(1, 4);
    WriteCentered("- Play Channel -");
    WriteAt(19, 5, "Delay for each note (10-999 ms)  ==>     ms");
    Preview.PreviewDelay = static_cast<uint16_t>(EditNumber(55, 5, Preview.PreviewDelay, 10, 999));
    SetForeground(kLightCyan | kBlink);
    PlaceCursor(1, 4);
    WriteCentered("***  P L A Y I N G  ***");
}

// Shows the cursor step highlighted and sounds the note of the highest
// channel that holds the default voice, if that cell holds a table note.
void SoundStep() {
    bool matched = false;
    NotePosition sounded{};
    {
        KeptAttribute kept;
        CurrentAttr = Shell.HighlightAttr;
        for (int c = Seq.FirstChannel; c <= LastShownChannel(); ++c) DrawCell(c, Seq.CursorRow);
        for (int c = 1; c <= Song.channelCount; ++c) {
            const TrackCell& cell = Song.chain.currentTrack->Cell(Seq.CurrentStep, c);
            if (cell.voice == DefaultCell.voice) {
                sounded = PeriodToNote(cell.period);
                matched = true;
            }
        }
    }
    if (matched && sounded.octave < kNoOctave)
        SpeakerOn(static_cast<uint16_t>(SpeakerNoteTable[sounded.note] << sounded.octave));
    Delay(Preview.PreviewDelay);
    SpeakerOff();
    DrawCursorStep();
}

// The walk looks for a key once a step. An extended key fills two places of
// the PC's keyboard buffer, so it uses up the looks of two steps; it is no
// Esc, whatever its scan code.
struct StepLook {
    bool secondPlace = false;
    bool SawEsc() {
        if (secondPlace) {
            secondPlace = false;
            return false;
        }
        if (!KeyAvailable()) return false;
        PcKey key = ReadKeyCode();
        secondPlace = key.extended;
        return key == Plain(key::Esc);
    }
};

}  // namespace

void ResetChannelPreview() { Preview = ChannelPreviewState{}; }

void PlayChannelPreview() {
    // The speaker's tones are the walk's only sound.
    StopSongPlayer();
    if (DefaultCell.voice > Song.usedVoices) {
        ShowError("Invalid default-note");
        return;
    }
    OpenedDialog dialog;
    AskPreviewDelay();
    // Only Esc means something; the step it is seen at still sounds.
    StepLook look;
    bool esc = false;
    while (Seq.CurrentStep < kLastStep && !esc) {
        esc = look.SawEsc();
        SoundStep();
        MoveCursor(+1);
    }
    DoneSignal();
    dialog.Close();
    GoToFirstStep();
    FlushKeys();
}
