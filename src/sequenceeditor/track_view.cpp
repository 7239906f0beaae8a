#include "sequenceeditor/track_view.h"

#include <algorithm>
#include <vector>

#include "sequenceeditor/order_line.h"
#include "sequenceeditor/sequence_editor.h"
#include "sequenceeditor/track_blocks.h"
#include "sequenceeditor/tracker_keys.h"
#include "settings/run_settings.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "song/song_marks.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

SequenceCursor Seq;
PlayMarks ShownPlayMarks;

namespace {

constexpr uint8_t kPlainCellAttr = Attr(kYellow, kBlue);
// Rows 17..24 of the backdrop under the main screen: light blue shade on blue.
constexpr uint8_t kBackdropChar = 0xB2;
constexpr uint8_t kBackdropAttr = Attr(kLightBlue, kBlue);
// Rows 23 and 24 from column 9 on.
constexpr size_t kPlayOrderRoom = 2 * kScreenColumns - 8;
// Where the song plays: the step number and the play order entry.
constexpr uint8_t kPlayMarkAttr = (kRed << 4) | kYellow;
// "Channel 32" at the most.
constexpr int kTitleWidth = 10;
// Follow is on: a down arrow, the way the window moves.
constexpr char kFollowSign = '\x19';

// The screen's four places of channels, 1..4 from the left.
int PlaceColumn(int place) { return 19 * place - 13; }

void WriteColoured(int column, int row, uint8_t colour, const std::string& text) {
    SetForeground(colour);
    WriteAt(column, row, text);
}

std::string VoiceNumberText(uint8_t voice) { return voice == 0 ? "  " : RightAligned(voice, 2); }

// The text between two marks, e.g. " F#2 " or ":12:".
std::string Enclosed(char mark, const std::string& text) {
    std::string enclosed(1, mark);
    enclosed += text;
    enclosed += mark;
    return enclosed;
}

// Scrolls the step numbers and the four channels' cells by one line; the
// frames and tees between them stay.
void ScrollWindow(bool up) {
    auto scroll = up ? ScrollUp : ScrollDown;
    scroll(2, kFirstViewRow, 3, kLastViewRow, CurrentAttr, 1);
    for (int place = 1; place <= kChannels; ++place)
        scroll(PlaceColumn(place), kFirstViewRow, PlaceColumn(place) + 15, kLastViewRow, CurrentAttr, 1);
}

// Moves the window as little as it takes to show the cursor's channel; true
// when it moved.
bool WindowTakesCursor() {
    int first = std::clamp<int>(Seq.FirstChannel, Seq.CurrentChannel - kChannels + 1, Seq.CurrentChannel);
    if (first == Seq.FirstChannel) return false;
    Seq.FirstChannel = static_cast<uint8_t>(first);
    return true;
}

// The four places of the cursor step: the shown channels' cells, blanks where
// the song has no channel.
void DrawStepRow(int row) {
    for (int place = 1; place <= kChannels; ++place) {
        int channel = Seq.FirstChannel + place - 1;
        if (channel <= Song.channelCount)
            DrawCell(channel, row);
        else
            WriteAt(PlaceColumn(place), row, std::string(16, ' '));
    }
}

const std::string& VoiceName(uint8_t voice) {
    static const std::string kNone;
    return voice >= 1 && voice <= kMaxVoices ? Song.voices[voice].name : kNone;
}

void DrawStepNumber(int step, int row) {
    std::string number = RightAligned(step, 2);
    if (Song.chain.currentTrackNo != ShownPlayMarks.trackNo || step != ShownPlayMarks.step) {
        WriteColoured(2, row, kLightGreen, number);
        return;
    }
    KeptAttribute kept;
    CurrentAttr = kPlayMarkAttr;
    WriteAt(2, row, number);
}

// The step number again where the step is in the window, on the background
// the waiting main loop gives its row (the cursor's row is highlighted).
void RedrawStepNumber(int step) {
    int row = Seq.CursorRow + step - Seq.CurrentStep;
    if (step < 0 || row < kFirstViewRow || row > kLastViewRow) return;
    KeptAttribute kept;
    CurrentAttr = row == Seq.CursorRow ? Shell.HighlightAttr : kPlainCellAttr;
    DrawStepNumber(step, row);
}

// The play order line from Seq.OrderFirst on: "..." in front when it is
// scrolled, then the entries as far as they fit; a track number from 100 on
// takes a column more, and the entries stop where the marker ("END" or
// "...") would no longer fit on rows 23 and 24.
struct PlayOrderView {
    std::string lead;
    std::vector<std::string> entries;
    bool cut = false;
};

PlayOrderView ViewOfPlayOrder() {
    PlayOrderView view;
    if (Seq.OrderFirst > 0) view.lead = "...";
    size_t used = view.lead.size();
    for (int p = Seq.OrderFirst; p < PlayOrderPositions(); ++p) {
        std::string entry = RightAligned(Song.sequence[p] + 1, 2) + "-";
        if (used + entry.size() + 3 > kPlayOrderRoom) {
            view.cut = true;
            break;
        }
        used += entry.size();
        view.entries.push_back(entry);
    }
    return view;
}

// The attribute of a play order entry: the order line's cursor while the
// main loop waits, else the play mark where the song plays, else plain.
uint8_t PlayOrderEntryAttr(int position, bool cursorShown) {
    if (cursorShown && position == Seq.OrderPosition) return (Shell.HighlightAttr & 0xF0) | kWhite;
    return position == ShownPlayMarks.position ? kPlayMarkAttr : (kGreen << 4) | kWhite;
}

// One entry of the play order line (position 0-based); nothing when it is
// not shown.
void DrawPlayOrderEntry(int position, bool cursorShown) {
    PlayOrderView view = ViewOfPlayOrder();
    int index = position - Seq.OrderFirst;
    if (index < 0 || index >= static_cast<int>(view.entries.size())) return;
    int offset = 8 + static_cast<int>(view.lead.size());
    for (int i = 0; i < index; ++i) offset += static_cast<int>(view.entries[i].size());
    KeptAttribute kept;
    CurrentAttr = PlayOrderEntryAttr(position, cursorShown);
    WriteAt(offset % kScreenColumns + 1, 23 + offset / kScreenColumns, view.entries[index]);
}

}  // namespace

