/*
 * Reads the module in two steps, each opening the file anew: AnalyseModFile decodes the header on
 * the plain console, and LoadModData decodes tracks and samples inside a box with two bars. The
 * header has to come first, because the second step takes its counts and sizes from Song. Failures
 * show up as a refusal, in ErrorFlag or as a pending I/O code, and end the program.
 */
#include "shell/mod_loading.h"

#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "settings/run_settings.h"
#include "song/mod_decoder.h"
#include "song/mod_layout.h"
#include "song/song.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

// The two bars of the loading box, moved as the decoder goes.
struct LoadingBars : ModDataSteps {
    ProgressBar tracks{12, 11, 55, Song.trackCount};
    ProgressBar samples{12, 14, 55, Song.maxVoice};

    void TrackDone(int trackNo) override {
        tracks.Update(trackNo);
        ShowMemory();
    }
    // A refused voice does not stop the loading here; an ErrorFlag raised by the report is seen by
    // LoadModData after the last sample.
    void VoiceRefused(int /*voiceNo*/, uint16_t n) override {
        ReportNoMemory(n);
        ShowMemory();
    }
    void VoiceDone(int voiceNo) override {
        samples.Update(voiceNo);
        ShowMemory();
    }
};

// The bytes of the file the song takes, as far as the file holds them; a
// failure stays pending for ReportIoError.
std::vector<uint8_t> ReadModBytes(FileHandle file) {
    std::vector<uint8_t> bytes(std::min(ModFileBytesUsed(), FileSize(file)));
    // The count really read replaces the planned size, so the decoders see no bytes that were
    // never filled.
    bytes.resize(FileRead(file, bytes.data(), static_cast<uint32_t>(bytes.size())));
    FileClose(file);
    return bytes;
}

void LoadTracks(std::span<const uint8_t> file, LoadingBars& bars) {
    SetForeground(kLightGreen);
    bars.tracks.DrawFrame();
    // Asks for the memory of all tracks at once, before any is decoded; DecodeModTracks can still
    // fail and is checked as well.
    ReportNoMemory(static_cast<int32_t>(Song.trackCount * TrackBlockBytes()));
    if (ErrorFlag) AbortScreen("Not enough memory to store tracks");
    if (!DecodeModTracks(file, bars)) AbortScreen("Not enough memory to store tracks");
}

void LoadSamples(std::span<const uint8_t> file, LoadingBars& bars) {
    SetForeground(kWhite);
    PlaceCursor(1, 13);
    WriteCentered("Reading " + Decimal(Song.sampleBytesTotal) + " bytes of SAMPLE-DATA...");
    SetForeground(kLightGreen);
    bars.samples.DrawFrame();
    ReportNoMemory(static_cast<int32_t>(Song.sampleBytesTotal));
    if (ErrorFlag) AbortScreen("Not enogh memory to store samples");
    DecodeModSamples(file, bars);
}

}  // namespace

void AnalyseModFile() {
    SetForeground(kYellow);
    WriteText("Analysing " + Shell.ModName + Shell.ModExt + " ");
    FileHandle file = FileOpenRead(Shell.ModFile);
    std::vector<uint8_t> head(kModSniffedBytes);
    uint32_t got = FileRead(file, head.data(), kModSniffedBytes);
    uint32_t size = got != 0 ? FileSize(file) : 0;
    FileClose(file);
    // Any I/O failure drops what was read, so the decoder judges a head of 0 bytes.
    if (TakeIoResult() != kIoOk) got = 0;
    ModHeaderResult header = DecodeModHeader({head.data(), got}, size);
    for (int i = 0; i < header.voicesWithData; ++i) WriteText("\xF9");
    if (!header.refusal.empty()) FatalError(header.refusal);
    WriteText(" o.k.");
    NewLine();
}

void LoadModData() {
    OpenedDialog dialog;
    SetForeground(kWhite);
    SetBackground(kGreen);
    DrawBox(10, 9, 70, 15, kDouble, true, true);
    FileHandle file = FileOpenRead(Shell.ModFile);
    if (file == kNoFile) {
        // The file went away since its header was read.
        ReportIoError();
        AbortScreen("Failed to load MOD-file correctly");
    }
    std::vector<uint8_t> bytes = ReadModBytes(file);
    PlaceCursor(1, 10);
    WriteCentered("Reading " + Decimal(Song.trackCount * ModTrackBytes(Song.channelCount)) + " bytes of TRACK-DATA...");
    LoadingBars bars;
    LoadTracks(bytes, bars);
    LoadSamples(bytes, bars);
    // Reports a failure left pending by ReadModBytes, which does not look at the result itself; it
    // has to come before the ErrorFlag test.
    ReportIoError();
    if (ErrorFlag) AbortScreen("Failed to load MOD-file correctly");
    DoneSignal();
    dialog.Close();
    ShowMemory();
}
