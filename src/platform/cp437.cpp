/*
 * Turns code page 437 bytes into Unicode or UTF-8 and back. The two glyph arrays and
 * Cp437ToUnicode are the single source: the UTF-8 strings and the reverse map are derived from
 * them once, on first use, and only read afterwards. Going out, Cp437ToUtf8 joins ready-made
 * strings; coming in, Cp437FromUtf8 decodes one character at a time with DecodeUtf8 and looks it
 * up. The two directions differ for control characters: byte 0Ah goes out as the glyph U+25D9,
 * while both that glyph and a plain line feed come in as 0Ah.
 */
#include "platform/cp437.h"

#include <array>
#include <unordered_map>

namespace {

// 00h-1Fh: the glyphs of the PC's character ROM (00h shows as a blank).
// clang-format off
constexpr char32_t kLow[32] = {
    U' ',    U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};
// clang-format on

// 80h-FFh.
// clang-format off
constexpr char32_t kHigh[128] = {
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};
// clang-format on

struct Tables {
    std::array<std::string, 256> utf8;
    std::unordered_map<char32_t, int> reverse;

    Tables() {
        for (int b = 255; b >= 0; --b) {
            char32_t u = Cp437ToUnicode(static_cast<unsigned char>(b));
            AppendUtf8(utf8[b], u);
            // Byte 00h shows as a blank too and comes last in this downward loop, so without the
            // test it would take the space's entry from 20h.
            if (b != 0) reverse[u] = b;
        }
        // Characters commonly typed for the Greek letters the PC draws alike.
        reverse.emplace(U'\u03B2', 0xE1);  // beta for sharp s
        // emplace leaves an existing entry alone, so an alias cannot displace a character from the
        // glyph arrays. Aliases work one way: E6h still goes out as U+00B5.
        reverse.emplace(U'\u03BC', 0xE6);  // mu for micro sign
        reverse.emplace(U'\u2126', 0xEA);  // ohm sign for omega
    }
};

const Tables& GetTables() {
    // Built by the first caller. The constructor must not call anything that comes back here, such
    // as Cp437GlyphUtf8, while this static is being initialised.
    static const Tables tables;
    return tables;
}

}  // namespace

char32_t Cp437ToUnicode(unsigned char ch) {
    if (ch < 0x20) return kLow[ch];
    // Must stand before the ASCII test below, which would return the control character U+007F
    // instead of the house.
    if (ch == 0x7F) return U'\u2302';
    if (ch < 0x80) return ch;
    return kHigh[ch - 0x80];
}

const std::string& Cp437GlyphUtf8(unsigned char ch) { return GetTables().utf8[ch]; }

std::string Cp437ToUtf8(const std::string& cp437) {
    std::string out;
    out.reserve(cp437.size() * 2);
    for (unsigned char ch : cp437) out += Cp437GlyphUtf8(ch);
    return out;
}

int Cp437FromUnicode(char32_t ch) {
    // Printable ASCII needs no table. U+007F and the control characters below 20h fall through and
    // find no entry, so they give -1.
    if (ch >= 0x20 && ch < 0x7F) return static_cast<int>(ch);
    const auto& reverse = GetTables().reverse;
    auto it = reverse.find(ch);
    return it == reverse.end() ? -1 : it->second;
}

void AppendUtf8(std::string& out, char32_t ch) {
    if (ch < 0x80) {
        out += static_cast<char>(ch);
    } else if (ch < 0x800) {
        out += static_cast<char>(0xC0 | (ch >> 6));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        // For example U+2591 becomes E2 96 91: the top 4 bits, then 6 and 6.
        out += static_cast<char>(0xE0 | (ch >> 12));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (ch >> 18));
        out += static_cast<char>(0x80 | ((ch >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((ch >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (ch & 0x3F));
    }
}

namespace {

// The bytes that follow a UTF-8 lead byte; -1 for a byte that cannot lead.
int FollowingBytes(unsigned char lead) {
    if (lead < 0x80) return 0;
    // C0h and C1h could only start overlong forms.
    if (lead >= 0xC2 && lead < 0xE0) return 1;
    if (lead >= 0xE0 && lead < 0xF0) return 2;
    if (lead >= 0xF0 && lead < 0xF5) return 3;
    return -1;
}

}  // namespace

size_t DecodeUtf8(const std::string& utf8, size_t i, char32_t& ch) {
    auto lead = static_cast<unsigned char>(utf8[i]);
    int extra = FollowingBytes(lead);
    // i may equal the size, which gives 0, but not exceed it. A sequence cut off by the end of the
    // string also gives 0.
    if (extra < 0 || i + static_cast<size_t>(extra) >= utf8.size()) return 0;
    // The mask keeps the lead's payload: 1Fh, 0Fh or 07h for one, two or three following bytes. ch
    // may be changed even when 0 is returned later.
    ch = extra == 0 ? lead : static_cast<char32_t>(lead & (0x3F >> extra));
    for (int k = 1; k <= extra; ++k) {
        auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
        if ((next & 0xC0) != 0x80) return 0;
        ch = (ch << 6) | (next & 0x3Fu);
    }
    // E0 80 AF, for instance, decodes to 2Fh and is refused as overlong; F4 90 80 80 gives
    // 110000h, past the last code point.
    if ((extra == 2 && ch < 0x800) || (extra == 3 && ch < 0x10000) || ch > 0x10FFFF || (ch >= 0xD800 && ch < 0xE000))
        return 0;
    return static_cast<size_t>(extra) + 1;
}

std::string Cp437FromUtf8(const std::string& utf8) {
    std::string out;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t ch = 0;
        size_t used = DecodeUtf8(utf8, i, ch);
        // ASCII's control characters are the same bytes; the callers decide what to show for them.
        int code = used == 0 ? -1 : ch < 0x20 || ch == 0x7F ? static_cast<int>(ch) : Cp437FromUnicode(ch);
        out += code >= 0 ? static_cast<char>(code) : '?';
        // A malformed sequence advances one byte, so the loop cannot stick and decoding resumes at
        // the next good lead: E2 41 gives "?A". A well-formed character without a match is skipped
        // whole and leaves a single "?".
        i += used > 0 ? used : 1;
    }
    return out;
}
