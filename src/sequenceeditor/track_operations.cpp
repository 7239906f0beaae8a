/*
 * Clears, copies and exchanges whole channels, inserts and deletes tracks, and edits the title,
 * after a confirmation or a dialog. Channel operations mark the tracks concerned as changed before
 * writing cells. Track operations must keep the chain's links, the current track with its number
 * and Song.trackCount in step; they settle the first two themselves and leave the count and the
 * redraw to TrackCountChanged. Nothing here renumbers the play order.
 */
#include "sequenceeditor/track_operations.h"

#include <string>

#include "sequenceeditor/track_view.h"
#include "song/song.h"
#include "song/song_marks.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/line_editor.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

constexpr int kMaxTracks = 60;
constexpr int kTitleCapacity = 25;

// The play order names tracks by number: after an insertion at track 3, an entry for 3 means the
// new track, and the old one is now 4.
const char kSequenceWarning[] = "Sequence-settings could become invalid!";

struct ChannelDialogText {
    int left, right;  // box columns
    const char* title;
    const char* verb;    // "Copy" or "Exchange"
    const char* joiner;  // "to" or "with"
};

// The block and its number travel together because MarkTrackChanged needs both.
struct ChannelRef {
    TrackBlock* track;
    int trackNo;
    int channel;
};

// Asks for the track and channel the current channel is copied to or
// exchanged with. The fields cannot be cancelled: the current track and
// channel are offered, and choosing them is harmless.
ChannelRef AskTargetChannel(const ChannelDialogText& text) {
    SetForeground(kWhite);
    SetBackground(kGreen);
    DrawBox(text.left, 8, text.right, 17, kDouble, true, true);
    SetForeground(kLightCyan);
    PlaceCursor(1, 9);
    WriteCentered(text.title);
    NewLine();
    SetForeground(kYellow);
    WriteCentered(std::string(text.verb) + ": Track " + Decimal(Song.chain.currentTrackNo) + ", channel " +
                  Decimal(Seq.CurrentChannel));
    NewLine();
    WriteCentered(text.joiner);
    SetForeground(kWhite);
    // Starting in column 28, "Track:" ends in 33 and "Channel:" in 50, which leaves room for the
    // fields at 35 and 51.
    WriteAt(28, 15, "Track:     --  Channel:");
    int track = EditNumber(35, 15, Song.chain.currentTrackNo, 1, Song.trackCount);
    int channel = EditNumber(51, 15, Seq.CurrentChannel, 1, Song.channelCount);
    return {TrackAt(track), track, channel};
}

// The transfer gets references to both cells, so one loop serves the copy and the exchange.
template <typename Transfer>
void ChannelToChannel(const ChannelDialogText& text, Transfer transfer) {
    OpenedDialog dialog;
    ChannelRef target = AskTargetChannel(text);
    TrackBlock* source = Song.chain.currentTrack;
    MarkCurrentTrackChanged();
    // The target may lie in another track, so it is marked as well, before the first cell is
    // written.
    MarkTrackChanged(target.track, target.trackNo);
    for (int s = 0; s < kStepsPerTrack; ++s)
        transfer(source->Cell(s, Seq.CurrentChannel), target.track->Cell(s, target.channel));
    dialog.Close();
    DrawShownChannels();
    DoneSignal();
    ChangedFlag = true;
}

// After a change of the chain: the view goes to step 0 of the current track.
void TrackCountChanged(int delta) {
    ChangedFlag = true;
    // Draws the current track, so the caller must have relinked the chain and set the pointer and
    // number before.
    GoToFirstStep();
    DoneSignal();
    Song.trackCount = static_cast<uint8_t>(Song.trackCount + delta);
    ShowCounts(CurrentSongCounts());
    ShowMemory();
}

}  // namespace

void ResetChannel() {
    if (!ConfirmProcedure("RESET CHANNEL", "All parameters for this channel", "will be cleared")) return;
    MarkCurrentTrackChanged();
    for (int s = 0; s < kStepsPerTrack; ++s) Song.chain.currentTrack->Cell(s, Seq.CurrentChannel) = EmptyCell;
    DoneSignal();
    GoToFirstStep();
    ChangedFlag = true;
}

void CopyChannel() {
    ChannelToChannel({20, 60, "* *  C o p y  c h a n n e l  * *", "Copy", "to"},
                     [](const TrackCell& from, TrackCell& to) { to = from; });
}

void ExchangeChannel() {
    ChannelToChannel({18, 62, "* *  E x c h a n g e   c h a n n e l  * *", "Exchange", "with"},
                     [](TrackCell& from, TrackCell& to) {
                         TrackCell spare = to;
                         to = from;
                         from = spare;
                     });
}

void InsertTrack() {
    if (Song.trackCount >= kMaxTracks) {
        ShowError("Can't insert more tracks!");
        return;
    }
    // Asked before the question, so that a refusal changes nothing.
    ReportNoMemory(static_cast<int32_t>(TrackBlockBytes()));
    if (ErrorFlag) return;
    if (!ConfirmProcedure("INSERT TRACK", "A new track will be inserted!", kSequenceWarning)) return;
    // Inserting behind the predecessor puts the new track in front of the current one; for track 1
    // the predecessor is the chain head.
    TrackBlock* block = InsertTrackAfter(Song.chain.currentTrack->prev);
    if (block == nullptr) return;
    Song.chain.currentTrack = block;  // the new track takes the old one's number
    TrackCountChanged(+1);
}

void DeleteTrack() {
    TrackBlock* doomed = Song.chain.currentTrack;
    // The only track has the head before it and nothing behind it; deleting it would leave no
    // track to show.
    if (doomed->prev == Song.chain.chainHead && doomed->next == nullptr) {
        ShowError("Nothing to delete, use RESET TRACK instead!");
        return;
    }
    if (!ConfirmProcedure("DELETE TRACK", "The whole track will be deleted!", kSequenceWarning)) return;
    TrackBlock* before = doomed->prev;
    before->next = doomed->next;
    if (doomed->next != nullptr) {
        doomed->next->prev = before;
        // The successor moves up into the freed number: with track 3 of 5 deleted, the old 4 is
        // shown as 3.
        Song.chain.currentTrack = doomed->next;
    } else {
        // The last track has no successor, so the view steps back, from 5 to 4. The test above
        // ensures that this is not the chain head.
        Song.chain.currentTrack = before;
        --Song.chain.currentTrackNo;
    }
    // Freed only now that neither the links nor currentTrack point to it.
    FreeTrackBlock(doomed);
    TrackCountChanged(-1);
}

void ChangeTitle() {
    OpenedDialog dialog;
    SetForeground(kWhite);
    SetBackground(kGreen);
    DrawBox(20, 9, 60, 14, kDouble, true, true);
    PlaceCursor(1, 10);
    WriteCentered("-- Change title --");
    WriteAt(23, 12, "Old title :");
    WriteAt(23, 13, "New title :");
    SetForeground(kYellow);
    WriteAt(36, 12, Song.title);
    Song.title = Cut(EditField(36, 13, 20, Song.title, TextChars, false), kTitleCapacity);
    DoneSignal();
    ChangedFlag = true;
}
