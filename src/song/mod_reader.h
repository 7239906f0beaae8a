// Reading a MOD file: the header at start-up, then tracks and samples.
#pragma once
#include <cstdint>
#include <string>

#include "song/song.h"

// What the header told about the sample data beyond the voices' lengths.
struct ModReaderState {
    // Bytes in the file of voices too short to keep (length word 1 or 2):
    // they hold no sample, but their bytes still sit in the sample data.
    uint8_t skippedSampleBytes[kMaxVoices + 1] = {};
};

extern ModReaderState ModReader;

void ResetModReader();

// Reads and checks the header of the module file, reporting on the plain
// console; a bad file ends the program through FatalError.
void AnalyseModFile();
// Loads the tracks and the sample data in a progress box; a failure ends
// the program through AbortScreen.
void LoadModData();

// True when the first bytes of a file carry the signature of another module
// format (XM, S3M, IT and the like), which no MOD header holds there.
bool CarriesOtherFormatSignature(const uint8_t* header);
// True when a format tag names a channel count other than 4.
bool TagNamesOtherChannelCount(const uint8_t tag[4]);
