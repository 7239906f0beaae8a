// A field's text both as the screen shows it (code page 437) and as the file
// system takes it: names on Linux are bytes, mostly UTF-8, and a name read
// from disk must come back byte for byte even where the PC set cannot show it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct FieldChar {
    uint8_t shown;      // the code page 437 glyph
    std::string bytes;  // what it stands for on disk
};
using FieldText = std::vector<FieldChar>;

// Every byte a character of its own, standing for itself (voice names, the
// title, numbers: texts of the program, not of the file system).
FieldText PlainFieldText(const std::string& cp437);
// Bytes from the file system: a UTF-8 character the PC set has shows as its
// glyph, anything else (a control character, a character the set lacks, a
// byte that is no UTF-8) as "?"; each keeps its own bytes.
FieldText DiskFieldText(const std::string& bytes);
// A code page 437 character typed into a file name: its character in UTF-8.
FieldChar TypedOnDisk(uint8_t cp437);

std::string ShownText(const FieldText& text);
std::string DiskBytes(const FieldText& text);
// A name from disk as the screen shows it.
std::string ShownName(const std::string& bytes);
