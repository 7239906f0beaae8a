/*
 * Makes test sounds and reads sound files back. The tone from ToneFrames goes to disk through
 * libsndfile in WriteSound, while AiffWithLoop and WavHeader assemble their bytes here from the
 * integer and chunk helpers. Those helpers append to the caller's string, so the order of the
 * calls is the order of the fields in the file. ReadSound returns a file's properties, loop and
 * stored bytes.
 */
#include "harness/sound_files.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace {

// Appends the low bytes of value, highest first: 0x1234 in 2 bytes gives 12 34. The 64-bit value
// keeps the shift defined for widths up to 8.
void BigEndian(std::string& out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

void LittleEndian(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The size field counts the body alone, without the padding byte: a body of 5 bytes is stored with
// size 5 and takes 6. The id must have four characters.
void Chunk(std::string& out, const char* id, const std::string& body) {
    out += id;
    BigEndian(out, static_cast<uint32_t>(body.size()), 4);
    out += body;
    if (body.size() % 2 != 0) out += '\0';
}

// The sample rate as the 80-bit extended float of the COMM chunk.
std::string Extended80(int rateHz) {
    int exponent = 0;
    // For 8000 Hz this gives 0.9765625 and exponent 13, stored as 40 0B FA 00 and six more zero
    // bytes.
    double mantissa = std::frexp(rateHz, &exponent);  // rate = mantissa * 2^exponent, 0.5 <= mantissa < 1
    auto bits = static_cast<uint64_t>(std::ldexp(mantissa, 64));
    std::string out;
    // The format's bias is 16383 for a mantissa from 1 to 2; frexp's lies between 0.5 and 1, so
    // the bias is one less.
    BigEndian(out, static_cast<uint32_t>(16382 + exponent), 2);
    BigEndian(out, static_cast<uint32_t>(bits >> 32), 4);
    BigEndian(out, static_cast<uint32_t>(bits), 4);
    return out;
}

}  // namespace

double ToneAt(double seconds) {
    const double pi = std::acos(-1.0);
    return 0.5 * std::sin(2 * pi * 220 * seconds) + 0.25 * std::sin(2 * pi * 570 * seconds);
}

std::vector<float> ToneFrames(int rateHz, size_t frames, int channels) {
    std::vector<float> out(frames * static_cast<size_t>(channels), 0.0f);
    // Only the first channel of each frame is filled; the others keep their zeros.
    for (size_t i = 0; i < frames; ++i)
        out[i * static_cast<size_t>(channels)] = static_cast<float>(ToneAt(static_cast<double>(i) / rateHz));
    return out;
}

bool WriteSound(const std::string& path, int format, int rateHz, int channels, const std::vector<float>& frames,
                const SoundLoop* loop) {
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = channels;
    info.format = format;
    SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
    if (sound == nullptr) return false;
    bool ok = true;
    if (loop != nullptr) {
        SF_INSTRUMENT instrument{};
        instrument.basenote = 60;
        instrument.velocity_hi = 127;
        instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = loop->startFrame;
        instrument.loops[0].end = loop->endFrame;
        ok = sf_command(sound, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
    }
    // Counted in frames, not values: 88200 floats in two channels are 44100 frames.
    auto count = static_cast<sf_count_t>(frames.size() / static_cast<size_t>(channels));
    if ((format & SF_FORMAT_SUBMASK) == SF_FORMAT_PCM_U8) {
        // libsndfile scales floats to 8 bits by 127; the bytes are made here at 128 a unit, as a voice holds them.
        std::vector<uint8_t> bytes(frames.size());
        // Silence becomes 128 and 0.5 becomes 192; 1.0 would give 256 and is clamped to 255.
        for (size_t i = 0; i < frames.size(); ++i)
            bytes[i] = static_cast<uint8_t>(std::lround(std::clamp(frames[i] * 128.0 + 128.0, 0.0, 255.0)));
        ok = ok && sf_write_raw(sound, bytes.data(), static_cast<sf_count_t>(bytes.size())) ==
                       static_cast<sf_count_t>(bytes.size());
    } else {
        ok = ok && sf_writef_float(sound, frames.data(), count) == count;
    }
    // The file is closed first, so that an earlier failure does not leave it open.
    return sf_close(sound) == 0 && ok;
}

std::string AiffWithLoop(int rateHz, const std::vector<int16_t>& samples, SoundLoop loop) {
    std::string comm;
    BigEndian(comm, 1, 2);  // channels
    BigEndian(comm, static_cast<uint32_t>(samples.size()), 4);
    BigEndian(comm, 16, 2);  // bits
    comm += Extended80(rateHz);

    std::string mark;
    BigEndian(mark, 2, 2);
    // The ids 1 and 2 are what the INST chunk uses below to name the loop's ends.
    for (uint32_t id = 1; id <= 2; ++id) {
        BigEndian(mark, id, 2);
        BigEndian(mark, id == 1 ? loop.startFrame : loop.endFrame, 4);
        std::string name = id == 1 ? "begin" : "end";
        mark += static_cast<char>(name.size());  // a Pascal string, padded to an even length
        mark += name;
        if (name.size() % 2 == 0) mark += '\0';
    }

    // The length is given because the zero bytes would otherwise end the string early.
    std::string inst = std::string("\x3C\x00\x00\x7F\x01\x7F", 6);  // base note, detune, note and velocity ranges
    BigEndian(inst, 0, 2);                                          // gain
    BigEndian(inst, 1, 2);                                          // sustain loop: forward
    BigEndian(inst, 1, 2);                                          // from marker 1
    BigEndian(inst, 2, 2);                                          // to marker 2
    BigEndian(inst, 0, 6);                                          // release loop: none

    std::string ssnd;
    BigEndian(ssnd, 0, 8);  // offset and block size
    // The cast keeps the two's complement bits, so -2 is stored as FF FE.
    for (int16_t s : samples) BigEndian(ssnd, static_cast<uint16_t>(s), 2);

    // The form type belongs to the FORM chunk's body, so its size covers these four letters and
    // the chunks after them.
    std::string form = "AIFF";
    Chunk(form, "COMM", comm);
    Chunk(form, "MARK", mark);
    Chunk(form, "INST", inst);
    Chunk(form, "SSND", ssnd);
    std::string file;
    Chunk(file, "FORM", form);
    return file;
}

std::string WavHeader(int rateHz, int channels, int bits, uint32_t dataBytes) {
    auto blockAlign = static_cast<uint32_t>(channels * bits / 8);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 bytes of id and size, hence 36 of the 44 header bytes
    // plus the data.
    LittleEndian(out, 36 + dataBytes, 4);
    out += "WAVEfmt ";
    LittleEndian(out, 16, 4);
    LittleEndian(out, 1, 2);  // PCM
    LittleEndian(out, static_cast<uint32_t>(channels), 2);
    LittleEndian(out, static_cast<uint32_t>(rateHz), 4);
    LittleEndian(out, static_cast<uint32_t>(rateHz) * blockAlign, 4);
    LittleEndian(out, blockAlign, 2);
    LittleEndian(out, static_cast<uint32_t>(bits), 2);
    out += "data";
    LittleEndian(out, dataBytes, 4);
    return out;
}

SoundRead ReadSound(const std::string& path) {
    SoundRead read;
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    if (sound == nullptr) return read;
    read.opened = true;
    read.format = info.format;
    read.channels = info.channels;
    read.rateHz = info.samplerate;
    read.frames = info.frames;
    SF_INSTRUMENT instrument{};
    if (sf_command(sound, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE && instrument.loop_count > 0) {
        // Only a forward loop sets looped; the bounds are copied for other modes too.
        read.looped = instrument.loops[0].mode == SF_LOOP_FORWARD;
        read.loop = {instrument.loops[0].start, instrument.loops[0].end};
    }
    // Four bytes a value is room for samples of up to 32 bits; the buffer is then cut to what was
    // read, and a negative result leaves it empty.
    read.raw.resize(static_cast<size_t>(info.frames * info.channels) * 4);
    sf_count_t got = sf_read_raw(sound, read.raw.data(), static_cast<sf_count_t>(read.raw.size()));
    read.raw.resize(static_cast<size_t>(std::max<sf_count_t>(got, 0)));
    sf_close(sound);
    return read;
}
