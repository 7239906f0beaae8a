// Sound files imported into a voice and voices exported as WAV: lengths,
// loops and samples at two base rates, the long-file question, and every
// way a file can be refused with the voice left as it was.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "harness/harness.h"
#include "harness/sound_files.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "soundfiles/sound_export.h"
#include "soundfiles/sound_import.h"
#include "ui/console.h"
#include "ui/messages.h"

namespace {

class SoundImport : public ::testing::Test {
protected:
    void SetUp() override {
        h.host.screenPhase = true;
        InitSong();
        CountVoices();
        SetBackground(1);
    }

    // Runs the import with the scripted keys; false when it waited for a key the script lacked.
    bool Import(const std::string& name, int voiceNo = 1) {
        return h.Call([&] { ImportSoundFile(h.Path(name), voiceNo); }) == 0;
    }

    // The largest difference from the tone (scaled by gain) over samples [from, to).
    double WorstError(const std::vector<uint8_t>& samples, double gain, size_t from, size_t to) const {
        double worst = 0;
        for (size_t i = from; i < to && i < samples.size(); ++i) {
            double want = ToneAt(static_cast<double>(i) / Shell.BaseRate) * gain * 128.0 + 128.0;
            worst = std::max(worst, std::abs(samples[i] - want));
        }
        return worst;
    }

