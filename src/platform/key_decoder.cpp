#include "platform/key_decoder.h"

#include <algorithm>
#include <vector>

#include "platform/cp437.h"

namespace {

constexpr char kEsc = 0x1B;
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;  // xterm's modifier bits (parameter - 1)
constexpr size_t kLongestSequence = 64;         // longer ones are garbage, dropped

// The extended codes of the PC keyboard for the keys that terminals send as
// sequences: plain, with Shift, with Ctrl, with Alt. Alt+Home, End, PgUp and
// PgDn give the Ctrl codes: the Linux console has no Ctrl form of them, and
// the program uses only the Ctrl one.
struct KeyCodes {
    uint8_t plain, shift, ctrl, alt;
};
enum NamedKey { kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF1 };
constexpr KeyCodes kNamed[] = {
    {72, 72, 141, 152},  {80, 80, 145, 160},  {77, 77, 116, 157},  {75, 75, 115, 155},
    {71, 71, 119, 119},  {79, 79, 117, 117},  {73, 73, 132, 132},  {81, 81, 118, 118},
    {82, 82, 146, 162},  {83, 83, 147, 163},  {59, 84, 94, 104},   {60, 85, 95, 105},
    {61, 86, 96, 106},   {62, 87, 97, 107},   {63, 88, 98, 108},   {64, 89, 99, 109},
    {65, 90, 100, 110},  {66, 91, 101, 111},  {67, 92, 102, 112},  {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140}};

PcKey Extended(int code) { return PcKey{true, static_cast<uint8_t>(code)}; }
PcKey Plain(int code) { return PcKey{false, static_cast<uint8_t>(code)}; }

PcKey NamedCode(int named, int mods) {
    const KeyCodes& k = kNamed[named];
    if (mods & kCtrl) return Extended(k.ctrl);
    if (mods & kAlt) return Extended(k.alt);
    if (mods & kShift) return Extended(k.shift);
    return Extended(k.plain);
}

// The scan code that Alt gives with a character of the US layout; -1 for none.
int AltScanCode(int ch) {
    static const char kRows[][11] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    static const int kRowStart[] = {16, 30, 44};
    if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
    for (int row = 0; row < 3; ++row)
        for (int i = 0; kRows[row][i] != 0; ++i)
            if (kRows[row][i] == ch) return kRowStart[row] + i;
    // Digit row: Alt+1..Alt+9, Alt+0, Alt+-, Alt+= are 120..131, shifted or not.
    static const char kDigitRow[] = "1234567890-=";
    static const char kDigitRowShifted[] = "!@#$%^&*()_+";
    for (int i = 0; i < 12; ++i)
        if (ch == kDigitRow[i] || ch == kDigitRowShifted[i]) return 120 + i;
    static const struct {
        char plain, shifted;
        uint8_t scan;
    } kOther[] = {{'[', '{', 26}, {']', '}', 27}, {';', ':', 39}, {'\'', '"', 40}, {'`', '~', 41},
                  {'\\', '|', 43}, {',', '<', 51}, {'.', '>', 52}, {'/', '?', 53}};
    for (const auto& o : kOther)
        if (ch == o.plain || ch == o.shifted) return o.scan;
    if (ch == 0x7F || ch == 0x08) return 14;  // Backspace
    if (ch == '\r') return 28;                // Enter
    if (ch == '\t') return 165;               // Tab
    return -1;
}

// A character key reported with modifiers (xterm's modifyOtherKeys and the
// CSI u form); false when the PC has no code for the combination.
bool CharacterCode(int ch, int mods, PcKey& key) {
    if (mods & kAlt) {
        int scan = AltScanCode(ch);
        if (scan < 0) return false;
        key = Extended(scan);
    } else if (mods & kCtrl) {
        if (ch >= 'a' && ch <= 'z') ch -= 'a' - 'A';
        if (ch < '@' || ch > '_') return false;
        key = Plain(ch & 0x1F);
    } else if (ch == 0x7F || ch == 0x08) {
        key = Plain(8);
    } else if (ch == '\t' && (mods & kShift)) {
        key = Extended(15);
    } else if (ch < 0x80) {
        key = Plain(ch);
    } else {
        int code = Cp437FromUnicode(static_cast<char32_t>(ch));
        if (code < 0) return false;
        key = Plain(code);
    }
    return true;
}

int Utf8Length(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

int ModsFromParam(int param) { return param > 1 ? (param - 1) & 7 : 0; }

// The CSI forms ending in a letter: cursor keys, Home/End, F1-F4.
int LetterKey(char final) {
    switch (final) {
    case 'A': return kUp;
    case 'B': return kDown;
    case 'C': return kRight;
    case 'D': return kLeft;
    case 'H': return kHome;
    case 'F': return kEnd;
    case 'P': case 'Q': case 'R': case 'S': return kF1 + (final - 'P');
    default: return -1;
    }
}

// The CSI forms "n~" of the vt220 keypad and function keys (rxvt: n$ n^ n@).
int TildeKey(int n) {
    switch (n) {
    case 1: case 7: return kHome;
    case 2: return kIns;
    case 3: return kDel;
    case 4: case 8: return kEnd;
    case 5: return kPgUp;
    case 6: return kPgDn;
    case 11: case 12: case 13: case 14: case 15: return kF1 + (n - 11);
    case 17: case 18: case 19: case 20: case 21: return kF1 + 5 + (n - 17);
    case 23: return kF1 + 10;
    case 24: return kF1 + 11;
    default: return -1;
    }
}

// One decoded sequence: a named key with modifiers, or a finished key.
struct Decoded {
    int named = -1;
    int mods = 0;
    PcKey key;
    PcKey Result() const { return named >= 0 ? NamedCode(named, mods) : key; }
};

enum class Seq { kKey, kSkip, kIncomplete };

// Parses a CSI sequence, s starting with ESC [.
Seq ParseCsi(std::string_view s, Decoded& d, size_t& used) {
    if (s.size() < 3) return Seq::kIncomplete;
    if (s[2] == '[') {  // Linux console F1..F5: ESC [ [ A..E
        if (s.size() < 4) return Seq::kIncomplete;
        used = 4;
        if (s[3] < 'A' || s[3] > 'E') return Seq::kSkip;
        d.named = kF1 + (s[3] - 'A');
        return Seq::kKey;
    }
    std::vector<int> params;
    bool privatePrefix = false;
    bool inNumber = false;
    size_t i = 2;
    for (;; ++i) {
        if (i >= s.size()) return i >= kLongestSequence ? (used = i, Seq::kSkip) : Seq::kIncomplete;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= '0' && c <= '9') {
            if (!inNumber) params.push_back(0);
            inNumber = true;
            params.back() = params.back() * 10 + (c - '0');
            if (params.back() > 100000) params.back() = 100000;
        } else if (c == ';' || c == ':') {
            if (!inNumber) params.push_back(0);
            inNumber = false;
        } else if (c >= '<' && c <= '?') {
            privatePrefix = true;
        } else if (c == '$' && inNumber) {
            break;  // rxvt's Shift form, "n$"
        } else if (c >= 0x20 && c <= 0x2F) {
            // intermediate bytes: part of some sequence we do not know
        } else if (c >= 0x40 && c <= 0x7E) {
            break;
        } else {
            used = i;  // broken off: drop what came so far
            return Seq::kSkip;
        }
    }
    used = i + 1;
    char final = s[i];
    if (privatePrefix) return Seq::kSkip;
    auto param = [&](size_t n) { return n < params.size() ? params[n] : 0; };
    if (int named = LetterKey(final); named >= 0) {
        d.named = named;
        // "1;5A" (xterm), or the modifier alone as first parameter (older forms).
        d.mods = ModsFromParam(params.size() >= 2 ? param(1) : param(0));
        return Seq::kKey;
    }
    switch (final) {
    case 'Z':
        d.key = Extended(15);  // Shift+Tab
        return Seq::kKey;
    case 'a': case 'b': case 'c': case 'd':  // rxvt: Shift+cursor keys
        d.named = LetterKey(static_cast<char>(final - 'a' + 'A'));
        d.mods = kShift;
        return Seq::kKey;
    case 'u':  // CSI code ; modifiers u
        return CharacterCode(param(0), ModsFromParam(param(1)), d.key) ? Seq::kKey : Seq::kSkip;
    case '~': case '$': case '^': case '@':
        break;
    default:
        return Seq::kSkip;
    }
    if (final == '~' && param(0) == 27)  // modifyOtherKeys: 27 ; modifiers ; code ~
        return CharacterCode(param(2), ModsFromParam(param(1)), d.key) ? Seq::kKey : Seq::kSkip;
    d.named = TildeKey(param(0));
    if (d.named < 0) return Seq::kSkip;
    d.mods = ModsFromParam(param(1));
    if (final == '$') d.mods |= kShift;
    if (final == '^') d.mods |= kCtrl;
    if (final == '@') d.mods |= kCtrl | kShift;
    return Seq::kKey;
}

// Parses an SS3 sequence, s starting with ESC O.
Seq ParseSs3(std::string_view s, Decoded& d, size_t& used) {
    size_t i = 2;
    int mods = 0;
    while (i < s.size() && ((s[i] >= '0' && s[i] <= '9') || s[i] == ';')) {
        if (s[i] >= '2' && s[i] <= '8') mods = ModsFromParam(s[i] - '0');
        ++i;
    }
    if (i >= s.size()) return Seq::kIncomplete;
    used = i + 1;
    char final = s[i];
    if (int named = LetterKey(final); named >= 0) {
        d.named = named;
        d.mods = mods;
        return Seq::kKey;
    }
    if (final >= 'a' && final <= 'd') {  // rxvt: Ctrl+cursor keys
        d.named = LetterKey(static_cast<char>(final - 'a' + 'A'));
        d.mods = kCtrl;
        return Seq::kKey;
    }
    // The keypad in application mode.
    static const char kKeypad[] = "*+,-./0123456789";  // ESC O j .. ESC O y
    if (final >= 'j' && final <= 'y') {
        d.key = Plain(kKeypad[final - 'j']);
        return Seq::kKey;
    }
    if (final == 'M') {
        d.key = Plain(13);
        return Seq::kKey;
    }
    if (final == 'X') {
        d.key = Plain('=');
        return Seq::kKey;
    }
    return Seq::kSkip;
}

}  // namespace

