// A song in memory with the voice editor ready to take keys, for driving the
// editor's procedures directly.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "harness/harness.h"
#include "song/song.h"
#include "ui/console.h"
#include "ui/messages.h"
#include "voiceeditor/voice_editor.h"

class VoiceEditorFixture : public ::testing::Test {
protected:
    void SetUp() override {
        h.host.screenPhase = true;
        InitSong();
        CountVoices();
        SetBackground(kBlue);
    }

    // Gives slot v the samples (taken from the heap like any voice).
    void GiveSamples(int v, const std::vector<uint8_t>& samples) {
        AllocVoiceData(v, static_cast<uint16_t>(samples.size()));
        Song.voices[v].data = samples;
        CountVoices();
    }
    std::vector<uint8_t> Samples(int v) const { return Song.voices[v].data; }
    // Runs body with the scripted keys; true when the script ran out inside it.
    template <typename F>
    bool RanOutOfKeys(F&& body) {
        return h.Call(body) == Harness::kKeysExhausted;
    }

    Harness h;
};
