// The key reference window of the real main loop: what it shows, paging, and
// the screen under it coming back exactly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "platform/heap.h"
#include "platform/screen_memory.h"
#include "shell/key_help.h"

namespace {

// Due time of the first key in milliseconds; the later keys are added with a wait of 0 and follow
// at once.
constexpr uint64_t kKeysFromMs = 10'000'000;

// What one run left behind, copied out because the next run draws and allocates in the same
// globals.
struct Seen {
    std::vector<uint8_t> screen;
    uint8_t attr;
    int32_t heapFree;
};

// Runs SONG.MOD in the editor of the option with the keys, until they run out.
Seen RunWith(Harness& h, const std::string& option, const std::vector<PcKey>& keys) {
    ModBuilder m;
    m.SetVoice(1, "PIANO", PatternBytes(400, 1));
    h.WriteFile("SONG.MOD", m.Build());
    for (size_t i = 0; i < keys.size(); ++i) h.host.AddKey(keys[i], i == 0 ? kKeysFromMs : 0);
    // Running out of keys ends the run while the program still waits for one, so a window that no
    // key closed is still on the screen for the checks.
    EXPECT_EQ(h.Run({"SONG.MOD", option}), Harness::kKeysExhausted);
    return {std::vector<uint8_t>(ScreenMemory.bytes, ScreenMemory.bytes + kScreenBytes), CurrentAttr,
            HeapLargestFree()};
}

TEST(KeyHelp, ShowsTheEditorsKeysGroupedAndPagesThroughThem) {
    Harness h;
    RunWith(h, "/MOD", {Ext(scan::F1)});
    EXPECT_EQ(h.TextAt(28, 3, 26), " Keys of the voice editor ");
    EXPECT_EQ(h.TextAt(6, 4, 6), "Moving");
    // The keys are padded to 17 characters from column 7, so the help text starts at column 24.
    EXPECT_EQ(h.TextAt(7, 5, 30), "Home             First voice  ");
    EXPECT_EQ(h.AttrAt(6, 4), Attr(kYellow, kCyan));
    EXPECT_EQ(h.AttrAt(7, 5), Attr(kBlack, kCyan));
    EXPECT_TRUE(h.ScreenShows(" Up, Down, PgUp, PgDn: more   Esc, F1, ?: close "));
    EXPECT_EQ(h.CharAt(5, 3), 0xC9) << "double frame";
    // Kept as a copy, since the runs below replace the screen it was read from.
    const std::string firstPage = h.Row(5);

    Harness paged;
    RunWith(paged, "/MOD", {Ext(scan::F1), Ext(scan::PgDn)});
    EXPECT_NE(paged.Row(5), firstPage);
    Harness end;
    RunWith(end, "/MOD", {Ext(scan::F1), Ext(scan::End)});
    EXPECT_EQ(end.TextAt(7, 22, 35), "F1, ?            This list of keys ");
    Harness back;
    RunWith(back, "/MOD", {Ext(scan::F1), Ext(scan::End), Ext(scan::Home)});
    EXPECT_EQ(back.Row(5), firstPage);
}

TEST(KeyHelp, TheSequenceEditorsWindowOpensWithQuestionMark) {
    Harness h;
    RunWith(h, "/SEQ", {Plain('?')});
    EXPECT_EQ(h.TextAt(27, 3, 29), " Keys of the sequence editor ");
    EXPECT_TRUE(h.ScreenShows("Ctrl+PgDn        Next track"));
    EXPECT_TRUE(h.ScreenShows("Alt+1..9         Step width 1 to 9 for Up and Down"));
}

TEST(KeyHelp, ClosingGivesBackTheScreenAttributeAndMemory) {
    for (const char* option : {"/MOD", "/SEQ"})
        for (PcKey close : {Plain(key::Esc), Ext(scan::F1), Plain('?')}) {
            Harness before;
            // Down moves the cursor first in both runs, so the screen to be restored differs from
            // the one the editor starts with.
            Seen under = RunWith(before, option, {Ext(scan::Down)});
            Harness after;
            Seen closed = RunWith(after, option, {Ext(scan::Down), Ext(scan::F1), Ext(scan::PgDn), close});
            EXPECT_EQ(closed.screen, under.screen) << option << " " << int(close.code);
            EXPECT_EQ(closed.attr, under.attr);
            // The largest free block must match too: what the open window took from the heap has
            // been given back.
            EXPECT_EQ(closed.heapFree, under.heapFree);
        }
}

}  // namespace

// A text the window would cut is a text the user never reads whole.
TEST(KeyHelp, EveryLineFitsTheWindow) {
    for (EditorKind editor : {kVoiceEditor, kSequenceEditor}) {
        for (const KeyReferenceLine& line : KeyReference(editor)) {
            std::string keys;
            // Joined as the window shows them: F1 and ? become "F1, ?", 5 characters, so the
            // separators count towards the width.
            for (const std::string& k : line.keys) keys += (keys.empty() ? "" : ", ") + k;
            EXPECT_LE(keys.size(), kKeyHelpKeysWidth) << keys;
            EXPECT_LE(line.help.size(), kKeyHelpTextWidth) << line.help;
        }
    }
}
