#include "sequenceeditor/channel_mutes.h"

#include <cstdint>

#include "sequenceeditor/track_view.h"
#include "song/song.h"
#include "sound/song_player.h"

namespace {

// The mutes before the solo, while one is on.
struct Solo {
    bool on = false;
    uint32_t mutesBefore = 0;
};
Solo solo;

uint32_t CursorChannelBit() { return 1u << (Seq.CurrentChannel - 1); }

// Every channel of the song, shown or not.
uint32_t AllChannels() { return Song.channelCount >= 32 ? ~0u : (1u << Song.channelCount) - 1; }

}  // namespace

void ToggleChannelMute() {
    solo.on = false;
    SetSongMutes(SongMutes() ^ CursorChannelBit());
}

void SoloChannel() {
    uint32_t soloed = AllChannels() & ~CursorChannelBit();
    if (solo.on && SongMutes() == soloed) {
        solo.on = false;
        SetSongMutes(solo.mutesBefore);
        return;
    }
    if (!solo.on) solo.mutesBefore = SongMutes();
    solo.on = true;
    SetSongMutes(soloed);
}

void ResetChannelMutes() {
    solo = Solo{};
    SetSongMutes(0);
}
