#include "soundfiles/sound_export.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/sound_codec.h"
#include "settings/run_settings.h"
#include "song/song.h"

uint16_t ExportVoiceWav(const std::string& path, int voiceNo) {
    const VoiceSlot& slot = Song.voices[voiceNo];
    // A module's loop may reach past the samples; the file's loop ends with them.
    uint32_t loopStart = slot.loopStart * 2u;
    uint32_t loopEnd = std::min<uint32_t>((slot.loopStart + slot.loopLength) * 2u, slot.length);
    bool looped = loopEnd > loopStart && IsLoop((loopEnd - loopStart) / 2);
    std::vector<uint8_t> bytes = EncodeWav8(slot.data.data(), slot.length, Shell.BaseRate, looped, loopStart, loopEnd);
    if (bytes.empty()) return kIoNoMemory;
    FileHandle file = FileCreateReplacement(path);
    uint16_t code = TakeIoResult();
    if (code != kIoOk) {
        // The result may be an older one still pending, the replacement made.
        if (file != kNoFile) FileAbandonReplacement(file);
        TakeIoResult();
        return code;
    }
    FileWrite(file, bytes.data(), static_cast<uint32_t>(bytes.size()));
    // After a failed write the commit refuses and removes the temporary file.
    FileCommitReplacement(file);
    return TakeIoResult();
}
