// Code page 437, the PC's character set, against Unicode. The control range
// 01h-1Fh and 7Fh are the glyphs the PC's character ROM draws for them
// (smileys, card suits, arrows, the house), since screen memory shows every
// byte as a glyph; 00h shows as a blank.
#pragma once
#include <string>

// The Unicode character that the PC shows for a code page 437 byte.
char32_t Cp437ToUnicode(unsigned char ch);
// UTF-8 of one code page 437 byte (one to three bytes, never empty).
const std::string& Cp437GlyphUtf8(unsigned char ch);
std::string Cp437ToUtf8(const std::string& cp437);
// The code page 437 byte that shows this character, or -1 when there is none.
int Cp437FromUnicode(char32_t ch);
// UTF-8 text (a file name, say) in code page 437: a character the PC set
// lacks, and every byte that is not well-formed UTF-8, becomes "?".
std::string Cp437FromUtf8(const std::string& utf8);
// The character at utf8[i] and the bytes it takes; 0 when what starts there
// is not well-formed UTF-8 (overlong forms and surrogates included).
size_t DecodeUtf8(const std::string& utf8, size_t i, char32_t& ch);
// Appends the UTF-8 encoding of ch.
void AppendUtf8(std::string& out, char32_t ch);
