#include "soundfiles/sound_import.h"

#include <algorithm>
#include <cmath>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/sound_codec.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "soundfiles/sound_conversion.h"
#include "ui/messages.h"
#include "ui/text_utils.h"

namespace {

constexpr size_t kVoiceNameCapacity = 22;
// Beyond this a figure of seconds says no more than "very long".
constexpr double kLongestShownSeconds = 1e9;

std::string Seconds(double seconds) { return TwoDecimals(std::min(seconds, kLongestShownSeconds)); }

// True when the whole sound fits into a voice, or the user keeps its beginning.
bool LengthAccepted(const SoundFileFacts& facts) {
    if (ConvertedLength(facts.frames, facts.rateHz, Shell.BaseRate) <= kMaxSampleBytes) return true;
    double lasts = static_cast<double>(facts.frames) / facts.rateHz;
    double fits = static_cast<double>(kMaxSampleBytes) / Shell.BaseRate;
    if (!facts.lengthKnown)
        return ConfirmProcedure("IMPORT SOUND", "The length of the sound is unknown;",
                                "at most its first " + Seconds(fits) + " seconds fit into a voice.");
    return ConfirmProcedure("IMPORT SOUND", "The sound lasts " + Seconds(lasts) + " seconds;",
                            "only its first " + Seconds(fits) + " seconds fit into a voice.");
}

// A file that ends before the length its header announced (cut off in a
// copy or a download) is imported only when the user takes the part read.
bool CutShortAccepted(const SoundFileFacts& facts, const ConvertedSound& sound) {
    if (!sound.cutShort || sound.samples.empty()) return true;
    return ConfirmProcedure("IMPORT SOUND",
                            "The file ends after " + Seconds(static_cast<double>(sound.framesRead) / facts.rateHz) +
                                " of its " + Seconds(static_cast<double>(facts.frames) / facts.rateHz) + " seconds;",
                            "only the part read would be imported.");
}

void Refuse(const std::string& message) {
    ErrorFlag = true;
    ShowError(message);
}

// The sound as the whole voice; the voice stays as it was when memory is short.
void ReplaceVoice(int voiceNo, const ConvertedSound& sound, const std::string& name) {
    VoiceSlot& slot = Song.voices[voiceNo];
    const auto n = static_cast<uint16_t>(sound.samples.size());
    // The old samples are given back first, so only the difference must fit.
    ReportNoMemory(int32_t{n} - static_cast<int32_t>(slot.data.size()));
    if (ErrorFlag) return;
    bool taken = AllocVoiceData(voiceNo, n);
    if (!taken) ReportNoMemory(n);
    ShowMemory();
    if (!taken) return;
    std::copy(sound.samples.begin(), sound.samples.end(), slot.data.begin());
    slot.name = name;
    slot.volume = kFullVolume;
    slot.finetune = 0;
    slot.loopStart = sound.loopStart;
    slot.loopLength = sound.loopLength;
    ChangedFlag = true;
    CountVoices();
    ShowCounts(CurrentSongCounts());
    ShowMemory();
}

}  // namespace

std::string VoiceNameOfFile(const std::string& path) {
    std::string found = FindOnDisk(path);
    std::string name = found.substr(found.find_last_of('/') + 1);
    // Without its extension: named "bass.wav", the voice would offer the
    // source file itself as the name of its exported or saved copy.
    if (size_t dot = name.find_last_of('.'); dot != std::string::npos && dot > 0) name.erase(dot);
    return Cut(TrimRight(BlankControlChars(Cp437FromUtf8(name))), kVoiceNameCapacity);
}

void ImportSoundFile(const std::string& path, int voiceNo) {
    FileHandle file = FileOpenRead(path);
    ReportIoError();
    if (ErrorFlag) return;
    ConvertedSound sound;
    {
        SoundFileReader reader;
        if (!reader.Open(file)) {
            // A read error is told as such; anything else is no sound libsndfile knows.
            ReportIoError();
            if (!ErrorFlag) Refuse("Not a sound file");
        } else if (!LengthAccepted(reader.Facts())) {
            ErrorFlag = true;
        } else {
            sound = ConvertSound(reader, Shell.BaseRate, kMaxSampleBytes);
            ReportIoError();
            if (!ErrorFlag && sound.samples.empty()) Refuse("No samples in the sound file");
            if (!ErrorFlag && !CutShortAccepted(reader.Facts(), sound)) ErrorFlag = true;
        }
    }
    FileClose(file);
    ReportIoError();
    if (!ErrorFlag) ReplaceVoice(voiceNo, sound, VoiceNameOfFile(path));
}
