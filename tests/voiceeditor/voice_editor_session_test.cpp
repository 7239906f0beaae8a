// The voice editor inside the whole program: a created short song, keys
// through the main loop, the screen as the user sees it.
#include <gtest/gtest.h>

#include "harness/harness.h"
#include "shell/settings.h"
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
    for (int i = 0; i < 5; ++i) h.Extended(scan::Down);  // 4, 7, 10, 13, and 13 stays
    h.Extended(scan::Right).Extended(scan::Right).Extended(scan::Right);  // 14, 15, 15 stays
    h.Key(uint8_t{9}).Key(uint8_t{9});
    ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    EXPECT_EQ(VoiceEditor.CurrentVoice, 15);
    EXPECT_EQ(h.TextAt(1, 25, 2), "15");
    EXPECT_EQ(h.AttrAt(54, 11), 0x3F);  // slot 15, empty: white on cyan
    EXPECT_EQ(h.AttrAt(29, 11), 0x1F);  // slot 14 drawn plain again
}

TEST_F(VoiceEditorSession, EffectsRunFromTheirKeysAndTheLoopGoesOn) {
    h.Key('s').Extended(scan::Ins).Text("300\r").Key('v').Text("50\r").Key('p');
    ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("Name of voice:"));
    EXPECT_EQ(Song.voices[1].data, std::vector<uint8_t>(300, 128));
    EXPECT_FALSE(h.ScreenShows("CHANGE VOLUME"));
}

}  // namespace
