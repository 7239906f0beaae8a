/*
 * Renders a loaded song one second at a time into a replacement file, which takes the target's
 * place only when every write succeeded and Esc was not pressed. RenderSongToWav draws the box,
 * creates the replacement and then commits or abandons it; WriteSamples does the rendering in
 * between. The header goes out twice, since the size of the samples is known only at the end. A
 * single result code, fetched after the file calls, decides whether the next step runs.
 */
#include "sound/song_render.h"

#include <libopenmpt/libopenmpt.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "platform/files.h"
#include "sound/song_player.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"

namespace {

constexpr uint16_t kChannels = 2;
constexpr uint16_t kBytesPerFrame = kChannels * 2;
constexpr uint32_t kWavHeaderBytes = 44;
// One progress step: a second of the song.
constexpr uint32_t kPieceFrames = kRenderRateHz;

// Stores the lowest byte first: 48000 (BB80h) in four bytes becomes 80 BB 00 00. At most 4 bytes,
// the width of value.
void PutLittle(uint8_t* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The canonical 44-byte header of a PCM WAV file holding dataBytes of samples.
void WavHeader(uint8_t* header, uint32_t dataBytes) {
    const uint8_t riff[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    std::copy(riff, riff + 16, header);
    // This size leaves out its own field and the four bytes before it, so 44 - 8 = 36 header bytes
    // count; one second of sound, 192000 bytes, gives 192036.
    PutLittle(header + 4, 36 + dataBytes, 4);
    PutLittle(header + 16, 16, 4);  // the format chunk's size
    PutLittle(header + 20, 1, 2);   // integer PCM
    PutLittle(header + 22, kChannels, 2);
    PutLittle(header + 24, kRenderRateHz, 4);
    PutLittle(header + 28, kRenderRateHz * kBytesPerFrame, 4);
    PutLittle(header + 32, kBytesPerFrame, 2);
    PutLittle(header + 34, 16, 2);
    const uint8_t data[] = {'d', 'a', 't', 'a'};
    std::copy(data, data + 4, header + 36);
    PutLittle(header + 40, dataBytes, 4);
}

// Samples as a WAV file stores them: little-endian whatever the machine.
void ToLittleEndian(std::vector<int16_t>& samples, size_t count) {
    uint8_t* bytes = reinterpret_cast<uint8_t*>(samples.data());
    for (size_t i = 0; i < count; ++i) {
        // The conversion works in place, so the sample must be read whole before its two bytes are
        // overwritten.
        uint16_t s = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<uint8_t>(s);
        bytes[2 * i + 1] = static_cast<uint8_t>(s >> 8);
    }
}

// Takes waiting keys up to the first Esc; other keys before it are dropped, later ones stay
// queued.
bool EscPressed() {
    while (KeyAvailable()) {
        if (ReadKeyCode() == Plain(key::Esc)) return true;
    }
    return false;
}

// "Muted: channel 2" or "Muted: channels 1, 3, 4".
std::string MutedChannelsText() {
    std::string numbers;
    int count = 0;
    for (int c = 0; c < 32; ++c) {
        // Bit c stands for channel c + 1: a mask of 0Dh lists 1, 3, 4.
        if ((SongMutes() >> c & 1) == 0) continue;
        numbers += (count++ == 0 ? "" : ", ") + std::to_string(c + 1);
    }
    return std::string(count == 1 ? "Muted: channel " : "Muted: channels ") + numbers;
}

void DrawRenderBox(const std::string& shownName) {
    SetForeground(15);
    SetBackground(2);
    DrawBox(10, 9, 70, 15, kDouble, true, true);
    PlaceCursor(1, 10);
    WriteCentered("Rendering the song to " + shownName + "...");
    PlaceCursor(1, 11);
    WriteCentered(CurrentSongInterpolation() == SongInterpolation::kAmiga ? "Sound: Amiga resampling (/IAMIGA)"
                                                                          : "Sound: smooth interpolation (/ISMOOTH)");
    PlaceCursor(1, 13);
    WriteCentered("Press [ESC] to stop.");
    if (SongMutes() != 0) {
        PlaceCursor(1, 14);
        WriteCentered(MutedChannelsText());
    }
    SetForeground(10);
}

// Writes the samples after a header of sizes still unknown; returns the
// first failure's code (0 when all went in). stopped: Esc was pressed.
uint16_t WriteSamples(SongModule* song, FileHandle file, bool& stopped) {
    uint8_t header[kWavHeaderBytes];
    WavHeader(header, 0);
    // Reserves the first 44 bytes, so that the samples land behind the header.
    FileWrite(file, header, kWavHeaderBytes);
    uint16_t code = TakeIoResult();
    openmpt_module* module = LibraryModule(song);
    double seconds = openmpt_module_get_duration_seconds(module);
    // Rounded up and at least 1: 12.3 seconds make 13 steps, and an empty song still has a valid
    // total.
    ProgressBar bar{12, 12, 55, static_cast<int32_t>(std::max(1.0, std::ceil(seconds)))};
    bar.DrawFrame();
    std::vector<int16_t> samples(size_t{kPieceFrames} * kChannels);
    uint32_t dataBytes = 0;
    for (int32_t piece = 1; code == kIoOk; ++piece) {
        size_t frames = openmpt_module_read_interleaved_stereo(module, kRenderRateHz, kPieceFrames, samples.data());
        // Zero frames mark the song's end, which comes because the module was loaded with repeats
        // 0; the last piece may be shorter than a second.
        if (frames == 0) break;
        ToLittleEndian(samples, frames * kChannels);
        FileWrite(file, samples.data(), static_cast<uint32_t>(frames * kBytesPerFrame));
        code = TakeIoResult();
        dataBytes += static_cast<uint32_t>(frames * kBytesPerFrame);
        bar.Update(std::min(piece, bar.total));
        stopped = EscPressed();
        if (stopped) return code;
    }
    if (code != kIoOk) return code;
    WavHeader(header, dataBytes);
    FileSeek(file, 0);
    FileWrite(file, header, kWavHeaderBytes);
    return TakeIoResult();
}

}  // namespace

bool RenderSongToWav(SongModule* module, const std::string& path, const std::string& shownName) {
    OpenedDialog dialog;
    DrawRenderBox(shownName);
    FileHandle file = FileCreateReplacement(path);
    uint16_t code = TakeIoResult();
    bool stopped = false;
    if (code == kIoOk) code = WriteSamples(module, file, stopped);
    if (code == kIoOk && !stopped) {
        FileCommitReplacement(file);
        code = TakeIoResult();
    } else if (file != kNoFile) {
        // Gone before the box shows: the space it holds may be needed meanwhile.
        FileAbandonReplacement(file);
        // Drops the result of abandoning, so that code keeps the failure to be reported.
        TakeIoResult();
    }
    ReportIoCode(code);
    dialog.Close();
    // A stop by Esc usually leaves code at kIoOk, hence the second test.
    bool written = code == kIoOk && !stopped;
    if (written) DoneSignal();
    return written;
}
