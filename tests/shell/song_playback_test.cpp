// The song played while editing (F5..F8) and rendered to a WAV file (F9),
// through the real main loop on the manual clock, with the engine's test
// device rendering the mix as emulated time passes.
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "harness/debian_modules.h"
#include "harness/environment.h"
#include "harness/harness.h"
#include "harness/mini_terminal.h"
#include "harness/mod_builder.h"
#include "platform/audio_engine.h"
#include "platform/frame_writer.h"
#include "platform/screen_memory.h"
#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "shell/song_playback.h"
#include "song/song.h"
#include "ui/text_utils.h"

namespace {

constexpr uint64_t kKeysFromMs = 10'000'000;
constexpr size_t kFramesPerMs = 48;
constexpr size_t kBlock = 1024;
// The test device renders the block due at the first key before that key
// is read, so a song started by the first key begins with the second block.
constexpr size_t kSongFromFrame = kBlock;
// At 125 BPM and speed 6, the defaults: 6 ticks of 960 frames a step.
constexpr size_t kStepFrames = 5760;
constexpr uint8_t kPlayMarkAttr = 0x4E;

const char* const kRealModule = "/usr/share/games/bugsquish/music/corpses.mod";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// From its frame on (a multiple of kBlock), the channels of the mask
// (bit 0 the first) are muted.
struct MuteChange {
    size_t frame;
    uint32_t muted;
};

// A module of libopenmpt's with the settings playback uses: the Amiga's
// resampler, no dither, samples in step after a seek; and its interface
// that mutes channels.
struct ReferenceModule {
    openmpt_module_ext* ext = nullptr;
    openmpt_module* module = nullptr;
    openmpt_module_ext_interface_interactive interactive{};

    ReferenceModule(const std::string& bytes, int repeats) {
        ext = openmpt_module_ext_create_from_memory(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                                    openmpt_error_func_ignore, nullptr, nullptr, nullptr, nullptr);
        if (ext == nullptr) return;
        module = openmpt_module_ext_get_module(ext);
        openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE, &interactive, sizeof interactive);
        openmpt_module_ctl_set_boolean(module, "render.resampler.emulate_amiga", 1);
        openmpt_module_ctl_set_integer(module, "dither", 0);
        openmpt_module_ctl_set_boolean(module, "seek.sync_samples", 1);
        openmpt_module_ctl_set_text(module, "play.at_end", "stop");
        openmpt_module_set_repeat_count(module, repeats);
    }
    ~ReferenceModule() {
        if (ext != nullptr) openmpt_module_ext_destroy(ext);
    }
    void Mute(uint32_t muted) {
        for (int c = 0; c < 4; ++c) interactive.set_channel_mute_status(ext, c, int(muted >> c & 1));
    }
};

// libopenmpt's own rendering, mono at the device's rate in the device's
// blocks, with the channels muted as the changes say.
std::vector<int16_t> Reference(const std::string& bytes, size_t frames, int order = 0, int row = 0,
                               const std::vector<MuteChange>& mutes = {}) {
    ReferenceModule reference(bytes, -1);
    if (reference.module == nullptr) return {};
    std::vector<int16_t> out(frames);
    if (order != 0 || row != 0) openmpt_module_set_position_order_row(reference.module, order, row);
    size_t nextMute = 0;
    for (size_t done = 0; done < frames;) {
        for (; nextMute < mutes.size() && mutes[nextMute].frame <= done; ++nextMute)
            reference.Mute(mutes[nextMute].muted);
        size_t got =
            openmpt_module_read_mono(reference.module, 48000, std::min(kBlock, frames - done), out.data() + done);
        if (got == 0) break;
        done += got;
    }
    return out;
}

// The first frame of the song rendered after a key read ms after the first key.
size_t SongFrameAfterKey(uint64_t ms) { return (ms * kFramesPerMs / kBlock + 1) * kBlock - kSongFromFrame; }

std::vector<int16_t> Slice(const std::vector<int16_t>& samples, size_t from, size_t count) {
    from = std::min(from, samples.size());
    return {samples.begin() + from, samples.begin() + std::min(samples.size(), from + count)};
}

// Root mean square.
double Level(const std::vector<int16_t>& samples) {
    double sum = 0;
    for (int16_t s : samples) sum += double(s) * double(s);
    return samples.empty() ? 0 : std::sqrt(sum / double(samples.size()));
}

int LargestStep(const std::vector<int16_t>& s, size_t from, size_t to) {
    int largest = 0;
    for (size_t i = from + 1; i < to; ++i) largest = std::max(largest, std::abs(s[i] - s[i - 1]));
    return largest;
}

