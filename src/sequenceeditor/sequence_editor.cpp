#include "sequenceeditor/sequence_editor.h"

#include "sequenceeditor/channel_preview.h"
#include "sequenceeditor/note_entry.h"
#include "sequenceeditor/note_tables.h"
#include "sequenceeditor/sequence_table_editor.h"
#include "sequenceeditor/track_operations.h"
#include "sequenceeditor/track_view.h"
#include "song/song.h"
#include "ui/key_commands.h"
#include "ui/screen_primitives.h"

namespace {

void ShowTrack(TrackBlock* track, uint8_t number) {
    Song.chain.currentTrack = track;
    Song.chain.currentTrackNo = number;
    GoToFirstStep();
}

void MoveSteps(int delta) {
    bool fits = delta < 0 ? Seq.CurrentStep >= Seq.StepWidth : Seq.CurrentStep <= kLastStep - Seq.StepWidth;
    if (!fits) {
        LimitTone();
        return;
    }
    for (int i = 0; i < Seq.StepWidth; ++i) MoveCursor(delta);
}

void StepsUp() { MoveSteps(-1); }
void StepsDown() { MoveSteps(+1); }

void FirstStep() {
    if (Seq.CurrentStep > 0) GoToFirstStep();
}

void LastStep() {
    if (Seq.CurrentStep < kLastStep) {
        Seq.CurrentStep = kLastStep;
        Seq.CursorRow = kLastViewRow;
        DrawChannels(1, kChannels);
    }
}

void ChannelLeft() { Seq.CurrentChannel = Seq.CurrentChannel == 1 ? kChannels : Seq.CurrentChannel - 1; }
void ChannelRight() { Seq.CurrentChannel = Seq.CurrentChannel == kChannels ? 1 : Seq.CurrentChannel + 1; }

void FirstTrack() { ShowTrack(Song.chain.chainHead->next, 1); }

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
        LimitTone();
}

void PreviousTrack() {
    if (Song.chain.currentTrack->prev == Song.chain.chainHead)
        LimitTone();
    else
        ShowTrack(Song.chain.currentTrack->prev, static_cast<uint8_t>(Song.chain.currentTrackNo - 1));
}

void SetStepWidth(uint8_t altDigit) { Seq.StepWidth = static_cast<uint8_t>(altDigit - scan::Alt1 + 1); }

void ClearCell() {
    CursorCell() = EmptyCell;
    ChangedFlag = true;
}

void TakeAsDefault() { DefaultCell = CursorCell(); }

void ClearNote() {
    CursorCell().period = 0;
    ChangedFlag = true;
}

void ClearEffect() {
    CursorCell().effect = 0;
    CursorCell().param = 0;
    ChangedFlag = true;
}

void Note(uint8_t key) { EnterNote(static_cast<char>(key), Seq.CurrentStep, Seq.CurrentChannel); }

const KeyCommand kSequenceKeys[] = {
    {Ext(scan::Home), Do<FirstStep>},
    {Ext(scan::Up), Do<StepsUp>},
    {Ext(scan::PgUp), Do<PreviousEffect>},
    {Ext(scan::Left), Do<ChannelLeft>},
    {Ext(scan::Right), Do<ChannelRight>},
    {Ext(scan::End), Do<LastStep>},
    {Ext(scan::Down), Do<StepsDown>},
    {Ext(scan::PgDn), Do<NextEffect>},
    {Ext(scan::Ins), Do<InsertStep>},
    {Ext(scan::Del), Do<DeleteStep>},
    {Ext(scan::CtrlHome), Do<FirstTrack>},
    {Ext(scan::CtrlEnd), Do<LastTrack>},
    {Ext(scan::CtrlPgUp), Do<PreviousTrack>},
    {Ext(scan::CtrlPgDn), Do<NextTrack>},
    {Ext(scan::Alt1), SetStepWidth, scan::Alt9},
    {Ext(scan::AltT), Do<TransposeChannel>},
    {Ext(scan::AltS), Do<RotateChannels>},
    {Ext(scan::AltR), Do<ResetChannel>},
    {Ext(scan::AltC), Do<CopyChannel>},
    {Ext(scan::AltX), Do<ExchangeChannel>},
    {Ext(scan::AltI), Do<InsertTrack>},
    {Ext(scan::AltD), Do<DeleteTrack>},
    {Ext(scan::AltP), Do<PlayChannelPreview>},
    {Plain(key::CtrlP), Do<ModifySequence>},
    {Plain('"'), Do<ChangeTitle>},
    {Plain('A'), Note, 'H'},
    {Plain('1'), Note, '3'},
    {Plain(key::Space), Note},
    {Plain(key::Backspace), Do<ClearCell>},
    {Plain('0'), Do<ClearNote>},
    {Plain('='), Do<ClearEffect>},
    {Plain(key::Enter), Do<TakeAsDefault>},
    {Plain('#'), Do<HalfToneUp>},
    {Plain('+'), Do<NextVoice>},
    {Plain('-'), Do<PreviousVoice>},
    {Plain('P'), Do<ChangeParameter>},
};

}  // namespace

void SequenceEditorKey(PcKey key) {
    if (!RunKeyCommand(kSequenceKeys, key)) UnknownKeyTone();
}

void RotateChannels() {
    TrackBlock* track = Song.chain.currentTrack;
    TrackCell last = track->Cell(Seq.CurrentStep, kChannels);
    for (int c = kChannels; c > 1; --c) track->Cell(Seq.CurrentStep, c) = track->Cell(Seq.CurrentStep, c - 1);
    track->Cell(Seq.CurrentStep, 1) = last;
    DrawCursorStep();
    ChangedFlag = true;
}
