// Songs of other channel counts than four, in each layout a tracker wrote:
// read into the song, written back byte for byte, and read by libxmp with
// the same cells (by libopenmpt where libxmp reads otherwise). The files are
// made here, cell by cell, not by our writer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/environment.h"
#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "harness/reference_readers.h"
#include "shell/mod_loading.h"
#include "shell/mod_saving.h"
#include "song/song.h"

namespace {

struct Layout {
    const char* tag;
    int channels;
    bool split;           // each track as two of four channels, the sequence naming the first
    std::string trailer;  // bytes behind the tag
};

const Layout kLayouts[] = {
    {"1CHN", 1, false, ""},
    {"2CHN", 2, false, ""},
    {"12CH", 12, false, ""},
    {"32CH", 32, false, ""},
    {"FLT8", 8, true, ""},
    // libxmp takes the extra bytes for cells; libopenmpt skips them, as we do.
    {"FA08", 8, false, std::string("\x00\x08\x40\x00", 4)},
    {"M.K.", 8, false, ""},  // told by its size (and the restart byte 0)
};

constexpr int kTracks = 3;
const uint16_t kPeriods[] = {856, 808, 762, 720, 678, 640, 604, 570, 538, 508, 480, 453,
                             428, 404, 381, 360, 339, 320, 302, 285, 269, 254, 240, 226};

// A cell that differs by track, step and channel: a note, a voice of 1..31
// and a volume effect, or nothing on every third.
ModCellBytes CellOf(int track, int step, int channel) {
    int k = track * 131 + step * 7 + channel * 3;
    if (k % 3 == 0) return {};
    return {kPeriods[k % 24], static_cast<uint8_t>(1 + k % 31), 0xC, static_cast<uint8_t>(1 + k % 64)};
}

void PutCell(std::string& out, size_t at, const ModCellBytes& c) {
    out[at] = static_cast<char>((c.voice & 0x10) | (c.period >> 8));
    out[at + 1] = static_cast<char>(c.period & 0xFF);
    out[at + 2] = static_cast<char>((c.voice & 0x0F) << 4 | c.effect);
    out[at + 3] = static_cast<char>(c.param);
}

std::string TrackBytes(const Layout& layout, int track) {
    std::string out(256u * static_cast<size_t>(layout.channels), '\0');
    for (int step = 0; step < 64; ++step)
        for (int c = 1; c <= layout.channels; ++c) {
            size_t at = layout.split ? (c > 4 ? 1024u : 0u) + 16u * step + 4u * (c - 1) % 16
                                     : 4u * (static_cast<size_t>(step) * layout.channels + c - 1);
            PutCell(out, at, CellOf(track, step, c));
        }
    return out;
}

std::string BuildFile(const Layout& layout) {
    ModBuilder mod;
    mod.tag = layout.tag;
    mod.SetVoice(1, "ONE", PatternBytes(200, 1));
    mod.SetVoice(31, "LAST", PatternBytes(100, 2));
    mod.songLength = kTracks;
    mod.restartByte = 0;
    // The entry behind the song length names the last track, as a save leaves it.
    for (int p = 0; p <= kTracks; ++p)
        mod.sequence[p] = static_cast<uint8_t>((layout.split ? 2 : 1) * std::min(p, kTracks - 1));
    mod.tracks.clear();
    std::string bytes = mod.Build();
    std::string tracks = layout.trailer;
    for (int t = 0; t < kTracks; ++t) tracks += TrackBytes(layout, t);
    return bytes.insert(1084, tracks);
}

TrackCell Expected(int track, int step, int channel) {
    ModCellBytes c = CellOf(track, step, channel);
    return {c.period, c.voice, c.effect, c.param};
}

class ChannelCount : public ::testing::TestWithParam<Layout> {};

TEST_P(ChannelCount, ReadWrittenBackAndReadByLibxmpAlike) {
    const Layout& layout = GetParam();
    const std::string bytes = BuildFile(layout);
    Harness h;
    h.WriteFile("SONG.MOD", bytes);
    ASSERT_EQ(h.Run({"SONG.MOD", "/TAB"}), 0);
    h.host.screenPhase = true;
    ASSERT_EQ(h.Call([] { LoadModData(); }), 0);
    ASSERT_EQ(Song.channelCount, layout.channels);
    ASSERT_EQ(Song.trackCount, kTracks);
    EXPECT_EQ(Song.sequence[1], 1);
    for (int t = 0; t < kTracks; ++t)
        for (int step = 0; step < 64; ++step)
            for (int c = 1; c <= layout.channels; ++c)
                ASSERT_EQ(TrackAt(t + 1)->Cell(step, c), Expected(t, step, c)) << t << " " << step << " " << c;

    ASSERT_EQ(h.Call([] { SaveModFile(); }), 0);
    const std::string saved = h.ReadFile("SONG.MOD");
    EXPECT_TRUE(saved == bytes) << "sizes " << saved.size() << " and " << bytes.size();

    if (!ReferenceReadersAvailable()) return;
    const bool byLibxmp = layout.trailer.empty();
    ReferenceModule other = byLibxmp ? ReadWithLibxmp(saved) : ReadWithLibopenmpt(saved);
    ASSERT_TRUE(other.loaded);
    ASSERT_EQ(other.channels, layout.channels);
    ASSERT_EQ(other.orders.size(), size_t{kTracks});
    for (int p = 0; p < kTracks; ++p) {
        const std::vector<ReferenceCell>& cells = other.patterns[static_cast<size_t>(other.orders[p])];
        ASSERT_EQ(cells.size(), 64u * layout.channels);
        for (int step = 0; step < 64; ++step)
            for (int c = 1; c <= layout.channels; ++c) {
                TrackCell want = Expected(p, step, c);
                const ReferenceCell& got = cells[static_cast<size_t>(step * layout.channels + c - 1)];
                // libopenmpt gives effects as its own commands: notes and voices are compared.
                bool effectAlike = !byLibxmp || (got.effect == want.effect && got.param == want.param);
                ASSERT_TRUE(got.note == NoteOfPeriod(want.period) && got.instrument == want.voice && effectAlike)
                    << "position " << p << " step " << step << " channel " << c << ": note " << got.note << " voice "
                    << got.instrument << " effect " << got.effect << " param " << got.param;
            }
    }
}

// 61 tracks of 32 channels take 625128 bytes: more than the default budget
// leaves, which the memory box says; TRACVOX_HEAP makes room.
TEST(ChannelCountMemory, ALargeSongNeedsTheHeapRaised) {
    ModBuilder mod;
    mod.tag = "32CH";
    mod.sequence[0] = 60;
    mod.tracks.resize(61 * 8);
    for (int budget : {0, 2000000}) {
        ScopedEnvironment env;
        if (budget != 0) env.Set("TRACVOX_HEAP", std::to_string(budget));
        Harness h;
        h.WriteFile("SONG.MOD", mod.Build());
        ASSERT_EQ(h.Run({"SONG.MOD", "/TAB"}), 0);
        h.host.screenPhase = true;
        h.Key(' ');
        int code = h.Call([] { LoadModData(); });
        EXPECT_EQ(code, budget == 0 ? 1 : 0) << budget;
        EXPECT_EQ(h.ScreenShows("Not enough memory to store tracks"), budget == 0) << budget;
        EXPECT_EQ(TrackAt(61) != nullptr, budget != 0) << budget;
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, ChannelCount, ::testing::ValuesIn(kLayouts), [](const auto& test) {
    std::string name = test.param.tag;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

}  // namespace
