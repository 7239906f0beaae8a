// What the playing song shows besides its position, on row 5 where the
// screens have no text of their own or on the channel titles: each
// channel's level as a bar behind its title, a muted channel's title in
// red, and the speed and tempo beside the "PLAYING" mark.
#pragma once

// Brings the active editor's meters, mute signs and tempo up to date;
// writes only the cells that differ, so an unchanged level costs no frame.
void ShowPlayMeters(bool playing);

void ResetPlayMeters();
