#include "sequenceeditor/track_blocks.h"

#include <algorithm>
#include <vector>

#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "song/song_marks.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/line_editor.h"
#include "ui/screen_primitives.h"

namespace {

// Reverse video without colour, as every background other than blue and
// black; the plain cells' blue otherwise.
constexpr uint8_t kBlockBackground = kCyan;
constexpr int kVolumeEffect = 12;  // C: set volume, 0..64
constexpr int kMaxVolume = 64;

struct BlockMark {
    const TrackBlock* track = nullptr;  // the track it was marked in; none: no block
    int anchorStep = 0, anchorChannel = 1;
    int endStep = 0, endChannel = 1;
    bool following = false;  // Alt+B: the end is the cursor until the marking ends
};
BlockMark Block;

struct CellRange {
    int firstStep, lastStep, firstChannel, lastChannel;
    int Steps() const { return lastStep - firstStep + 1; }
    int Channels() const { return lastChannel - firstChannel + 1; }
};

struct Clipboard {
    int steps = 0, channels = 0;
    std::vector<TrackCell> cells;  // step by step, channel by channel
};
Clipboard Clip;

// Another track shown (or the marked one deleted) ends the block for good.
bool Marked() {
    if (Block.track != Song.chain.currentTrack) Block = BlockMark{};
    return Block.track != nullptr;
}

CellRange MarkedRange() {
    return {std::min(Block.anchorStep, Block.endStep), std::max(Block.anchorStep, Block.endStep),
            std::min(Block.anchorChannel, Block.endChannel), std::max(Block.anchorChannel, Block.endChannel)};
}

// The marked block, or the cursor's cell alone.
CellRange WorkRange() {
    if (Marked()) return MarkedRange();
    return {Seq.CurrentStep, Seq.CurrentStep, Seq.CurrentChannel, Seq.CurrentChannel};
}

void EndMarking() {
    Block = BlockMark{};
    DrawChannels(1, kChannels);
}

// Every cell of the range, marked as changed first.
template <typename Change>
void ChangeCells(const CellRange& range, Change change) {
    MarkCurrentTrackChanged();
    for (int s = range.firstStep; s <= range.lastStep; ++s)
        for (int c = range.firstChannel; c <= range.lastChannel; ++c) change(Song.chain.currentTrack->Cell(s, c));
    ChangedFlag = true;
    DrawChannels(1, kChannels);
}

void CopyToClipboard(const CellRange& range) {
    Clip.steps = range.Steps();
    Clip.channels = range.Channels();
    Clip.cells.clear();
    for (int s = range.firstStep; s <= range.lastStep; ++s)
        for (int c = range.firstChannel; c <= range.lastChannel; ++c)
            Clip.cells.push_back(Song.chain.currentTrack->Cell(s, c));
}

// The clipboard with its top-left cell at the cursor, cut off at the last
// step and the last channel; merge writes each cell.
template <typename Merge>
void Paste(Merge merge) {
    if (Clip.cells.empty()) {
        LimitTone();
        return;
    }
    MarkCurrentTrackChanged();
    int steps = std::min(Clip.steps, kStepsPerTrack - Seq.CurrentStep);
    int channels = std::min(Clip.channels, kChannels + 1 - Seq.CurrentChannel);
    for (int s = 0; s < steps; ++s)
        for (int c = 0; c < channels; ++c)
            merge(Clip.cells[static_cast<size_t>(s * Clip.channels + c)],
                  Song.chain.currentTrack->Cell(Seq.CurrentStep + s, Seq.CurrentChannel + c));
    ChangedFlag = true;
    DrawChannels(1, kChannels);
}

void MixCell(const TrackCell& from, TrackCell& to) {
    if (to.period == 0) to.period = from.period;
    if (to.voice == 0) to.voice = from.voice;
    // Effect 0 with parameter 0 is no effect: the two are one field.
    if (to.effect == 0 && to.param == 0) {
        to.effect = from.effect;
        to.param = from.param;
    }
}

// Notes that would leave the table stay; the limit tone sounds once for all.
void TransposeBlock(int halfTones) {
    bool limited = false;
    ChangeCells(WorkRange(), [&](TrackCell& cell) {
        NotePosition position = PeriodToNote(cell.period);
        if (position.octave == kNoOctave) return;
        int index = position.octave * 12 + position.note + halfTones;
        if (index < 0 || index >= kTableNotes)
            limited = true;
        else
            cell.period = PeriodTable[index];
    });
    if (limited) LimitTone();
}

// The block's corner that moves with Shift and an arrow: a new block from
// the cursor unless the cursor is at the end of the marked one.
void ExtendBlock(int stepDelta, int channelDelta) {
    int step = Seq.CurrentStep + stepDelta, channel = Seq.CurrentChannel + channelDelta;
    if (step < 0 || step > kLastStep || channel < 1 || channel > kChannels) {
        LimitTone();
        return;
    }
    if (!Marked() || Block.endStep != Seq.CurrentStep || Block.endChannel != Seq.CurrentChannel)
        Block = {Song.chain.currentTrack, Seq.CurrentStep,    Seq.CurrentChannel,
                 Seq.CurrentStep,         Seq.CurrentChannel, false};
    if (stepDelta != 0) MoveCursor(stepDelta);
    Seq.CurrentChannel = static_cast<uint8_t>(channel);
    Block.endStep = Seq.CurrentStep;
    Block.endChannel = Seq.CurrentChannel;
    DrawChannels(1, kChannels);
}

int AskPercentage() {
    OpenedDialog dialog;
    SetForeground(kYellow);
    SetBackground(kMagenta);
    DrawBox(10, 10, 70, 16, kDouble, true, true);
    PlaceCursor(1, 11);
    WriteCentered("--- Volume ---");
    WriteCentered("The block's set-volume effects will be scaled...");
    SetForeground(kWhite);
    WriteAt(15, 14, "By how many percent (0 to 999)?");
    return EditNumber(58, 14, 100, 0, 999);
}

}  // namespace

