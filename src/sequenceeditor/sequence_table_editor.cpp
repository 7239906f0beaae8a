#include "sequenceeditor/sequence_table_editor.h"

#include <algorithm>

#include "sequenceeditor/sequence_editor.h"
#include "song/song.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/line_editor.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

constexpr int kFirstPromptRow = 13, kLastPromptRow = 19;
// The dialog asks for no 128th position, unless the song already has one:
// Enter on every proposal must keep what was loaded.
constexpr int kMaxPositions = 127;

void DrawSequenceDialog() {
    SetBackground(kMagenta);
    SetForeground(kWhite);
    DrawBox(10, 6, 70, 22, kDouble, true, true);
    PlaceCursor(1, 7);
    WriteCentered("MODIFY  SEQUENCE");
    NewLine();
    WriteCentered("Enter the track-numbers in the desired order.");
    WriteCentered("Press [0] to finish.");
    SetForeground(kYellow);
    SetBackground(kGreen);
    DrawBox(22, 12, 57, 20, kSingle, true, true);
}

}  // namespace

void ModifySequence() {
    OpenedDialog dialog;
    DrawSequenceDialog();
    const uint8_t oldLength = Song.songLength;
    uint8_t oldSequence[kSequenceLength];
    std::copy_n(Song.sequence, kSequenceLength, oldSequence);
    const int positions = Song.songLength >= kSequenceLength ? kSequenceLength : kMaxPositions;
    int row = kFirstPromptRow;
    int answered = 0;  // positions that received a track number
    while (answered < positions) {
        WriteAt(24, row, RightAligned(answered + 1, 2) + ". Position ==> Track No.");
        int proposal = answered < Song.songLength ? Song.sequence[answered] + 1 : 0;
        int track = EditNumber(51, row, proposal, 0, Song.trackCount);
        if (track == 0) break;
        Song.sequence[answered++] = static_cast<uint8_t>(track - 1);
        if (row < kLastPromptRow)
            ++row;
        else
            ScrollUp(23, kFirstPromptRow, 56, kLastPromptRow, CurrentAttr, 1);
    }
    for (int i = answered; i < kSequenceLength; ++i) Song.sequence[i] = 0;
    Song.songLength = static_cast<uint8_t>(answered);
    // Entries cleared behind the song count too: they were part of the file.
    if (Song.songLength != oldLength || !std::equal(oldSequence, oldSequence + kSequenceLength, Song.sequence))
        ChangedFlag = true;
    dialog.Close();
    ShowCounts(CurrentSongCounts());
    RefreshSequenceEditor();
}