// A loud, smooth looped voice: `periods` periods of a sine in 256 bytes.
std::string Sine(int periods) {
    std::string bytes;
    for (int i = 0; i < 256; ++i)
        bytes += static_cast<char>(static_cast<int8_t>(std::lround(100 * std::sin(periods * 6.283185307 * i / 256))));
    return bytes;
}

// Channel 1 a high tone from step 0, channel 2 a low one from step 32 of
// track 1: a jump as large as channel 2's swing would stand out against the
// steps of channel 1's wave.
ModBuilder TwoTrackSong() {
    ModBuilder m;
    for (int v : {1, 2}) {
        ModVoiceRecord& voice = m.SetVoice(v, "SINE", Sine(v == 1 ? 4 : 1));
        voice.loopStart = 0;
        voice.loopLength = 128;
    }
    m.Cell(1, 0, 1) = {113, 1, 0, 0};
    m.Cell(1, 32, 2) = {428, 2, 0, 0};
    m.Cell(2, 0, 1) = {320, 2, 0, 0};
    m.songLength = 2;
    m.sequence[0] = 0;
    m.sequence[1] = 1;
    return m;
}

int CellColumnOf(int channel) { return 19 * channel - 13; }

class SongPlayback : public ::testing::Test {
protected:
    void SetUp() override {
        h.host.OpenAudioDevice(kKeysFromMs);
        CheckPlayedCopies(true);
    }
    void TearDown() override {
        EXPECT_EQ(PlayedCopyFault(), "");
        CheckPlayedCopies(false);
    }

    // The first key arrives at kKeysFromMs, each later one afterMs after the one before.
    void Keys(const std::vector<std::pair<PcKey, uint64_t>>& keys) {
        for (size_t i = 0; i < keys.size(); ++i) h.host.AddKey(keys[i].first, i == 0 ? kKeysFromMs : keys[i].second);
    }
    void RunSong(const std::string& bytes) {
        h.WriteFile("SONG.MOD", bytes);
        ASSERT_EQ(h.Run({"SONG.MOD", "/SEQ"}), Harness::kKeysExhausted);
    }
    // Runs until the manual clock reaches ms after the first key.
    void StopAt(uint64_t ms) { h.host.AddKey(Ext(scan::F8), kKeysFromMs + ms - h.host.keys.back().dueMs); }

    Harness h;
};

TEST_F(SongPlayback, FirstTenSecondsAreLibopenmptsRenderingOfTheSavedFile) {
    if (!std::filesystem::exists(kRealModule)) GTEST_SKIP() << kRealModule << " not installed";
    Keys({{Ext(scan::F5), 0}, {Ext(scan::F8), 10100}, {Ext(scan::F2), 10}});
    RunSong(ReadAll(kRealModule));
    const size_t frames = 10 * 48000;
    std::vector<int16_t> expected = Reference(h.ReadFile("SONG.MOD"), frames);
    ASSERT_EQ(expected.size(), frames);
    EXPECT_TRUE(Slice(h.host.audio, kSongFromFrame, frames) == expected);
    EXPECT_FALSE(ChangedFlag);
}

class WideModulePlayback : public SongPlayback, public ::testing::WithParamInterface<const char*> {};

// A song of more channels plays every one of them: what is heard is
// libopenmpt's rendering of the file itself.
TEST_P(WideModulePlayback, FirstTenSecondsAreLibopenmptsRenderingOfTheFile) {
    if (!std::filesystem::exists(GetParam())) GTEST_SKIP() << GetParam() << " not installed";
    Keys({{Ext(scan::F5), 0}, {Ext(scan::F8), 10100}});
    std::string bytes = ReadAll(GetParam());
    RunSong(bytes);
    // The tag at byte 1080 is "6CHN" or "8CHN".
    ASSERT_EQ(Song.channelCount, bytes[1080] - '0');
    const size_t frames = 10 * 48000;
    std::vector<int16_t> expected = Reference(bytes, frames);
    ASSERT_EQ(expected.size(), frames);
    ASSERT_GT(Level(expected), 300);
    EXPECT_TRUE(Slice(h.host.audio, kSongFromFrame, frames) == expected);
}

INSTANTIATE_TEST_SUITE_P(DebianGames, WideModulePlayback, ::testing::ValuesIn(kWideDebianModules),
                         [](const auto& test) { return std::filesystem::path(test.param).stem().string(); });