    Harness h;
};

// The resampler's own error stays below a tenth of a step; rounding and the
// dither of wider sources add up to 1.5. Near the file's abrupt start and end
// the filter rings a little more; a lossy codec adds its own error.
constexpr double kLossless = 1.6;
constexpr double kLossy = 3.5;
constexpr double kAtTheEdges = 3.5;
constexpr size_t kEdgeSamples = 16;

struct ImportCase {
    const char* what;
    int format;
    int rateHz;
    int channels;
    size_t frames;
    bool looped;
    SoundLoop loop;
    double gain;       // the tone's level after mixing
    double tolerance;  // steps from the tone, but for the first and last samples
    // At base rates 8000 and 10000: length in bytes, loop start and length in words.
    uint16_t length[2];
    uint16_t loopStart[2];
    uint16_t loopLength[2];
};

// clang-format off
const ImportCase kImportCases[] = {
    {"8-bit mono WAV at 8000 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, 4000, false, {}, 1.0, kLossless,
     {4000, 5000}, {0, 0}, {1, 1}},
    {"8-bit stereo WAV at 8000 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 2, 4000, false, {}, 0.5, kLossless,
     {4000, 5000}, {0, 0}, {1, 1}},
    {"16-bit mono WAV at 44100 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 22050, false, {}, 1.0, kLossless,
     {4000, 5000}, {0, 0}, {1, 1}},
    {"16-bit stereo WAV at 44100 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, 22050, false, {}, 0.5, kLossless,
     {4000, 5000}, {0, 0}, {1, 1}},
    {"16-bit WAV at 44100 Hz with a loop", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 1, 22050, true, {11025, 22050},
     1.0, kLossless, {4000, 5000}, {1000, 1250}, {1000, 1250}},
    {"16-bit FLAC at 44100 Hz", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 44100, 1, 22050, false, {}, 1.0, kLossless,
     {4000, 5000}, {0, 0}, {1, 1}},
    {"Ogg Vorbis at 44100 Hz", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100, 1, 22050, false, {}, 1.0, kLossy,
     {4000, 5000}, {0, 0}, {1, 1}},
    {"AIFF at 22050 Hz with MARK and INST chunks", 0, 22050, 1, 11025, true, {2205, 11025}, 1.0, kLossless, {4000, 5000},
     {400, 500}, {1600, 2000}},
    {"24-bit stereo WAV at 8000 Hz", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 8000, 2, 4000, false, {}, 0.5, kLossless,
     {4000, 5000}, {0, 0}, {1, 1}},
};
// clang-format on

TEST_F(SoundImport, GeneratedFilesAtTwoBaseRates) {
    for (const ImportCase& c : kImportCases) {
        std::vector<float> frames = ToneFrames(c.rateHz, c.frames, c.channels);
        if (c.format == 0) {
            std::vector<int16_t> samples;
            for (float f : frames) samples.push_back(static_cast<int16_t>(std::lround(f * 32767)));
            h.WriteFile("sound", AiffWithLoop(c.rateHz, samples, c.loop));
        } else {
            ASSERT_TRUE(
                WriteSound(h.Path("sound"), c.format, c.rateHz, c.channels, frames, c.looped ? &c.loop : nullptr))
                << c.what;
        }
        for (int r = 0; r < 2; ++r) {
            SCOPED_TRACE(std::string(c.what) + (r == 0 ? " at base 8000" : " at base 10000"));
            Shell.BaseRate = r == 0 ? 8000 : 10000;
            ErrorFlag = false;
            ASSERT_TRUE(Import("sound"));
            ASSERT_FALSE(ErrorFlag);
            const VoiceSlot& v = Song.voices[1];
            EXPECT_EQ(v.length, c.length[r]);
            EXPECT_EQ(v.loopStart, c.loopStart[r]);
            EXPECT_EQ(v.loopLength, c.loopLength[r]);
            EXPECT_EQ(v.name, "sound");
            EXPECT_EQ(v.volume, 64);
            EXPECT_EQ(v.finetune, 0);
            EXPECT_LE(WorstError(v.data, c.gain, 0, v.length), kAtTheEdges);
            EXPECT_LE(WorstError(v.data, c.gain, kEdgeSamples, v.length - kEdgeSamples), c.tolerance);
        }
    }
}

TEST_F(SoundImport, EightBitAtItsOwnRateIsTakenByteForByte) {
    Shell.BaseRate = 8000;
    ASSERT_TRUE(WriteSound(h.Path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 8000, 1, ToneFrames(8000, 3000, 1)));
    ASSERT_TRUE(Import("tone.wav"));
    EXPECT_EQ(Song.voices[1].data, ReadSound(h.Path("tone.wav")).raw);
}

TEST_F(SoundImport, ExportThenImportGivesTheVoiceBack) {
    // Every byte value, full scale both ways included, and an odd length.
    std::vector<uint8_t> samples(3001);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint8_t>(i * 7 + i / 256);
    for (uint16_t base : {uint16_t{8000}, uint16_t{10000}}) {
        SCOPED_TRACE(base);
        Shell.BaseRate = base;
        AllocVoiceData(3, static_cast<uint16_t>(samples.size()));
        Song.voices[3].data = samples;
        Song.voices[3].loopStart = 100;
        Song.voices[3].loopLength = 500;
        ASSERT_EQ(h.Call([&] { ExportVoiceWav(h.Path("out.wav"), 3); }), 0);
        ASSERT_FALSE(ErrorFlag);

        SoundRead wav = ReadSound(h.Path("out.wav"));
        ASSERT_TRUE(wav.opened);
        EXPECT_EQ(wav.format, SF_FORMAT_WAV | SF_FORMAT_PCM_U8);
        EXPECT_EQ(wav.channels, 1);
        EXPECT_EQ(wav.rateHz, base);
        EXPECT_TRUE(wav.looped);
        EXPECT_EQ(wav.loop.startFrame, 200u);
        EXPECT_EQ(wav.loop.endFrame, 1200u);

        ASSERT_TRUE(Import("out.wav", 4));
        const VoiceSlot& back = Song.voices[4];
        ASSERT_EQ(back.length, samples.size());
        for (size_t i = 0; i < samples.size(); ++i) ASSERT_LE(std::abs(back.data[i] - samples[i]), 1) << i;
        EXPECT_EQ(back.loopStart, 100);
        EXPECT_EQ(back.loopLength, 500);
    }
}

TEST_F(SoundImport, AVoiceWithoutALoopIsExportedWithoutOne) {
    Shell.BaseRate = 8000;
    AllocVoiceData(1, 500);
    Song.voices[1].loopStart = 10;
    // Up to 3 words the player plays the voice once: so does the file.
    for (uint16_t words : {uint16_t{2}, uint16_t{3}, uint16_t{4}}) {
        Song.voices[1].loopLength = words;
        ASSERT_EQ(h.Call([&] { ExportVoiceWav(h.Path("plain.wav"), 1); }), 0);
        SoundRead wav = ReadSound(h.Path("plain.wav"));
        ASSERT_TRUE(wav.opened);
        EXPECT_EQ(wav.looped, words == 4) << words;
        EXPECT_EQ(wav.raw, std::vector<uint8_t>(500, 128));
    }
}

// A module's loop may end beyond 16 bits of bytes (start and length in
// words): the file's loop ends with the samples.
TEST_F(SoundImport, ALoopEndingBeyondSixteenBitsEndsWithTheVoice) {
    Shell.BaseRate = 8000;
    AllocVoiceData(1, 500);
    Song.voices[1].loopStart = 100;
    Song.voices[1].loopLength = 40000;  // bytes 200..80200
    ASSERT_EQ(h.Call([&] { ExportVoiceWav(h.Path("long.wav"), 1); }), 0);
    SoundRead wav = ReadSound(h.Path("long.wav"));
    ASSERT_TRUE(wav.opened);
    ASSERT_TRUE(wav.looped);
    EXPECT_EQ(wav.loop.startFrame, 200u);
    EXPECT_EQ(wav.loop.endFrame, 500u);
}

TEST_F(SoundImport, AnErrorStillPendingStopsTheExportAndLeavesNoFile) {
    AllocVoiceData(1, 500);
    FileOpenRead(h.Path("missing.wav"));  // leaves "file not found" pending
    h.Key(' ');                           // dismisses the error box
    ASSERT_EQ(h.Call([&] { ReportIoCode(ExportVoiceWav(h.Path("out.wav"), 1)); }), 0);
    EXPECT_TRUE(ErrorFlag);
    for (const auto& entry : std::filesystem::directory_iterator(h.Path("")))
        ADD_FAILURE() << "left behind: " << entry.path().filename();
}

TEST_F(SoundImport, AFileCutShortAsksAndYKeepsThePartRead) {
    Shell.BaseRate = 8000;
    ASSERT_TRUE(
        WriteSound(h.Path("whole.flac"), SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 8000, 1, ToneFrames(8000, 16000, 1)));
    const std::string whole = h.ReadFile("whole.flac");
    h.WriteFile("cut.flac", whole.substr(0, whole.size() / 2));

    EXPECT_FALSE(Import("cut.flac"));  // the question waits for its answer
    EXPECT_TRUE(h.ScreenShows("IMPORT SOUND"));
    EXPECT_TRUE(h.ScreenShows(" of its 2.00 seconds;"));
    EXPECT_TRUE(h.ScreenShows("only the part read would be imported."));

    ErrorFlag = false;
    h.Key('n');
    ASSERT_TRUE(Import("cut.flac"));
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(Song.voices[1].length, 0);

    ErrorFlag = false;
    h.Key('y');
    ASSERT_TRUE(Import("cut.flac"));
    EXPECT_FALSE(ErrorFlag);
    EXPECT_GT(Song.voices[1].length, 0);
    EXPECT_LT(Song.voices[1].length, 16000);

    // The whole file asks nothing.
    ASSERT_TRUE(Import("whole.flac"));
    EXPECT_EQ(Song.voices[1].length, 16000);
}

TEST_F(SoundImport, ALongFileAsksAndYKeepsTheBeginning) {
    Shell.BaseRate = 8000;
    SoundLoop loop{60000, 69000};  // ends beyond what fits: the loop ends with the voice
    ASSERT_TRUE(
        WriteSound(h.Path("long.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, ToneFrames(8000, 70000, 1), &loop));
    h.Key('n');
    ASSERT_TRUE(Import("long.wav"));
    EXPECT_TRUE(ErrorFlag);
    EXPECT_EQ(Song.voices[1].length, 0);

    ErrorFlag = false;
    EXPECT_FALSE(Import("long.wav"));  // the question waits for its answer
    EXPECT_TRUE(h.ScreenShows("IMPORT SOUND"));
    EXPECT_TRUE(h.ScreenShows("The sound lasts 8.75 seconds;"));
    EXPECT_TRUE(h.ScreenShows("only its first 7.63 seconds fit into a voice."));

    h.Key('y');
    ASSERT_TRUE(Import("long.wav"));
    ASSERT_FALSE(ErrorFlag);
    const VoiceSlot& v = Song.voices[1];
    EXPECT_EQ(v.length, 61000);
    EXPECT_LE(WorstError(v.data, 1.0, kEdgeSamples, v.length), kLossless);
    EXPECT_EQ(v.loopStart, 30000);
    EXPECT_EQ(v.loopLength, 500);
}

// A cut Ogg: the decoder knows no length, so the question says so rather
// than a figure made of the largest count there is.
TEST_F(SoundImport, ALengthTheDecoderDoesNotKnowIsSaidToBeUnknown) {
    Shell.BaseRate = 8000;
    ASSERT_TRUE(
        WriteSound(h.Path("whole.ogg"), SF_FORMAT_OGG | SF_FORMAT_VORBIS, 8000, 1, ToneFrames(8000, 320000, 1)));
    std::filesystem::resize_file(h.Path("whole.ogg"), std::filesystem::file_size(h.Path("whole.ogg")) / 2);
    std::filesystem::rename(h.Path("whole.ogg"), h.Path("cut.ogg"));
    EXPECT_FALSE(Import("cut.ogg"));  // the question waits for its answer
    EXPECT_TRUE(h.ScreenShows("IMPORT SOUND"));
    EXPECT_TRUE(h.ScreenShows("The length of the sound is unknown;"));
    EXPECT_TRUE(h.ScreenShows("at most its first 7.63 seconds fit into a voice."));
    EXPECT_FALSE(h.ScreenShows("lasts"));
    h.Key('y');
    ASSERT_TRUE(Import("cut.ogg"));
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(Song.voices[1].length, 61000);
}

TEST_F(SoundImport, AnHourOfSoundIsCutWithoutReadingItAll) {
    Shell.BaseRate = 8000;
    const uint32_t dataBytes = 3600u * 44100u * 4u;  // 16-bit stereo
    h.WriteFile("hour.wav", WavHeader(44100, 2, 16, dataBytes));
    // A sparse file: an hour of silence that takes no disk space.
    std::filesystem::resize_file(h.Path("hour.wav"), 44u + dataBytes);
    h.Key('y');
    ASSERT_TRUE(Import("hour.wav"));
    ASSERT_FALSE(ErrorFlag);
    ASSERT_EQ(Song.voices[1].length, 61000);
    // Silence, give or take the dither's one step.
    for (uint8_t b : Song.voices[1].data) ASSERT_LE(std::abs(b - 128), 1);
}

// A voice the failed imports must leave alone.
void FillVoiceOne() {
    AllocVoiceData(1, 100);
    VoiceSlot& v = Song.voices[1];
    std::fill(v.data.begin(), v.data.end(), uint8_t{7});
    v.name = "kept";
    v.volume = 33;
    v.loopStart = 5;
    v.loopLength = 20;
    v.finetune = 3;
    ChangedFlag = false;
}

void ExpectVoiceOneKept() {
    const VoiceSlot& v = Song.voices[1];
    EXPECT_EQ(v.data, std::vector<uint8_t>(100, 7));
    EXPECT_EQ(v.length, 100);
    EXPECT_EQ(v.name, "kept");
    EXPECT_EQ(v.volume, 33);
    EXPECT_EQ(v.loopStart, 5);
    EXPECT_EQ(v.loopLength, 20);
    EXPECT_EQ(v.finetune, 3);
    EXPECT_FALSE(ChangedFlag);
}

TEST_F(SoundImport, RefusedFilesSayWhyAndLeaveTheVoice) {
    std::string wav = WavHeader(8000, 1, 8, 4) + "\x80\x90\xA0\xB0";
    struct Refusal {
        const char* what;
        std::function<void()> make;
        const char* message;
    } refusals[] = {
        {"a missing file", [] {}, "File not found"},
        {"a directory", [&] { std::filesystem::create_directory(h.Path("sound")); }, "File access denied"},
        {"text", [&] { h.WriteFile("sound", "This is not a sound at all, just some words.\n"); }, "Not a sound file"},
        {"an empty file", [&] { h.WriteFile("sound", ""); }, "Not a sound file"},
        {"a header cut short", [&] { h.WriteFile("sound", wav.substr(0, 30)); }, "Not a sound file"},
        {"a module", [&] { h.WriteFile("sound", std::string(1084, '\0') + "M.K."); }, "Not a sound file"},
        {"no frames", [&] { h.WriteFile("sound", WavHeader(8000, 1, 16, 0)); }, "No samples in the sound file"},
        {"too few frames for one sample", [&] { h.WriteFile("sound", WavHeader(384000, 1, 8, 2) + "\x80\x80"); },
         "No samples in the sound file"},
    };
    Shell.BaseRate = 8000;
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        std::filesystem::remove_all(h.Path("sound"));
        r.make();
        ErrorFlag = false;
        FillVoiceOne();
        EXPECT_FALSE(Import("sound"));  // the error box waits for Space
        EXPECT_TRUE(h.ScreenShows(r.message));
        EXPECT_TRUE(ErrorFlag);
        ExpectVoiceOneKept();
    }
}

TEST_F(SoundImport, AReadErrorIsToldAsOne) {
    // The process's own memory at address 0 is mapped nowhere: reading it
    // fails with EIO, which the file layer reports as the drive's error.
    FillVoiceOne();
    EXPECT_FALSE(h.Call([&] { ImportSoundFile("/proc/self/mem", 1); }) == 0);
    EXPECT_TRUE(h.ScreenShows("Drive not ready"));
    ExpectVoiceOneKept();
}

TEST_F(SoundImport, OddFilesGiveACorrectVoice) {
    std::vector<float> eight = ToneFrames(8000, 800, 8);
    struct Odd {
        const char* what;
        std::function<void()> make;
        uint16_t length;
        double gain;  // 0: the samples are not compared with the tone
    } odd[] = {
        {"a WAV cut short: the frames that are there",
         [&] {
             std::string samples(3000, '\x80');
             h.WriteFile("sound", WavHeader(8000, 1, 8, 8000) + samples);
         },
         3000, 0},
        {"eight channels, the tone in one",
         [&] { WriteSound(h.Path("sound"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 8, eight); }, 800, 1.0 / 8},
        {"1 Hz",
         [&] {
             WriteSound(h.Path("sound"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 1, {0.5f, -0.5f, 0.25f, 0, 0});
         },
         40000, 0},
        {"384 kHz",
         [&] {
             WriteSound(h.Path("sound"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 384000, 1, ToneFrames(384000, 38400, 1));
         },
         800, 1.0},
        {"float samples beyond full scale, clipped",
         [&] { WriteSound(h.Path("sound"), SF_FORMAT_WAV | SF_FORMAT_FLOAT, 8000, 1, std::vector<float>(100, 3.0f)); },
         100, 0},
    };
    Shell.BaseRate = 8000;
    for (const Odd& o : odd) {
        SCOPED_TRACE(o.what);
        o.make();
        ErrorFlag = false;
        ASSERT_TRUE(Import("sound"));
        ASSERT_FALSE(ErrorFlag);
        const VoiceSlot& v = Song.voices[1];
        EXPECT_EQ(v.length, o.length);
        if (o.gain > 0) {
            EXPECT_LE(WorstError(v.data, o.gain, kEdgeSamples, v.length - kEdgeSamples), kLossless);
        }
    }
    EXPECT_EQ(Song.voices[1].data, std::vector<uint8_t>(100, 255));
}

TEST_F(SoundImport, TheVoiceIsNamedAfterTheFileInCodePage437) {
    std::string name =
        "b\xFF\x01\xC3\xA5"
        "d sound with a long name.wav";
    ASSERT_TRUE(WriteSound(h.Path(name), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, ToneFrames(8000, 100, 1)));
    ASSERT_TRUE(Import(name));
    // An invalid byte becomes "?", a control character a blank, a letter its PC code.
    EXPECT_EQ(Song.voices[1].name,
              "b? \x86"
              "d sound with a lon");
}

TEST_F(SoundImport, TheVoiceIsNamedWithoutTheFilesExtension) {
    for (auto [file, voiceName] :
         {std::pair{"bass.wav", "bass"}, {"two.dots.flac", "two.dots"}, {".hidden", ".hidden"}}) {
        ASSERT_TRUE(WriteSound(h.Path(file), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, ToneFrames(8000, 100, 1)));
        ASSERT_TRUE(Import(file));
        EXPECT_EQ(Song.voices[1].name, voiceName);
    }
}

TEST_F(SoundImport, MemoryIsCheckedForTheDifferenceOnly) {
    Shell.BaseRate = 8000;
    ASSERT_TRUE(WriteSound(h.Path("tone.wav"), SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, 1, ToneFrames(8000, 8000, 1)));
    FillVoiceOne();
    auto spent = static_cast<uint32_t>(HeapLargestFree() - 30000);
    ASSERT_TRUE(HeapTake(spent));
    EXPECT_FALSE(Import("tone.wav"));
    // 30000 free, 100 given back, 8000 taken: 22100 would be left, below the reserve.
    EXPECT_TRUE(h.ScreenShows("Not enough memory (22100 bytes required)"));
    ExpectVoiceOneKept();
    HeapGive(spent);

    // A voice as long as the file is replaced with 30000 bytes free: its own
    // 8000 come back before the new ones are taken.
    AllocVoiceData(1, 8000);
    spent = static_cast<uint32_t>(HeapLargestFree() - 30000);
    ASSERT_TRUE(HeapTake(spent));
    ErrorFlag = false;
    ASSERT_TRUE(Import("tone.wav"));
    EXPECT_FALSE(ErrorFlag);
    EXPECT_EQ(Song.voices[1].name, "tone");
    HeapGive(spent);
}

}  // namespace
