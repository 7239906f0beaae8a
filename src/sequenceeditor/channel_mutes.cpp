/*
 * Edits the player's mute mask, one bit a channel, and remembers the mask that a solo replaced so
 * that soloing the same channel again restores it.
 */
#include "sequenceeditor/channel_mutes.h"

#include <cstdint>

#include "sequenceeditor/track_view.h"
#include "song/song.h"
#include "sound/song_player.h"

namespace {

constexpr uint32_t kAllChannels = (1u << kChannels) - 1;

// The mutes before the solo, while one is on.
struct Solo {
    bool on = false;
    uint32_t mutesBefore = 0;
};
Solo solo;

uint32_t CursorChannelBit() { return 1u << (Seq.CurrentChannel - 1); }

}  // namespace

void ToggleChannelMute() {
    solo.on = false;
    SetSongMutes(SongMutes() ^ CursorChannelBit());
}

void SoloChannel() {
    uint32_t soloed = kAllChannels & ~CursorChannelBit();
    if (solo.on && SongMutes() == soloed) {
        solo.on = false;
        SetSongMutes(solo.mutesBefore);
        return;
    }
    // Soloing a second channel keeps the first saved mask, so ending the solo brings back the
    // mutes from before both.
    if (!solo.on) solo.mutesBefore = SongMutes();
    solo.on = true;
    SetSongMutes(soloed);
}

void ResetChannelMutes() {
    solo = Solo{};
    SetSongMutes(0);
}
