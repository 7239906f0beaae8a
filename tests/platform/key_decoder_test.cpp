#include "platform/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every key that bytes fed at time 0 give, the last unfinished sequence
// settled by a read 100 ms later.
std::vector<PcKey> Decode(const std::string& bytes, bool meta = false) {
    KeyDecoder decoder(meta);
    decoder.Feed(bytes);
    std::vector<PcKey> keys;
    PcKey key;
    while (decoder.Next(0, key)) keys.push_back(key);
    while (decoder.Next(100, key)) keys.push_back(key);
    return keys;
}

struct Case {
    const char* what;
    std::string bytes;
    PcKey key;
};

void ExpectEach(const std::vector<Case>& cases, bool meta = false) {
    for (const Case& c : cases) {
        std::vector<PcKey> keys = Decode(c.bytes, meta);
        ASSERT_EQ(keys.size(), 1u) << c.what;
        EXPECT_EQ(keys[0].extended, c.key.extended) << c.what;
        EXPECT_EQ(keys[0].code, c.key.code) << c.what;
    }
}

// The tables of sequences stay in their columns.
// clang-format off
TEST(KeyDecoder, XtermAndTmuxForms) {
    ExpectEach({
        {"Up", "\x1b[A", Ext(72)},          {"Down", "\x1b[B", Ext(80)},
        {"Right", "\x1b[C", Ext(77)},       {"Left", "\x1b[D", Ext(75)},
        {"Up app mode", "\x1bOA", Ext(72)}, {"Left app mode", "\x1bOD", Ext(75)},
        {"Home", "\x1b[H", Ext(71)},        {"End", "\x1b[F", Ext(79)},
        {"Home app", "\x1bOH", Ext(71)},    {"End app", "\x1bOF", Ext(79)},
        {"Home vt", "\x1b[1~", Ext(71)},    {"End vt", "\x1b[4~", Ext(79)},
        {"Ins", "\x1b[2~", Ext(82)},        {"Del", "\x1b[3~", Ext(83)},
        {"PgUp", "\x1b[5~", Ext(73)},       {"PgDn", "\x1b[6~", Ext(81)},
        {"F1", "\x1bOP", Ext(59)},          {"F2", "\x1bOQ", Ext(60)},
        {"F4", "\x1bOS", Ext(62)},          {"F5", "\x1b[15~", Ext(63)},
        {"F6", "\x1b[17~", Ext(64)},        {"F10", "\x1b[21~", Ext(68)},
        {"F11", "\x1b[23~", Ext(133)},      {"F12", "\x1b[24~", Ext(134)},
        {"Ctrl+Left", "\x1b[1;5D", Ext(115)}, {"Ctrl+Right", "\x1b[1;5C", Ext(116)},
        {"Ctrl+Home", "\x1b[1;5H", Ext(119)}, {"Ctrl+End", "\x1b[1;5F", Ext(117)},
        {"Ctrl+PgUp", "\x1b[5;5~", Ext(132)}, {"Ctrl+PgDn", "\x1b[6;5~", Ext(118)},
        {"Ctrl+F2", "\x1b[1;5Q", Ext(95)},    {"Shift+F2", "\x1b[1;2Q", Ext(85)},
        {"Alt+F2", "\x1b[1;3Q", Ext(105)},    {"Shift+Up", "\x1b[1;2A", Ext(scan::ShiftUp)},
        {"Alt+Left", "\x1b[1;3D", Ext(155)},  {"Alt+PgUp as Ctrl", "\x1b[5;3~", Ext(132)},
        {"Alt+Home as Ctrl", "\x1b[1;3H", Ext(119)}, {"Ctrl+Del", "\x1b[3;5~", Ext(147)},
        {"Shift+Tab", "\x1b[Z", Ext(15)},     {"old xterm Ctrl+F1", "\x1bO5P", Ext(94)},
        {"modifyOtherKeys Ctrl+L", "\x1b[27;5;108~", Plain(12)},
        {"CSI u Alt+x", "\x1b[120;3u", Ext(45)},
    });
}

