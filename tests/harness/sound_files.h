// Sound files for the tests, written by libsndfile or built byte by byte.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct SoundLoop {
    uint32_t startFrame;
    uint32_t endFrame;  // the first frame after the loop
};

// The test tone at a moment: two sines well below every base rate's limit.
double ToneAt(double seconds);
// frames of the tone at rateHz; with two channels the right one is silent.
std::vector<float> ToneFrames(int rateHz, size_t frames, int channels);

// Writes the frames (channels interleaved) in a libsndfile format
// (SF_FORMAT_WAV | SF_FORMAT_PCM_16, say), a loop through its instrument
// data; false when libsndfile refused.
bool WriteSound(const std::string& path, int format, int rateHz, int channels, const std::vector<float>& frames,
                const SoundLoop* loop = nullptr);
// An AIFF file of 16-bit mono samples whose sustain loop is given by MARK
// and INST chunks (libsndfile reads them but does not write them).
std::string AiffWithLoop(int rateHz, const std::vector<int16_t>& samples, SoundLoop loop);
// The 44 bytes before a WAV file's PCM data, claiming dataBytes of it.
std::string WavHeader(int rateHz, int channels, int bits, uint32_t dataBytes);

// A sound file as libsndfile reads it.
struct SoundRead {
    bool opened = false;
    int format = 0;
    int channels = 0;
    int rateHz = 0;
    int64_t frames = 0;
    bool looped = false;
    SoundLoop loop{};
    std::vector<uint8_t> raw;  // the data bytes as stored
};
SoundRead ReadSound(const std::string& path);