void ResetSequenceCursor() {
    Seq = SequenceCursor{};
    ShownPlayMarks = PlayMarks{};
}

void DrawCell(int channel, int row) {
    const TrackCell& cell = Song.chain.currentTrack->Cell(Seq.CurrentStep, channel);
    int x = ChannelColumn(channel);
    {
        KeptAttribute kept;
        CurrentAttr = CellAttribute(Seq.CurrentStep, channel, CurrentAttr);
        WriteColoured(x, row, kYellow, Enclosed(' ', NoteText(cell.period)));
        WriteColoured(x + 5, row, kWhite, "\xB3");
        WriteColoured(x + 6, row, kYellow, Enclosed(' ', VoiceNumberText(cell.voice)));
        WriteColoured(x + 10, row, kWhite, "\xB3");
        WriteColoured(x + 11, row, kLightCyan, EffectText(cell.effect, cell.param));
    }
    DrawStepNumber(Seq.CurrentStep, row);
}

void DrawChannels(int first, int last) {
    KeptAttribute kept;
    CurrentAttr = kPlainCellAttr;
    uint8_t step = Seq.CurrentStep;
    for (int r = kFirstViewRow; r <= kLastViewRow; ++r) {
        Seq.CurrentStep = static_cast<uint8_t>(step - Seq.CursorRow + r);
        for (int c = first; c <= last; ++c) DrawCell(c, r);
    }
    Seq.CurrentStep = step;
}

