// The song rendered into a WAV file: 48000 Hz, 16-bit stereo, from the
// first play position to the song's end without repeats.
#pragma once
#include <string>

struct SongModule;

constexpr unsigned kRenderRateHz = 48000;

// Renders the module (loaded with repeats 0, the muted channels silent) into the file through the
// replacement path, in a box with a progress bar; Esc stops and nothing is
// left under the name. Errors go through the error box and ErrorFlag.
// True when the file is complete and in place.
bool RenderSongToWav(SongModule* module, const std::string& path, const std::string& shownName);
