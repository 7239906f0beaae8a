// The whole song played through libopenmpt from the bytes the MOD writer
// makes in memory, as one source of the audio mix (mono, at the device's
// rate), and the same library's rendering of a song for a WAV file.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

struct openmpt_module;
struct SongModule;

// Where the song stands: the play position (order) and the step (row) of
// the track (pattern) it plays; -1 everywhere when nothing plays.
struct SongPosition {
    int order = -1;
    int row = -1;
    int pattern = -1;
    bool operator==(const SongPosition&) const = default;
};

// How the library resamples the song's voices: as the Amiga's sound chip
// did (the sound of the original machines), or with its own default
// interpolation (smoother, and far cheaper to compute).
enum class SongInterpolation { kAmiga, kSmooth };
void SetSongInterpolation(SongInterpolation interpolation);
SongInterpolation CurrentSongInterpolation();

// A module loaded from memory with the settings of every rendering here:
// the chosen interpolation, no dither, the library's log silenced, the
// channels of SongMutes muted; repeats: -1 for ever, 0 once. nullptr when
// the library refuses the bytes.
SongModule* LoadSongModule(const std::vector<uint8_t>& bytes, int repeats);
void FreeSongModule(SongModule* module);
// The library's module, for reading and rendering it.
openmpt_module* LibraryModule(SongModule* module);
// A module of LoadSongModule freed when its owner goes.
struct SongModuleFree {
    void operator()(SongModule* module) const { FreeSongModule(module); }
};
using OwnedSongModule = std::unique_ptr<SongModule, SongModuleFree>;

// The muted channels, bit 0 for the first; not part of the song. Heard
// from the next block mixed on, in every copy that plays or is loaded.
void SetSongMutes(uint32_t channels);
uint32_t SongMutes();

// What the library reports of the block last mixed: each channel's level
// (0..255, 255 at full scale), the speed (ticks a step) and the tempo (BPM).
constexpr int kMeteredChannels = 32;  // every channel a MOD can have
struct SongLevels {
    uint8_t channel[kMeteredChannels] = {};
    int speed = 0, tempo = 0;
    bool operator==(const SongLevels&) const = default;
};
SongLevels SongPlayerLevels();

// Starts the song at the order and row, for ever (the song's own loop
// decides where it goes on), as a source of the audio mix. False, and
// nothing plays, when the library refuses the bytes.
bool StartSongPlayer(const std::vector<uint8_t>& bytes, int order, int row);
// Bytes of a copy of the song.
struct ByteRange {
    uint32_t offset = 0, length = 0;
};
// Play positions an edit of the play order moved: from `from` on, each by `by`.
struct OrderShift {
    int from = 0;
    int by = 0;
};
// A changed copy of the playing song, given with the ranges in which it
// differs from the copy handed over before (the whole copy when its size
// changed). Only those ranges are copied here; the library reads the new
// copy on a thread of its own, and the mix waits for it, so the new copy
// takes over at the row boundary that follows the call, positioned there
// with the samples in step, and fades in over about 5 ms while the old copy
// fades out. When the library refuses it, the old copy plays on and
// SongPlayerRefusedCopy says so once the mix has come to it. A shift of the
// play order moves the position where the new copy starts with the entry
// that stood there.
void SwitchSongPlayer(const std::vector<uint8_t>& bytes, const std::vector<ByteRange>& changed, OrderShift shift = {});
// True once after the mix met a changed copy the library refused.
bool SongPlayerRefusedCopy();
void StopSongPlayer();
bool SongPlayerActive();
// The position of the block last mixed.
SongPosition SongPlayerPosition();
// Called from the audio thread whenever the position changes (the main
// flow is woken to show it); nullptr for none.
void SetSongPositionListener(void (*listener)());
// Called on the main flow when StopSongPlayer stopped a song that played
// (a recording stops it before its dialog shows); nullptr for none.
void SetSongStopListener(void (*listener)());

// What the player's entry in the mix list does: adds its next frames,
// mono, into the mix; false when it has nothing to play.
bool MixSongPlayer(int32_t* into, uint32_t frames);

// The player stopped, nothing pending, no listener, the Amiga's
// resampling, no channel muted.
void ResetSongPlayer();
