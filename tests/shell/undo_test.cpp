// Undo (Alt+U) and redo (Alt+E) through the real main loop: every kind of
// change in both editors taken back and made again, the place brought into
// view, the changed mark, and a long seeded mix of changes, undos and redos.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "harness/song_picture.h"
#include "harness/sound_files.h"
#include "platform/heap.h"
#include "sequenceeditor/sequence_session.h"
#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "shell/song_playback.h"
#include "song/song.h"
#include "song/song_history.h"
#include "voiceeditor/voice_editor.h"

using namespace seqtest;

namespace {

const PcKey kUndo = Ext(scan::AltU), kRedo = Ext(scan::AltE);
const std::pair<uint16_t, uint64_t> kRefusalTone{50, 75};

std::vector<PcKey> Keys(const std::string& text) {
    std::vector<PcKey> keys;
    for (char c : text) keys.push_back(Plain(c));
    return keys;
}

// Three tracks with notes and effects, a looped voice, a voice with a
// finetune, an empty slot that has a name, and a play order of three.
ModBuilder TestModule() {
    ModBuilder m;
    m.title = "UNDO TEST";
    ModVoiceRecord& piano = m.SetVoice(1, "PIANO", PatternBytes(4000, 1));
    piano.loopStart = 100;
    piano.loopLength = 500;
    m.SetVoice(2, "BASS", PatternBytes(3000, 2), 40).finetune = 5;
    m.voices[3].name = "NAMED";
    m.Cell(1, 0, 1) = {428, 1, 0, 0};
    m.Cell(1, 1, 2) = {339, 2, 12, 32};
    m.Cell(1, 1, 1) = {285, 1, 4, 0x37};
    m.Cell(2, 5, 1) = {428, 1, 0, 0};
    m.Cell(3, 0, 4) = {285, 2, 0, 0};
    m.songLength = 3;
    for (uint8_t t = 0; t < 3; ++t) m.sequence[t] = t;
    return m;
}

struct Outcome {
    SongPicture song;
    bool changed;
    uint8_t mark;  // the character at column 79 of row 25
    int exitCode;
    ToneList tones;
};

// Files a change reads, written beside the module.
using Prepare = void (*)(Harness&);

Outcome RunKeys(const std::vector<PcKey>& keys, bool sequenceEditor, Prepare prepare = nullptr) {
    Harness h;
    h.WriteFile("SONG.MOD", TestModule().Build());
    if (prepare != nullptr) prepare(h);
    // A second apart: a recording drops the keys typed while it runs.
    for (size_t i = 0; i < keys.size(); ++i) h.host.AddKey(keys[i], i == 0 ? kKeysFromMs : 1000);
    std::vector<std::string> parameters{"SONG.MOD"};
    if (sequenceEditor) parameters.push_back("/SEQ");
    // Every key's change must be found from what it marked.
    CheckHistoryMarks(true);
    int exitCode = h.Run(parameters);
    EXPECT_EQ(HistoryMarksFault(), "");
    CheckHistoryMarks(false);
    return {TakeSongPicture(), ChangedFlag, h.CharAt(79, 25), exitCode, TonesPlayed(h)};
}

// The test module with the entry behind the song's end (position 4) set to
// the track number F2 writes there as the song's end marker: that entry is
// no change of the song, so undo leaves it as F2 wrote it.
template <uint8_t Marker>
void WriteModuleWithMarker(Harness& h) {
    ModBuilder m = TestModule();
    m.sequence[3] = Marker;
    h.WriteFile("SONG.MOD", m.Build());
}

struct ChangeCase {
    const char* what;
    bool sequenceEditor;
    std::vector<PcKey> keys;
    Prepare prepare = nullptr;
    std::vector<PcKey> before = {};  // keys that set the scene, not part of the change
};

// Half a second of a 44100 Hz stereo tone with a loop.
void WriteToneFile(Harness& h) {
    SoundLoop loop{11025, 22050};
    ASSERT_TRUE(
        WriteSound(h.Path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, ToneFrames(44100, 22050, 2), &loop));
}

// A card at 220h whose input holds a rising pattern.
void SoundCardWithInput(Harness& h) {
    h.host.cardPort = 0x220;
    for (int i = 0; i < 8000; ++i) h.host.cardInput.push_back(static_cast<uint8_t>(i % 251));
}

// Voice files as raw bytes (taken whole): one for the browser to offer
// first, and the two the song's voices 1 and 2 are loaded from by L, A.
void WriteVoiceFiles(Harness& h) {
    h.WriteFile("DRUM.RAW", PatternBytes(2500, 9));
    h.WriteFile("SONG.V01", PatternBytes(1200, 4));
    h.WriteFile("SONG.V02", PatternBytes(800, 5));
}

const PcKey kRight = Ext(scan::Right), kDown = Ext(scan::Down), kYes = Plain('y');

std::vector<ChangeCase> ChangeCases() {
    return {
        {"note letter", true, Keys("e")},
        {"octave digit", true, Keys("3")},
        {"Space from the default cell", true, Join({{Plain(key::Enter), kRight}, Keys(" ")})},
        {"Backspace", true, {Plain(key::Backspace)}},
        {"0", true, Keys("0")},
        {"=", true, {kDown, kRight, Plain('=')}},
        {"+", true, Keys("+")},
        {"-", true, Keys("-")},
        {"#", true, Keys("#")},
        {"PgUp", true, {Ext(scan::PgUp)}},
        {"PgDn", true, {Ext(scan::PgDn)}},
        {"Alt+S", true, {kDown, Ext(scan::AltS)}},
        {"Ins step", true, {Ext(scan::Ins)}},
        {"Del step", true, {Ext(scan::Del)}},
        {"parameter dialog", true, Join({{kDown, kRight}, Keys("p20\r")})},
        {"transposition", true, Join({{Ext(scan::AltT)}, Keys("5\r")})},
        {"channel reset", true, {Ext(scan::AltR), kYes}},
        {"channel copied", true, Join({{Ext(scan::AltC)}, Keys("2\r3\r")})},
        {"channel exchanged", true, Join({{Ext(scan::AltX)}, Keys("3\r4\r")})},
        {"track inserted", true, {Ext(scan::CtrlPgDn), Ext(scan::AltI), kYes}},
        {"track deleted", true, {Ext(scan::CtrlPgDn), Ext(scan::AltD), kYes}},
        {"title", true, Join({Keys("\""), Keys("NEW TITLE\r")})},
        {"play order", true, Join({{Plain(key::CtrlP)}, Keys("3\r2\r0\r")})},
        {"block cut", true, {Ext(scan::AltB), kDown, kRight, Plain(key::CtrlX)}},
        {"block pasted on another track",
         true,
         {Ext(scan::AltB), kDown, kRight, Plain(key::CtrlC), Ext(scan::CtrlPgDn), kDown, Plain(key::CtrlV)}},
        {"whole track mix-pasted", true, {Ext(scan::AltA), Plain(key::CtrlC), Ext(scan::CtrlPgDn), Ext(scan::AltV)}},
        {"block a half-tone up", true, {Ext(scan::AltA), Ext(scan::AltEquals)}},
        {"block a half-tone down", true, {Ext(scan::AltA), Ext(scan::AltMinus)}},
        {"block an octave up", true, {Ext(scan::AltA), Ext(scan::AltK)}},
        {"block an octave down", true, {Ext(scan::AltA), Ext(scan::AltJ)}},
        {"block volumes scaled", true, Join({{Ext(scan::AltA), Ext(scan::AltL)}, Keys("50\r")})},
        // Track 3 deleted: F2 corrects position 3, which named it (its box
        // waits for a key). The entry behind the song is the marker F2 writes.
        {"sequence repair of F2",
         true,
         {Ext(scan::F2), Plain(' ')},
         WriteModuleWithMarker<1>,
         {Ext(scan::CtrlPgDn), Ext(scan::CtrlPgDn), Ext(scan::AltD), kYes}},
        {"voice parameters", false, Keys("pChanged\r50\r100\r1100\r")},
        {"name of an empty slot", false, Join({{kRight, kRight}, Keys("pHello\r")})},
        {"voice inserted", false, {kRight, kRight, kRight, Ext(scan::Ins), Plain(key::Enter)}},
        {"voice deleted", false, {kRight, Ext(scan::Del), kYes}},
        {"name of an empty slot cleared", false, {kRight, kRight, Ext(scan::Del)}},
        {"noise eliminated", false, Keys("n50\r2\r")},
        {"volume changed", false, Keys("v50\r")},
        {"volume maximised", false, Keys("d150\r")},
        {"echo", false, Keys("e1000\r")},
        {"modulation", false, Keys("m60\r")},
        {"sound file imported over a voice", false, Keys("itone.wav\r"), WriteToneFile},
        {"voice recorded", false, Keys(" r"), SoundCardWithInput},
        // L, O, the offered directory, Space on the browser's first file.
        {"one voice loaded", false, Keys("lo\r "), WriteVoiceFiles},
        // L, A, the offered directory: the files of voices 1 and 2, the song's used ones.
        {"all voices loaded", false, Keys("la\r"), WriteVoiceFiles},
    };
}

TEST(UndoRedo, EveryChangeComesBackExactlyAndGoesAgain) {
    for (const ChangeCase& c : ChangeCases()) {
        auto run = [&c](const std::vector<PcKey>& keys) {
            return RunKeys(Join({c.before, keys}), c.sequenceEditor, c.prepare);
        };
        Outcome start = run({});
        bool saves = std::find(c.keys.begin(), c.keys.end(), Ext(scan::F2)) != c.keys.end();
        Outcome changed = run(c.keys);
        ASSERT_NE(changed.song, start.song) << c.what << ": the keys change nothing";
        ASSERT_EQ(changed.changed, !saves) << c.what;

        Outcome undone = run(Join({c.keys, {kUndo}}));
        EXPECT_EQ(undone.song, start.song) << c.what << PictureDifferences(undone.song, start.song);
        // The mark as before the change, but the save of F2 replaced the song on disk.
        EXPECT_EQ(undone.changed, saves || start.changed) << c.what;
        EXPECT_EQ(undone.mark, undone.changed ? 0x13 : 0xFB) << c.what;

        Outcome redone = run(Join({c.keys, {kUndo, kRedo}}));
        EXPECT_EQ(redone.song, changed.song) << c.what << PictureDifferences(redone.song, changed.song);
        EXPECT_EQ(redone.changed, changed.changed) << c.what;
        EXPECT_EQ(redone.mark, redone.changed ? 0x13 : 0xFB) << c.what;
    }
}

// The same changes while the song plays: the copy the player gets, brought
// up to date where the keys marked the song, is the song's after each key.
TEST(UndoRedo, EveryChangeAndItsUndoReachTheSongPlaying) {
    for (const ChangeCase& c : ChangeCases()) {
        CheckPlayedCopies(true);
        RunKeys(Join({{Ext(scan::F5)}, c.before, c.keys, {kUndo, kRedo}}), c.sequenceEditor, c.prepare);
        EXPECT_EQ(PlayedCopyFault(), "") << c.what;
        CheckPlayedCopies(false);
    }
}

TEST(UndoRedo, NothingToUndoOrRedoAnswersWithTheRefusalTone) {
    Outcome o = RunKeys({kUndo, kRedo, Plain('e'), kRedo}, true);
    EXPECT_EQ(o.tones, (ToneList{kRefusalTone, kRefusalTone, kRefusalTone}));
    // A dialog left without a change is no change: Alt+U takes back the note.
    o = RunKeys({Plain('e'), Ext(scan::AltR), Plain('n'), kUndo, kUndo}, true);
    EXPECT_EQ(o.song, RunKeys({}, true).song);
    EXPECT_EQ(o.tones.back(), kRefusalTone);
}

TEST(UndoRedo, ANewChangeAfterUndoingDropsTheRedo) {
    Outcome o = RunKeys({Plain('e'), kUndo, Plain('d'), kRedo, kUndo}, true);
    EXPECT_EQ(o.tones, ToneList{kRefusalTone});
    EXPECT_EQ(o.song, RunKeys({}, true).song);
}

TEST(UndoRedo, TheSequenceEditorGoesToTheTrackAndStepOfTheChange) {
    Harness h;
    h.WriteFile("SONG.MOD", TestModule().Build());
    // A note on track 2, step 20, channel 3; then away to track 1, step 0, channel 1.
    QueueKeys(h, Join({{Ext(scan::CtrlPgDn)},
                       Repeat(kDown, 20),
                       {kRight, kRight},
                       Keys("a"),
                       {Ext(scan::CtrlHome), Ext(scan::Left), Ext(scan::Left), kUndo}}));
    ASSERT_EQ(h.Run({"SONG.MOD", "/SEQ"}), Harness::kKeysExhausted);
    EXPECT_EQ(Song.chain.currentTrackNo, 2);
    EXPECT_EQ(Seq.CurrentStep, 20);
    EXPECT_EQ(Seq.CurrentChannel, 3);
    EXPECT_EQ(h.TextAt(1, 25, 6), "Nr.  2");
    EXPECT_EQ(HighlightedCell(h), std::make_pair(int(Seq.CursorRow), 3));
    EXPECT_EQ(StepNumberOnScreen(h, Seq.CursorRow), "20");
    EXPECT_EQ(CellOnScreen(h, 3, Seq.CursorRow), " - |  |     ");
    EXPECT_EQ(StepNumberOnScreen(h, kFirstViewRow), RightAligned(20 - (Seq.CursorRow - kFirstViewRow), 2));
}

TEST(UndoRedo, TheVoiceEditorGoesToTheVoiceAndTheCountsFollow) {
    Harness h;
    h.WriteFile("SONG.MOD", TestModule().Build());
    QueueKeys(h, {kRight, Ext(scan::Del), kYes, Ext(scan::End), kDown, kUndo});
    ASSERT_EQ(h.Run({"SONG.MOD"}), Harness::kKeysExhausted);
    EXPECT_EQ(VoiceEditor.CurrentVoice, 2);
    EXPECT_EQ(h.TextAt(29, 7, 22), "BASS                  ");
    EXPECT_EQ(h.TextAt(11, 25, 22), "BASS                  ");
    EXPECT_EQ(h.TextAt(12, 3, 5), " 2/31");
    EXPECT_EQ(h.TextAt(65, 3, 6), RightAligned(HeapLargestFree() - 25000, 6));
}

TEST(UndoRedo, AChangeOfTheOtherEditorIsShownWhenTabReturnsToIt) {
    Harness h;
    h.WriteFile("SONG.MOD", TestModule().Build());
    // Track 1 deleted in the sequence editor, undone from the voice editor.
    QueueKeys(h, {Ext(scan::AltD), kYes, Plain(key::Tab), kUndo, Plain(key::Tab)});
    ASSERT_EQ(h.Run({"SONG.MOD", "/SEQ"}), Harness::kKeysExhausted);
    EXPECT_EQ(Song.trackCount, 3);
    EXPECT_EQ(h.TextAt(12, 2, 5), " 3/ 3");
    EXPECT_EQ(CellOnScreen(h, 1, 7), "C-2| 1|     ");
    EXPECT_EQ(CellOnScreen(h, 2, 8), "E-2| 2|VL=20");
}

TEST(UndoRedo, TheChangedMarkOfACreatedSongStaysUntilItIsSaved) {
    Harness h;
    // Insert a voice and undo it: a created song is not on disk.
    h.Key('s');
    QueueKeys(h, {Ext(scan::Ins), Plain(key::Enter), kUndo});
    ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
    EXPECT_EQ(Song.voices[1].length, 0);
    EXPECT_TRUE(ChangedFlag);
    EXPECT_EQ(h.CharAt(79, 25), 0x13);
}

TEST(UndoRedo, TheMarkClearsWhenTheSongIsTheOneSavedAgain) {
    struct Case {
        std::vector<PcKey> afterSave;
        bool changed;
    };
    const Case cases[] = {
        {{Plain('e'), kUndo}, false},
        {{Plain('e'), kUndo, kUndo}, true},  // before the save
        {{Plain('e'), kUndo, kUndo, kRedo}, false},
        {{Plain('e'), kUndo, kUndo, kRedo, kRedo}, true},
    };
    for (const Case& c : cases) {
        Harness h;
        h.Key('s');
        QueueKeys(h,
                  Join({{Ext(scan::Ins), Plain(key::Enter), Plain(key::Tab), Plain('c'), Ext(scan::F2)}, c.afterSave}));
        ASSERT_EQ(h.Run({"NEW", "/C"}), Harness::kKeysExhausted);
        EXPECT_EQ(ChangedFlag, c.changed) << c.afterSave.size();
        EXPECT_EQ(h.CharAt(79, 25), c.changed ? 0x13 : 0xFB);
    }
    // Undone back to the song as loaded, Esc quits without asking.
    EXPECT_EQ(RunKeys({Plain('e'), Plain('d'), kUndo, kUndo, Plain(key::Esc)}, true).exitCode, 0);
}

TEST(UndoRedo, AnEndMarkerWrittenByF2IsNoChange) {
    const Outcome noted = RunKeys({Plain('e')}, true, WriteModuleWithMarker<2>);
    // The redo survives F2.
    Outcome o = RunKeys({Plain('e'), kUndo, Ext(scan::F2), kRedo}, true, WriteModuleWithMarker<2>);
    EXPECT_EQ(o.song, noted.song) << PictureDifferences(o.song, noted.song);
    EXPECT_EQ(o.mark, 0x13);
    // Right after the first F2, there is nothing to undo and nothing changed.
    o = RunKeys({Ext(scan::F2), kUndo}, true);
    EXPECT_EQ(o.mark, 0xFB);
    EXPECT_FALSE(o.changed);
    EXPECT_EQ(o.tones.back(), kRefusalTone);
}

TEST(UndoRedo, TheMarkFollowsTheDifferenceFromTheSongOnDisk) {
    // A dialog confirmed without a change changes nothing: Esc quits at once.
    Outcome o = RunKeys(Keys("p\r\r\r\r"), false);
    EXPECT_FALSE(o.changed);
    EXPECT_EQ(o.mark, 0xFB);
    EXPECT_EQ(RunKeys(Keys("p\r\r\r\r\x1b"), false).exitCode, 0);
    // A change, and the same dialog putting it back, leaves the song as loaded.
    o = RunKeys(Keys("v50\rpPIANO\r50\r"), false);
    EXPECT_TRUE(o.changed) << "volume 50 % stays";
    o = RunKeys(Keys("pX\r\r\r\rpPIANO\r\r\r\r"), false);
    EXPECT_FALSE(o.changed);
    EXPECT_EQ(o.mark, 0xFB);
}

// Keys of one action chosen at random, in the editor that is active.
std::vector<PcKey> RandomAction(std::mt19937& random, bool& sequenceEditor) {
    // clang-format off
    const std::vector<std::vector<PcKey>> sequenceActions = {
        Keys("a"), Keys("c"), Keys("g"), Keys("h"), Keys("1"), Keys("3"), Keys("#"), Keys("+"), Keys("-"),
        Keys("0"), Keys("="), {Plain(key::Backspace)}, {Ext(scan::PgUp)}, {Ext(scan::PgDn)}, {Ext(scan::AltS)},
        {Ext(scan::Ins)}, {Ext(scan::Del)}, {kDown}, {kDown, kDown, kDown}, {kRight}, {Ext(scan::Up)},
        {Ext(scan::CtrlPgDn)}, {Ext(scan::CtrlPgUp)}, {Plain(key::Enter)}, {Ext(scan::AltR), kYes},
        Join({{Ext(scan::AltC)}, Keys("\r4\r")}), Join({{Ext(scan::AltX)}, Keys("\r2\r")}),
        // A track box (the last track, 60 tracks) waits for Space; after a question the Space is a note.
        {Ext(scan::AltI), kYes, Plain(' ')}, {Ext(scan::AltD), kYes, Plain(' ')},
        Join({{Plain(key::CtrlP)}, Keys("1\r0\r")}), Join({Keys("\""), Keys("RANDOM\r")}),
    };
    // clang-format on
    const std::vector<std::vector<PcKey>> voiceActions = {
        {kRight},
        {kDown},
        {Ext(scan::Left)},
        Keys("v50\r"),
        Keys("m60\r"),
        Keys("n20\r2\r"),
        {Ext(scan::Del), kYes},
        Keys("itone.wav\r"),
        // A recording on a voice with samples; on an empty slot Space and r only sound their tones.
        Keys(" r"),
    };
    int pick = std::uniform_int_distribution<int>(0, 99)(random);
    if (pick < 12) return {kUndo};
    if (pick < 18) return {kRedo};
    if (pick < 22) {
        sequenceEditor = !sequenceEditor;
        return {Plain(key::Tab)};
    }
    const auto& actions = sequenceEditor ? sequenceActions : voiceActions;
    return actions[std::uniform_int_distribution<size_t>(0, actions.size() - 1)(random)];
}

void SoundFileAndCard(Harness& h) {
    WriteToneFile(h);
    SoundCardWithInput(h);
}

TEST(UndoRedo, ARandomMixUndoneToTheStartAndRedoneToTheEnd) {
    for (unsigned seed : {1u, 2u, 3u}) {
        std::mt19937 random(seed);
        bool sequenceEditor = true;
        std::vector<PcKey> mix;
        for (int i = 0; i < 300; ++i) {
            std::vector<PcKey> action = RandomAction(random, sequenceEditor);
            mix.insert(mix.end(), action.begin(), action.end());
        }
        // The last action is a change, so that nothing is left to redo at the end of the mix.
        mix = Join({mix, Keys(sequenceEditor ? "\"" : "p"), Keys("LAST\r")});
        if (!sequenceEditor) mix = Join({mix, Keys("\r\r\r")});
        std::vector<PcKey> undoAll = Repeat(kUndo, 400), redoAll = Repeat(kRedo, 400);

        SongPicture start = RunKeys({}, true).song;
        Outcome mixed = RunKeys(mix, true, SoundFileAndCard);
        ASSERT_EQ(mixed.exitCode, Harness::kKeysExhausted) << seed;
        ASSERT_NE(mixed.song, start) << seed;
        Outcome undone = RunKeys(Join({mix, undoAll}), true, SoundFileAndCard);
        EXPECT_EQ(undone.song, start) << seed << PictureDifferences(undone.song, start);
        EXPECT_FALSE(undone.changed) << seed;
        Outcome redone = RunKeys(Join({mix, undoAll, redoAll}), true, SoundFileAndCard);
        EXPECT_EQ(redone.song, mixed.song) << seed << PictureDifferences(redone.song, mixed.song);
    }
}

}  // namespace
