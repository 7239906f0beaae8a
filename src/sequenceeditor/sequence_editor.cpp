/*
 * Turns each key pressed in the track view into a cursor move, an edit of the cell under the
 * cursor or a call to a track, block or play order operation. SequenceEditorKey offers the key to
 * the tracker keys first and then to the table kSequenceKeys, whose small handlers stand above it.
 * They share the cursor in Seq and the shown track in Song.chain, where the block pointer and its
 * number must change together. The clearing handlers and RotateChannels mark the track as changed
 * before they write and set ChangedFlag afterwards.
 */
#include "sequenceeditor/sequence_editor.h"

#include "sequenceeditor/channel_mutes.h"
#include "sequenceeditor/channel_preview.h"
#include "sequenceeditor/note_entry.h"
#include "sequenceeditor/order_line.h"
#include "sequenceeditor/sequence_table_editor.h"
#include "sequenceeditor/track_blocks.h"
#include "sequenceeditor/track_operations.h"
#include "sequenceeditor/track_view.h"
#include "sequenceeditor/tracker_keys.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "ui/key_commands.h"
#include "ui/screen_primitives.h"

namespace {

void ToggleFollow() { Seq.Follow = !Seq.Follow; }

// The number must be the block's place in the chain, counted from 1. Both are set before
// GoToFirstStep, which draws the cells through the pointer and uses the number to place the play
// mark.
void ShowTrack(TrackBlock* track, uint8_t number) {
    Song.chain.currentTrack = track;
    Song.chain.currentTrackNo = number;
    GoToFirstStep();
}

// Moves by the whole step width or not at all: with a width of 4, step 4 goes up to 0, but step 3
// stays and sounds the limit tone.
void MoveSteps(int delta) {
    bool fits = delta < 0 ? Seq.CurrentStep >= Seq.StepWidth : Seq.CurrentStep <= kLastStep - Seq.StepWidth;
    if (!fits) {
        LimitTone();
        return;
    }
    // One step at a time, because MoveCursor scrolls the window by a single line and draws only
    // the row that came in.
    for (int i = 0; i < Seq.StepWidth; ++i) MoveCursor(delta);
}

void StepsUp() { MoveSteps(-1); }
void StepsDown() { MoveSteps(+1); }

void FirstStep() {
    if (Seq.CurrentStep > 0) GoToFirstStep();
}

void LastStep() {
    if (Seq.CurrentStep < kLastStep) {
        // DrawChannels works out the step of each row from CurrentStep and CursorRow, so both are
        // set first; the bottom row for the last step leaves no row behind the track's end.
        Seq.CurrentStep = kLastStep;
        Seq.CursorRow = kLastViewRow;
        DrawChannels(1, kChannels);
    }
}

void ChannelLeft() { Seq.CurrentChannel = Seq.CurrentChannel == 1 ? kChannels : Seq.CurrentChannel - 1; }
void ChannelRight() { Seq.CurrentChannel = Seq.CurrentChannel == kChannels ? 1 : Seq.CurrentChannel + 1; }

// The chain head is not a track itself but the link in front of track 1.
void FirstTrack() { ShowTrack(Song.chain.chainHead->next, 1); }

void LastTrack() {
    TrackBlock* track = Song.chain.currentTrack;
    uint8_t number = Song.chain.currentTrackNo;
    // Counts on from the current number, which must therefore be right: from track 3 with two more
    // behind it, this ends at 5.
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
    // The chain head must not become the current track, so track 1 is the limit.
    if (Song.chain.currentTrack->prev == Song.chain.chainHead)
        LimitTone();
    else
        ShowTrack(Song.chain.currentTrack->prev, static_cast<uint8_t>(Song.chain.currentTrackNo - 1));
}

// Relies on consecutive scan codes: Alt+4 lies three above Alt+1, which gives 3 + 1 = 4.
void SetStepWidth(uint8_t altDigit) { Seq.StepWidth = static_cast<uint8_t>(altDigit - scan::Alt1 + 1); }

void ClearCell() {
    CursorCell() = EmptyCell;
    ChangedFlag = true;
}

void TakeAsDefault() { DefaultCell = CursorCell(); }

void ClearNote() {
    // Period 0 means no note; the cell's voice and effect stay.
    CursorCell().period = 0;
    ChangedFlag = true;
}

void ClearEffect() {
    // Both fields are cleared, since effect 0 with a parameter other than 0 still counts as an
    // effect.
    CursorCell().effect = 0;
    CursorCell().param = 0;
    ChangedFlag = true;
}

void Note(uint8_t key) { EnterNote(static_cast<char>(key), Seq.CurrentStep, Seq.CurrentChannel); }

// A key code behind the description makes the entry a range: Alt+1 to Alt+9, A to H and 1 to 3
// each share one handler, which is given the key pressed. Do wraps the procedures that take no
// argument.
const KeyCommand kSequenceKeys[] = {
    {Ext(scan::Home), Do<FirstStep>, kMoving, "First step"},
    {Ext(scan::Up), Do<StepsUp>, kMoving, "Up by the step width"},
    {Ext(scan::PgUp), Do<PreviousEffect>, kEditing, "Previous effect"},
    {Ext(scan::Left), Do<ChannelLeft>, kMoving, "Previous channel"},
    {Ext(scan::Right), Do<ChannelRight>, kMoving, "Next channel"},
    {Ext(scan::End), Do<LastStep>, kMoving, "Last step"},
    {Ext(scan::Down), Do<StepsDown>, kMoving, "Down by the step width"},
    {Ext(scan::PgDn), Do<NextEffect>, kEditing, "Next effect"},
    {Ext(scan::Ins), Do<InsertStep>, kEditing, "Insert a step in the channel"},
    {Ext(scan::Del), Do<DeleteStep>, kEditing, "Delete the step of the channel"},
    {Ext(scan::CtrlHome), Do<FirstTrack>, kMoving, "First track"},
    {Ext(scan::CtrlEnd), Do<LastTrack>, kMoving, "Last track"},
    {Ext(scan::CtrlPgUp), Do<PreviousTrack>, kMoving, "Previous track"},
    {Ext(scan::CtrlPgDn), Do<NextTrack>, kMoving, "Next track"},
    {Ext(scan::Alt1), SetStepWidth, kMoving, "Step width 1 to 9 for Up and Down", scan::Alt9},
    {Ext(scan::AltT), Do<TransposeChannel>, kEditing, "Transpose the channel"},
    {Ext(scan::AltS), Do<RotateChannels>, kEditing, "Rotate the step's cells one channel on"},
    {Ext(scan::AltR), Do<ResetChannel>, kOperations, "Reset the channel"},
    {Ext(scan::AltC), Do<CopyChannel>, kOperations, "Copy the channel"},
    {Ext(scan::AltX), Do<ExchangeChannel>, kOperations, "Exchange two channels"},
    {Ext(scan::AltI), Do<InsertTrack>, kOperations, "Insert a track"},
    {Ext(scan::AltD), Do<DeleteTrack>, kOperations, "Delete the track"},
    {Ext(scan::AltP), Do<PlayChannelPreview>, kOperations, "Preview the channel on the speaker"},
    {Ext(scan::AltM), Do<ToggleChannelMute>, kOperations, "Mute the channel in the song played (on/off)"},
    {Ext(scan::AltQ), Do<SoloChannel>, kOperations, "Solo the channel; again: the mutes as before"},
    {Plain(key::CtrlP), Do<ModifySequence>, kOperations, "Edit the play order"},
    {Plain(key::CtrlO), Do<EnterPlayOrderLine>, kOperations, "Edit the play order on its line (keys below)"},
    {Plain(key::CtrlF), Do<ToggleFollow>, kMoving, "The cursor follows the playing step (on/off)"},
    {Plain(key::CtrlK), Do<ToggleTrackerKeys>, kEditing, "Tracker keys (on/off): piano notes, digits in place"},
    {Plain('"'), Do<ChangeTitle>, kOperations, "Change the song title"},
    {Plain('A'), Note, kEditing, "Note C, D, E, F, G, A, B (B or H names it)", 'H'},
    {Plain('1'), Note, kEditing, "Octave 1 to 3 of the note", '3'},
    {Plain(key::Space), Note, kEditing, "Fill the cell from the default note"},
    {Plain(key::Backspace), Do<ClearCell>, kEditing, "Clear the cell"},
    {Plain('0'), Do<ClearNote>, kEditing, "Clear the note"},
    {Plain('='), Do<ClearEffect>, kEditing, "Clear the effect"},
    {Plain(key::Enter), Do<TakeAsDefault>, kEditing, "Take the cell as the default note"},
    {Plain('#'), Do<HalfToneUp>, kEditing, "Note a half-tone up"},
    {Plain('+'), Do<NextVoice>, kEditing, "Next voice in the cell"},
    {Plain('-'), Do<PreviousVoice>, kEditing, "Previous voice in the cell"},
    {Plain('P'), Do<ChangeParameter>, kEditing, "The effect's parameter"},
    {Ext(scan::ShiftUp), Do<ShiftUpKey>, kBlocks, "Extend the block from the cursor a step up"},
    {Ext(scan::ShiftDown), Do<ShiftDownKey>, kBlocks, "Extend the block a step down"},
    {Ext(scan::ShiftLeft), Do<ShiftLeftKey>, kBlocks, "Extend the block a channel left"},
    {Ext(scan::ShiftRight), Do<ShiftRightKey>, kBlocks, "Extend the block a channel right"},
    {Ext(scan::AltB), Do<SetBlockAnchor>, kBlocks, "Block from here to the cursor; again: it stays"},
    {Ext(scan::AltA), Do<MarkWholeTrack>, kBlocks, "Mark the whole track as the block"},
    {Plain(key::CtrlC), Do<CopyBlock>, kBlocks, "Copy the block (or the cell) to the clipboard"},
    {Plain(key::CtrlX), Do<CutBlock>, kBlocks, "Cut the block (or the cell) to the clipboard"},
    {Plain(key::CtrlV), Do<PasteBlock>, kBlocks, "Paste the clipboard at the cursor"},
    {Ext(scan::AltV), Do<MixPasteBlock>, kBlocks, "Mix-paste: only into the cells' empty fields"},
    {Ext(scan::AltEquals), Do<BlockHalfToneUp>, kBlocks, "The block's notes a half-tone up"},
    {Ext(scan::AltMinus), Do<BlockHalfToneDown>, kBlocks, "The block's notes a half-tone down"},
    {Ext(scan::AltK), Do<BlockOctaveUp>, kBlocks, "The block's notes an octave up"},
    {Ext(scan::AltJ), Do<BlockOctaveDown>, kBlocks, "The block's notes an octave down"},
    {Ext(scan::AltL), Do<ScaleBlockVolumes>, kBlocks, "Scale the block's volumes (C) by a percentage"},
};

}  // namespace

// The order of the tests matters: on the play order line neither handler is tried, and a key that
// TrackerKey takes does not reach the table, even if it has an entry there.
void SequenceEditorKey(PcKey key) {
    // On the play order line only its own keys and those of both editors answer.
    if (Seq.OrderPosition >= 0 || (!TrackerKey(key) && !RunKeyCommand(kSequenceKeys, key))) UnknownKeyTone();
    // Runs after refused keys too. The cursor moves know nothing of the block, so its end is
    // brought to the cursor here.
    FollowTrackBlock();
}

std::span<const KeyCommand> SequenceEditorKeys() { return kSequenceKeys; }

void RotateChannels() {
    TrackBlock* track = Song.chain.currentTrack;
    MarkCurrentTrackChanged();
    TrackCell last = track->Cell(Seq.CurrentStep, kChannels);
    // From the right, so that each cell is read before it is replaced; the last one, overwritten
    // first, was saved. A B C D becomes A A B C, and the saved D then goes to channel 1.
    for (int c = kChannels; c > 1; --c) track->Cell(Seq.CurrentStep, c) = track->Cell(Seq.CurrentStep, c - 1);
    track->Cell(Seq.CurrentStep, 1) = last;
    DrawCursorStep();
    ChangedFlag = true;
}
