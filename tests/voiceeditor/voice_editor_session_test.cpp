// The voice editor inside the whole program: a created short song, keys
// through the main loop, the screen as the user sees it.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/reference_readers.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "voiceeditor/voice_editor.h"

namespace {

class VoiceEditorSession : public ::testing::Test {
protected:
    Harness h;
};

TEST_F(VoiceEditorSession, ANewVoiceIsShownInTheListAndTheStatusLine) {
    h.Key('s').Extended(scan::Ins).Enter();  // the proposed 4000 bytes
    ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    EXPECT_EQ(h.TextAt(29, 5, 20), "Untitled            ");
    EXPECT_EQ(h.TextAt(4, 7, 22), " -  {unused}          ");
    EXPECT_EQ(h.AttrAt(4, 7), (Shell.HighlightAttr & 0xF0) | 0x0F);
    EXPECT_EQ(h.Row(25).substr(0, 2), " 1");
    EXPECT_EQ(h.TextAt(11, 25, 22), " -  {unused}          ");
    EXPECT_EQ(h.TextAt(41, 25, 20), " 4000\xF7 0.50s\xB3Vol:100");
    EXPECT_EQ(h.CharAt(79, 25), 0x13);
    EXPECT_EQ(h.TextAt(12, 3, 5), " 1/15");
    EXPECT_FALSE(h.ScreenShows("INSERT VOICE"));
}

TEST_F(VoiceEditorSession, TheCursorMovesThroughTheListAndSurvivesTheOtherEditor) {
    h.Key('s');
    for (int i = 0; i < 5; ++i) h.Extended(scan::Down);                   // 4, 7, 10, 13, and 13 stays
    h.Extended(scan::Right).Extended(scan::Right).Extended(scan::Right);  // 14, 15, 15 stays
    h.Key(uint8_t{9}).Key(uint8_t{9});
    ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    EXPECT_EQ(VoiceEditor.CurrentVoice, 15);
    EXPECT_EQ(h.TextAt(1, 25, 2), "15");
    EXPECT_EQ(h.AttrAt(54, 11), Attr(kWhite, kCyan));  // slot 15, empty: white on cyan
    EXPECT_EQ(h.AttrAt(29, 11), Attr(kWhite, kBlue));  // slot 14 drawn plain again
}

TEST_F(VoiceEditorSession, EffectsRunFromTheirKeysAndTheLoopGoesOn) {
    h.Key('s').Extended(scan::Ins).Text("300\r").Key('v').Text("50\r").Key('p');
    ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("Name of voice:"));
    EXPECT_EQ(Song.voices[1].data, std::vector<uint8_t>(300, 128));
    EXPECT_FALSE(h.ScreenShows("CHANGE VOLUME"));
}

TEST_F(VoiceEditorSession, ChangedVoicesOfARealModuleAreSavedAsChanged) {
    if (!ReferenceReadersAvailable()) GTEST_SKIP() << "libxmp not found at build time";
    std::ifstream in("/usr/share/games/bugsquish/music/adventures.mod", std::ios::binary);
    if (!in) GTEST_SKIP() << "the bugsquish modules are not installed";
    std::string original((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ReferenceModule before = ReadWithLibxmp(original);
    ASSERT_TRUE(before.loaded);
    h.WriteFile("SONG.MOD", original);

    // Voice 1: a new name, half the volume, a loop, its samples at half the level; voice 4 deleted.
    h.Key('p').Text("Changed\r50\r100\r1100\r").Key('v').Text("50\r");
    h.Extended(scan::Right).Extended(scan::Right).Extended(scan::Right).Extended(scan::Del).Key('y');
    h.Extended(scan::F2);
    ASSERT_EQ(h.Run({"SONG.MOD"}), Harness::kKeysExhausted);

    ReferenceModule after = ReadWithLibxmp(h.ReadFile("SONG.MOD"));
    ASSERT_TRUE(after.loaded);
    const ReferenceSample& first = after.samples[0];
    EXPECT_EQ(first.volume, 32);
    EXPECT_TRUE(first.looped);
    EXPECT_EQ(first.loopStartBytes, 100);
    EXPECT_EQ(first.loopEndBytes, 1100);
    ASSERT_EQ(first.data.size(), before.samples[0].data.size());
    // libxmp gives the bytes behind a loop's end its own way, so only the bytes up to it are compared.
    size_t differing = 0;
    for (size_t i = 0; i < 1100; ++i) {
        int8_t signedBefore = static_cast<int8_t>(before.samples[0].data[i]);
        EXPECT_EQ(static_cast<int8_t>(first.data[i]), signedBefore / 2) << i;
        differing += first.data[i] != before.samples[0].data[i];
    }
    EXPECT_GT(differing, 500u);
    EXPECT_TRUE(after.samples[3].data.empty());
    EXPECT_EQ(after.samples[1].data, before.samples[1].data);
    EXPECT_EQ(Song.voices[1].name, "Changed");
}

}  // namespace