void DrawShownChannels() {
    KeptAttribute kept;
    CurrentAttr = kPlainCellAttr;
    uint8_t step = Seq.CurrentStep;
    for (int r = kFirstViewRow; r <= kLastViewRow; ++r) {
        Seq.CurrentStep = static_cast<uint8_t>(step - Seq.CursorRow + r);
        DrawStepRow(r);
    }
    Seq.CurrentStep = step;
}

int ChannelColumn(int channel) { return PlaceColumn(channel - Seq.FirstChannel + 1); }

int LastShownChannel() { return std::min<int>(Seq.FirstChannel + kChannels - 1, Song.channelCount); }

bool ShiftChannelWindow(int delta) {
    int first = Seq.FirstChannel + delta;
    if (first < 1 || first + kChannels - 1 > std::max<int>(Song.channelCount, kChannels)) return false;
    Seq.FirstChannel = static_cast<uint8_t>(first);
    Seq.CurrentChannel = static_cast<uint8_t>(std::clamp<int>(Seq.CurrentChannel, first, LastShownChannel()));
    DrawChannelTitles();
    DrawShownChannels();
    return true;
}

bool ShowCursorChannel() {
    if (!WindowTakesCursor()) return false;
    DrawChannelTitles();
    DrawShownChannels();
    return true;
}

void DrawChannelTitles() {
    if (Song.channelCount == kChannels) return;
    KeptAttribute kept;
    for (int place = 1; place <= kChannels; ++place) {
        int column = PlaceColumn(place) + 3, channel = Seq.FirstChannel + place - 1;
        // The backdrop beside the title fills what a shorter title leaves.
        VideoWriteChars(column, 5, VideoReadChar(column - 1, 5), VideoReadAttr(column - 1, 5), kTitleWidth);
        if (channel > Song.channelCount) continue;
        SetBackground(kBlue);
        SetForeground(kWhite);
        WriteAt(column, 5, "Channel " + std::to_string(channel));
    }
}

TrackCell& CursorCell() {
    MarkCurrentTrackChanged();
    return Song.chain.currentTrack->Cell(Seq.CurrentStep, Seq.CurrentChannel);
}

void MarkCurrentTrackChanged() { MarkTrackChanged(Song.chain.currentTrack, Song.chain.currentTrackNo); }

void GoToFirstStep() {
    Seq.CurrentStep = 0;
    Seq.CursorRow = kFirstViewRow;
    DrawShownChannels();
}

void MoveCursor(int delta) {
    Seq.CurrentStep = static_cast<uint8_t>(Seq.CurrentStep + delta);
    int row = Seq.CursorRow + delta;
    if (row >= kFirstViewRow && row <= kLastViewRow) {
        Seq.CursorRow = static_cast<uint8_t>(row);
        return;
    }
    {
        KeptAttribute kept;
        CurrentAttr = kPlainCellAttr;
        ScrollWindow(row > kLastViewRow);
    }
    DrawCursorStep();
}

void DrawCursorStep() {
    KeptAttribute kept;
    CurrentAttr = kPlainCellAttr;
    DrawStepRow(Seq.CursorRow);
}

