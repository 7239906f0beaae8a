#include "sound/recording.h"

#include <algorithm>
#include <string>

#include "platform/host.h"
#include "song/song.h"
#include "song/song_marks.h"
#include "sound/sample_timer.h"
#include "sound/song_player.h"
#include "sound/sound_blaster.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/screen_primitives.h"

LevelMeterState LevelMeter;

namespace {

constexpr PcKey kEnterKey = Plain(key::Enter), kEscKey = Plain(key::Esc);
constexpr uint8_t kQuietLevel = 2;  // levels 0..2 do not start a triggered recording
constexpr uint8_t kSamplesPerUpdate = 250;
constexpr uint8_t kUpdatesPerHold = 100;
constexpr int kMeterColumn = 18, kMeterRow = 17, kMeterCells = 44, kGreenCells = 3;
constexpr char kBarCell = '\xB2', kEmptyCell = '\xF9', kPeakMark = '\xDB';

uint8_t Level(uint8_t sample) { return static_cast<uint8_t>(std::abs(sample - 128) / 3); }

void DrawDialog() {
    SetBackground(4);
    SetForeground(14);
    DrawBox(10, 13, 70, 21, kDouble, true, true);
    DrawBox(17, 15, 63, 18, kSingle, false, false);
    SetForeground(15);
    PlaceCursor(1, 16);
    WriteCentered("* *  I N P U T - L E V E L  * *");
}

// The meter until a key; the key read. An input that does not answer ends
// it with Esc.
PcKey RunMeter() {
    while (!KeyAvailable()) {
        LevelMeterStep(Level(ReadAdcSample()));
        if (DspTimedOut) return kEscKey;
    }
    return ReadKeyCode();
}

// Waits for a level above the quiet zone or a key; the key, or an empty key
// (code 0) when the signal came first.
PcKey WaitForSignal() {
    SetForeground(142);
    PlaceCursor(1, 14);
    WriteCentered("* WAITING FOR SIGNAL *");
    for (;;) {
        uint8_t level = Level(ReadAdcSample());
        LevelMeterStep(level);
        if (DspTimedOut) return kEscKey;
        if (KeyAvailable()) return ReadKeyCode();
        if (level > kQuietLevel) return PcKey{};
    }
}

void Record(VoiceSlot& voice, uint16_t rateHz) {
    ClearWindow(11, 19, 69, 20, CurrentAttr);
    PlaceCursor(1, 14);
    SetForeground(14);
    WriteCentered("*  *   R  E  C  O  R  D  I  N  G   *  *");
    TransferEnd = voice.length;
    TransferDone = 0;
    TransferPosition = 0;
    StartSampleTimer(RecordTick, rateHz);
    // Keys are not looked at: once started, a recording runs to its end.
    // Those typed meanwhile are dropped now rather than at the end.
    while (TransferDone == 0) {
        FlushKeys();
        ActiveHost().WaitKeyOrWake(-1);
    }
    StopSampleTimer();
    if (DspTimedOut) return;  // the card stopped answering: the voice stays as it was
    std::copy_n(SampleBuffer, voice.length, voice.data.begin());
    voice.loopStart = 0;
    voice.loopLength = 1;
    ChangedFlag = true;
    DoneSignal();
}

}  // namespace

void RecordVoice(uint8_t voiceNo, uint16_t rateHz) {
    StopSongPlayer();
    VoiceSlot& voice = Song.voices[voiceNo];
    OpenedDialog dialog;
    DrawDialog();
    DspTimedOut = false;
    ReadAdcSample();
    LevelMeter = LevelMeterState{};
    PlaceCursor(1, 19);
    SetForeground(11);
    WriteCentered("Press [ENTER] to continue or [ESC] to abort,");
    WriteCentered("any other key to start normal-recording.");
    PcKey key = DspTimedOut ? kEscKey : RunMeter();
    ClearWindow(11, 20, 69, 20, CurrentAttr);
    if (key == kEnterKey) key = WaitForSignal();
    if (key != kEscKey) {
        MarkVoiceChanged(voiceNo);
        Record(voice, rateHz);
    }
    dialog.Close();
    FlushKeys();
}

void LevelMeterStep(uint8_t level) {
    LevelMeterState& m = LevelMeter;
    ++m.sampleCount;
    m.groupPeak = std::max(m.groupPeak, level);
    if (m.sampleCount <= kSamplesPerUpdate) return;
    m.heldPeak = std::max(m.heldPeak, m.groupPeak);
    std::string cells(kMeterCells, kEmptyCell);
    std::fill_n(cells.begin(), std::min(m.groupPeak + 1, kMeterCells), kBarCell);
    SetForeground(10);
    WriteAt(kMeterColumn, kMeterRow, cells.substr(0, kGreenCells));
    SetForeground(14);
    WriteAt(kMeterColumn + kGreenCells, kMeterRow, cells.substr(kGreenCells));
    // The mark stands just right of a bar of heldPeak + 1 cells.
    const int markColumn = m.heldPeak + 19;
    if (m.heldPeak > 3) {
        SetForeground(12);
        WriteAt(markColumn, kMeterRow, std::string(1, kPeakMark));
    }
    if (++m.holdCount == kUpdatesPerHold) {
        WriteAt(markColumn, kMeterRow, std::string(1, kEmptyCell));
        m.heldPeak = 0;
        m.holdCount = 0;
    }
    m.sampleCount = 0;
    m.groupPeak = 0;
}

void RecordTick() {
    if (TransferDone == 0 && TransferPosition < TransferEnd) {
        SampleBuffer[TransferPosition] = ReadAdcSample();
        ++TransferPosition;
        if (DspTimedOut) TransferPosition = TransferEnd.load();
    }
    EndTransferTick();
}
