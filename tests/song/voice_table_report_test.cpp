/*
 * Runs the whole program with /TAB on songs built in memory and compares the voice table it
 * prints, line by line. Report writes the module, runs it and hands standard output to Lines,
 * while Row and the frame constants spell out the expected text in code page 437. Each test sets
 * the locale first, because it decides whether the frames come out as raw bytes or as UTF-8.
 */
#include <gtest/gtest.h>

#include "harness/environment.h"
#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "platform/cp437.h"

namespace {

// The report's encoding follows the user's locale.
class Locale {
public:
    explicit Locale(const char* name) { env_.Set("LC_ALL", name); }

private:
    ScopedEnvironment env_;
};

// Inner widths are 5, 26, 8, 7, 5, 7 and 7; with eight frame characters and the indent of 3 a line
// has 76 bytes. Row must fill the same widths.
const std::string kTop = "   \xC9\xCD\xCD\xCD\xCD\xCD\xD1" + std::string(26, '\xCD') +
                         "\xD1\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD"
                         "\xCD\xD1\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xD1\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBB";
const std::string kHeading =
    "   \xBA No. \xB3 Name                     \xB3 Addr.  \xB3 Length\xB3 Vol \xB3 LoopS \xB3 LoopL \xBA";
const std::string kRule = "   \xC7\xC4\xC4\xC4\xC4\xC4\xC5" + std::string(26, '\xC4') +
                          "\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4"
                          "\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC5\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB6";
const std::string kBottom = "   \xC8\xCD\xCD\xCD\xCD\xCD\xCF" + std::string(26, '\xCD') +
                            "\xCF\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD"
                            "\xCD\xCF\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCF\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC";

// Lines of the report, each of which must end in CR LF.
std::vector<std::string> Lines(const std::string& out) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "unterminated line";
        // EXPECT_NE does not stop the loop. Without this break, npos + 2 would wrap to 1 and the
        // search would start over near the beginning.
        if (end == std::string::npos) break;
        lines.push_back(out.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Numbers come in already formatted: three characters for the voice, four for each of the others.
// The name may have at most 25 characters, since 25 - name.size() is unsigned and would wrap for a
// longer one.
std::string Row(const std::string& number, const std::string& name, const std::string& address,
                const std::string& length, const std::string& volume, const std::string& loopStart,
                const std::string& loopLength) {
    std::string padded = name + std::string(25 - name.size(), ' ');
    return "   \xBA " + number + " \xB3 " + padded + "\xB3  " + address + "h \xB3 " + length + "h \xB3" + volume +
           "%\xB3 " + loopStart + "h \xB3 " + loopLength + "h \xBA";
}

std::vector<std::string> Report(const ModBuilder& mod, Harness& h) {
    h.WriteFile("SONG.MOD", mod.Build());
    EXPECT_EQ(h.Run({"SONG.MOD", "/TAB"}), 0);
    return Lines(h.host.standardOutput);
}

TEST(VoiceTable, ANewSongPrintsOneEmptyRow) {
    Locale locale("C");
    Harness h;
    // The key is queued before the run, to answer the (l/s) question that NEW asks.
    h.Key('s');
    ASSERT_EQ(h.Run({"NEW", "/C", "/TAB"}), 0);
    std::vector<std::string> expected = {"",     std::string(24, ' ') + "Title : Untitled",
                                         kTop,   kHeading,
                                         kRule,  Row("  1", "", "0000", "0000", "   0", "0000", "0001"),
                                         kBottom};
    EXPECT_EQ(Lines(h.host.standardOutput), expected);
    // The blank line and the title are skipped, as only the table's own lines have the fixed
    // width.
    for (size_t i = 2; i < expected.size(); ++i) EXPECT_EQ(expected[i].size(), 76u) << i;
    // The questions and the banner never reach standard output.
    EXPECT_NE(h.host.lineOutput.find("Tracvox V"), std::string::npos);
    EXPECT_NE(h.host.lineOutput.find("(l/s)?S"), std::string::npos);
}

TEST(VoiceTable, RowsShowVolumeInPerCentAndTheRunningAddress) {
    Locale locale("C");
    Harness h;
    ModBuilder mod;
    mod.title = "Groove";
    // Volume 64 is 100 per cent, and the rest is rounded to nearest: 8 gives 12.5, printed as 13,
    // and 1 gives 1.56, printed as 2. The first address is 1084 + 1024 = 2108, or 083Ch; adding
    // 40000 gives A47Ch for voice 2.
    mod.SetVoice(1, "bass drum", PatternBytes(40000, 1), 64);
    mod.voices[1].loopStart = 0x1234;
    mod.voices[1].loopLength = 0x0100;
    mod.SetVoice(2, "snare", PatternBytes(30000, 2), 8);
    mod.voices[3].name = "empty";                   // no data: a row all the same
    mod.SetVoice(4, "hat", PatternBytes(2, 3), 1);  // one word: emptied
    mod.SetVoice(5, "tom", PatternBytes(10, 4), 1);
    std::vector<std::string> lines = Report(mod, h);
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_EQ(lines[1], std::string(24, ' ') + "Title : Groove");
    EXPECT_EQ(lines[5], Row("  1", "bass drum", "083C", "9C40", " 100", "1234", "0100"));
    EXPECT_EQ(lines[6], Row("  2", "snare", "A47C", "7530", "  13", "0000", "0001"));
    // 1084 + 1024 + 70000 wraps past FFFFh.
    EXPECT_EQ(lines[7], Row("  3", "empty", "19AC", "0000", "   0", "0000", "0001"));
    EXPECT_EQ(lines[8], Row("  4", "hat", "19AC", "0000", "   0", "0000", "0001"));
    // The emptied voice's two bytes still come before this voice's data.
    EXPECT_EQ(lines[9], Row("  5", "tom", "19AE", "000A", "   2", "0000", "0001"));
    EXPECT_EQ(lines[10], kBottom);
}

TEST(VoiceTable, TheFirstAddressFollowsTheTracks) {
    Locale locale("C");
    for (bool longFormat : {false, true}) {
        Harness h;
        ModBuilder mod;
        mod.longFormat = longFormat;
        // Naming track 2 in the sequence makes three tracks, 0 to 2, of 1024 bytes each. The data
        // then starts at 1084 + 3072 = 103Ch in the long format and at 600 + 3072 = 0E58h in the
        // short one.
        mod.sequence[0] = 2;
        mod.tracks.resize(3);
        std::vector<std::string> lines = Report(mod, h);
        ASSERT_GE(lines.size(), 6u);
        // Column 39 is where the address digits begin: 37 characters up to and including the
        // second divider, then two spaces.
        EXPECT_EQ(lines[5].substr(39, 5), longFormat ? "103Ch" : "0E58h");
    }
}

TEST(VoiceTable, FramesAreUtf8InAUtf8Locale) {
    Locale locale("C.UTF-8");
    Harness h;
    ModBuilder mod;
    mod.SetVoice(1, "caf\x82", PatternBytes(10, 1));  // code page 437 for "café"
    std::vector<std::string> lines = Report(mod, h);
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[2], Cp437ToUtf8(kTop));
    // Literal bytes here and for the name below keep the test from resting on Cp437ToUtf8 alone,
    // which also builds the other expected lines.
    EXPECT_EQ(lines[2].substr(0, 6), "   \xE2\x95\x94");  // U+2554
    // The name is padded to 25 characters before conversion, so the columns still line up although
    // é takes two bytes in UTF-8.
    EXPECT_EQ(lines[5], Cp437ToUtf8(Row("  1", "caf\x82", "083C", "000A", " 100", "0000", "0001")));
    EXPECT_NE(lines[5].find("caf\xC3\xA9"), std::string::npos);
}

}  // namespace
