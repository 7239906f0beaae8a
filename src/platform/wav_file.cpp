/*
 * Converts between sound files and unsigned 8-bit mono through libsndfile: one function reads a
 * whole file into memory, while the writer holds its file handle from Open until its destructor
 * and appends bytes to it.
 */
#include "platform/wav_file.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

bool ReadSoundFileAsBytes(const std::string& path, std::vector<uint8_t>& samples, uint32_t& rateHz) {
    // libsndfile wants the format field zero when opening for reading; it then fills in the rate
    // and channel count.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) return false;
    const auto channels = static_cast<size_t>(info.channels);
    std::vector<float> block(4096 * channels);
    samples.clear();
    for (;;) {
        sf_count_t got = sf_readf_float(file, block.data(), 4096);
        if (got <= 0) break;
        for (sf_count_t f = 0; f < got; ++f) {
            float sum = 0;
            for (size_t c = 0; c < channels; ++c) sum += block[static_cast<size_t>(f) * channels + c];
            // Full scale is 128 steps either side of 80h, so 8-bit files come back exact.
            long value = std::lround(sum / static_cast<float>(channels) * 128.0f) + 128;
            // A full-scale positive average gives 1.0 * 128 + 128 = 256, one past a byte, and is
            // clamped to 255; -1.0 gives 0.
            samples.push_back(static_cast<uint8_t>(std::clamp(value, 0L, 255L)));
        }
    }
    rateHz = static_cast<uint32_t>(std::max(info.samplerate, 1));
    sf_close(file);
    return true;
}

WavWriter::~WavWriter() {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
}

bool WavWriter::Open(const std::string& path, uint32_t rateHz) {
    SF_INFO info{};
    info.samplerate = static_cast<int>(rateHz);
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    file_ = sf_open(path.c_str(), SFM_WRITE, &info);
    return file_ != nullptr;
}

void WavWriter::Write(const uint8_t* samples, size_t count) {
    // Unsigned 8-bit PCM is written as the bytes themselves.
    if (file_ != nullptr) sf_write_raw(static_cast<SNDFILE*>(file_), samples, static_cast<sf_count_t>(count));
}

void WavWriter::Sync() {
    if (file_ == nullptr) return;
    // The header takes the current length first, so that the sync after it covers both; writing
    // can go on afterwards.
    sf_command(static_cast<SNDFILE*>(file_), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sf_write_sync(static_cast<SNDFILE*>(file_));
}