TEST_F(SongPlayback, F8IsSilentFromTheNextBlockAndEscStopsBeforeItAsks) {
    Keys({{Ext(scan::F5), 0}, {Ext(scan::F8), 1000}, {Ext(scan::F5), 1000}, {Plain(key::Esc), 1000}});
    h.host.AddKey(Ext(scan::Down), 1000);
    RunSong(TwoTrackSong().Build());
    // F8 is read at 1000 ms: the block due then was rendered before it.
    size_t f8Block = (1000 * kFramesPerMs / kBlock + 1) * kBlock;
    std::vector<int16_t> before = Slice(h.host.audio, f8Block - kBlock, kBlock);
    EXPECT_NE(std::count(before.begin(), before.end(), 0), long(kBlock));
    std::vector<int16_t> after = Slice(h.host.audio, f8Block, 1000 * kFramesPerMs - kBlock);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), long(after.size()));
    // Esc at 3000 ms stopped the second play and the program went on.
    size_t escBlock = (3000 * kFramesPerMs / kBlock + 1) * kBlock;
    std::vector<int16_t> afterEsc = Slice(h.host.audio, escBlock, 500 * kFramesPerMs);
    EXPECT_EQ(std::count(afterEsc.begin(), afterEsc.end(), 0), long(afterEsc.size()));
    EXPECT_EQ(Seq.CurrentStep, 1);
}

// F6 plays track 1 over and over; in its second pass, while step 8 plays,
// the note at step 32 of channel 2 is cleared. Until the next step the old
// song sounds; from there the new one, in which channel 2, still sounding
// from the first pass in the old song, was never played; the crossfade
// makes no jump larger than those of the 10 ms before.
TEST_F(SongPlayback, EditIsHeardFromTheNextRowWithoutAClick) {
    ModBuilder song = TwoTrackSong();
    std::vector<std::pair<PcKey, uint64_t>> keys{{Ext(scan::F6), 0}};
    for (int i = 0; i < 32; ++i) keys.push_back({Ext(scan::Down), 0});
    keys.push_back({Ext(scan::Right), 0});
    keys.push_back({Plain(key::Backspace), 64 * 120 + 1000});
    Keys(keys);
    StopAt(64 * 120 + 41 * 120);
    RunSong(song.Build());

    ModBuilder edited = song;
    edited.Cell(1, 32, 2) = {};
    edited.songLength = 1;
    song.songLength = 1;
    size_t frames = (64 + 40) * kStepFrames;
    std::vector<int16_t> oldSong = Reference(song.Build(), frames);
    std::vector<int16_t> newSong = Reference(edited.Build(), frames);
    std::vector<int16_t> heard = Slice(h.host.audio, kSongFromFrame, frames);
    ASSERT_EQ(heard.size(), frames);

    size_t editFrame = ((64 * 120 + 1000) * kFramesPerMs / kBlock + 1) * kBlock - kSongFromFrame;
    size_t switchFrame = (editFrame / kStepFrames + 1) * kStepFrames;
    for (size_t i = 0; i < switchFrame; ++i) ASSERT_LE(std::abs(heard[i] - oldSong[i]), 1) << "frame " << i;
    int before = LargestStep(heard, switchFrame - 10 * kFramesPerMs, switchFrame);
    EXPECT_LE(LargestStep(heard, switchFrame - 1, switchFrame + 10 * kFramesPerMs), before);
    // The samples go on where libopenmpt's seek puts them, close to but not
    // exactly in phase with an unbroken rendering: compare loudness.
    size_t later = switchFrame + 20 * kFramesPerMs;
    double heardLevel = Level(Slice(heard, later, frames - later));
    double newLevel = Level(Slice(newSong, later, frames - later));
    double oldLevel = Level(Slice(oldSong, later, frames - later));
    EXPECT_LT(std::abs(heardLevel - newLevel) * 10, std::abs(oldLevel - newLevel));
    EXPECT_TRUE(ChangedFlag);
}

