// Any bytes from a terminal, cut into bursts at places and times the first
// bytes choose: every burst must be decoded without hanging, nothing may stay
// buffered once the lone-Esc time has passed, and bursts that follow one
// another without a pause must give the keys the whole text gives at once.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/key_decoder.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

// Every key the decoder gives at nowMs; each call must consume something.
void Drain(KeyDecoder& decoder, uint64_t nowMs, std::vector<PcKey>& keys) {
    PcKey key;
    while (decoder.Next(nowMs, key)) {
        keys.push_back(key);
        Check(keys.size() <= 1u << 20);
    }
}

// Settles whatever waits: after the lone-Esc time nothing may be left.
void Settle(KeyDecoder& decoder, uint64_t& nowMs, std::vector<PcKey>& keys) {
    Drain(decoder, nowMs, keys);
    nowMs += kLoneEscMs;
    Drain(decoder, nowMs, keys);
    Check(decoder.SettleInMs(nowMs) == -1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    bool metaBit8 = data[0] & 1;
    size_t cutEvery = 1 + data[1] % 8;
    std::string_view text(reinterpret_cast<const char*>(data + 2), size - 2);

    // The whole text in one burst.
    KeyDecoder whole(metaBit8);
    std::vector<PcKey> wholeKeys;
    uint64_t wholeNow = 1000;
    whole.Feed(text);
    Settle(whole, wholeNow, wholeKeys);

    // The same bytes in bursts without a pause between them.
    KeyDecoder cut(metaBit8);
    std::vector<PcKey> cutKeys;
    uint64_t cutNow = 1000;
    for (size_t at = 0; at < text.size(); at += cutEvery) {
        cut.Feed(text.substr(at, cutEvery));
        Drain(cut, cutNow, cutKeys);
        Check(cut.SettleInMs(cutNow) <= kLoneEscMs);
    }
    Settle(cut, cutNow, cutKeys);
    Check(cutKeys == wholeKeys);

    // Bursts with pauses (the low bits of each byte): any outcome, but none stuck.
    KeyDecoder paused(metaBit8);
    std::vector<PcKey> pausedKeys;
    uint64_t pausedNow = 1000;
    for (size_t at = 0; at < text.size(); at += cutEvery) {
        paused.Feed(text.substr(at, cutEvery));
        pausedNow += static_cast<uint8_t>(text[at]) % 4 * 10;
        Drain(paused, pausedNow, pausedKeys);
    }
    Settle(paused, pausedNow, pausedKeys);
    return 0;
}
