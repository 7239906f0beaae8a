#include "sound/playback.h"

#include <algorithm>

#include "platform/host.h"
#include "song/song.h"
#include "sound/sample_timer.h"
#include "sound/song_player.h"
#include "sound/sound_blaster.h"
#include "ui/console.h"

void PlayTick() {
    if (TransferDone == 0 && TransferPosition < TransferEnd) {
        WriteDsp(kDspDirectOutput);
        WriteDsp(SampleBuffer[TransferPosition]);
        ++TransferPosition;
        // A card that stopped answering ends the transfer; it stays silent.
        if (DspTimedOut) TransferPosition = TransferEnd.load();
    }
    EndTransferTick();
}

void PlaySample(uint16_t rateHz, uint16_t length, uint16_t loopStart, uint16_t loopLength, uint16_t from) {
    // The card's sound is heard alone, as on the PC.
    StopSongPlayer();
    TransferEnd = length;
    TransferPosition = from;
    TransferDone = 0;
    DspTimedOut = false;
    SetSpeaker(true);
    StartSampleTimer(PlayTick, rateHz);
    WaitKeyOrTransferEnd();
    if (IsLoop(loopLength)) {
        const uint16_t start = static_cast<uint16_t>(std::min<uint32_t>(loopStart * 2u, length));
        TransferEnd = static_cast<uint16_t>(std::min<uint32_t>(loopLength * 2u + start, length));
        // An empty loop section sends nothing more: only the key is awaited,
        // without the timer, which would end a transfer on every tick.
        if (start == TransferEnd) StopSampleTimer();
        while (!KeyAvailable() && !DspTimedOut) {
            if (TransferDone != 0 && start < TransferEnd) {
                TransferPosition = start;
                TransferDone = 0;
            } else {
                ActiveHost().WaitKeyOrWake(-1);
            }
        }
    }
    StopSampleTimer();
    SetSpeaker(false);
}
