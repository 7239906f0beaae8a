// A song in memory, the screen phase, error boxes recorded, and the
// temporary directory as the voice directories, for driving the voice
// library's procedures directly.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "harness/box_recording_host.h"
#include "harness/harness.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "ui/console.h"

class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetActiveHost(&host);
        host.screenPhase = true;
        InitSong();
        CountVoices();
        SetBackground(kBlue);
        Shell.ModName = "SONG";
        Shell.VoiceDir = Dir();
        Shell.SaveAllDir = Dir();
    }

    std::string Dir() const { return h.dir + "/"; }

    void GiveVoice(int v, const std::string& name, const std::vector<uint8_t>& samples, uint16_t loopStart = 0,
                   uint16_t loopLength = 1, uint8_t volume = 64) {
        AllocVoiceData(v, static_cast<uint16_t>(samples.size()));
        VoiceSlot& slot = Song.voices[v];
        slot.data = samples;
        slot.name = name;
        slot.loopStart = loopStart;
        slot.loopLength = loopLength;
        slot.volume = volume;
        CountVoices();
    }

    // Runs body with the scripted keys; the harness's result (0 when it returned).
    template <typename F>
    int Call(F&& body) {
        return h.Call(body);
    }

    // Tones started on the speaker, in order, without the clicks of input fields.
    std::vector<uint16_t> Tones() const {
        std::vector<uint16_t> tones;
        for (const auto& change : host.speaker)
            if (change.hz != 0 && change.hz != kClickHz) tones.push_back(change.hz);
        return tones;
    }
    static constexpr uint16_t kClickHz = 2000;

    BoxRecordingHost host;
    Harness h;
};

// Sample bytes that differ from one position to the next.
inline std::vector<uint8_t> Ramp(size_t n, int step = 7) {
    std::vector<uint8_t> bytes(n);
    for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * static_cast<size_t>(step));
    return bytes;
}

inline std::string AsText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A voice file as the format lays it out: the tag, the name with NUL and
// 1Ah in 24 bytes, loop start and length in words, the volume, the samples.
inline std::string TaggedFile(const std::string& name, uint16_t loopStart, uint16_t loopLength, uint8_t volume,
                              const std::vector<uint8_t>& samples) {
    std::string header = "TvX:" + name + '\0' + '\x1A';
    header.resize(28, '\0');
    header += static_cast<char>(loopStart & 0xFF);
    header += static_cast<char>(loopStart >> 8);
    header += static_cast<char>(loopLength & 0xFF);
    header += static_cast<char>(loopLength >> 8);
    header += static_cast<char>(volume);
    return header + AsText(samples);
}

// One 43-byte index record: the two length-counted names, the length, no
// loop, full volume.
inline std::string RawRecord(const std::string& fileName, const std::string& voiceName, uint16_t length) {
    std::string r(43, '\0');
    r[0] = static_cast<char>(fileName.size());
    r.replace(1, fileName.size(), fileName);
    r[13] = static_cast<char>(voiceName.size());
    r.replace(14, voiceName.size(), voiceName);
    r[36] = static_cast<char>(length & 0xFF);
    r[37] = static_cast<char>(length >> 8);
    r[40] = 1;
    r[42] = 64;
    return r;
}

// An index of this build promising count files of total bytes, then the records.
inline std::string IndexFile(const std::string& count, const std::string& total, const std::string& records) {
    return RawRecord("#VCEINFO.TVX", "by the dev team\n\r" + std::string(5, '\0'), 0) + RawRecord(count, total, 0) +
           records;
}
