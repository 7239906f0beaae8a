// Turns the bytes a terminal sends into the PC keyboard's key codes: a
// character code, or an extended key given by its scan code. Knows the forms
// of xterm, tmux, screen, rxvt and the Linux console. Terminals send a key's
// sequence in one burst, so an Esc followed by 25 ms of silence is the Esc key
// itself; an Esc directly followed by a key is that key with Alt.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host.h"

constexpr int kLoneEscMs = 25;
// The scan code of a character the PC character set lacks; no key table uses it.
constexpr uint8_t kNoPcCharacterScan = 0xFF;

class KeyDecoder {
public:
    // metaBit8: Alt sets bit 7 of the character (terminals in locales that are
    // not UTF-8); otherwise bytes from 80h on are UTF-8.
    explicit KeyDecoder(bool metaBit8 = false) : metaBit8_(metaBit8) {}

    void Feed(std::string_view bytes);
    // The next complete key, if any. nowMs is any monotonic clock; an
    // unfinished sequence is settled once kLoneEscMs passed without new bytes.
    bool Next(uint64_t nowMs, PcKey& key);
    // Milliseconds until an unfinished sequence settles; -1 when none waits.
    int SettleInMs(uint64_t nowMs) const;
    void Clear();
    // Drops an Esc still waiting to settle as the Esc key; true when there
    // was one.
    bool DropLoneEsc();

private:
    enum class Parse { kKey, kSkip, kIncomplete };
    Parse ParseOne(bool settled, PcKey& key, size_t& used) const;
    Parse ParseEscape(bool settled, PcKey& key, size_t& used) const;
    Parse ParseSequence(std::string_view s, int extraMods, bool settled, PcKey& key, size_t& used) const;
    Parse ParseAltCharacter(bool settled, PcKey& key, size_t& used) const;
    Parse ParseUtf8(bool settled, PcKey& key, size_t& used) const;

    std::string buffer_;
    bool metaBit8_;
    bool waiting_ = false;  // an unfinished sequence is waiting since waitSinceMs_
    uint64_t waitSinceMs_ = 0;
};
