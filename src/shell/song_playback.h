// The whole song heard while editing: F5 from the start, F6 the current
// track over and over, F7 from the cursor, F8 stop, F9 the song rendered to
// a WAV file beside the module; where it plays, shown in both editors.
#pragma once
#include "platform/pc_keys.h"

void PlaySongFromStart();
void PlayCurrentTrack();
void PlayFromCursor();
void StopSong();
void RenderSongToWavFile();
bool SongIsPlaying();

// After every key of the main loop: an edit of the song is heard from the
// next row boundary on; a key that moved the cursor or edited ends follow.
void SongPlaybackAfterKey();
// Whenever the main loop waits or wakes: the "PLAYING" mark, the play
// marks of the sequence editor, and follow.
void ShowPlayPosition();
// The main loop's wait: true when a key is there, false when the play
// position woke it first.
bool WaitForKeyOrPlayPosition();

void ResetSongPlayback();