// The same edit, then Alt+U two loops of the track later: the track is heard
// as it was before the edit from the row after the undo on.
TEST_F(SongPlayback, AnUndoWhilePlayingIsHeardLikeAnEdit) {
    ModBuilder song = TwoTrackSong();
    constexpr uint64_t kEditMs = 64 * 120 + 1000, kUndoMs = kEditMs + 2 * 64 * 120;
    std::vector<std::pair<PcKey, uint64_t>> keys{{Ext(scan::F6), 0}};
    for (int i = 0; i < 32; ++i) keys.push_back({Ext(scan::Down), 0});
    keys.push_back({Ext(scan::Right), 0});
    keys.push_back({Plain(key::Backspace), kEditMs});
    keys.push_back({Ext(scan::AltU), kUndoMs - kEditMs});
    Keys(keys);
    StopAt(kUndoMs + 2 * 64 * 120 + 1000);
    RunSong(song.Build());

    ModBuilder edited = song;
    edited.Cell(1, 32, 2) = {};
    edited.songLength = 1;
    song.songLength = 1;
    size_t frames = 5 * 64 * kStepFrames;
    std::vector<int16_t> oldSong = Reference(song.Build(), frames);
    std::vector<int16_t> newSong = Reference(edited.Build(), frames);
    std::vector<int16_t> heard = Slice(h.host.audio, kSongFromFrame, frames);
    ASSERT_EQ(heard.size(), frames);

    auto switchFrame = [](uint64_t ms) {
        size_t keyFrame = (ms * kFramesPerMs / kBlock + 1) * kBlock - kSongFromFrame;
        return (keyFrame / kStepFrames + 1) * kStepFrames;
    };
    // Loudness over the second half of a loop of the track, where channel 2's
    // low tone sounds in the song as it was and is silent after the edit.
    size_t loop = 64 * kStepFrames, half = loop / 2, settle = 20 * kFramesPerMs;
    auto heardLike = [&](const std::vector<int16_t>& like, const std::vector<int16_t>& other, size_t after) {
        size_t from = (after + half + loop - 1) / loop * loop - half + settle;  // the next step 32
        if (from + half > frames) return false;
        double heardLevel = Level(Slice(heard, from, half - settle)),
               likeLevel = Level(Slice(like, from, half - settle));
        double otherLevel = Level(Slice(other, from, half - settle));
        return std::abs(heardLevel - likeLevel) * 10 < std::abs(otherLevel - likeLevel);
    };
    EXPECT_TRUE(heardLike(newSong, oldSong, switchFrame(kEditMs))) << "the edit";
    EXPECT_TRUE(heardLike(oldSong, newSong, switchFrame(kUndoMs))) << "the undo";
    EXPECT_FALSE(ChangedFlag);  // the song as loaded
}

TEST_F(SongPlayback, MarksShowTheStepAndPositionAndFollowMovesTheCursor) {
    Keys({{Ext(scan::F5), 0}, {Plain(key::CtrlF), 8 * 120}});
    StopAt(64 * 120 + 5 * 120 + 60);
    RunSong(TwoTrackSong().Build());
    // Follow took the cursor to track 2, step 5, before F8; the window
    // stops at the track's start.
    EXPECT_EQ(Song.chain.currentTrackNo, 2);
    EXPECT_EQ(Seq.CurrentStep, 5);
    EXPECT_EQ(Seq.CursorRow, 12);
    EXPECT_EQ(h.TextAt(1, 5, 7), std::string(7, '\xB0'));  // F8 took "PLAYING" away
    EXPECT_EQ(ShownPlayMarks, PlayMarks{});
}

// Follow keeps the playing step in the window's middle row (14) where the
// track allows, so the seven coming steps show; at its ends the window stops.
TEST(SongPlaybackFollow, ThePlayingStepStaysInTheMiddleRow) {
    struct Case {
        int step, row;
        const char* firstShown;
        const char* lastShown;
    };
    for (const Case& c : {Case{0, 7, " 0", "14"}, Case{30, 14, "23", "37"}, Case{63, 21, "49", "63"}}) {
        Harness h;
        h.host.OpenAudioDevice(kKeysFromMs);
        h.host.AddKey(Ext(scan::F5), kKeysFromMs);
        h.host.AddKey(Plain(key::CtrlF), 30);
        h.host.AddKey(Ext(scan::F8), c.step * 120 + 60 - 30);
        h.WriteFile("SONG.MOD", TwoTrackSong().Build());
        ASSERT_EQ(h.Run({"SONG.MOD", "/SEQ"}), Harness::kKeysExhausted);
        EXPECT_EQ(Song.chain.currentTrackNo, 1) << c.step;
        EXPECT_EQ(Seq.CurrentStep, c.step) << c.step;
        EXPECT_EQ(Seq.CursorRow, c.row) << c.step;
        EXPECT_EQ(h.TextAt(2, c.row, 2), RightAligned(c.step, 2)) << c.step;
        EXPECT_EQ(h.TextAt(2, 7, 2), c.firstShown) << c.step;
        EXPECT_EQ(h.TextAt(2, 21, 2), c.lastShown) << c.step;
        // The cells follow their step numbers: track 1's low tone at step 32.
        if (c.step == 30) {
            EXPECT_EQ(h.TextAt(CellColumnOf(2) + 1, 16, 3), "C-2");
        }
        EXPECT_EQ(h.TextAt(60, 25, 1), "\x19") << c.step;  // follow is on
    }
}

// Ins before the playing position moves it one on, Del one back, so the
// entry that plays (track 2) goes on playing from the next row.
TEST_F(SongPlayback, InsBeforeThePlayingEntryKeepsItPlaying) {
    Keys({{Ext(scan::F5), 0},
          {Plain(key::CtrlO), 64 * 120 + 4 * 120 + 60},
          {Ext(scan::Ins), 0},
          {Plain(key::Esc), 3 * 120}});
    RunSong(TwoTrackSong().Build());
    EXPECT_EQ((ShownPlayMarks), (PlayMarks{2, 7, 2}));  // the order is now 1, 1, 2
}

