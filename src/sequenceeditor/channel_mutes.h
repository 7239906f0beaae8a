// Channels muted to hear the others: Alt+M mutes or unmutes the cursor's
// channel, Alt+Q solos it and, pressed again on it, brings the mutes back as
// they were. Mutes belong to the player, not to the song: never saved,
// never undone.
#pragma once

// Alt+M in the sequence editor.
void ToggleChannelMute();
// Alt+Q in the sequence editor.
void SoloChannel();

void ResetChannelMutes();
