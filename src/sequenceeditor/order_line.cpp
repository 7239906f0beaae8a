/*
 * Edits the song's play order in a line on the screen, at a cursor kept in Seq.OrderPosition,
 * where -1 means that the line is not in use. EnterPlayOrderLine sets the cursor, and
 * PlayOrderLineKey then runs keys through the command table until Leave sets it back to -1.
 * Changes to the order end in OrderChanged, which updates the counts and redraws the line, while
 * plain moves redraw it only when it scrolls. KeepPlayOrderCursorInSong brings the cursor back
 * into range when the order has become shorter.
 */
#include "sequenceeditor/order_line.h"

#include <algorithm>

#include "sequenceeditor/track_view.h"
#include "song/song.h"
#include "ui/panels.h"
#include "ui/screen_primitives.h"

namespace {

// As in the play order dialog: no 128th position is made, but a song read
// with 128 keeps them.
constexpr int kMaxPositions = 127;

// Valid only while OrderPosition is 0 or more; PlayOrderLineKey returns before running a command
// when it is negative.
uint8_t& EntryAtCursor() { return Song.sequence[Seq.OrderPosition]; }

// The first position shown moves as little as it must for the line to show
// the cursor's.
void FitLineToCursor() {
    // This covers a cursor left of the line, the loop one to its right: with first 10 and cursor
    // 4, first becomes 4 and the loop has nothing left to do if the line shows its first position.
    Seq.OrderFirst = std::min(Seq.OrderFirst, Seq.OrderPosition);
    while (!PlayOrderLineShows(Seq.OrderPosition)) ++Seq.OrderFirst;
}

// The line redrawn when it scrolled.
void ScrollToCursor() {
    int first = Seq.OrderFirst;
    FitLineToCursor();
    if (Seq.OrderFirst != first) PlayOrderLine();
}

void MoveTo(int position) {
    Seq.OrderPosition = position;
    ScrollToCursor();
}

void OrderChanged() {
    ChangedFlag = true;
    ShowCounts(CurrentSongCounts());
    // ScrollToCursor would not do here: the entries themselves have changed, so the line is
    // redrawn even when it did not scroll.
    FitLineToCursor();
    PlayOrderLine();
}

void Leave() {
    Seq.OrderPosition = -1;
    Seq.OrderFirst = 0;
    PlayOrderLine();
}

void PreviousPosition() {
    if (Seq.OrderPosition == 0)
        LimitTone();
    else
        MoveTo(Seq.OrderPosition - 1);
}

void NextPosition() {
    if (Seq.OrderPosition + 1 >= PlayOrderPositions())
        LimitTone();
    else
        MoveTo(Seq.OrderPosition + 1);
}

void FirstPosition() { MoveTo(0); }
void LastPosition() { MoveTo(PlayOrderPositions() - 1); }

// Entries hold 0-based track numbers; an entry left beyond the last track
// (by Alt+D) comes back to it with -.
void NextTrackNumber() {
    // With 5 tracks the highest entry is 4, and 4 + 1 >= 5 refuses to go further.
    if (EntryAtCursor() + 1 >= Song.trackCount) {
        LimitTone();
        return;
    }
    ++EntryAtCursor();
    OrderChanged();
}

void PreviousTrackNumber() {
    if (EntryAtCursor() == 0) {
        LimitTone();
        return;
    }
    EntryAtCursor() = static_cast<uint8_t>(std::min<int>(EntryAtCursor() - 1, Song.trackCount - 1));
    OrderChanged();
}

// The first digit replaces the number, each further one is appended; a
// number out of range is refused and ends the typing.
void TypeDigit(uint8_t code) {
    int digit = code - '0';
    // The stored entry is one less than the typed number, hence the + 1: typing 1 stores 0, then 2
    // makes (0 + 1) * 10 + 2 = 12 and stores 11, given at least 12 tracks.
    int number = Seq.OrderDigitTyped ? (EntryAtCursor() + 1) * 10 + digit : digit;
    if (number < 1 || number > Song.trackCount) {
        Seq.OrderDigitTyped = false;
        LimitTone();
        return;
    }
    Seq.OrderDigitTyped = true;
    // The same number again changes nothing in the song, but the flag set above still lets a next
    // digit be appended.
    if (EntryAtCursor() == number - 1) return;
    EntryAtCursor() = static_cast<uint8_t>(number - 1);
    OrderChanged();
}

void InsertCopy() {
    int positions = PlayOrderPositions(), p = Seq.OrderPosition;
    if (positions >= kMaxPositions) {
        LimitTone();
        return;
    }
    // Runs from the end down so that no entry is overwritten before it has been moved. Entry p
    // stays in place and is also copied to p + 1, where the cursor goes.
    for (int i = positions; i > p; --i) Song.sequence[i] = Song.sequence[i - 1];
    Song.songLength = static_cast<uint8_t>(positions + 1);
    Seq.OrderPosition = p + 1;
    Seq.OrderMoved = {p + 1, +1};
    OrderChanged();
}

void DeletePosition() {
    int positions = PlayOrderPositions(), p = Seq.OrderPosition;
    if (positions <= 1) {
        LimitTone();
        return;
    }
    for (int i = p; i < positions - 1; ++i) Song.sequence[i] = Song.sequence[i + 1];
    Song.sequence[positions - 1] = 0;
    Song.songLength = static_cast<uint8_t>(positions - 1);
    // Elsewhere the cursor now stands on the entry that moved up; after deleting the last of 4
    // positions it steps back from 3 to 2.
    if (p == positions - 1) Seq.OrderPosition = p - 1;
    Seq.OrderMoved = {p + 1, -1};
    OrderChanged();
}

void ShowPositionsTrack() {
    // Read before Leave, which sets OrderPosition to -1 and so makes EntryAtCursor unusable.
    int trackNo = EntryAtCursor() + 1;
    if (trackNo > Song.trackCount) {
        LimitTone();
        return;
    }
    Leave();
    Song.chain.currentTrack = TrackAt(trackNo);
    Song.chain.currentTrackNo = static_cast<uint8_t>(trackNo);
    GoToFirstStep();
}

const KeyCommand kPlayOrderLineKeys[] = {
    {Ext(scan::Left), Do<PreviousPosition>, kPlayOrder, "Previous position"},
    {Ext(scan::Right), Do<NextPosition>, kPlayOrder, "Next position"},
    {Ext(scan::Home), Do<FirstPosition>, kPlayOrder, "First position"},
    {Ext(scan::End), Do<LastPosition>, kPlayOrder, "Last position"},
    {Plain('+'), Do<NextTrackNumber>, kPlayOrder, "Next track number at the position"},
    {Plain('-'), Do<PreviousTrackNumber>, kPlayOrder, "Previous track number at the position"},
    {Plain('0'), TypeDigit, kPlayOrder, "Type the position's track number", '9'},
    {Ext(scan::Ins), Do<InsertCopy>, kPlayOrder, "Insert a copy of the entry after it"},
    {Ext(scan::Del), Do<DeletePosition>, kPlayOrder, "Delete the position (not the last one)"},
    {Plain(key::Enter), Do<ShowPositionsTrack>, kPlayOrder, "Show the position's track and leave the line"},
    {Plain(key::Esc), Do<Leave>, kPlayOrder, "Leave the play order line"},
};

}  // namespace

