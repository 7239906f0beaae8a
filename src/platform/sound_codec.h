// Sound files through libsndfile and resampling through libsoxr: the one
// place that includes their headers. Files are read through the file layer
// (so its result codes tell of a failed read) or from memory.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/files.h"

struct SoundFileFacts {
    int channels = 0;
    int rateHz = 0;
    int64_t frames = 0;
    // The decoder could not tell the length (a cut Ogg): frames is then only
    // a bound, the largest count there is.
    bool lengthKnown = true;
    // 8-bit PCM already sits on the voice's steps: nothing to dither away.
    bool eightBit = false;
    bool looped = false;
    uint32_t loopStartFrame = 0;
    uint32_t loopEndFrame = 0;  // the first frame after the loop
};

class SoundFileReader {
public:
    SoundFileReader();
    ~SoundFileReader();
    SoundFileReader(const SoundFileReader&) = delete;
    SoundFileReader& operator=(const SoundFileReader&) = delete;

    // False when libsndfile knows no sound in the bytes (or could not read
    // them: the file layer then holds the result code).
    bool Open(FileHandle file);
    bool Open(const uint8_t* bytes, size_t size);
    // Straight from the file system, bypassing the file layer: for a reader
    // on another thread, which reads the file as it goes.
    bool OpenPath(const char* path);
    const SoundFileFacts& Facts() const { return facts_; }
    // Up to frames frames from where the last read ended, the channels
    // interleaved, full scale at +-1; 0 at the end of the sound or on an error.
    size_t Read(float* interleaved, size_t frames);

private:
    struct Source;
    bool OpenSource();
    std::unique_ptr<Source> source_;
    SoundFileFacts facts_;
};

class SoundResampler {
public:
    SoundResampler(double fromHz, double toHz);
    ~SoundResampler();
    SoundResampler(const SoundResampler&) = delete;
    SoundResampler& operator=(const SoundResampler&) = delete;

    bool Ready() const { return state_ != nullptr; }
    // Takes up to n input samples (taken tells how many) and writes at most
    // capacity output samples; returns how many it wrote. n = 0 means the
    // input has ended: what the filter still holds comes out.
    size_t Process(const float* in, size_t n, size_t& taken, float* out, size_t capacity);

private:
    void* state_ = nullptr;
};

// A WAV file's bytes: unsigned 8-bit mono at rateHz; a loop (its first
// frame and the frame after it) goes into the sampler chunk as a forward
// loop. Empty when libsndfile refused.
std::vector<uint8_t> EncodeWav8(const uint8_t* samples, size_t n, int rateHz, bool looped, uint32_t loopStart,
                                uint32_t loopEnd);

// An unsigned 8-bit mono WAV file written as it goes (the card's output
// port). Sync brings its header up to date, so the file is complete after
// every transfer even if the program ends without closing it.
class WavStreamWriter {
public:
    WavStreamWriter() = default;
    ~WavStreamWriter();
    WavStreamWriter(const WavStreamWriter&) = delete;
    WavStreamWriter& operator=(const WavStreamWriter&) = delete;

    bool Open(const char* path, int rateHz);
    bool IsOpen() const { return file_ != nullptr; }
    void Close();
    void Write(const uint8_t* samples, size_t n);
    void Sync();

private:
    void* file_ = nullptr;  // SNDFILE*
};
