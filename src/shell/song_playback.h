// The whole song heard while editing: F5 from the start, F6 the current
// track over and over, F7 from the cursor, F8 stop, F9 the song rendered to
// a WAV file beside the module; where it plays, shown in both editors.
#pragma once
#include <string>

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

// For tests: after every key while the song plays, the copy brought up to
// date where the song was marked is compared with one made anew; the first
// difference is kept ("" while there is none).
void CheckPlayedCopies(bool on);
const std::string& PlayedCopyFault();
