/*
 * Drives the text, number and real-number input fields with scripted keys and checks the value
 * returned, the screen cells, cursor, colours and key clicks. Key lists are built from plain
 * characters and extended scan codes, joined with +, and queued before the field is opened.
 * Harness::Call then runs the field and gives 0 when it returned, or kKeysExhausted when it wanted
 * a key the script lacked. Several tests leave out the closing Enter on purpose, because that
 * second result freezes the field in the middle of editing, where its colours and cursor can be
 * examined.
 */
#include <gtest/gtest.h>

#include <vector>

#include "harness/harness.h"
#include "platform/screen_memory.h"
#include "ui/console.h"
#include "ui/line_editor.h"
#include "ui/screen_primitives.h"

namespace {

using Keys = std::vector<PcKey>;

// The loop variable is unsigned so that code page 437 letters keep their code: \x84 arrives as
// 132, not as a negative number.
Keys T(const std::string& text) {
    Keys keys;
    for (unsigned char c : text) keys.push_back({false, c});
    return keys;
}
Keys X(uint8_t scan) { return {{true, scan}}; }
// std::vector has no + of its own. The left list is taken by value and extended, so shared lists
// such as kEnter and kEsc are not altered when they stand on either side.
Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
const Keys kEnter = T("\r");
const Keys kEsc = T("\x1b");
const Keys kBackspace = T("\b");

class LineEditor : public ::testing::Test {
protected:
    void SetUp() override { h.host.screenPhase = true; }
    // Only queues the keys; the field reads them during the Call that follows.
    void Script(const Keys& keys) {
        for (const PcKey& k : keys) h.host.AddKey(k);
    }
    Harness h;
};

// The cursor starts on the first character. A typed character as the very first key replaces the
// whole initial text, but a first key that moves, deletes or does nothing ends that state: x alone
// turns ABC into x, while F2 and then x gives xBC. With an initial text longer than maxLen the
// cursor still stops at maxLen: End in ABCDEFGH with 5 lands on E, so x gives ABCDxFGH and the
// tail stays.
TEST_F(LineEditor, KeysOfTheFieldTable) {
    struct Case {
        const char* what;
        std::string initial;
        int maxLen;
        Keys keys;
        std::string expected;
    } cases[] = {
        {"a typed first key replaces", "ABC", 10, T("x"), "x"},
        {"End then a key appends", "ABC", 10, X(scan::End) + T("x"), "ABCx"},
        {"Esc empties", "ABC", 10, kEsc, ""},
        {"Esc on empty brings the initial back", "ABC", 10, kEsc + kEsc, "ABC"},
        {"full field: End then 9 overwrites the last", "12345", 5, X(scan::End) + T("9"), "12349"},
        {"full field: Ins still overwrites", "12345", 5, X(scan::End) + X(scan::Ins) + T("7"), "12347"},
        {"Home, Ins inserts in front", "123", 5, X(scan::Home) + X(scan::Ins) + T("9"), "9123"},
        {"Ins in the middle", "ABC", 10, X(scan::Right) + X(scan::Ins) + T("x"), "AxBC"},
        {"Ins twice is overwrite again", "ABC", 10, X(scan::Ins) + X(scan::Ins) + T("x"), "xBC"},
        {"Backspace at 1 does nothing, then keeps the text", "ABC", 10, kBackspace + T("x"), "xBC"},
        {"Backspace after End", "ABC", 10, X(scan::End) + kBackspace, "AB"},
        {"Del at the cursor", "ABC", 10, X(scan::Del), "BC"},
        {"Del beyond the end", "ABC", 10, X(scan::End) + X(scan::Del), "ABC"},
        {"Left at 1 stays", "ABC", 10, X(scan::Left) + T("x"), "xBC"},
        {"Right stops after the text", "AB", 10, X(scan::End) + X(scan::Right) + T("x"), "ABx"},
        {"Right stops at maxLen on a full field", "12345", 5,
         X(scan::Right) + X(scan::Right) + X(scan::Right) + X(scan::Right) + X(scan::Right) + X(scan::Right) + T("9"),
         "12349"},
        {"an unknown extended key is ignored", "ABC", 10, X(scan::F2) + T("x"), "xBC"},
        {"typing past maxLen overwrites the last", "", 5, T("1234567"), "12347"},
        {"code page 437 letters are text", "", 10, T("\x84\xE1"), "\x84\xE1"},
        {"control codes are refused", "", 10, T("a\x01\tb"), "ab"},
        {"long initial: End reaches only maxLen", "ABCDEFGH", 5, X(scan::End) + T("x"), "ABCDxFGH"},
        {"long initial: Del shortens it", "ABCDEFGH", 5, X(scan::End) + X(scan::Del), "ABCDFGH"},
    };
    for (const Case& c : cases) {
        // Enter is added here, so the table lists editing keys only; the 0 asserted below shows
        // that the field really closed.
        Script(c.keys + kEnter);
        std::string result;
        ASSERT_EQ(h.Call([&] { result = EditField(5, 3, c.maxLen, c.initial, TextChars, false); }), 0) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

// The initial text is 12 in each case. A refused key also ends the state in which the first
// character replaces everything: in a digits field a is dropped, then 3 overwrites the 1 and
// leaves 32. The brace in the first case is the character right after z, so it catches an
// upper-case conversion whose range is one too wide.
TEST_F(LineEditor, CharacterSetsAndUpperCase) {
    struct Case {
        const char* what;
        const CharSet* allowed;
        bool upcase;
        Keys keys;
        std::string expected;
    } cases[] = {
        {"upcase field takes a as A", &TextChars, true, T("az{"), "AZ{"},
        {"plain field keeps a", &TextChars, false, T("a"), "a"},
        {"digits refuse a letter, the point and Tab", &DigitChars, false, T("1a.\t-2+"), "1-2+"},
        {"a refused first key keeps the text", &DigitChars, false, T("a3"), "32"},
        {"reals take the point", &RealChars, false, T("-1.5e"), "-1.5"},
    };
    for (const Case& c : cases) {
        Script(c.keys + kEnter);
        std::string result;
        ASSERT_EQ(h.Call([&] { result = EditField(5, 3, 10, "12", *c.allowed, c.upcase); }), 0) << c.what;
        EXPECT_EQ(result, c.expected) << c.what;
    }
}

// Keys typed one by one click 9 ms each; keys already waiting (typed ahead,
// pasted) do not wait for their click: each replaces the one before, and
// only the last sounds its full 9 ms.
TEST_F(LineEditor, ClicksAfterEveryKeyRefusedAndEnterIncluded) {
    // Four keys for four clicks: a digits field accepts 1, refuses a, ignores F2 and closes on
    // Enter.
    Keys keys = T("1a") + X(scan::F2) + kEnter;
    for (const PcKey& k : keys) h.host.AddKey(k, 100);
    ASSERT_EQ(h.Call([&] { EditField(5, 3, 5, "", DigitChars, false); }), 0);
    EXPECT_EQ(h.Tones(), (std::vector<uint16_t>{2000, 2000, 2000, 2000}));
    const auto& spaced = h.host.speaker;
    // Each spaced key makes two speaker changes, the tone at an even index and its end (0 Hz) at
    // the next, hence eight for four keys.
    ASSERT_EQ(spaced.size(), 8u);
    for (size_t i = 0; i < spaced.size(); i += 2) {
        EXPECT_EQ(spaced[i + 1].hz, 0) << i;
        EXPECT_EQ(spaced[i + 1].atMs - spaced[i].atMs, 9u) << i;
    }

    // A second harness has its own clock and speaker list, so the eight changes above do not mix
    // with the five expected here: four tones, each cutting off the one before, and a single end.
    Harness ahead;
    ahead.host.screenPhase = true;
    for (const PcKey& k : keys) ahead.host.AddKey(k);
    uint64_t start = ahead.host.nowMs;
    ASSERT_EQ(ahead.Call([&] { EditField(5, 3, 5, "", DigitChars, false); }), 0);
    EXPECT_EQ(ahead.Tones(), (std::vector<uint16_t>{2000, 2000, 2000, 2000}));
    const auto& changes = ahead.host.speaker;
    ASSERT_EQ(changes.size(), 5u) << "one end, after the last click";
    EXPECT_EQ(changes[4].hz, 0);
    EXPECT_EQ(changes[4].atMs - changes[3].atMs, 9u);
    EXPECT_EQ(ahead.host.nowMs - start, 9u) << "only the last click was waited for";
}

// No Enter in the script, so the field is seen while still open. It covers columns 10 to 15, and
// after two letters the cursor stands in column 10 + 2 = 12.
TEST_F(LineEditor, DrawsInFieldColoursWhileEditing) {
    SetBackground(kRed);
    SetForeground(kWhite);
    Script(T("ab"));
    EXPECT_EQ(h.Call([&] { EditField(10, 5, 6, "", TextChars, false); }), Harness::kKeysExhausted);
    EXPECT_EQ(h.TextAt(10, 5, 6), "ab    ");
    EXPECT_EQ(h.AttrAt(10, 5), Attr(kLightCyan, kBlue));  // light cyan on blue
    EXPECT_EQ(h.AttrAt(15, 5), Attr(kLightCyan, kBlue));  // the padding too
    EXPECT_EQ(CursorColumn(), 12);
}

// Same keys as in the test before, plus Enter: closing redraws all six columns in the caller's
// white on red and leaves CurrentAttr as the caller had it.
TEST_F(LineEditor, FinalDrawIsInTheCallersColours) {
    SetBackground(kRed);
    SetForeground(kWhite);
    Script(T("ab") + kEnter);
    ASSERT_EQ(h.Call([&] { EditField(10, 5, 6, "", TextChars, false); }), 0);
    EXPECT_EQ(h.TextAt(10, 5, 6), "ab    ");
    EXPECT_EQ(h.AttrAt(10, 5), Attr(kWhite, kRed));
    EXPECT_EQ(h.AttrAt(15, 5), Attr(kWhite, kRed));
    EXPECT_EQ(CurrentAttr, Attr(kWhite, kRed));
}

TEST_F(LineEditor, InsertModeShowsTheBlockCursorOnlyInsideTheField) {
    Script(X(scan::Ins));
    EXPECT_EQ(h.Call([&] { EditField(5, 3, 5, "", TextChars, false); }), Harness::kKeysExhausted);
    EXPECT_EQ(ScreenMemory.cursorTop, 0);
    EXPECT_EQ(ScreenMemory.cursorBottom, 7);
    Script(kEnter);
    ASSERT_EQ(h.Call([&] { EditField(5, 3, 5, "", TextChars, false); }), 0);
    EXPECT_EQ(ScreenMemory.cursorTop, 6);  // the next field starts in overwrite mode
}

// From column 60 there is room for 80 - 60 + 1 = 21 of the 26 letters. The other five would wrap
// to the start of row 8, which is where "keep" stands guard.
TEST_F(LineEditor, LongInitialIsDrawnPastTheFieldButNotPastColumn80) {
    WriteAt(1, 8, "keep");
    std::string initial = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Script(X(scan::End));
    EXPECT_EQ(h.Call([&] { EditField(60, 7, 5, initial, TextChars, false); }), Harness::kKeysExhausted);
    EXPECT_EQ(h.TextAt(60, 7, 21), initial.substr(0, 21));
    EXPECT_EQ(h.TextAt(1, 8, 4), "keep");
    EXPECT_EQ(CursorColumn(), 64);  // End reaches position 5 only
    EXPECT_EQ(CursorLine(), 7);
}

// The one tone is the click of Enter; the refusal adds no sound of its own.
TEST_F(LineEditor, EditNumberRepeatsUntilTheValueIsInBounds) {
    // 1000 is out of 0..300: Enter at once is refused and the field shows 1000 again.
    Script(kEnter);
    EXPECT_EQ(h.Call([&] { EditNumber(20, 4, 1000, 0, 300); }), Harness::kKeysExhausted);
    EXPECT_EQ(h.Tones().size(), 1u);
    EXPECT_EQ(h.TextAt(20, 4, 5), "1000 ");
    EXPECT_EQ(h.AttrAt(20, 4), Attr(kLightCyan, kBlue));  // editing again
}

// The signs and digits are accepted while typing, so a malformed number such as 1-2 is refused
// only at Enter. The field then starts over with the current value, and the next typed digit
// replaces it: after 999 is refused, 42 does not mix with the 1000 shown again. In the refusal
// cases the last entry is the expected one, so a bad entry let through would return the wrong
// number.
TEST_F(LineEditor, EditNumberAcceptsAndRefuses) {
    struct Case {
        const char* what;
        int32_t current, min, max;
        Keys keys;
        int32_t expected;
    } cases[] = {
        {"a value in bounds", 1000, 0, 300, T("250\r"), 250},
        {"out of bounds, then in", 1000, 0, 300, T("999\r42\r"), 42},
        {"the lower bound", 0, -12, 12, T("-12\r"), -12},
        {"below the lower bound", 0, -12, 12, T("-13\r5\r"), 5},
        {"a lone sign", 3, 0, 9, T("-\r+\r7\r"), 7},
        {"a sign after digits", 3, -9, 9, T("1-2\r7\r"), 7},
        {"two signs", 3, -9, 9, T("--3\r7\r"), 7},
        {"a plus sign", 3, -9, 9, T("+4\r"), 4},
        {"an emptied field gives current", 3, 0, 9, T("\x1b\r"), 3},
    };
    for (const Case& c : cases) {
        Script(c.keys);
        int32_t value = 0;
        ASSERT_EQ(h.Call([&] { value = EditNumber(20, 4, c.current, c.min, c.max); }), 0) << c.what;
        EXPECT_EQ(value, c.expected) << c.what;
    }
}

TEST_F(LineEditor, EditNumberEchoesRightAlignedInTheCallersColours) {
    SetBackground(kBlack);
    SetForeground(kYellow);
    Script(T("-12\r"));
    ASSERT_EQ(h.Call([&] { EditNumber(20, 4, 0, -12, 12); }), 0);
    EXPECT_EQ(h.TextAt(20, 4, 5), "  -12");
    EXPECT_EQ(h.AttrAt(20, 4), Attr(kYellow, kBlack));
}

// With no keys queued the call stops at the first wait, showing the initial text. The number is
// right-aligned in 13 columns with a blank after it; 40000.00000000 needs 14 and takes that blank
// as well.
TEST_F(LineEditor, EditRealStartsWithEightDecimals) {
    struct Case {
        double current;
        std::string shown;
    } cases[] = {{60, "  60.00000000 "}, {40000, "40000.00000000"}, {-1.5, "  -1.50000000 "}};
    for (const Case& c : cases) {
        EXPECT_EQ(h.Call([&] { EditReal(10, 6, c.current, -1e9, 1e9); }), Harness::kKeysExhausted);
        EXPECT_EQ(h.TextAt(10, 6, 14), c.shown);
    }
}

// A lone point counts as 0 while a lone sign is refused. 701 and 700 test that the upper bound
// itself is allowed, and in 1e5 the e is dropped on typing, which leaves 15. The value starts at
// -1, outside 0 to 700, so a result that was not set cannot pass for a real one.
TEST_F(LineEditor, EditRealAcceptsAndRefuses) {
    struct Case {
        const char* what;
        Keys keys;
        double expected;
    } cases[] = {
        {"whole", T("150\r"), 150},
        {"leading point", T(".5\r"), 0.5},
        {"signed", T("+7.25\r"), 7.25},
        {"trailing point", T("5.\r"), 5},
        {"lone point", T(".\r"), 0},
        {"lone sign", T("-\r9\r"), 9},
        {"two points", T("1.2.3\r9\r"), 9},
        {"two signs", T("+-1\r9\r"), 9},
        {"out of bounds", T("701\r700\r"), 700},
        {"e cannot be typed", T("1e5\r"), 15},
        {"emptied", T("\x1b\r"), 100},
        {"unchanged, leading blanks skipped", T("\r"), 100},
    };
    for (const Case& c : cases) {
        Script(c.keys);
        double value = -1;
        ASSERT_EQ(h.Call([&] { value = EditReal(10, 6, 100, 0, 700); }), 0) << c.what;
        EXPECT_DOUBLE_EQ(value, c.expected) << c.what;
    }
}

// Hex numbers are padded with zeros to a fixed width, two digits for a byte and four for a word;
// 171 is 10 * 16 + 11, so AB.
TEST(TextFormatting, HexAndRepeat) {
    EXPECT_EQ(FormatHexByte(171), "AB");
    EXPECT_EQ(FormatHexByte(0x0F), "0F");
    EXPECT_EQ(FormatHexWord(1), "0001");
    EXPECT_EQ(FormatHexWord(0xBEEF), "BEEF");
    EXPECT_EQ(RepeatChar(0, 'x'), "");
    EXPECT_EQ(RepeatChar(3, 0xC4), "\xC4\xC4\xC4");
}

}  // namespace
