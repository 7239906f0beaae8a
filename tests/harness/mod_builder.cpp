/*
 * Serialises a ModBuilder into the bytes of a MOD file, in file order from the title to the sample
 * data. SetVoice, Cell and WideCell return references through which a test fills in or spoils
 * further fields; Build only reads them, so it can be called again after more changes.
 */
#include "harness/mod_builder.h"

namespace {

void PutText(std::string& out, const std::string& text, size_t width) {
    std::string field = text.substr(0, width);
    field.resize(width, '\0');
    out += field;
}

void PutWord(std::string& out, uint16_t value) {
    // MOD words are stored high byte first.
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value & 0xFF);
}

void PutCell(std::string& out, const ModCellBytes& cell) {
    // The voice number is split: bit 4 goes here, the low four bits into the third byte. Voice 18,
    // period 428, effect 12 and parameter 32 give 11 AC 2C 20 in hex.
    out += static_cast<char>((cell.voice & 0x10) | ((cell.period >> 8) & 0x0F));
    out += static_cast<char>(cell.period & 0xFF);
    out += static_cast<char>(((cell.voice & 0x0F) << 4) | (cell.effect & 0x0F));
    out += static_cast<char>(cell.param);
}

}  // namespace

ModVoiceRecord& ModBuilder::SetVoice(int voiceNo, const std::string& name, const std::string& sampleBytes,
                                     uint8_t volume) {
    ModVoiceRecord& voice = voices[voiceNo];
    voice.name = name;
    voice.lengthWords = static_cast<uint16_t>(sampleBytes.size() / 2);
    voice.volume = volume;
    voice.sampleBytes = sampleBytes;
    return voice;
}

ModCellBytes& ModBuilder::Cell(int track, int step, int channel) {
    // Growing may move the tracks, which invalidates references returned for earlier cells.
    if (tracks.size() < static_cast<size_t>(track)) tracks.resize(track);
    return tracks[track - 1][step * 4 + channel - 1];
}

ModCellBytes& ModBuilder::WideCell(int channels, int track, int step, int channel) {
    // Cells are numbered through all tracks and cut into blocks of 256. With 8 channels, track 2,
    // step 1, channel 6 is cell 525, which lands in block 3, step 3, channel 2.
    int cell = (track - 1) * 64 * channels + step * channels + channel - 1;
    return Cell(cell / 256 + 1, cell % 256 / 4, cell % 4 + 1);
}

std::string ModBuilder::Build() const {
    int voiceCount = longFormat ? 31 : 15;
    std::string out;
    PutText(out, title, 20);
    for (int i = 1; i <= voiceCount; ++i) {
        const ModVoiceRecord& v = voices[i];
        PutText(out, v.name, 22);
        PutWord(out, v.lengthWords);
        out += static_cast<char>(v.finetune);
        out += static_cast<char>(v.volume);
        PutWord(out, v.loopStart);
        PutWord(out, v.loopLength);
    }
    out += static_cast<char>(songLength);
    out += static_cast<char>(restartByte);
    out.append(reinterpret_cast<const char*>(sequence), 128);
    if (longFormat) PutText(out, tag, 4);
    for (const ModTrackCells& track : tracks)
        for (const ModCellBytes& cell : track) PutCell(out, cell);
    for (int i = 1; i <= voiceCount; ++i) out += voices[i].sampleBytes;
    return out;
}

std::string PatternBytes(size_t n, uint8_t seed) {
    std::string bytes(n, '\0');
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<char>((i * 7 + seed * 31 + (i >> 5)) & 0xFF);
    return bytes;
}
