// Two independent MOD readers, libxmp and libopenmpt, behind one plain
// record, so that tests can compare what they read with what we read or
// wrote. Each library's own view is kept as it gives it: libxmp numbers
// notes from periods and drops some effects, libopenmpt converts effects to
// its own commands; the tests account for that.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ReferenceCell {
    int note = 0;        // the library's note number, 0 = none
    int instrument = 0;  // voice number, 0 = none
    int effect = 0;      // the library's effect code
    int param = 0;
};

struct ReferenceSample {
    std::vector<uint8_t> data;  // signed bytes, as a MOD file holds them
    int volume = 0;
    int finetune = 0;  // libxmp: -128..127 in steps of 16 (the file's nibble shifted up)
    bool looped = false;
    int loopStartBytes = 0;
    int loopEndBytes = 0;
};

struct ReferenceModule {
    bool loaded = false;
    std::string title;
    int channels = 0;
    std::vector<int> orders;               // pattern numbers in playing order
    std::vector<ReferenceSample> samples;  // voices 1.. (libxmp only)
    // patterns[p][row * channels + channel - 1]
    std::vector<std::vector<ReferenceCell>> patterns;
};

// Both libraries name a note by its distance in semitones from the period
// 13696 (five octaves below middle C's 428), counted from 1; 0 for none.
int NoteOfPeriod(uint16_t period);

// True when both libraries were found at build time.
bool ReferenceReadersAvailable();
ReferenceModule ReadWithLibxmp(const std::string& bytes);
ReferenceModule ReadWithLibopenmpt(const std::string& bytes);
// The first `seconds` of each library's playback, mono at 48000 Hz, without
// dither; empty when the library does not load the bytes.
std::vector<int16_t> RenderWithLibxmp(const std::string& bytes, int seconds);
std::vector<int16_t> RenderWithLibopenmpt(const std::string& bytes, int seconds);
// The format libxmp takes the bytes for (its own name of it, such as "M.K."
// or the name of a packer it unpacks); empty when it takes them for none.
std::string LibxmpFormatName(const std::string& bytes);
