// Tracker keys in the sequence editor, through the real main loop: piano
// notes, digits typed in place, the edit step, and the cursor's six fields.
#include <gtest/gtest.h>

#include <string>

#include "sequence_session.h"
#include "sequenceeditor/tracker_keys.h"
#include "shell/key_help.h"

using namespace seqtest;

namespace {

// Ctrl+K turns tracker keys on and off. Right and Left then move by field instead of by channel.
const PcKey kToggle = Plain(key::CtrlK), kRight = Ext(scan::Right), kLeft = Ext(scan::Left);

std::vector<PcKey> Typed(const std::string& text) {
    std::vector<PcKey> keys;
    for (char c : text) keys.push_back(Plain(static_cast<uint8_t>(c)));
    return keys;
}

// Keys typed with the mode switched on by its option, each after the tone
// of the one before has ended.
void RunTracker(Harness& h, const ModBuilder& m, const std::vector<PcKey>& keys) {
    h.WriteFile("SONG.MOD", m.Build());
    // The gap matters for the counts in these tests: a tone cut off by the next key is recorded
    // with a shorter length and would no longer equal kLimitTone or kUnknownKeyTone.
    for (size_t i = 0; i < keys.size(); ++i) h.host.AddKey(keys[i], i == 0 ? kKeysFromMs : 200);
    // ASSERT_EQ returns from this helper alone, so after a failed run the calling test still goes
    // on to its own checks.
    ASSERT_EQ(h.Run({"SONG.MOD", "/SEQ", "/K"}), Harness::kKeysExhausted);
}

ModBuilder OneVoiceSong(bool longFormat = true) {
    ModBuilder m;
    m.longFormat = longFormat;
    m.SetVoice(1, "ONE", PatternBytes(64, 1));
    return m;
}

// Counts exact pairs of frequency and length, so a tone that was cut short does not count.
int Count(const ToneList& tones, std::pair<uint16_t, uint64_t> tone) {
    return static_cast<int>(std::count(tones.begin(), tones.end(), tone));
}

TEST(TrackerKeys, PianoKeysAtEachBaseOctave) {
    const std::string keys = "zsxdcvgbhnjmq2w3er5t6y7ui9o0p";
    struct Case {
        std::string octaveKeys;
        int firstNote;  // table index of Z
    };
    // The base octave starts at 2; / lowers it by one and * raises it by one.
    for (const Case& c : {Case{"/", 0}, Case{"", 12}, Case{"*", 24}}) {
        Harness h;
        RunTracker(h, OneVoiceSong(), Typed(c.octaveKeys + keys));
        // The table has three octaves, 36 notes. From index 0 all 29 keys fit, from 12 the first
        // 24, from 24 the first 12. The remaining keys are refused with the limit tone and neither
        // write a cell nor move the cursor, so note i stands on step i.
        int accepted = std::min<int>(static_cast<int>(keys.size()), kTableNotes - c.firstNote);
        for (int i = 0; i < accepted; ++i)
            EXPECT_EQ(SongCell(1, i, 1), (TrackCell{PeriodTable[c.firstNote + i], 1, 0, 0})) << c.firstNote << " " << i;
        for (int s = accepted; s <= kLastStep; ++s) EXPECT_EQ(SongCell(1, s, 1), EmptyCell) << s;
        EXPECT_EQ(Count(TonesPlayed(h), kLimitTone), static_cast<int>(keys.size()) - accepted);
        EXPECT_EQ(Seq.CurrentStep, accepted);
        // Column 80 of the status line shows the base octave as a digit: first note 12 gives '1' +
        // 1, a 2.
        EXPECT_EQ(h.CharAt(80, 25), '1' + c.firstNote / 12);
    }
}

TEST(TrackerKeys, TheBaseOctaveStaysWithinTheThreeOctaves) {
    Harness h;
    // From octave 2 the first / goes to 1 and the next two are refused. The refusals are not
    // remembered, so two * reach octave 3 and Z gives table index 24.
    RunTracker(h, OneVoiceSong(), Typed("///**z"));
    EXPECT_EQ(Count(TonesPlayed(h), kLimitTone), 2);
    EXPECT_EQ(SongCell(1, 0, 1).period, PeriodTable[24]);
}

TEST(TrackerKeys, DigitsInPlace) {
    struct Case {
        const char* what;
        bool longFormat;
        TrackCell before;
        int rights;  // from the note field
        std::string typed;
        TrackCell after;
        int step;  // where the cursor ends
        TrackerField field;
        int limitTones;
    };
    // A digit is stored as soon as it is typed. Voices are decimal: 1 makes voice 10 at once, and
    // the 6 that would make 16 is refused in the short format, leaving 10 and the cursor on the
    // units. Effect and parameter take hex digits. The last digit of a voice or parameter moves on
    // by the edit step and back to the tens or the effect field.
    const Case cases[] = {
        {"voice 31 of 31", true, {}, 1, "31", {0, 31, 0, 0}, 1, kVoiceTens, 0},
        {"voice 16 of 15 refused", false, {}, 1, "16", {0, 10, 0, 0}, 0, kVoiceUnits, 1},
        {"voice 00 clears", true, {428, 5, 0, 0}, 1, "00", {428, 0, 0, 0}, 1, kVoiceTens, 0},
        {"units alone", true, {428, 12, 0, 0}, 2, "7", {428, 17, 0, 0}, 1, kVoiceTens, 0},
        {"effect F", true, {}, 3, "f", {0, 0, 15, 0}, 0, kParamHigh, 0},
        {"parameter FF", true, {428, 1, 4, 0}, 4, "ff", {428, 1, 4, 0xFF}, 1, kEffectField, 0},
        {"parameter 00", true, {428, 1, 4, 0x37}, 4, "00", {428, 1, 4, 0}, 1, kEffectField, 0},
        {"C40 in one cell", true, {428, 1, 0, 0}, 3, "c40", {428, 1, 12, 0x40}, 1, kEffectField, 0},
        {"ED3", true, {}, 3, "ed3", {0, 0, 14, 0xD3}, 1, kEffectField, 0},
    };
    for (const Case& c : cases) {
        ModBuilder m = OneVoiceSong(c.longFormat);
        m.Cell(1, 0, 1) = {c.before.period, c.before.voice, c.before.effect, c.before.param};
        Harness h;
        // Rights counts fields from the note: 1 and 2 are the voice digits, 3 the effect, 4 and 5
        // the parameter digits.
        RunTracker(h, m, Join({Repeat(kRight, c.rights), Typed(c.typed)}));
        EXPECT_EQ(SongCell(1, 0, 1), c.after) << c.what;
        EXPECT_EQ(Seq.CurrentStep, c.step) << c.what;
        EXPECT_EQ(Tracker.field, c.field) << c.what;
        EXPECT_EQ(Count(TonesPlayed(h), kLimitTone), c.limitTones) << c.what;
        EXPECT_EQ(ChangedFlag, !(c.after == c.before)) << c.what;
    }
}

TEST(TrackerKeys, TheTrackViewShowsTheTypedCell) {
    Harness h;
    // Z moves the cursor on to step 1, so Up has to bring it back before the effect is typed into
    // the same cell.
    RunTracker(h, OneVoiceSong(), Join({Typed("z"), {Ext(scan::Up)}, Repeat(kRight, 3), Typed("c40")}));
    EXPECT_EQ(CellOnScreen(h, 1, 7), "C-2| 1|VL=40");
}

TEST(TrackerKeys, CharactersAFieldDoesNotTakeAnswerWithTheUnknownKeyTone) {
    Harness h;
    // Refused are A and 1 on the note, which are not piano keys, Z on the voice, and G on the
    // effect, which is no hex digit: four tones. A refused key leaves the cursor where it is, so
    // the Rights still count from the same field.
    RunTracker(h, OneVoiceSong(), Join({Typed("a1"), {kRight}, Typed("z"), Repeat(kRight, 2), Typed("g")}));
    EXPECT_EQ(Count(TonesPlayed(h), kUnknownKeyTone), 4);
    EXPECT_EQ(SongCell(1, 0, 1), EmptyCell);
    EXPECT_FALSE(ChangedFlag);
}

TEST(TrackerKeys, TheEditStep) {
    struct Case {
        int width, from, to;
    };
    // Unlike Down, an entry near the end is not refused but stops at the last step: from 61 with
    // width 4 the cursor goes to 63, not 65.
    const Case cases[] = {{1, 0, 1}, {1, 61, 62}, {1, 63, 63}, {4, 0, 4}, {4, 61, 63}, {4, 63, 63}};
    // A note, a voice and an effect entry each move on; each returns to its field's start.
    const std::vector<std::vector<PcKey>> entries = {Typed("z"), Join({{kRight}, Typed("01")}),
                                                     Join({Repeat(kRight, 3), Typed("c20")})};
    const TrackerField starts[] = {kNoteField, kVoiceTens, kEffectField};
    for (const Case& c : cases)
        for (size_t e = 0; e < entries.size(); ++e) {
            Harness h;
            PcKey width = Ext(static_cast<uint8_t>(scan::Alt1 + c.width - 1));
            // The Downs come before the width is set, so they walk single steps and reach c.from
            // exactly.
            RunTracker(h, OneVoiceSong(), Join({Repeat(Ext(scan::Down), c.from), {width}, entries[e]}));
            EXPECT_EQ(Seq.CurrentStep, c.to) << c.width << " from " << c.from << " entry " << e;
            EXPECT_EQ(Tracker.field, starts[e]) << c.width << " from " << c.from << " entry " << e;
            // The entry has to land on the step where it began, also on step 63, where the cursor
            // cannot move on.
            EXPECT_FALSE(SongCell(1, c.from, 1) == EmptyCell);
        }
}

TEST(TrackerKeys, TheNoteTakesTheVoiceLastTypedElseTheCurrentVoice) {
    ModBuilder m = OneVoiceSong();
    m.SetVoice(3, "THREE", PatternBytes(64, 3));
    m.SetVoice(7, "SEVEN", PatternBytes(64, 7));
    // Step 0 already has an effect but no note or voice, which shows that typing a note fills in
    // the voice and keeps effect and parameter.
    m.Cell(1, 0, 1) = {0, 0, 12, 0x20};
    {
        Harness h;  // voice 3 chosen in the voice editor
        // Tab switches to the voice editor, two Rights go from voice 1 to voice 3, and Tab
        // returns.
        RunTracker(h, m, Join({{Plain(key::Tab)}, Repeat(kRight, 2), {Plain(key::Tab)}, Typed("z")}));
        EXPECT_EQ(SongCell(1, 0, 1), (TrackCell{PeriodTable[12], 3, 12, 0x20}));
    }
    {
        Harness h;  // voice 7 typed one step down, then a note back on step 0
        // Typing 07 on step 1 leaves the cursor on step 2 in the voice tens, hence two Ups to step
        // 0 and one Left to the note.
        RunTracker(h, m,
                   Join({{Ext(scan::Down), kRight}, Typed("07"), {Ext(scan::Up), Ext(scan::Up), kLeft}, Typed("z")}));
        EXPECT_EQ(SongCell(1, 1, 1), (TrackCell{0, 7, 0, 0}));
        EXPECT_EQ(SongCell(1, 0, 1), (TrackCell{PeriodTable[12], 7, 12, 0x20}));
    }
}

TEST(TrackerKeys, DotClearsTheFieldUnderTheCursor) {
    const TrackCell full{428, 3, 12, 0x40};
    struct Case {
        int rights;
        TrackCell after;
    };
    // The dot clears by group, not by digit: either voice digit clears the whole voice, and the
    // effect or either parameter digit clears effect and parameter together. It then moves on like
    // an entry.
    const Case cases[] = {{0, {0, 3, 12, 0x40}}, {1, {428, 0, 12, 0x40}}, {2, {428, 0, 12, 0x40}},
                          {3, {428, 3, 0, 0}},   {4, {428, 3, 0, 0}},     {5, {428, 3, 0, 0}}};
    for (const Case& c : cases) {
        ModBuilder m = OneVoiceSong();
        m.SetVoice(3, "THREE", PatternBytes(64, 3));
        m.Cell(1, 0, 1) = {full.period, full.voice, full.effect, full.param};
        Harness h;
        RunTracker(h, m, Join({Repeat(kRight, c.rights), Typed(".")}));
        EXPECT_EQ(SongCell(1, 0, 1), c.after) << c.rights;
        EXPECT_EQ(Seq.CurrentStep, 1) << c.rights;
        EXPECT_TRUE(ChangedFlag);
    }
}

TEST(TrackerKeys, LeftAndRightWalkSixFieldsAndTheHighlightShowsThePlace) {
    // Offsets of the six fields from the cell's column: note, voice tens, voice units, effect,
    // parameter high, parameter low.
    const int offsets[] = {1, 7, 8, 11, 14, 15};
    for (int rights = 0; rights <= 7; ++rights) {
        Harness h;
        RunTracker(h, OneVoiceSong(), Repeat(kRight, rights));
        // Six fields make a channel: with 6 Rights the cursor is on the note of channel 2, with 7
        // on its voice tens.
        int channel = 1 + rights / 6;
        EXPECT_EQ(Seq.CurrentChannel, channel) << rights;
        int x = CellColumn(channel);
        for (int column = x + 1; column <= x + 15; ++column) {
            // The upper four bits are the background. The foreground differs between the parts of
            // a cell, so it is left out of the comparison.
            bool lit = (h.AttrAt(column, 7) & 0xF0) == (Shell.HighlightAttr & 0xF0);
            int field = rights % 6;
            // Note and effect light three columns, a single digit one. Columns between the fields
            // have to stay dark as well.
            int width = field == kNoteField || field == kEffectField ? 3 : 1;
            bool inField = column >= x + offsets[field] && column < x + offsets[field] + width;
            EXPECT_EQ(lit, inField) << rights << " column " << column;
        }
    }
    Harness h;  // Left from the first channel's note: the last field of channel 4
    RunTracker(h, OneVoiceSong(), {kLeft});
    EXPECT_EQ(Seq.CurrentChannel, 4);
    EXPECT_EQ(Tracker.field, kParamLow);
}

TEST(TrackerKeys, CtrlKSwitchesTheModeOn) {
    Harness h;
    // An empty cell would also result if Z had been ignored; the octave digit in column 80 is what
    // shows that the mode is on.
    RunModule(h, OneVoiceSong(), Join({{kToggle}, Typed("z"), {Ext(scan::AltU)}}));
    EXPECT_EQ(SongCell(1, 0, 1), EmptyCell);
    EXPECT_EQ(h.CharAt(80, 25), '2');
    Harness off;  // and off again: the status line's end as the frame left it
    RunModule(off, OneVoiceSong(), {kToggle, kToggle});
    EXPECT_EQ(off.CharAt(80, 25), ' ');
    EXPECT_EQ(off.AttrAt(80, 25), Attr(kBlack, kCyan));
}

TEST(TrackerKeys, EveryEntryIsOneChangeForUndo) {
    Harness again;
    RunModule(
        again, OneVoiceSong(),
        Join({{kToggle}, Typed("z"), {kRight}, Typed("01"), {Ext(scan::AltU), Ext(scan::AltU), Ext(scan::AltE)}}));
    EXPECT_EQ(SongCell(1, 0, 1), (TrackCell{PeriodTable[12], 1, 0, 0}));
    EXPECT_EQ(SongCell(1, 1, 1), EmptyCell);
    EXPECT_TRUE(ChangedFlag);
    EXPECT_EQ(again.CharAt(79, 25), 0x13);
}

// Switched on and off again, every key the mode takes does what it did
// before: the same cells, screen and tones as without the mode.
TEST(TrackerKeys, OffAgainEveryKeyOfTheModeDoesWhatItDidBefore) {
    const std::vector<PcKey> keys = {kLeft,      kRight,     Plain('z'), Plain('c'), Plain('2'), Plain('0'), Plain('a'),
                                     Plain('f'), Plain('p'), Plain('.'), Plain('/'), Plain('*'), Plain('\'')};
    ModBuilder m = OneVoiceSong();
    m.Cell(1, 0, 1) = {254, 1, 12, 0x30};
    struct Seen {
        std::vector<std::string> rows;
        ToneList tones;
        TrackCell cell;
    };
    // Runs the keys in a harness of its own and copies tones, cell and screen rows out, so that
    // two runs can be compared after their harnesses are gone.
    auto run = [&](const std::vector<PcKey>& typed) {
        Harness h;
        RunModule(h, m, typed);
        Seen seen{{}, TonesPlayed(h), SongCell(1, 0, 1)};
        for (int row = 1; row <= 25; ++row) seen.rows.push_back(h.Row(row));
        return seen;
    };
    for (PcKey key : keys) {
        Seen before = run({key, Ext(scan::Down)});
        Seen after = run({kToggle, kToggle, key, Ext(scan::Down)});
        EXPECT_EQ(after.rows, before.rows) << KeyName(key);
        EXPECT_EQ(after.tones, before.tones) << KeyName(key);
        EXPECT_EQ(after.cell, before.cell) << KeyName(key);
    }
    Harness h;  // today's meaning of a few: note C, octave 2, clear the note, previous channel
    // Without the mode C replaces the note's letter, giving C-2 from A-2, and does not move the
    // cursor. The 0 is typed after Down and so clears step 1, not the cell checked here.
    RunModule(h, m, {Plain('c'), Plain('2'), Ext(scan::Down), Plain('0'), Ext(scan::Up), kLeft});
    EXPECT_EQ(SongCell(1, 0, 1), (TrackCell{428, 1, 12, 0x30}));
    EXPECT_EQ(Seq.CurrentChannel, 4);
}

// F1 shows the mode's keys first while it is on; the keys it takes from the
// editor are not listed as the editor's.
TEST(TrackerKeys, TheKeyReferenceShowsTheModesKeys) {
    Harness h;
    RunTracker(h, OneVoiceSong(), {Ext(scan::F1)});
    EXPECT_TRUE(h.ScreenShows(" Keys of the sequence editor, tracker keys on "));
    EXPECT_TRUE(h.ScreenShows("Right            Next field, after the parameter the next channel"));
    EXPECT_TRUE(h.ScreenShows("Z X C V B N M    On the note: C D E F G A B of the base octave"));
    EXPECT_FALSE(h.ScreenShows("Next channel"));
    std::vector<std::string> keys;
    // Read while the mode is still on from the run above, since the list depends on it. The keys
    // of a line are joined as they are shown, to check that they fit their column.
    for (const KeyReferenceLine& line : KeyReference(kSequenceEditor)) {
        std::string shown;
        for (const std::string& k : line.keys) shown += (shown.empty() ? "" : ", ") + k;
        EXPECT_LE(shown.size(), kKeyHelpKeysWidth) << shown;
        EXPECT_LE(line.help.size(), kKeyHelpTextWidth) << line.help;
        keys.push_back(shown);
    }
    // In this mode these characters are notes, digits or refused, so the editor's own lines for
    // them must be gone, while Ctrl+K must appear exactly once.
    for (const char* taken : {"A..H", "1..3", "0", "P"})
        EXPECT_EQ(std::count(keys.begin(), keys.end(), taken), 0) << taken;
    EXPECT_EQ(std::count(keys.begin(), keys.end(), "Ctrl+K"), 1);
}

}  // namespace
