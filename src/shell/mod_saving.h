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

// The sum of the voices' lengths, as the progress box and the loader count them.
uint32_t SumOfVoiceLengths();