void KeyDecoder::Feed(std::string_view bytes) {
    buffer_.append(bytes);
    waiting_ = false;
}

void KeyDecoder::Clear() {
    buffer_.clear();
    waiting_ = false;
}

bool KeyDecoder::Next(uint64_t nowMs, PcKey& key) {
    while (!buffer_.empty()) {
        bool settled = waiting_ && nowMs - waitSinceMs_ >= kLoneEscMs;
        size_t used = 0;
        Parse result = ParseOne(settled, key, used);
        if (result == Parse::kIncomplete) {
            if (!waiting_) {
                waiting_ = true;
                waitSinceMs_ = nowMs;
            }
            return false;
        }
        buffer_.erase(0, used);
        if (result == Parse::kKey) return true;
    }
    waiting_ = false;
    return false;
}

int KeyDecoder::SettleInMs(uint64_t nowMs) const {
    if (buffer_.empty()) return -1;
    if (!waiting_) return 0;
    uint64_t passed = nowMs - waitSinceMs_;
    return passed >= kLoneEscMs ? 0 : static_cast<int>(kLoneEscMs - passed);
}

KeyDecoder::Parse KeyDecoder::ParseOne(bool settled, PcKey& key, size_t& used) const {
    unsigned char b = static_cast<unsigned char>(buffer_[0]);
    used = 1;
    if (b == kEsc) return ParseEscape(settled, key, used);
    if (b >= 0x80) {
        if (!metaBit8_) return ParseUtf8(settled, key, used);
        int scan = AltScanCode(b & 0x7F);
        if (scan < 0) return Parse::kSkip;
        key = Extended(scan);
        return Parse::kKey;
    }
    if (b == 0x7F || b == 0x08) key = Plain(8);
    else if (b == 0) key = Extended(3);  // Ctrl+@ / Ctrl+Space, as the PC gives it
    else key = Plain(b);
    return Parse::kKey;
}