void EnterPlayOrderLine() {
    int positions = PlayOrderPositions();
    if (positions == 0) {
        LimitTone();
        return;
    }
    // Looks for the first entry that names the current track: in the order 0, 2, 2 with track 3
    // current, it stops at position 1. A track absent from the order starts the cursor at 0.
    int position = 0;
    while (position < positions && Song.sequence[position] + 1 != Song.chain.currentTrackNo) ++position;
    Seq.OrderDigitTyped = false;
    MoveTo(position < positions ? position : 0);
}

bool PlayOrderLineKey(PcKey key) {
    if (Seq.OrderPosition < 0) return false;
    // The code of an extended key is a scan code, which may equal a digit's character code.
    bool digit = !key.extended && key.code >= '0' && key.code <= '9';
    // Any other key ends the number, so the next digit starts a new one.
    if (!digit) Seq.OrderDigitTyped = false;
    // Shift with a cursor key marks blocks in the track view only.
    return RunKeyCommand(kPlayOrderLineKeys, WithoutShift(key));
}

std::span<const KeyCommand> PlayOrderLineKeys() { return kPlayOrderLineKeys; }

void KeepPlayOrderCursorInSong() {
    if (Seq.OrderPosition < 0) return;
    int positions = PlayOrderPositions();
    if (positions == 0) {
        // Without positions there is no entry to stand on, so the line is left as in Leave, but
        // without a call to PlayOrderLine.
        Seq.OrderPosition = -1;
        Seq.OrderFirst = 0;
        return;
    }
    Seq.OrderPosition = std::min(Seq.OrderPosition, positions - 1);
    FitLineToCursor();
}