// Shift with a cursor key as xterm, tmux and GNU screen send it (CSI 1;2),
// old xterms (SS3 2) and rxvt: codes of their own; Ctrl and Alt win over
// Shift as before, and the Linux console's plain arrows stay plain.
TEST(KeyDecoder, ShiftWithACursorKeyHasItsOwnCode) {
    ExpectEach({
        {"Shift+Up", "\x1b[1;2A", Ext(scan::ShiftUp)},       {"Shift+Down", "\x1b[1;2B", Ext(scan::ShiftDown)},
        {"Shift+Right", "\x1b[1;2C", Ext(scan::ShiftRight)}, {"Shift+Left", "\x1b[1;2D", Ext(scan::ShiftLeft)},
        {"old xterm Shift+Down", "\x1bO2B", Ext(scan::ShiftDown)},
        {"rxvt Shift+Up", "\x1b[a", Ext(scan::ShiftUp)},     {"rxvt Shift+Right", "\x1b[c", Ext(scan::ShiftRight)},
        {"Ctrl+Shift+Left", "\x1b[1;6D", Ext(scan::CtrlLeft)}, {"Alt+Shift+Up", "\x1b[1;4A", Ext(152)},
        {"Shift+Home", "\x1b[1;2H", Ext(scan::Home)},        {"console Up", "\x1b[A", Ext(scan::Up)},
    });
    for (uint8_t shifted : {scan::ShiftUp, scan::ShiftDown, scan::ShiftLeft, scan::ShiftRight})
        EXPECT_FALSE(WithoutShift(Ext(shifted)) == Ext(shifted));
    EXPECT_EQ(WithoutShift(Ext(scan::ShiftLeft)), Ext(scan::Left));
    EXPECT_EQ(WithoutShift(Plain(scan::ShiftUp)), Plain(scan::ShiftUp));
}

TEST(KeyDecoder, RxvtForms) {
    ExpectEach({
        {"Home", "\x1b[7~", Ext(71)},        {"End", "\x1b[8~", Ext(79)},
        {"F1", "\x1b[11~", Ext(59)},         {"F2", "\x1b[12~", Ext(60)},
        {"Ctrl+Home", "\x1b[7^", Ext(119)},  {"Ctrl+End", "\x1b[8^", Ext(117)},
        {"Ctrl+PgUp", "\x1b[5^", Ext(132)},  {"Ctrl+PgDn", "\x1b[6^", Ext(118)},
        {"Ctrl+Left", "\x1bOd", Ext(115)},   {"Ctrl+Right", "\x1bOc", Ext(116)},
        {"Shift+Left", "\x1b[d", Ext(scan::ShiftLeft)},   {"Shift+PgUp", "\x1b[5$", Ext(73)},
        {"Ctrl+Shift+Home", "\x1b[7@", Ext(119)}, {"Ctrl+F2", "\x1b[12^", Ext(95)},
        {"Alt+Left", "\x1b\x1b[D", Ext(155)}, {"Alt+Home as Ctrl", "\x1b\x1b[7~", Ext(119)},
        {"keypad Enter", "\x1bOM", Plain(13)}, {"keypad 5", "\x1bOu", Plain('5')},
    });
}

TEST(KeyDecoder, LinuxConsoleForms) {
    ExpectEach({
        {"F1", "\x1b[[A", Ext(59)},           {"F5", "\x1b[[E", Ext(63)},
        {"Home", "\x1b[1~", Ext(71)},         {"End", "\x1b[4~", Ext(79)},
        // No Ctrl form there: Alt (meta sends ESC first) stands in.
        {"Alt+Home", "\x1b\x1b[1~", Ext(119)}, {"Alt+End", "\x1b\x1b[4~", Ext(117)},
        {"Alt+PgUp", "\x1b\x1b[5~", Ext(132)}, {"Alt+PgDn", "\x1b\x1b[6~", Ext(118)},
    });
}