KeyDecoder::Parse KeyDecoder::ParseEscape(bool settled, PcKey& key, size_t& used) const {
    std::string_view s(buffer_);
    if (s.size() == 1) {
        if (!settled) return Parse::kIncomplete;
        key = Plain(27);
        used = 1;
        return Parse::kKey;
    }
    // ESC before a sequence: the Alt form of that key (rxvt, the Linux console).
    size_t start = 0;
    int extraMods = 0;
    if (s[1] == kEsc) {
        if (s.size() >= 3 && (s[2] == '[' || s[2] == 'O')) {
            start = 1;
            extraMods = kAlt;
        } else if (s.size() >= 3 || settled) {
            key = Plain(27);  // Esc, and the second ESC starts the next key
            used = 1;
            return Parse::kKey;
        } else {
            return Parse::kIncomplete;
        }
    }
    std::string_view seq = s.substr(start);
    if (seq[1] == '[' || seq[1] == 'O') {
        Decoded d;
        size_t seqUsed = 0;
        Seq r = seq[1] == '[' ? ParseCsi(seq, d, seqUsed) : ParseSs3(seq, d, seqUsed);
        if (r == Seq::kIncomplete) {
            if (!settled) return Parse::kIncomplete;
            if (start == 1) {  // Esc, then whatever follows on its own
                key = Plain(27);
                used = 1;
                return Parse::kKey;
            }
            if (seq.size() > 2) {  // a sequence broken off: dropped whole
                used = seq.size();
                return Parse::kSkip;
            }
            key = Extended(AltScanCode(seq[1] == '[' ? '[' : 'o'));  // Alt+[ or Alt+O
            used = 2;
            return Parse::kKey;
        }
        used = start + seqUsed;
        if (r == Seq::kSkip) return Parse::kSkip;
        d.mods |= extraMods;
        key = d.Result();
        return Parse::kKey;
    }
    // ESC + character: the character with Alt.
    unsigned char c = static_cast<unsigned char>(s[1]);
    if (c >= 0x80 && !metaBit8_) {
        size_t length = static_cast<size_t>(Utf8Length(c));
        if (length == 0) {
            used = 2;
            return Parse::kSkip;
        }
        if (s.size() < 1 + length && !settled) return Parse::kIncomplete;
        used = std::min(s.size(), 1 + length);
        return Parse::kSkip;  // no PC code for Alt with a letter beyond ASCII
    }
    used = 2;
    int scan = AltScanCode(c);
    if (scan < 0) return Parse::kSkip;
    key = Extended(scan);
    return Parse::kKey;
}

KeyDecoder::Parse KeyDecoder::ParseUtf8(bool settled, PcKey& key, size_t& used) const {
    unsigned char lead = static_cast<unsigned char>(buffer_[0]);
    size_t length = static_cast<size_t>(Utf8Length(lead));
    used = 1;
    if (length == 0) return Parse::kSkip;
    if (buffer_.size() < length) {
        if (!settled) return Parse::kIncomplete;
        used = buffer_.size();
        return Parse::kSkip;
    }
    char32_t ch = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(buffer_[i]);
        if ((c & 0xC0) != 0x80) return Parse::kSkip;  // only the bad lead byte goes
        ch = (ch << 6) | (c & 0x3F);
    }
    used = length;
    int code = Cp437FromUnicode(ch);
    // A letter the PC character set lacks is still a key press: it comes as an
    // extended key that no key table uses, so a field refuses it with its click
    // and an editor answers with its tone, instead of nothing happening.
    key = code < 0 ? Extended(kNoPcCharacterScan) : Plain(code);
    if (ch >= 0xA0 && ch <= 0xFF) key.metaScan = static_cast<uint8_t>(std::max(0, AltScanCode(static_cast<int>(ch) - 0x80)));
    return Parse::kKey;
}
