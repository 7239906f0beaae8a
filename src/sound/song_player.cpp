#include "sound/song_player.h"

#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/audio_engine.h"

namespace {

// While a changed copy waits, the old one is rendered a frame at a time, so
// the frame that begins the next row is known exactly.
constexpr uint32_t kSwitchProbeFrames = 1;
// About 5 ms at the device rate: long enough that the switch makes no
// click, short enough that no echo of the old copy is heard.
constexpr uint32_t kFadeFrames = kAudioRateHz / 200;
constexpr uint32_t kPieceFrames = 4096;

// Owned by whoever holds the lock: the audio thread while it mixes, the
// main flow only to exchange modules it has prepared.
struct Player {
    std::mutex lock;
    openmpt_module* current = nullptr;
    openmpt_module* pending = nullptr;  // waits for the next row boundary
    int pendingOrder = -1, pendingRow = -1;  // where it was handed over
    // The play order edits since the position was handed over, oldest first.
    std::vector<OrderShift> pendingShifts;
    openmpt_module* fading = nullptr;  // the old copy while it fades out
    uint32_t fadeDone = 0;
};

Player player;

class SongSource : public AudioSource {
public:
    bool Mix(int32_t* into, uint32_t frames, int64_t) override { return MixSongPlayer(into, frames); }
};
SongSource source;
SongInterpolation interpolation = SongInterpolation::kAmiga;
// The last mixed position, packed as three 16-bit fields (each + 1).
std::atomic<uint64_t> heardPosition{0};
std::atomic<void (*)()> positionListener{nullptr};

uint64_t Pack(const SongPosition& p) {
    return uint64_t(uint16_t(p.order + 1)) << 32 | uint64_t(uint16_t(p.row + 1)) << 16 | uint16_t(p.pattern + 1);
}

SongPosition Unpack(uint64_t packed) {
    return {int((packed >> 32) & 0xFFFF) - 1, int((packed >> 16) & 0xFFFF) - 1, int(packed & 0xFFFF) - 1};
}

SongPosition PositionOf(openmpt_module* module) {
    return {openmpt_module_get_current_order(module), openmpt_module_get_current_row(module),
            openmpt_module_get_current_pattern(module)};
}

void Publish(const SongPosition& position) {
    if (heardPosition.exchange(Pack(position)) == Pack(position)) return;
    if (auto listener = positionListener.load()) listener();
}

// The new copy starts at the beginning of the row the old one has just
// entered, with every sample where continuous playback would have it; the
// row's first frame, which the old copy has already played, is skipped.
void SwitchNow() {
    SongPosition at = PositionOf(player.current);
    int order = at.order;
    for (const OrderShift& shift : player.pendingShifts)
        if (order >= shift.from) order += shift.by;
    openmpt_module_set_position_order_row(player.pending, order, at.row);
    int16_t played;
    openmpt_module_read_mono(player.pending, kAudioRateHz, 1, &played);
    FreeSongModule(player.fading);
    player.fading = player.current;
    player.current = player.pending;
    player.pending = nullptr;
    player.fadeDone = 0;
}

// Equal-gain crossfade: correlated signals (the same song) keep their level.
void BlendFading(int16_t* piece, size_t count) {
    int16_t old[kPieceFrames];
    size_t got = openmpt_module_read_mono(player.fading, kAudioRateHz, count, old);
    std::fill(old + got, old + count, int16_t{0});
    for (size_t i = 0; i < count; ++i) {
        int32_t in = static_cast<int32_t>(player.fadeDone + i + 1);
        int32_t mixed = (piece[i] * in + old[i] * (int32_t(kFadeFrames) - in)) / int32_t(kFadeFrames);
        piece[i] = static_cast<int16_t>(mixed);
    }
    player.fadeDone += static_cast<uint32_t>(count);
    if (player.fadeDone >= kFadeFrames) {
        FreeSongModule(player.fading);
        player.fading = nullptr;
    }
}

void Retire(openmpt_module*& module) {
    FreeSongModule(module);
    module = nullptr;
}

}  // namespace

void SetSongInterpolation(SongInterpolation chosen) { interpolation = chosen; }

SongInterpolation CurrentSongInterpolation() { return interpolation; }

