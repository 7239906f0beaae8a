// Sound files for the card's WAV ports, through libsndfile: any rate,
// channel count and sample width in, unsigned 8-bit mono out.
#pragma once
#include <cstdint>
#include <string>
#include <vector>


// The file's samples as unsigned 8-bit mono (channels averaged, 80h
// silence) and its rate; false when it cannot be read as sound.
bool ReadSoundFileAsBytes(const std::string& path, std::vector<uint8_t>& samples, uint32_t& rateHz);

// An unsigned 8-bit mono WAV file being written. Its header is brought up
// to date by Sync, so the file is complete after every playback even if the
// program ends without closing it.
class WavWriter {
public:
    WavWriter() = default;
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    bool Open(const std::string& path, uint32_t rateHz);
    bool IsOpen() const { return file_ != nullptr; }
    void Write(const uint8_t* samples, size_t count);
    void Sync();

private:
    void* file_ = nullptr;  // SNDFILE*
};