TEST_F(SongPlayback, DelBeforeThePlayingEntryKeepsItPlaying) {
    ModBuilder song = TwoTrackSong();
    song.songLength = 3;
    song.sequence[1] = 0;
    song.sequence[2] = 1;
    Keys({{Ext(scan::F5), 0},
          {Plain(key::CtrlO), 2 * 64 * 120 + 4 * 120 + 60},
          {Ext(scan::Del), 0},
          {Plain(key::Esc), 3 * 120}});
    RunSong(song.Build());
    EXPECT_EQ((ShownPlayMarks), (PlayMarks{2, 7, 1}));  // the order is now 1, 2
}

TEST_F(SongPlayback, MarkOfTheStepAndThePlayOrderEntryWhilePlaying) {
    Keys({{Ext(scan::F5), 0}});
    h.host.AddKey(Ext(scan::CtrlPgDn), 64 * 120 + 4 * 120 + 60);  // track 2 while its step 4 plays
    RunSong(TwoTrackSong().Build());
    EXPECT_EQ(h.TextAt(1, 5, 7), "PLAYING");
    EXPECT_EQ((ShownPlayMarks), (PlayMarks{2, 4, 1}));
    // Track 2 is shown from step 0: row 11 holds step 4.
    EXPECT_EQ(h.TextAt(2, 11, 2), " 4");
    EXPECT_EQ(h.AttrAt(2, 11), kPlayMarkAttr);
    EXPECT_NE(h.AttrAt(2, 12), kPlayMarkAttr);
    EXPECT_EQ(h.TextAt(9, 23, 6), " 1- 2-");
    EXPECT_NE(h.AttrAt(9, 23), kPlayMarkAttr);
    EXPECT_EQ(h.AttrAt(12, 23), kPlayMarkAttr);
}

TEST_F(SongPlayback, F6RepeatsTheTrackAndMarksNoPlayPosition) {
    Keys({{Ext(scan::CtrlPgDn), 0}, {Ext(scan::F6), 0}});
    h.host.AddKey(Ext(scan::Right), 2 * 64 * 120 + 3 * 120 + 60);
    RunSong(TwoTrackSong().Build());
    EXPECT_EQ((ShownPlayMarks), (PlayMarks{2, 3, -1}));
    ModBuilder trackOnly = TwoTrackSong();
    trackOnly.songLength = 1;
    trackOnly.sequence[0] = 1;
    size_t frames = 2 * 64 * kStepFrames;
    EXPECT_TRUE(Slice(h.host.audio, kSongFromFrame, frames) == Reference(trackOnly.Build(), frames));
}

TEST_F(SongPlayback, F7StartsAtTheFirstPositionOfTheTrackAtTheCursorsStep) {
    ModBuilder song = TwoTrackSong();
    song.songLength = 3;
    song.sequence[0] = 1;
    song.sequence[1] = 0;
    song.sequence[2] = 0;
    std::vector<std::pair<PcKey, uint64_t>> keys{{Ext(scan::Alt1 + 3), 0}};  // step width 4
    for (int i = 0; i < 5; ++i) keys.push_back({Ext(scan::Down), 0});
    keys.push_back({Ext(scan::F7), 0});
    Keys(keys);
    StopAt(1000);
    h.host.keys.pop_back();
    h.host.AddKey(Ext(scan::Right), 1000);
    RunSong(song.Build());
    size_t frames = 900 * kFramesPerMs;
    EXPECT_TRUE(Slice(h.host.audio, kSongFromFrame, frames) == Reference(song.Build(), frames, 1, 20));
    EXPECT_EQ(ShownPlayMarks.position, 1);
    EXPECT_EQ(ShownPlayMarks.trackNo, 1);
}

// The card's voice playback is heard alone.
// Channel 1 muted from the start (only channel 2's tone from step 32 is
// heard), unmuted, channel 2 soloed, the solo undone: every frame is
// libopenmpt's rendering with the same channels muted from the same block.
TEST_F(SongPlayback, MuteAndSoloAreLibopenmptsRenderingWithThoseChannelsMuted) {
    Keys({{Ext(scan::F5), 0},
          {Ext(scan::AltM), 0},
          {Ext(scan::AltM), 4500},
          {Ext(scan::Right), 500},
          {Ext(scan::AltQ), 0},
          {Ext(scan::AltQ), 1000}});
    StopAt(7000);
    std::string bytes = TwoTrackSong().Build();
    RunSong(bytes);
    size_t frames = SongFrameAfterKey(7000);
    std::vector<MuteChange> mutes{
        {0, 0b0001}, {SongFrameAfterKey(4500), 0}, {SongFrameAfterKey(5000), 0b1101}, {SongFrameAfterKey(6000), 0}};
    std::vector<int16_t> heard = Slice(h.host.audio, kSongFromFrame, frames);
    ASSERT_EQ(heard.size(), frames);
    EXPECT_TRUE(heard == Reference(bytes, frames, 0, 0, mutes));
    EXPECT_FALSE(heard == Reference(bytes, frames));
    EXPECT_FALSE(ChangedFlag);  // mutes are no change of the song
}

