#include "sequenceeditor/tracker_keys.h"

#include <algorithm>
#include <cstring>

#include "platform/screen_memory.h"
#include "sequenceeditor/track_blocks.h"
#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "sound/note_preview.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"
#include "voiceeditor/voice_editor.h"

TrackerKeyState Tracker;

namespace {

// The characters of the piano keys on a US layout, half-tone by half-tone
// from C of the base octave: the lower row, then the upper row on into
// the octave after.
constexpr const char kPianoKeys[] = "ZSXDCVGBHNJMQ2W3ER5T6Y7UI9O0P";

// Where each field stands in a cell (from the cell's first column) and how
// wide it is on the screen.
struct FieldPlace {
    int offset, width;
};
constexpr FieldPlace kFieldPlaces[] = {{1, 3}, {7, 1}, {8, 1}, {11, 3}, {14, 1}, {15, 1}};

int HexValue(uint8_t code) {
    if (code >= '0' && code <= '9') return code - '0';
    if (code >= 'A' && code <= 'F') return code - 'A' + 10;
    return -1;
}

// Down by the step width, to the last step when fewer remain.
void MoveDownByStepWidth() {
    int target = std::min<int>(kLastStep, Seq.CurrentStep + Seq.StepWidth);
    while (Seq.CurrentStep < target) MoveCursor(+1);
}

// The entry is done: the edited cell shows its new content, and the cursor
// moves on, back to the field's first place.
void StepOn(TrackerField first) {
    DrawCursorStep();
    ChangedFlag = true;
    MoveDownByStepWidth();
    Tracker.field = first;
}

uint8_t NoteVoice() { return Tracker.lastVoice != 0 ? Tracker.lastVoice : VoiceEditor.CurrentVoice; }

void PianoKey(uint8_t code) {
    const char* at = std::strchr(kPianoKeys, code);
    if (at == nullptr) {
        UnknownKeyTone();
        return;
    }
    int index = (Tracker.baseOctave - 1) * 12 + static_cast<int>(at - kPianoKeys);
    if (index >= kTableNotes) {
        LimitTone();
        return;
    }
    TrackCell& cell = CursorCell();
    cell.period = PeriodTable[index];
    cell.voice = NoteVoice();
    PreviewNote(cell.voice, cell.period);
    StepOn(kNoteField);
}

void VoiceDigit(uint8_t code) {
    if (code < '0' || code > '9') {
        UnknownKeyTone();
        return;
    }
    TrackCell& cell = CursorCell();
    int digit = code - '0';
    int voice = Tracker.field == kVoiceTens ? digit * 10 + cell.voice % 10 : cell.voice / 10 * 10 + digit;
    if (voice > Song.maxVoice) {
        LimitTone();
        return;
    }
    cell.voice = static_cast<uint8_t>(voice);
    if (voice != 0) Tracker.lastVoice = cell.voice;
    if (Tracker.field == kVoiceTens) {
        Tracker.field = kVoiceUnits;
        ChangedFlag = true;
    } else {
        StepOn(kVoiceTens);
    }
}

void EffectDigit(uint8_t code) {
    int value = HexValue(code);
    if (value < 0) {
        UnknownKeyTone();
        return;
    }
    TrackCell& cell = CursorCell();
    auto digit = static_cast<uint8_t>(value);
    if (Tracker.field == kEffectField) cell.effect = digit;
    if (Tracker.field == kParamHigh) cell.param = static_cast<uint8_t>(digit << 4 | (cell.param & 15));
    if (Tracker.field == kParamLow) {
        cell.param = static_cast<uint8_t>((cell.param & 0xF0) | digit);
        StepOn(kEffectField);
        return;
    }
    Tracker.field = static_cast<TrackerField>(Tracker.field + 1);
    ChangedFlag = true;
}

// A piano key, a voice digit or an effect digit, by the field under the cursor.
void TypeInField(uint8_t code) {
    if (Tracker.field == kNoteField)
        PianoKey(code);
    else if (Tracker.field <= kVoiceUnits)
        VoiceDigit(code);
    else
        EffectDigit(code);
}

void ClearField() {
    TrackCell& cell = CursorCell();
    if (Tracker.field == kNoteField) {
        cell.period = 0;
        StepOn(kNoteField);
    } else if (Tracker.field <= kVoiceUnits) {
        cell.voice = 0;
        StepOn(kVoiceTens);
    } else {
        cell.effect = 0;
        cell.param = 0;
        StepOn(kEffectField);
    }
}

void FieldLeft() {
    if (Tracker.field != kNoteField) {
        Tracker.field = static_cast<TrackerField>(Tracker.field - 1);
        return;
    }
    Tracker.field = kParamLow;
    Seq.CurrentChannel = Seq.CurrentChannel == 1 ? Song.channelCount : Seq.CurrentChannel - 1;
    ShowCursorChannel();
}

void FieldRight() {
    if (Tracker.field != kParamLow) {
        Tracker.field = static_cast<TrackerField>(Tracker.field + 1);
        return;
    }
    Tracker.field = kNoteField;
    Seq.CurrentChannel = Seq.CurrentChannel == Song.channelCount ? 1 : Seq.CurrentChannel + 1;
    ShowCursorChannel();
}

void OctaveDown() {
    if (Tracker.baseOctave > 1)
        --Tracker.baseOctave;
    else
        LimitTone();
}

void OctaveUp() {
    if (Tracker.baseOctave < 3)
        ++Tracker.baseOctave;
    else
        LimitTone();
}

// The shown cells of the step as the song starts them, then down by the step width.
void PlayStep() {
    TrackCell shown[kChannels];
    for (int c = Seq.FirstChannel; c <= LastShownChannel(); ++c)
        shown[c - Seq.FirstChannel] = Song.chain.currentTrack->Cell(Seq.CurrentStep, c);
    PreviewStep(shown);
    MoveDownByStepWidth();
}

const KeyCommand kTrackerKeys[] = {
    {Ext(scan::Left), Do<FieldLeft>, kMoving, "Previous field of six: note, voice, effect digits"},
    {Ext(scan::Right), Do<FieldRight>, kMoving, "Next field, after the parameter the next channel"},
    {Plain('Z'), TypeInField, kEditing, "On the note: C D E F G A B of the base octave", 0, "Z X C V B N M"},
    {Plain('X'), TypeInField},
    {Plain('C'), TypeInField},
    {Plain('V'), TypeInField},
    {Plain('B'), TypeInField},
    {Plain('N'), TypeInField},
    {Plain('M'), TypeInField},
    {Plain('S'), TypeInField, kEditing, "On the note: C# D# F# G# A# of the base octave", 0, "S D G H J"},
    {Plain('D'), TypeInField},
    {Plain('G'), TypeInField},
    {Plain('H'), TypeInField},
    {Plain('J'), TypeInField},
    {Plain('Q'), TypeInField, kEditing, "On the note: C..B of the octave above", 0, "Q W E R T Y U"},
    {Plain('W'), TypeInField},
    {Plain('E'), TypeInField},
    {Plain('R'), TypeInField},
    {Plain('T'), TypeInField},
    {Plain('Y'), TypeInField},
    {Plain('U'), TypeInField},
    {Plain('2'), TypeInField, kEditing, "On the note: C# D# F# G# A# of the octave above", 0, "2 3 5 6 7"},
    {Plain('I'), TypeInField, kEditing, "On the note: C C# D D# E two octaves above", 0, "I 9 O 0 P"},
    {Plain('O'), TypeInField},
    {Plain('P'), TypeInField},
    {Plain('0'), TypeInField, kEditing, "Voice digits; effect and parameter digits 0..F", '9'},
    {Plain('A'), TypeInField, kEditing, "Voice digits; effect and parameter digits 0..F", 'F'},
    {Plain('.'), Do<ClearField>, kEditing, "Clear the field: note, voice, or effect and value"},
    {Plain('/'), Do<OctaveDown>, kEditing, "Base octave down (shown at the status line's end)"},
    {Plain('*'), Do<OctaveUp>, kEditing, "Base octave up"},
    {Plain('\''), Do<PlayStep>, kOperations, "Play the step's four cells, then down by the width"},
};

// The cells' colours stay; their background becomes the highlight's (in a
// block, the plain cells').
void Highlight(int column, int row, int width, uint8_t highlight) {
    for (int c = column; c < column + width; ++c) {
        uint8_t attr = static_cast<uint8_t>((highlight & 0xF0) | (VideoReadAttr(c, row) & 0x0F));
        VideoWriteChars(c, row, VideoReadChar(c, row), attr, 1);
    }
}

}  // namespace

void ResetTrackerKeys() { Tracker = TrackerKeyState{}; }

void ToggleTrackerKeys() { Tracker.on = !Tracker.on; }

bool TrackerKey(PcKey key) { return Tracker.on && RunKeyCommand(kTrackerKeys, key); }

std::span<const KeyCommand> TrackerKeys() { return kTrackerKeys; }

void ShowTrackerStatus(bool highlight) {
    uint8_t octave = Tracker.on ? static_cast<uint8_t>('0' + Tracker.baseOctave) : ' ';
    // Black on cyan, as the status line's labels: off, the cell is as the frame left it.
    VideoWriteChars(kScreenColumns, 25, octave, Attr(kBlack, kCyan), 1);
    if (!Tracker.on || !highlight) return;
    const FieldPlace& place = kFieldPlaces[Tracker.field];
    uint8_t field = CellAttribute(Seq.CurrentStep, Seq.CurrentChannel, Shell.HighlightAttr);
    Highlight(ChannelColumn(Seq.CurrentChannel) + place.offset, Seq.CursorRow, place.width, field);
    Highlight(2, Seq.CursorRow, 2, Shell.HighlightAttr);  // the step number, as on the whole cell
}
