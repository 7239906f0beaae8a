#include "platform/key_decoder.h"

#include <algorithm>
#include <utility>

#include "platform/cp437.h"

namespace {

constexpr char kEsc = 0x1B;
constexpr int kShift = 1, kAlt = 2, kCtrl = 4;  // xterm's modifier bits (parameter - 1)
constexpr size_t kLongestSequence = 64;         // longer ones are garbage, dropped

// The extended codes of the PC keyboard for the keys that terminals send as
// sequences: plain, with Shift, with Ctrl, with Alt. Shift with a cursor key
// has codes of our own (the PC has none). Alt+Home, End, PgUp and
// PgDn give the Ctrl codes: the Linux console has no Ctrl form of them, and
// the program uses only the Ctrl one.
struct KeyCodes {
    uint8_t plain, shift, ctrl, alt;
};
enum NamedKey { kUp, kDown, kRight, kLeft, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kF1 };
// clang-format off
constexpr KeyCodes kNamed[] = {
    {72, 0xB0, 141, 152}, {80, 0xB1, 145, 160}, {77, 0xB3, 116, 157}, {75, 0xB2, 115, 155},
    {71, 71, 119, 119},  {79, 79, 117, 117},  {73, 73, 132, 132},  {81, 81, 118, 118},
    {82, 82, 146, 162},  {83, 83, 147, 163},  {59, 84, 94, 104},   {60, 85, 95, 105},
    {61, 86, 96, 106},   {62, 87, 97, 107},   {63, 88, 98, 108},   {64, 89, 99, 109},
    {65, 90, 100, 110},  {66, 91, 101, 111},  {67, 92, 102, 112},  {68, 93, 103, 113},
    {133, 135, 137, 139}, {134, 136, 138, 140}};
// clang-format on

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
    // clang-format off
    static const struct {
        char plain, shifted;
        uint8_t scan;
    } kOther[] = {{'[', '{', 26}, {']', '}', 27}, {';', ':', 39}, {'\'', '"', 40}, {'`', '~', 41},
                  {'\\', '|', 43}, {',', '<', 51}, {'.', '>', 52}, {'/', '?', 53}};
    // clang-format on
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

// A control sequence taken apart: its introducer ("[" CSI, "O" SS3, "[["
// the Linux console's F1..F5), numeric parameters and final byte.
struct Sequence {
    std::string_view introducer;
    int params[4] = {};  // missing ones read 0; more than four are dropped
    int count = 0;
    bool privatePrefix = false;
    char final = 0;
    int Param(int n) const { return n < count ? params[n] : 0; }
    // "1;5A" (xterm), or the modifier alone as first parameter (older forms).
    int LetterMods() const { return ModsFromParam(count >= 2 ? params[1] : params[0]); }
};

enum class Lexed { kDone, kBroken, kIncomplete };

// Splits s (starting with ESC and an introducer) into a Sequence; used is
// what it spans, or for a broken one what to drop.
Lexed LexSequence(std::string_view s, Sequence& seq, size_t& used) {
    if (s.size() < 3) return Lexed::kIncomplete;
    seq.introducer = s.substr(1, 1);
    if (s[1] == '[' && s[2] == '[') {  // no parameters: the letter follows
        if (s.size() < 4) return Lexed::kIncomplete;
        seq.introducer = s.substr(1, 2);
        seq.final = s[3];
        used = 4;
        return Lexed::kDone;
    }
    bool csi = s[1] == '[';
    size_t i = 2;
    bool inNumber = false;
    for (;; ++i) {
        // The limit counts however the bytes arrived, so that a long one
        // breaks at the same byte in one read as in several.
        if (i >= kLongestSequence) {
            used = i;
            return Lexed::kBroken;
        }
        if (i >= s.size()) return Lexed::kIncomplete;
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (!csi && ((c >= '0' && c <= '9') || c == ';')) {
            // Old xterms put the modifier digit alone between ESC O and the letter.
            if (c >= '2' && c <= '8') {
                seq.params[0] = c - '0';
                seq.count = 1;
            }
        } else if (c >= '0' && c <= '9') {
            if (!inNumber && seq.count < 4) seq.params[seq.count++] = 0;
            inNumber = true;
            int& param = seq.params[seq.count - 1];
            param = std::min(param * 10 + (c - '0'), 100000);
        } else if (csi && (c == ';' || c == ':')) {
            if (!inNumber && seq.count < 4) seq.params[seq.count++] = 0;
            inNumber = false;
        } else if (csi && c >= '<' && c <= '?') {
            seq.privatePrefix = true;
        } else if (csi && c >= 0x20 && c <= 0x2F && !(c == '$' && inNumber)) {
            // intermediate bytes: part of some sequence we do not know
        } else if (!csi || (c >= 0x40 && c <= 0x7E) || c == '$') {
            break;  // the final byte; rxvt's Shift form ends in "$"
        } else {
            used = i;  // broken off: drop what came so far
            return Lexed::kBroken;
        }
    }
    seq.final = s[i];
    used = i + 1;
    return Lexed::kDone;
}

// How a sequence names its key, looked up by introducer and final byte.
enum class Form {
    kNamedKey,   // the named key in value, modifiers from the parameters
    kNamedOnly,  // the named key in value, with the form's modifiers only
    kTilde,      // "n~": the vt220 key numbered by the first parameter
    kCharacter,  // CSI code ; modifiers u
    kFixed,      // always the key in value (plain code; extended when > 255)
};
struct SequenceForm {
    const char* introducers;  // each character one introducer; "L" the Linux "[["
    char final;
    Form form;
    int value;
    int mods;  // modifiers the form itself adds
};
constexpr int kExtendedKey = 256;
// clang-format off
constexpr SequenceForm kSequenceForms[] = {
    {"[O", 'A', Form::kNamedKey, kUp, 0},    {"[O", 'B', Form::kNamedKey, kDown, 0},
    {"[O", 'C', Form::kNamedKey, kRight, 0}, {"[O", 'D', Form::kNamedKey, kLeft, 0},
    {"[O", 'H', Form::kNamedKey, kHome, 0},  {"[O", 'F', Form::kNamedKey, kEnd, 0},
    {"[O", 'P', Form::kNamedKey, kF1, 0},    {"[O", 'Q', Form::kNamedKey, kF1 + 1, 0},
    {"[O", 'R', Form::kNamedKey, kF1 + 2, 0}, {"[O", 'S', Form::kNamedKey, kF1 + 3, 0},
    // rxvt: Shift (CSI) and Ctrl (SS3) with the cursor keys.
    {"[", 'a', Form::kNamedOnly, kUp, kShift},   {"[", 'b', Form::kNamedOnly, kDown, kShift},
    {"[", 'c', Form::kNamedOnly, kRight, kShift}, {"[", 'd', Form::kNamedOnly, kLeft, kShift},
    {"O", 'a', Form::kNamedOnly, kUp, kCtrl},    {"O", 'b', Form::kNamedOnly, kDown, kCtrl},
    {"O", 'c', Form::kNamedOnly, kRight, kCtrl}, {"O", 'd', Form::kNamedOnly, kLeft, kCtrl},
    {"L", 'A', Form::kNamedOnly, kF1, 0},     {"L", 'B', Form::kNamedOnly, kF1 + 1, 0},
    {"L", 'C', Form::kNamedOnly, kF1 + 2, 0}, {"L", 'D', Form::kNamedOnly, kF1 + 3, 0},
    {"L", 'E', Form::kNamedOnly, kF1 + 4, 0},
    {"[", '~', Form::kTilde, 0, 0},       {"[", '$', Form::kTilde, 0, kShift},
    {"[", '^', Form::kTilde, 0, kCtrl},   {"[", '@', Form::kTilde, 0, kCtrl | kShift},
    {"[", 'u', Form::kCharacter, 0, 0},
    {"[", 'Z', Form::kFixed, kExtendedKey + 15, 0},  // Shift+Tab
    // The keypad in application mode.
    {"O", 'M', Form::kFixed, 13, 0},  {"O", 'X', Form::kFixed, '=', 0},
    {"O", 'j', Form::kFixed, '*', 0}, {"O", 'k', Form::kFixed, '+', 0}, {"O", 'l', Form::kFixed, ',', 0},
    {"O", 'm', Form::kFixed, '-', 0}, {"O", 'n', Form::kFixed, '.', 0}, {"O", 'o', Form::kFixed, '/', 0},
    {"O", 'p', Form::kFixed, '0', 0}, {"O", 'q', Form::kFixed, '1', 0}, {"O", 'r', Form::kFixed, '2', 0},
    {"O", 's', Form::kFixed, '3', 0}, {"O", 't', Form::kFixed, '4', 0}, {"O", 'u', Form::kFixed, '5', 0},
    {"O", 'v', Form::kFixed, '6', 0}, {"O", 'w', Form::kFixed, '7', 0}, {"O", 'x', Form::kFixed, '8', 0},
    {"O", 'y', Form::kFixed, '9', 0},
};
// clang-format on

// The vt220 keypad and function keys by their number in "n~".
// clang-format off
constexpr std::pair<int, int> kTildeKeys[] = {
    {1, kHome}, {7, kHome}, {2, kIns},  {3, kDel},  {4, kEnd},  {8, kEnd},  {5, kPgUp}, {6, kPgDn},
    {11, kF1},  {12, kF1 + 1}, {13, kF1 + 2}, {14, kF1 + 3}, {15, kF1 + 4}, {17, kF1 + 5}, {18, kF1 + 6},
    {19, kF1 + 7}, {20, kF1 + 8}, {21, kF1 + 9}, {23, kF1 + 10}, {24, kF1 + 11},
};
// clang-format on

// The key a lexed sequence stands for, a named key with extra modifiers
// (Alt from an ESC before it); false for sequences that are no key we know.
bool SequenceKey(const Sequence& seq, int extraMods, PcKey& key) {
    if (seq.privatePrefix) return false;
    char introducer = seq.introducer == "[[" ? 'L' : seq.introducer[0];
    for (const SequenceForm& f : kSequenceForms) {
        if (f.final != seq.final || std::string_view(f.introducers).find(introducer) == std::string_view::npos)
            continue;
        int mods = f.mods | extraMods;
        switch (f.form) {
            case Form::kNamedKey: key = NamedCode(f.value, mods | seq.LetterMods()); return true;
            case Form::kNamedOnly: key = NamedCode(f.value, mods); return true;
            case Form::kTilde:
                if (seq.Param(0) == 27)  // modifyOtherKeys: 27 ; modifiers ; code ~
                    return CharacterCode(seq.Param(2), ModsFromParam(seq.Param(1)), key);
                for (auto [number, named] : kTildeKeys)
                    if (number == seq.Param(0)) {
                        key = NamedCode(named, mods | ModsFromParam(seq.Param(1)));
                        return true;
                    }
                return false;
            case Form::kCharacter: return CharacterCode(seq.Param(0), ModsFromParam(seq.Param(1)), key);
            case Form::kFixed:
                key = f.value >= kExtendedKey ? Extended(f.value - kExtendedKey) : Plain(f.value);
                return true;
        }
    }
    return false;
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

bool KeyDecoder::DropLoneEsc() {
    if (buffer_ != "\x1b") return false;
    Clear();
    return true;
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
    if (b == 0x7F || b == 0x08)
        key = Plain(8);
    else if (b == 0)
        key = Extended(3);  // Ctrl+@ / Ctrl+Space, as the PC gives it
    else
        key = Plain(b);
    return Parse::kKey;
}

KeyDecoder::Parse KeyDecoder::ParseEscape(bool settled, PcKey& key, size_t& used) const {
    std::string_view s(buffer_);
    if (s.size() == 1) {
        if (!settled) return Parse::kIncomplete;
        key = Plain(27);
        return Parse::kKey;
    }
    if (s[1] == '[' || s[1] == 'O') return ParseSequence(s, 0, settled, key, used);
    if (s[1] != kEsc) return ParseAltCharacter(settled, key, used);
    // ESC before a sequence: the Alt form of that key (rxvt, the Linux console).
    if (s.size() >= 3 && (s[2] == '[' || s[2] == 'O')) {
        Parse result = ParseSequence(s.substr(1), kAlt, settled, key, used);
        if (result == Parse::kIncomplete && settled) {
            key = Plain(27);  // Esc, then whatever follows on its own
            used = 1;
            return Parse::kKey;
        }
        if (result != Parse::kIncomplete) ++used;
        return result;
    }
    if (s.size() < 3 && !settled) return Parse::kIncomplete;
    key = Plain(27);  // Esc, and the second ESC starts the next key
    return Parse::kKey;
}

// s starts with ESC [ or ESC O.
KeyDecoder::Parse KeyDecoder::ParseSequence(std::string_view s, int extraMods, bool settled, PcKey& key,
                                            size_t& used) const {
    Sequence seq;
    Lexed lexed = LexSequence(s, seq, used);
    if (lexed == Lexed::kBroken) return Parse::kSkip;
    if (lexed == Lexed::kDone) return SequenceKey(seq, extraMods, key) ? Parse::kKey : Parse::kSkip;
    if (!settled || extraMods != 0) return Parse::kIncomplete;
    if (s.size() > 2) {  // a sequence broken off: dropped whole
        used = s.size();
        return Parse::kSkip;
    }
    key = Extended(AltScanCode(s[1] == '[' ? '[' : 'o'));  // Alt+[ or Alt+O
    used = 2;
    return Parse::kKey;
}

// ESC + character: the character with Alt.
KeyDecoder::Parse KeyDecoder::ParseAltCharacter(bool settled, PcKey& key, size_t& used) const {
    std::string_view s(buffer_);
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
    if (ch >= 0xA0 && ch <= 0xFF)
        key.metaScan = static_cast<uint8_t>(std::max(0, AltScanCode(static_cast<int>(ch) - 0x80)));
    return Parse::kKey;
}