void ResetTrackBlocks() {
    Block = BlockMark{};
    Clip = Clipboard{};
}

bool InTrackBlock(int step, int channel) {
    if (!Marked()) return false;
    CellRange range = MarkedRange();
    return step >= range.firstStep && step <= range.lastStep && channel >= range.firstChannel &&
           channel <= range.lastChannel;
}

uint8_t CellAttribute(int step, int channel, uint8_t attr) {
    if (!InTrackBlock(step, channel)) return attr;
    int background = attr == Shell.HighlightAttr ? int{kBlue} : int{kBlockBackground};
    return static_cast<uint8_t>(background << 4 | (attr & 0x0F));
}

bool ClearTrackBlock() {
    if (!Marked()) return false;
    EndMarking();
    return true;
}

void FollowTrackBlock() {
    if (!Marked() || !Block.following) return;
    if (Block.endStep == Seq.CurrentStep && Block.endChannel == Seq.CurrentChannel) return;
    Block.endStep = Seq.CurrentStep;
    Block.endChannel = Seq.CurrentChannel;
    DrawChannels(1, kChannels);
}

void ShiftUpKey() { ExtendBlock(-1, 0); }
void ShiftDownKey() { ExtendBlock(+1, 0); }
void ShiftLeftKey() { ExtendBlock(0, -1); }
void ShiftRightKey() { ExtendBlock(0, +1); }

void SetBlockAnchor() {
    if (Marked() && Block.following) {
        Block.following = false;
        return;
    }
    Block = {Song.chain.currentTrack, Seq.CurrentStep, Seq.CurrentChannel, Seq.CurrentStep, Seq.CurrentChannel, true};
    DrawChannels(1, kChannels);
}

void MarkWholeTrack() {
    Block = {Song.chain.currentTrack, 0, 1, kLastStep, kChannels, false};
    DrawChannels(1, kChannels);
}

void CopyBlock() {
    CopyToClipboard(WorkRange());
    EndMarking();
}

void CutBlock() {
    CellRange range = WorkRange();
    CopyToClipboard(range);
    Block = BlockMark{};
    ChangeCells(range, [](TrackCell& cell) { cell = EmptyCell; });
}

void PasteBlock() {
    Paste([](const TrackCell& from, TrackCell& to) { to = from; });
}

void MixPasteBlock() { Paste(MixCell); }

void BlockHalfToneUp() { TransposeBlock(+1); }
void BlockHalfToneDown() { TransposeBlock(-1); }
void BlockOctaveUp() { TransposeBlock(+12); }
void BlockOctaveDown() { TransposeBlock(-12); }

void ScaleBlockVolumes() {
    CellRange range = WorkRange();
    int percent = AskPercentage();
    DrawChannels(1, kChannels);
    ChangeCells(range, [percent](TrackCell& cell) {
        if (cell.effect != kVolumeEffect) return;
        int volume = (cell.param * percent + 50) / 100;
        cell.param = static_cast<uint8_t>(std::min(volume, kMaxVolume));
    });
}
