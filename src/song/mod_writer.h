// Writing the song back as a MOD file, and the emergency copy written when
// the program is ended by a signal.
#pragma once
#include <cstdint>
#include <vector>

struct TrackBlock;

// F2: repairs the sequence (a box for each corrected position inside the
// song), then writes the module through a replacement file, so that a
// failed write leaves the old file as it was. Clears ChangedFlag only when
// everything was written.
void SaveModFile();

// Makes a sequence of the song (Song.sequence or a copy) name only existing
// tracks and the last track, so that a reader counting tracks from the
// largest entry finds them all. announce: a box for each corrected position
// that is played.
void RepairSequence(uint8_t* sequence, bool announce);

// The bytes F2 would write, made in memory: the sequence repaired on a copy,
// no boxes, the song and ChangedFlag untouched (the SampleBuffer is used).
std::vector<uint8_t> EncodeModSong();
// Pieces of those bytes, for a copy brought up to date where the song
// changed: the header, one track's kModTrackBytes, one voice's samples.
std::vector<uint8_t> EncodeModHeader();
void EncodeModTrack(const TrackBlock& block, uint8_t* bytes);
std::vector<uint8_t> EncodeModVoiceData(int voiceNo);

// The termination hook: when the song has unsaved changes, writes it beside
// the module as its name + ".save" (".save.1", ".save.2", ... when taken),
// without boxes or screen, and says on standard error where it went or why
// it could not be written; when it cannot go beside the module it goes to
// the program's state directory under the module's file name + ".save".
void WriteEmergencyCopy();

// The crash hook: the same copy written from a signal handler, with no
// allocation and no lock (the module's name as given, no search in other
// letter cases); says on standard error where it went. PrepareCrashCopy
// finds the state directory beforehand.
void PrepareCrashCopy();
void WriteCrashCopy();