// A title changed while channel 1 is muted: the copy loaded for the edit
// plays with channel 1 muted too; the title of the channel shows it, also
// on a terminal without colours (underlined, the others not).
TEST_F(SongPlayback, AMuteHoldsInTheCopyOfAnEditAndShowsOnTheTitle) {
    Keys({{Ext(scan::F6), 0}, {Ext(scan::AltM), 0}, {Plain('"'), 1000}, {Plain('X'), 0}, {Plain(key::Enter), 0}});
    StopAt(3500);
    RunSong(TwoTrackSong().Build());
    EXPECT_EQ(Song.title.substr(0, 1), "X");
    std::vector<int16_t> after = Slice(h.host.audio, kSongFromFrame + SongFrameAfterKey(1000), 2000 * kFramesPerMs);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), long(after.size()));
    EXPECT_EQ(h.TextAt(9, 5, 9), "Channel 1");
    EXPECT_EQ(h.AttrAt(9, 5), Attr(kLightRed, kBlue));
    EXPECT_EQ(h.AttrAt(28, 5), Attr(kWhite, kBlue));
    EXPECT_TRUE(ChangedFlag);
    FrameWriter monochrome(ColourDepth::kMonochrome);
    MiniTerminal terminal;
    terminal.Apply(monochrome.Build(ScreenMemory));
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(terminal.look[4][8 + i].underline) << "muted title, cell " << i;
        EXPECT_FALSE(terminal.look[4][27 + i].underline) << "unmuted title, cell " << i;
        EXPECT_FALSE(terminal.look[4][8 + i] == terminal.look[4][27 + i]) << i;
    }
}

// Speed 3 from step 4 (F03), tempo 80 from step 8 (F50): both shown while
// the song plays, in both editors, right of the mark or the first title.
TEST_F(SongPlayback, TheSpeedAndTempoShownAfterFxxChangesThem) {
    ModBuilder song = TwoTrackSong();
    song.Cell(1, 4, 3) = {0, 0, 0xF, 3};
    song.Cell(1, 8, 3) = {0, 0, 0xF, 0x50};
    Keys({{Ext(scan::F5), 0}, {Plain(key::Tab), 1000}});
    RunSong(song.Build());
    EXPECT_EQ(h.TextAt(1, 5, 16), std::string("PLAYING\xB0") + "3/80" + std::string(4, '\xB0'));
    EXPECT_EQ(h.AttrAt(9, 5), kPlayMarkAttr);
}

// Channel 1 a full-scale square, the others silent: channel 1's title is
// a full bar, the others none; the speed and tempo right of "Channel 1".
TEST_F(SongPlayback, MetersAtFullLevelAndAtSilence) {
    ModBuilder song;
    ModVoiceRecord& voice = song.SetVoice(1, "SQUARE", std::string(64, '\x7F') + std::string(64, '\x80'));
    voice.loopStart = 0;
    voice.loopLength = 64;
    song.Cell(1, 0, 1) = {428, 1, 0xC, 64};
    Keys({{Ext(scan::F5), 0}, {Ext(scan::Right), 1000}});
    RunSong(song.Build());
    for (int i = 0; i < 9; ++i) EXPECT_EQ(h.AttrAt(9 + i, 5), Attr(kWhite, kGreen)) << i;
    for (int channel = 2; channel <= 4; ++channel)
        for (int i = 0; i < 9; ++i) EXPECT_EQ(h.AttrAt(19 * channel - 10 + i, 5), Attr(kWhite, kBlue)) << channel;
    EXPECT_EQ(h.TextAt(18, 5, 10), std::string("\xB0") + "6/125" + std::string(4, '\xB0'));
}

// Eight channels, a full-scale square in channel 6 alone: with channels 5..8
// shown, the second title is a full bar; Alt+M on channel 5 (the cursor
// taken into the window) shows its title red and mutes the fifth channel.
TEST_F(SongPlayback, MetersAndMutesOfTheShownChannels) {
    ModBuilder song;
    song.tag = "8CHN";
    ModVoiceRecord& voice = song.SetVoice(1, "SQUARE", std::string(64, '\x7F') + std::string(64, '\x80'));
    voice.loopStart = 0;
    voice.loopLength = 64;
    song.WideCell(8, 1, 0, 6) = {428, 1, 0xC, 64};
    song.WideCell(8, 1, 63, 8) = {};
    Keys({{Ext(scan::F5), 0},
          {Ext(scan::CtrlRight), 0},
          {Ext(scan::CtrlRight), 0},
          {Ext(scan::CtrlRight), 0},
          {Ext(scan::CtrlRight), 0},
          {Ext(scan::AltM), 0},
          {Ext(scan::Down), 1000}});
    RunSong(song.Build());
    ASSERT_EQ(h.TextAt(28, 5, 9), "Channel 6");
    for (int i = 0; i < 9; ++i) EXPECT_EQ(h.AttrAt(28 + i, 5), Attr(kWhite, kGreen)) << i;
    EXPECT_EQ(SongMutes(), 1u << 4);
    EXPECT_EQ(h.AttrAt(9, 5), Attr(kLightRed, kBlue));
    for (int place = 3; place <= 4; ++place) EXPECT_EQ(h.AttrAt(19 * place - 10, 5), Attr(kWhite, kBlue)) << place;
}

