// The voice file browser: the voice files of one directory, sorted by voice
// name, to move through, search, audition and choose from.
#pragma once
#include <cstdint>
#include <string>

// The last search expression, offered again at the next search.
extern std::string LastSearchText;

void ResetVoiceBrowser();

// dir ends with "/"; the chosen file's full path, or empty after Esc or when
// the index could not be loaded. rebuild forces a new index.
std::string BrowseVoiceFiles(const std::string& dir, bool rebuild);
