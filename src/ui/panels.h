// The small panels the editors' screens share: the free memory figure in
// row 3, the play order and voice counts in rows 2 and 3, and row 25's
// changed mark. Fed with values; the text attribute is kept.
#pragma once
#include <cstdint>

// What the counts panel shows: "length/tracks" and "used/voices".
struct SongCounts {
    uint8_t songLength;
    uint8_t trackCount;
    uint8_t usedVoices;
    uint8_t maxVoice;
};

// The heap's largest free block less the reserve, coloured by how little is left.
void ShowMemory();
void ShowCounts(const SongCounts& counts);
// At column 79, the same in both editors: double exclamation mark for a
// changed song, check mark for a saved one.
void ShowChangedMark(bool changed);