TEST(KeyDecoder, PlainAndAltCharacters) {
    ExpectEach({
        {"a", "a", Plain('a')},            {"K", "K", Plain('K')},
        {"Enter", "\r", Plain(13)},        {"Tab", "\t", Plain(9)},
        {"Backspace 7F", "\x7f", Plain(8)}, {"Backspace 08", "\x08", Plain(8)},
        {"Ctrl+L", "\x0c", Plain(12)},     {"Ctrl+P", "\x10", Plain(16)},
        {"Ctrl+C", "\x03", Plain(3)},      {"Ctrl+S", "\x13", Plain(19)},
        {"Ctrl+Space", std::string(1, '\0'), Ext(3)},
        {"Alt+Q", "\x1bq", Ext(16)},     {"Alt+P", "\x1bp", Ext(25)},
        {"Alt+A", "\x1b" "a", Ext(30)},  {"Alt+L", "\x1bl", Ext(38)},
        {"Alt+Z", "\x1bz", Ext(44)},     {"Alt+M", "\x1bm", Ext(50)},
        {"Alt+shifted R", "\x1bR", Ext(19)}, {"Alt+1", "\x1b" "1", Ext(120)},
        {"Alt+9", "\x1b" "9", Ext(128)}, {"Alt+0", "\x1b" "0", Ext(129)},
        {"Alt+-", "\x1b-", Ext(130)},    {"Alt+=", "\x1b=", Ext(131)},
        {"Alt+Backspace", "\x1b\x7f", Ext(14)},
        {"Alt+O alone", "\x1bO", Ext(24)}, {"Alt+[ alone", "\x1b[", Ext(26)},
    });
}

TEST(KeyDecoder, EightBitMetaOutsideUtf8) {
    ExpectEach({{"Meta+a", "\xe1", Ext(30)}, {"Meta+1", "\xb1", Ext(120)}, {"Meta+x", "\xf8", Ext(45)}},
               true);
    // The same byte in a UTF-8 locale is a broken character: dropped.
    EXPECT_TRUE(Decode("\xe1").empty());
}

// xterm's default in a UTF-8 locale sends Alt+key as the character 80h
// higher: the decoder gives the character and the Alt key it may mean.
TEST(KeyDecoder, CharactersOfEightBitMetaNameTheirAltKey) {
    struct {
        const char* bytes;
        PcKey key;
    } cases[] = {
        {"\xc3\xb0", PcKey{true, kNoPcCharacterScan, 25}},  // U+00F0: Alt+P
        {"\xc3\xa3", PcKey{true, kNoPcCharacterScan, 46}},  // U+00E3: Alt+C
        {"\xc2\xb1", PcKey{false, 0xF1, 120}},              // U+00B1 "±": Alt+1
        {"\xc3\xa9", PcKey{false, 0x82, 23}},               // "é": Alt+I
        {"\xc2\xa0", PcKey{false, 0xFF, 0}},                // U+00A0: Alt+Space has no code
        {"\xc3\x9f", PcKey{false, 0xE1, 130}},              // "ß" U+00DF: Alt+_, that is Alt+-
        {"\xe2\x82\xac", PcKey{true, kNoPcCharacterScan, 0}},  // "€" is beyond U+00FF
        {"\xc2\x9f", PcKey{true, kNoPcCharacterScan, 0}},   // below U+00A0
    };
    for (const auto& c : cases) {
        std::vector<PcKey> keys = Decode(c.bytes);
        ASSERT_EQ(keys.size(), 1u) << c.bytes;
        EXPECT_EQ(keys[0], c.key) << c.bytes;
    }
}

TEST(KeyDecoder, Utf8LettersBecomeCodePage437) {
    ExpectEach({{"e acute", "\xc3\xa9", Plain(0x82)},
                {"u umlaut", "\xc3\xbc", Plain(0x81)},
                {"sharp s", "\xc3\x9f", Plain(0xE1)},
                {"light shade", "\xe2\x96\x91", Plain(0xB0)},
                {"pound", "\xc2\xa3", Plain(0x9C)}});
    // The euro sign has no code: a key no table uses, so fields refuse it audibly.
    EXPECT_EQ(Decode("\xe2\x82\xac" "a"), (std::vector<PcKey>{Ext(kNoPcCharacterScan), Plain('a')}));
    EXPECT_EQ(Decode("\xff" "b"), std::vector<PcKey>{Plain('b')}) << "invalid lead byte dropped";

    // A character split over two reads waits for its rest.
    KeyDecoder decoder;
    PcKey key;
    decoder.Feed("\xc3");
    EXPECT_FALSE(decoder.Next(0, key));
    decoder.Feed("\xa4");
    ASSERT_TRUE(decoder.Next(1, key));
    EXPECT_EQ(key, (PcKey{false, 0x84, 32}));  // "ä", or Alt+D
}
// clang-format on

