#include "sequenceeditor/sequence_editor.h"

#include "sequenceeditor/channel_preview.h"
#include "sequenceeditor/note_entry.h"
#include "sequenceeditor/note_tables.h"
#include "sequenceeditor/sequence_table_editor.h"
#include "sequenceeditor/track_operations.h"
#include "sequenceeditor/track_view.h"
#include "song/song.h"
#include "ui/screen_primitives.h"

namespace {

// A key without meaning here, and a move or change refused at a limit.
void UnknownKey() { Tone(75, 100); }
void RefuseAtLimit() { Tone(50, 75); }

TrackCell& CursorCell() { return Song.chain.currentTrack->Cell(Seq.CurrentStep, Seq.CurrentChannel); }

// The operations on whole tracks, channels and the play order, and the
// channel preview.
void TrackOperationKey(bool extended, uint8_t code) {
    if (!extended) {
        if (code == 16)
            ModifySequence();
        else
            ChangeTitle();
        return;
    }
    switch (code) {
        case 19: ResetChannel(); break;
        case 23: InsertTrack(); break;
        case 25: PlayChannelPreview(); break;
        case 32: DeleteTrack(); break;
        case 45: ExchangeChannel(); break;
        case 46: CopyChannel(); break;
    }
}

void ShowTrack(TrackBlock* track, uint8_t number) {
    Song.chain.currentTrack = track;
    Song.chain.currentTrackNo = number;
    GoToFirstStep();
}

void MoveSteps(int delta) {
    bool fits = delta < 0 ? Seq.CurrentStep >= Seq.StepWidth : Seq.CurrentStep <= kLastStep - Seq.StepWidth;
    if (!fits) {
        RefuseAtLimit();
        return;
    }
    for (int i = 0; i < Seq.StepWidth; ++i) MoveCursor(delta);
}

void LastTrack() {
    TrackBlock* track = Song.chain.currentTrack;
    uint8_t number = Song.chain.currentTrackNo;
    for (; track->next != nullptr; track = track->next) ++number;
    ShowTrack(track, number);
}

void NextTrack() {
    if (Song.chain.currentTrackNo < Song.trackCount && Song.chain.currentTrack->next != nullptr)
        ShowTrack(Song.chain.currentTrack->next, static_cast<uint8_t>(Song.chain.currentTrackNo + 1));
    else
        RefuseAtLimit();
}

void PreviousTrack() {
    if (Song.chain.currentTrack->prev == Song.chain.chainHead)
        RefuseAtLimit();
    else
        ShowTrack(Song.chain.currentTrack->prev, static_cast<uint8_t>(Song.chain.currentTrackNo - 1));
}

void ExtendedKey(uint8_t code) {
    switch (code) {
        case 20: TransposeChannel(); break;
        case 31: RotateChannels(); break;
        case 71:
            if (Seq.CurrentStep > 0) GoToFirstStep();
            break;
        case 72: MoveSteps(-1); break;
        case 73: PreviousEffect(); break;
        case 75: Seq.CurrentChannel = Seq.CurrentChannel == 1 ? kChannels : Seq.CurrentChannel - 1; break;
        case 77: Seq.CurrentChannel = Seq.CurrentChannel == kChannels ? 1 : Seq.CurrentChannel + 1; break;
        case 79:
            if (Seq.CurrentStep < kLastStep) {
                Seq.CurrentStep = kLastStep;
                Seq.CursorRow = kLastViewRow;
                DrawChannels(1, kChannels);
            }
            break;
        case 80: MoveSteps(+1); break;
        case 81: NextEffect(); break;
        case 82: InsertStep(); break;
        case 83: DeleteStep(); break;
        case 117: LastTrack(); break;
        case 118: NextTrack(); break;
        case 119: ShowTrack(Song.chain.chainHead->next, 1); break;
        case 132: PreviousTrack(); break;
        case 19: case 23: case 25: case 32: case 45: case 46: TrackOperationKey(true, code); break;
        default:
            if (code >= 120 && code <= 128)
                Seq.StepWidth = static_cast<uint8_t>(code - 119);
            else
                UnknownKey();
    }
}

void PlainKey(uint8_t code) {
    char key = static_cast<char>(code >= 'a' && code <= 'z' ? code - 32 : code);
    switch (key) {
        case 8:
            CursorCell() = EmptyCell;
            ChangedFlag = true;
            break;
        case 13: DefaultCell = CursorCell(); break;
        case '#': HalfToneUp(); break;
        case '+': NextVoice(); break;
        case '-': PreviousVoice(); break;
        case '0':
            CursorCell().period = 0;
            ChangedFlag = true;
            break;
        case '=':
            CursorCell().effect = 0;
            CursorCell().param = 0;
            ChangedFlag = true;
            break;
        case 'P': ChangeParameter(); break;
        case 16: case '"': TrackOperationKey(false, code); break;
        default:
            if (key == ' ' || (key >= '1' && key <= '3') || (key >= 'A' && key <= 'H'))
                EnterNote(key, Seq.CurrentStep, Seq.CurrentChannel);
            else
                UnknownKey();
    }
}

}  // namespace

void SequenceEditorKey(bool extended, uint8_t code) {
    if (extended)
        ExtendedKey(code);
    else
        PlainKey(code);
}

void RotateChannels() {
    TrackBlock* track = Song.chain.currentTrack;
    TrackCell last = track->Cell(Seq.CurrentStep, kChannels);
    for (int c = kChannels; c > 1; --c) track->Cell(Seq.CurrentStep, c) = track->Cell(Seq.CurrentStep, c - 1);
    track->Cell(Seq.CurrentStep, 1) = last;
    DrawCursorStep();
    ChangedFlag = true;
}