openmpt_module* LoadSongModule(const std::vector<uint8_t>& bytes, int repeats) {
    const char* amiga = interpolation == SongInterpolation::kAmiga ? "1" : "0";
    const openmpt_module_initial_ctl settings[] = {{"seek.sync_samples", "1"},
                                                   {"play.at_end", "stop"},
                                                   {"render.resampler.emulate_amiga", amiga},
                                                   {"dither", "0"},
                                                   {nullptr, nullptr}};
    openmpt_module* module =
        openmpt_module_create_from_memory2(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                           openmpt_error_func_ignore, nullptr, nullptr, nullptr, settings);
    if (module != nullptr) openmpt_module_set_repeat_count(module, repeats);
    return module;
}

void FreeSongModule(openmpt_module* module) {
    if (module != nullptr) openmpt_module_destroy(module);
}

bool StartSongPlayer(const std::vector<uint8_t>& bytes, int order, int row) {
    openmpt_module* module = LoadSongModule(bytes, -1);
    if (module == nullptr) return false;
    if (order != 0 || row != 0) openmpt_module_set_position_order_row(module, order, row);
    StopSongPlayer();
    {
        std::lock_guard<std::mutex> hold(player.lock);
        player.current = module;
    }
    AddAudioSource(&source);
    return true;
}

bool SwitchSongPlayer(const std::vector<uint8_t>& bytes, OrderShift shift) {
    openmpt_module* module = LoadSongModule(bytes, -1);
    if (module == nullptr) return false;
    openmpt_module* dropped = module;
    {
        std::lock_guard<std::mutex> hold(player.lock);
        if (player.current != nullptr) {
            std::swap(dropped, player.pending);
            player.pendingOrder = openmpt_module_get_current_order(player.current);
            player.pendingRow = openmpt_module_get_current_row(player.current);
            // A copy still waiting was made from the playing one by the shifts so far.
            if (dropped == nullptr) player.pendingShifts.clear();
            if (shift.by != 0) player.pendingShifts.push_back(shift);
        }
    }
    FreeSongModule(dropped);
    return true;
}

void StopSongPlayer() {
    openmpt_module* modules[3];
    {
        std::lock_guard<std::mutex> hold(player.lock);
        modules[0] = player.current;
        modules[1] = player.pending;
        modules[2] = player.fading;
        player.current = player.pending = player.fading = nullptr;
    }
    RemoveAudioSource(&source);
    for (openmpt_module* module : modules) FreeSongModule(module);
    heardPosition = 0;
}

bool SongPlayerActive() {
    std::lock_guard<std::mutex> hold(player.lock);
    return player.current != nullptr;
}

SongPosition SongPlayerPosition() { return Unpack(heardPosition.load()); }

void SetSongPositionListener(void (*listener)()) { positionListener = listener; }

bool MixSongPlayer(int32_t* into, uint32_t frames) {
    std::lock_guard<std::mutex> hold(player.lock);
    if (player.current == nullptr) return false;
    int16_t piece[kPieceFrames];
    for (uint32_t done = 0; done < frames;) {
        uint32_t want = std::min(frames - done, kPieceFrames);
        if (player.pending != nullptr) want = std::min(want, kSwitchProbeFrames);
        if (player.fading != nullptr) want = std::min(want, kFadeFrames - player.fadeDone);
        size_t got = openmpt_module_read_mono(player.current, kAudioRateHz, want, piece);
        if (player.fading != nullptr) BlendFading(piece, got);
        for (size_t i = 0; i < got; ++i) into[done + i] += piece[i];
        done += static_cast<uint32_t>(got);
        if (got < want) {
            // The end of a song that does not loop back.
            Retire(player.current);
            Retire(player.pending);
            Retire(player.fading);
            Publish(SongPosition{});
            return true;
        }
        if (player.pending != nullptr && (openmpt_module_get_current_order(player.current) != player.pendingOrder ||
                                          openmpt_module_get_current_row(player.current) != player.pendingRow))
            SwitchNow();
    }
    Publish(PositionOf(player.current));
    return true;
}

void ResetSongPlayer() {
    StopSongPlayer();
    positionListener = nullptr;
    interpolation = SongInterpolation::kAmiga;
}