void ShowSequenceStatusLine(bool highlight) {
    KeptAttribute kept;
    bool onOrderLine = Seq.OrderPosition >= 0;
    // With tracker keys the highlight is the cursor's field, not the cell;
    // on the play order line it is the entry.
    CurrentAttr = highlight && !Tracker.on && !onOrderLine ? Shell.HighlightAttr : kPlainCellAttr;
    DrawCell(Seq.CurrentChannel, Seq.CursorRow);
    ShowTrackerStatus(highlight && !onOrderLine);
    const TrackCell& cell = Song.chain.currentTrack->Cell(Seq.CurrentStep, Seq.CurrentChannel);
    SetBackground(kCyan);
    SetForeground(kWhite);
    // Right-aligned in the two columns 5..6; a track number from 100 on
    // takes the blank column 4 too, never the bar behind it.
    WriteAt(4, 25, RightAligned(Song.chain.currentTrackNo, 3));
    WriteAt(13, 25, Decimal(Seq.StepWidth));
    bool noEffect = cell.effect == 0 && cell.param == 0;
    std::string effectName = noEffect ? "" : EffectTable[cell.effect & 15].longName;
    WriteAt(21, 25,
            Cut(PadRight(VoiceName(cell.voice), 22), 22) + std::string(17 - effectName.size(), ' ') + effectName);
    // Between the effect's name and the bar, where the status line has no text.
    WriteAt(60, 25, std::string(1, Seq.Follow ? kFollowSign : ' '));
    std::string defaultVoice = DefaultCell.voice == 0 ? ":--:" : Enclosed(':', RightAligned(DefaultCell.voice, 2));
    WriteAt(66, 25, NoteText(DefaultCell.period) + defaultVoice + EffectText(DefaultCell.effect, DefaultCell.param));
    ShowChangedMark(ChangedFlag);
    if (onOrderLine) DrawPlayOrderEntry(Seq.OrderPosition, highlight);
}

void PlayOrderLine() {
    KeptAttribute kept;
    // The line always follows a redraw of the cells, which ends on a white
    // separator; only the background changes for it.
    SetBackground(kGreen);
    SetForeground(kWhite);
    PlayOrderView view = ViewOfPlayOrder();
    std::string line = view.lead;
    for (const std::string& entry : view.entries) line += entry;
    line += view.cut ? "..." : "END";
    WriteAt(9, 23, line);
    // A shorter play order than the one shown before leaves the backdrop again.
    int used = (CursorLine() - 23) * kScreenColumns + CursorColumn() - 1;
    CurrentAttr = kBackdropAttr;
    FillCells(static_cast<uint16_t>(2 * kScreenColumns - used), kBackdropChar);
    DrawPlayOrderEntry(ShownPlayMarks.position, false);
}

int PlayOrderPositions() { return std::min<int>(Song.songLength, kSequenceLength); }

bool PlayOrderLineShows(int position) {
    int index = position - Seq.OrderFirst;
    return index >= 0 && index < static_cast<int>(ViewOfPlayOrder().entries.size());
}

void ShowPlayMarks(const PlayMarks& marks) {
    PlayMarks old = ShownPlayMarks;
    ShownPlayMarks = marks;
    if (old == marks) return;
    if (old.trackNo == Song.chain.currentTrackNo) RedrawStepNumber(old.step);
    if (marks.trackNo == Song.chain.currentTrackNo) RedrawStepNumber(marks.step);
    if (old.position != marks.position) {
        DrawPlayOrderEntry(old.position, true);
        DrawPlayOrderEntry(marks.position, true);
    }
}

int CentredRow(int step) {
    constexpr int kMiddle = (kLastViewRow - kFirstViewRow) / 2;
    return kFirstViewRow + step - std::clamp(step - kMiddle, 0, kLastStep - 2 * kMiddle);
}

void ShowStepCentred(uint8_t step) {
    int row = CentredRow(step);
    int oldTop = Seq.CurrentStep - (Seq.CursorRow - kFirstViewRow), top = step - (row - kFirstViewRow);
    Seq.CurrentStep = step;
    Seq.CursorRow = static_cast<uint8_t>(row);
    if (top == oldTop) return;
    if (top != oldTop + 1) {
        DrawShownChannels();
        return;
    }
    KeptAttribute kept;
    CurrentAttr = kPlainCellAttr;
    ScrollWindow(true);
    Seq.CurrentStep = static_cast<uint8_t>(top + kLastViewRow - kFirstViewRow);
    DrawStepRow(kLastViewRow);
    Seq.CurrentStep = step;
}

void RefreshSequenceEditor() {
    KeepPlayOrderCursorInSong();
    Seq.CurrentChannel = static_cast<uint8_t>(std::min<int>(Seq.CurrentChannel, Song.channelCount));
    WindowTakesCursor();
    DrawChannelTitles();
    DrawShownChannels();
    PlayOrderLine();
}
