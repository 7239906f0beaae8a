/*
 * Pairs each shown glyph with its disk bytes, so that edits to the text move both together and
 * DiskBytes gives untouched characters back unchanged.
 */
#include "ui/field_text.h"

#include "platform/cp437.h"

namespace {
constexpr uint8_t kNotShown = '?';

uint8_t GlyphOf(size_t used, char32_t ch) {
    if (used == 0 || ch < 0x20 || ch == 0x7F) return kNotShown;
    int code = Cp437FromUnicode(ch);
    return code < 0 ? kNotShown : static_cast<uint8_t>(code);
}
}  // namespace

FieldText PlainFieldText(const std::string& cp437) {
    FieldText text;
    for (char c : cp437) text.push_back({static_cast<uint8_t>(c), std::string(1, c)});
    return text;
}

FieldText DiskFieldText(const std::string& bytes) {
    FieldText text;
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t ch = 0;
        size_t used = DecodeUtf8(bytes, i, ch);
        // A byte that does not decode is taken alone, so the loop moves on and the byte is kept.
        size_t length = used == 0 ? 1 : used;
        text.push_back({GlyphOf(used, ch), bytes.substr(i, length)});
        i += length;
    }
    return text;
}

// One glyph may be several bytes: 0x82 (é) is stored as C3 A9, so lengths on disk and on screen
// can differ.
FieldChar TypedOnDisk(uint8_t cp437) { return {cp437, Cp437GlyphUtf8(cp437)}; }

std::string ShownText(const FieldText& text) {
    std::string shown;
    for (const FieldChar& c : text) shown += static_cast<char>(c.shown);
    return shown;
}

std::string DiskBytes(const FieldText& text) {
    std::string bytes;
    for (const FieldChar& c : text) bytes += c.bytes;
    return bytes;
}

std::string ShownName(const std::string& bytes) { return ShownText(DiskFieldText(bytes)); }