TEST_F(SongPlayback, VoicePlaybackStopsTheSong) {
    h.host.cardPort = 0x220;
    Keys({{Ext(scan::F5), 0}, {Plain(key::Tab), 500}, {Plain('1'), 0}, {Ext(scan::Right), 500}});
    RunSong(TwoTrackSong().Build());
    EXPECT_FALSE(SongIsPlaying());
    EXPECT_FALSE(h.ScreenShows("PLAYING"));
}

// Space stops the song for the recording: its meter shows no "PLAYING".
TEST_F(SongPlayback, TheRecordingMeterShowsTheSongStopped) {
    h.host.cardPort = 0x220;
    Keys({{Ext(scan::F5), 0}, {Plain(key::Tab), 500}, {Plain(' '), 500}});
    RunSong(TwoTrackSong().Build());
    EXPECT_FALSE(SongIsPlaying());
    ASSERT_TRUE(h.ScreenShows("I N P U T - L E V E L"));
    EXPECT_EQ(h.TextAt(1, 5, 7), std::string(7, '\xB0'));
}

TEST_F(SongPlayback, ASongTheLibraryRefusesShowsTheBoxAndNothingPlays) {
    h.Key('s');
    Keys({{Ext(scan::F5), 0}});
    ASSERT_EQ(h.Run({"NEW", "/C", "/SEQ"}), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows("This song cannot be played"));
    EXPECT_EQ(std::count(h.host.audio.begin(), h.host.audio.end(), 0), long(h.host.audio.size()));
}

// A short song whose only voice is deleted while it plays: the library
// refuses the changed copy, the box shows and the song stops.
TEST_F(SongPlayback, AnEditThatMakesTheSongUnplayableStopsIt) {
    ModBuilder song = TwoTrackSong();
    song.longFormat = false;
    song.voices[2] = {};
    Keys({{Ext(scan::F5), 0}, {Plain(key::Tab), 500}, {Ext(scan::Del), 500}, {Plain('Y'), 0}});
    h.host.AddKey(Plain(key::Space), 2000);  // after the question's alarm
    RunSong(song.Build());
    EXPECT_FALSE(SongIsPlaying());
    EXPECT_EQ(Song.voices[1].length, 0);
    EXPECT_FALSE(h.ScreenShows("PLAYING"));
    std::vector<int16_t> after = Slice(h.host.audio, 1700 * kFramesPerMs, 1500 * kFramesPerMs);
    EXPECT_EQ(std::count(after.begin(), after.end(), 0), long(after.size()));
}

TEST_F(SongPlayback, WithoutADeviceF5AnswersWithTheRefusalTone) {
    UseTestAudioDevice(false);
    ScopedEnvironment env;
    env.Set("SDL_AUDIODRIVER", "no-such-driver");
    Keys({{Ext(scan::F5), 0}});
    RunSong(TwoTrackSong().Build());
    EXPECT_FALSE(h.ScreenShows("PLAYING"));
    ASSERT_FALSE(h.host.speaker.empty());
    EXPECT_EQ(h.Tones().back(), 50);
    AudioShutdown();
}

struct WavInfo {
    bool opened = false;
    int rate = 0, channels = 0, format = 0;
    sf_count_t frames = 0;
};

WavInfo ReadWavInfo(const std::string& path) {
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return {};
    sf_close(file);
    return {true, info.samplerate, info.channels, info.format, info.frames};
}

TEST_F(SongPlayback, F9WritesTheSongAsAStereoWavBesideTheModule) {
    Keys({{Ext(scan::F9), 0}});
    std::string bytes = TwoTrackSong().Build();
    RunSong(bytes);
    WavInfo wav = ReadWavInfo(h.Path("SONG.wav"));
    ASSERT_TRUE(wav.opened);
    EXPECT_EQ(wav.rate, 48000);
    EXPECT_EQ(wav.channels, 2);
    EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    EXPECT_NEAR(double(wav.frames), 2 * 64 * double(kStepFrames), double(kBlock));
}

