// F2: the song written back as its module file, with the progress box.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Repairs the sequence (a box for each corrected position inside the song),
// then writes the module through a replacement file, so that a failed write
// leaves the old file as it was. Clears ChangedFlag only when everything was
// written.
void SaveModFile();

// Writes bytes through a replacement of path; returns the code of the first
// failure (0: the new file is in place). A failure removes the temporary
// file at once, before anyone is told of it.
uint16_t WriteModFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes);

// The sum of the voices' lengths, as the progress box and the loader count them.
uint32_t SumOfVoiceLengths();
