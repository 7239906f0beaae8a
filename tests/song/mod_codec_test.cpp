// The codec on memory: what the encoder makes, the decoder reads back into
// a new song, without the screen or a file; refusals come back as results.
#include <gtest/gtest.h>

#include <vector>

#include "harness/harness.h"
#include "platform/heap.h"
#include "platform/screen_memory.h"
#include "song/mod_decoder.h"
#include "song/mod_encoder.h"
#include "song/song.h"

namespace {

struct CountingSteps : ModDataSteps {
    int tracks = 0, voices = 0, refused = 0;
    void TrackDone(int) override { ++tracks; }
    void VoiceRefused(int, uint16_t) override { ++refused; }
    void VoiceDone(int) override { ++voices; }
};

class ModCodec : public ::testing::Test {
protected:
    void SetUp() override { InitSong(); }

    // Two tracks, an odd voice and a long one; the sequence names track 2 twice.
    void BuildSong() {
        Song.title = "memory";
        InsertTrackAfter(InsertTrackAfter(Song.chain.chainHead));
        Song.trackCount = 2;
        TrackAt(2)->Cell(63, 4) = {428, 17, 0xC, 0x20};
        Song.sequence[0] = 1;
        Song.sequence[1] = 1;
        Song.songLength = 2;
        for (int v : {1, 3}) {
            ASSERT_TRUE(AllocVoiceData(v, static_cast<uint16_t>(v == 1 ? 7 : 3000)));
            for (size_t k = 0; k < Song.voices[v].data.size(); ++k)
                Song.voices[v].data[k] = static_cast<uint8_t>(k * v);
            Song.voices[v].volume = 40;
            Song.voices[v].name = "voice";
        }
        Song.voices[3].loopStart = 100;
        Song.voices[3].loopLength = 200;
        CountVoices();
    }
    Harness h;
};

TEST_F(ModCodec, WhatTheEncoderMakesTheDecoderReadsBack) {
    BuildSong();
    std::vector<uint8_t> bytes = EncodeModSong();
    ASSERT_EQ(bytes.size(), 600u + 2 * 1024 + 8 + 3000);
    std::vector<uint8_t> screenBefore(ScreenMemory.bytes, ScreenMemory.bytes + sizeof ScreenMemory.bytes);

    InitSong();
    ModHeaderResult header = DecodeModHeader(bytes);
    EXPECT_EQ(header.refusal, "");
    EXPECT_EQ(header.voicesWithData, 2);
    CountingSteps steps;
    ASSERT_TRUE(DecodeModTracks(bytes, steps));
    ASSERT_TRUE(DecodeModSamples(bytes, steps));
    EXPECT_EQ(steps.tracks, 2);
    EXPECT_EQ(steps.voices, 15);
    EXPECT_EQ(ModFileBytesUsed(), bytes.size());

    EXPECT_EQ(Song.title, "memory");
    EXPECT_EQ(Song.trackCount, 2);
    EXPECT_EQ(Song.songLength, 2);
    EXPECT_EQ(TrackAt(2)->Cell(63, 4), (TrackCell{428, 17, 0xC, 0x20}));
    EXPECT_EQ(Song.voices[1].length, 8);  // padded on the way out
    EXPECT_EQ(Song.voices[1].data[6], 6);
    EXPECT_EQ(Song.voices[1].data[7], 128);
    EXPECT_EQ(Song.voices[3].data[2999], static_cast<uint8_t>(2999 * 3));
    EXPECT_EQ(Song.voices[3].loopStart, 100);
    EXPECT_EQ(Song.voices[3].volume, 40);
    // Neither side touched the screen.
    EXPECT_EQ(std::vector<uint8_t>(ScreenMemory.bytes, ScreenMemory.bytes + sizeof ScreenMemory.bytes), screenBefore);
}

TEST_F(ModCodec, RefusalsAndShortagesAreResults) {
    BuildSong();
    std::vector<uint8_t> bytes = EncodeModSong();
    InitSong();
    EXPECT_EQ(DecodeModHeader(std::span(bytes).first(1099)).refusal, "This is not a valid MOD-file!");
    std::vector<uint8_t> wide = bytes;
    wide[20 + 22] = 0xFF;  // voice 1 declares 130560 bytes
    ModHeaderResult tooLong = DecodeModHeader(wide);
    EXPECT_EQ(tooLong.refusal, "Sample has more than 62000 bytes!");
    EXPECT_EQ(tooLong.voicesWithData, 0);

    // A file cut inside the samples: what is missing is silence.
    InitSong();
    std::span<const uint8_t> cut = std::span(bytes).first(bytes.size() - 1000);
    ASSERT_EQ(DecodeModHeader(cut).refusal, "");
    CountingSteps steps;
    ASSERT_TRUE(DecodeModTracks(cut, steps));
    ASSERT_TRUE(DecodeModSamples(cut, steps));
    EXPECT_EQ(Song.voices[3].data[2999], 128);
    EXPECT_EQ(Song.voices[3].data[1999], static_cast<uint8_t>(1999 * 3));

    // A heap that cannot hold voice 3 refuses it, without a box; every voice still counts as done.
    InitSong();
    ASSERT_EQ(DecodeModHeader(bytes).refusal, "");
    CountingSteps shortOfMemory;
    ASSERT_TRUE(DecodeModTracks(bytes, shortOfMemory));
    ASSERT_TRUE(HeapTake(static_cast<uint32_t>(HeapLargestFree() - kMemoryReserveBytes - 10)));
    EXPECT_FALSE(DecodeModSamples(bytes, shortOfMemory));
    EXPECT_EQ(shortOfMemory.refused, 1);
    EXPECT_EQ(shortOfMemory.voices, 15);
    EXPECT_EQ(Song.voices[1].length, 8);
    EXPECT_EQ(Song.voices[3].length, 0);
    EXPECT_TRUE(h.host.speaker.empty());
}

}  // namespace