// /ISMOOTH reaches the renderer: the same song sounds otherwise.
TEST_F(SongPlayback, F9RendersWithTheChosenInterpolation) {
    std::string bytes = TwoTrackSong().Build();
    Keys({{Ext(scan::F9), 0}});
    RunSong(bytes);
    std::string amiga = h.ReadFile("SONG.wav");
    Harness smooth;
    smooth.WriteFile("SONG.MOD", bytes);
    smooth.host.AddKey(Ext(scan::F9), kKeysFromMs);
    ASSERT_EQ(smooth.Run({"SONG.MOD", "/SEQ", "/ISMOOTH"}), Harness::kKeysExhausted);
    std::string other = smooth.ReadFile("SONG.wav");
    ASSERT_EQ(other.size(), amiga.size());
    EXPECT_NE(other, amiga);
}

// libopenmpt's own rendering of the whole song once, stereo, in the
// render's pieces of a second, with the channels of the mask muted.
std::vector<int16_t> StereoReference(const std::string& bytes, uint32_t muted) {
    ReferenceModule reference(bytes, 0);
    reference.Mute(muted);
    std::vector<int16_t> out, piece(2 * 48000);
    while (size_t got = openmpt_module_read_interleaved_stereo(reference.module, 48000, 48000, piece.data()))
        out.insert(out.end(), piece.begin(), piece.begin() + long(2 * got));
    return out;
}

std::vector<int16_t> WavSamples(const std::string& file) {
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < file.size(); i += 2)
        samples.push_back(int16_t(uint8_t(file[i]) | uint8_t(file[i + 1]) << 8));
    return samples;
}

// Alt+M on channel 1, then F9: the file is libopenmpt's rendering with
// channel 1 muted, and the song's channels unmuted render otherwise.
TEST_F(SongPlayback, F9RendersWithTheMutedChannelSilent) {
    std::string bytes = TwoTrackSong().Build();
    Keys({{Ext(scan::AltM), 0}, {Ext(scan::F9), 0}});
    RunSong(bytes);
    std::vector<int16_t> written = WavSamples(h.ReadFile("SONG.wav"));
    ASSERT_FALSE(written.empty());
    EXPECT_TRUE(written == StereoReference(bytes, 0b0001));
    EXPECT_FALSE(written == StereoReference(bytes, 0));
}

// A song of 8 channels with its only note in channel 7: F9 writes
// libopenmpt's rendering of the whole file, channel 7 heard.
TEST_F(SongPlayback, F9RendersEveryChannel) {
    ModBuilder song;
    song.tag = "8CHN";
    ModVoiceRecord& voice = song.SetVoice(1, "SINE", Sine(4));
    voice.loopStart = 0;
    voice.loopLength = 128;
    song.WideCell(8, 1, 0, 7) = {428, 1, 0, 0};
    song.WideCell(8, 1, 63, 8) = {};
    std::string bytes = song.Build();
    Keys({{Ext(scan::F9), 0}});
    RunSong(bytes);
    std::vector<int16_t> written = WavSamples(h.ReadFile("SONG.wav"));
    ASSERT_FALSE(written.empty());
    EXPECT_GT(Level(written), 300);
    EXPECT_TRUE(written == StereoReference(bytes, 0));
}

std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// An existing WAV, in any letter case, is replaced only after a Y; Esc
// while rendering leaves it as it was, and no temporary file behind.
TEST_F(SongPlayback, F9AsksBeforeReplacing) {
    h.WriteFile("SONG.WAV", "old");
    Keys({{Ext(scan::F9), 0}, {Plain('n'), 0}});
    RunSong(TwoTrackSong().Build());
    EXPECT_EQ(h.ReadFile("SONG.WAV"), "old");
}

TEST_F(SongPlayback, EscWhileRenderingKeepsTheOldFile) {
    h.WriteFile("SONG.WAV", "old");
    Keys({{Ext(scan::F9), 0}, {Plain('y'), 0}, {Plain(key::Esc), 0}});
    RunSong(TwoTrackSong().Build());
    EXPECT_EQ(h.ReadFile("SONG.WAV"), "old");
    EXPECT_EQ(FilesIn(h.dir), (std::vector<std::string>{"SONG.MOD", "SONG.WAV"}));
}

TEST_F(SongPlayback, F9ReplacesAfterY) {
    h.WriteFile("SONG.WAV", "old");
    Keys({{Ext(scan::F9), 0}, {Plain('y'), 0}});
    RunSong(TwoTrackSong().Build());
    EXPECT_TRUE(ReadWavInfo(h.Path("SONG.WAV")).opened);
    EXPECT_EQ(FilesIn(h.dir), (std::vector<std::string>{"SONG.MOD", "SONG.WAV"}));
}

}  // namespace