TEST(KeyDecoder, LoneEscNeedsSilence) {
    KeyDecoder decoder;
    PcKey key;
    decoder.Feed("\x1b");
    EXPECT_FALSE(decoder.Next(1000, key));
    EXPECT_EQ(decoder.SettleInMs(1010), kLoneEscMs - 10);
    EXPECT_FALSE(decoder.Next(1000 + kLoneEscMs - 1, key));
    ASSERT_TRUE(decoder.Next(1000 + kLoneEscMs, key));
    EXPECT_EQ(key, Plain(27));
    EXPECT_EQ(decoder.SettleInMs(2000), -1);

    // The rest of a sequence arriving in a later read still makes one key.
    decoder.Feed("\x1b");
    EXPECT_FALSE(decoder.Next(3000, key));
    decoder.Feed("[5;5~");
    ASSERT_TRUE(decoder.Next(3010, key));
    EXPECT_EQ(key, Ext(132));

    // New bytes restart the silence.
    decoder.Feed("\x1b[");
    EXPECT_FALSE(decoder.Next(4000, key));
    decoder.Feed("1;");
    EXPECT_FALSE(decoder.Next(4020, key));
    EXPECT_FALSE(decoder.Next(4040, key));
    EXPECT_FALSE(decoder.Next(4045, key)) << "a broken-off sequence gives no key";
    EXPECT_EQ(decoder.SettleInMs(4045), -1);

    // Esc pressed twice, and Esc before an arrow key as two separate keys.
    EXPECT_EQ(Decode("\x1b\x1b"), (std::vector<PcKey>{Plain(27), Plain(27)}));
    EXPECT_EQ(Decode("\x1b\x1b"
                     "a"),
              (std::vector<PcKey>{Plain(27), Ext(30)}));
}

TEST(KeyDecoder, AFlushDropsOnlyALoneEsc) {
    KeyDecoder decoder;
    PcKey key;
    decoder.Feed("\x1b");
    EXPECT_FALSE(decoder.Next(1000, key));
    EXPECT_TRUE(decoder.DropLoneEsc());
    EXPECT_FALSE(decoder.Next(1000 + kLoneEscMs, key)) << "the dropped Esc never settles";
    EXPECT_EQ(decoder.SettleInMs(2000), -1);

    // The start of a longer sequence stays: its rest still makes one key.
    decoder.Feed("\x1b[5");
    EXPECT_FALSE(decoder.Next(3000, key));
    EXPECT_FALSE(decoder.DropLoneEsc());
    decoder.Feed(";5~");
    ASSERT_TRUE(decoder.Next(3010, key));
    EXPECT_EQ(key, Ext(132));
}

TEST(KeyDecoder, UnknownSequencesAreSwallowedWhole) {
    const std::vector<std::string> unknown = {
        "\x1b[?1;2c",     // device attributes answer
        "\x1b[200~",      // bracketed paste start
        "\x1b[I",         // focus in
        "\x1b[<0;10;5M",  // mouse report
        "\x1b[99~",       // a number no key uses
        "\x1bOz",         // unknown SS3 key
        "\x1b[[Z",        // not a console F-key
        "\x1b[1;5E",      // keypad 5 with Ctrl
    };
    for (const std::string& s : unknown) {
        EXPECT_EQ(Decode(s + "x"), std::vector<PcKey>{Plain('x')}) << s.substr(1);
        EXPECT_TRUE(Decode(s).empty()) << s.substr(1);
    }
    // Many parameters: still one sequence up to its final byte.
    EXPECT_TRUE(Decode("\x1b[12;34;56;78;90;12;34;56;78;90;12;34;56;78;90;12;34;56;78;90;1x").empty());
    // Longer than any sequence: broken at the same byte whether it came in
    // one read or byte by byte, the rest typed.
    std::string junk = "\x1b[1" + std::string(80, '5') + "~";
    KeyDecoder pieces;
    std::vector<PcKey> keys;
    PcKey key;
    for (char c : junk) {
        pieces.Feed(std::string(1, c));
        while (pieces.Next(0, key)) keys.push_back(key);
    }
    while (pieces.Next(100, key)) keys.push_back(key);
    EXPECT_EQ(keys, Decode(junk));
    EXPECT_EQ(keys.size(), junk.size() - 64);
    // A sequence broken off by the start of another: the broken part goes.
    EXPECT_EQ(Decode("\x1b[1;\x1b[A"), std::vector<PcKey>{Ext(72)});
    // Several keys in one read.
    EXPECT_EQ(Decode("\x1b[Aq\x1b[6;5~\x7f"), (std::vector<PcKey>{Ext(72), Plain('q'), Ext(118), Plain(8)}));
}

}  // namespace
