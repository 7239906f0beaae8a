#include "sound/song_player.h"

#include <libopenmpt/libopenmpt.h>
#include <libopenmpt/libopenmpt_ext.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/audio_engine.h"

// The extended module: its interactive interface mutes channels as the
// song plays, without a change to the bytes.
struct SongModule {
    openmpt_module_ext* ext = nullptr;
    openmpt_module* module = nullptr;
    openmpt_module_ext_interface_interactive interactive{};
    bool interactiveFound = false;
};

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
    SongModule* current = nullptr;
    SongModule* pending = nullptr;           // waits for the next row boundary
    int pendingOrder = -1, pendingRow = -1;  // where it was handed over
    // The play order edits in the copies loaded since the one playing, oldest first.
    std::vector<OrderShift> shifts;
    SongModule* fading = nullptr;  // the old copy while it fades out
    uint32_t fadeDone = 0;
    uint64_t generation = 0;  // one more at every stop: older loads are dropped
    bool refused = false;     // the library refused the copy last loaded
};

Player player;

// Bytes handed to the loader: they replace those from `offset` on, in a
// copy that has `size` bytes from then on.
struct Patch {
    uint32_t offset = 0;
    uint32_t size = 0;
    std::vector<uint8_t> bytes;
};

// The loader thread reads the changed copies into the library. Taking in
// the whole song costs milliseconds on the largest one; on this thread it
// costs a key nothing, and the mix waits for it instead.
struct Loader {
    std::mutex lock;
    std::condition_variable work, done;
    std::vector<Patch> queue;        // handed over, not yet taken by the thread
    std::vector<OrderShift> shifts;  // of the copies in the queue
    bool loadWanted = false;
    uint64_t generation = 0;                // the player's generation the queue belongs to
    int order = -1, row = -1;               // where the last copy was handed over
    uint64_t handedOver = 0, finished = 0;  // copies, counted
    bool quit = false;
    std::thread thread;

    ~Loader() {
        {
            std::lock_guard<std::mutex> hold(lock);
            quit = true;
        }
        work.notify_all();
        if (thread.joinable()) thread.join();
    }
};

Loader loader;

class SongSource : public AudioSource {
public:
    bool Mix(int32_t* into, uint32_t frames, int64_t) override { return MixSongPlayer(into, frames); }
};
SongSource source;
// Read by the loader thread, which outlives a song and a reset.
std::atomic<SongInterpolation> interpolation{SongInterpolation::kAmiga};
// The last mixed position, packed as three 16-bit fields (each + 1).
std::atomic<uint64_t> heardPosition{0};
std::atomic<void (*)()> positionListener{nullptr};
void (*stopListener)() = nullptr;  // main flow only
std::atomic<bool> refusalHeard{false};
std::atomic<uint32_t> mutedChannels{0};
// The levels of the block last mixed, a byte each, the speed and the tempo.
std::array<std::atomic<uint8_t>, kMeteredChannels> heardLevels{};
std::atomic<uint32_t> heardTempo{0};

uint64_t Pack(const SongPosition& p) {
    return uint64_t(uint16_t(p.order + 1)) << 32 | uint64_t(uint16_t(p.row + 1)) << 16 | uint16_t(p.pattern + 1);
}

SongPosition Unpack(uint64_t packed) {
    return {int((packed >> 32) & 0xFFFF) - 1, int((packed >> 16) & 0xFFFF) - 1, int(packed & 0xFFFF) - 1};
}

SongPosition PositionOf(SongModule* song) {
    openmpt_module* module = song->module;
    return {openmpt_module_get_current_order(module), openmpt_module_get_current_row(module),
            openmpt_module_get_current_pattern(module)};
}

void ApplyMutes(SongModule* song) {
    if (song == nullptr || !song->interactiveFound) return;
    uint32_t muted = mutedChannels.load();
    int32_t channels = openmpt_module_get_num_channels(song->module);
    for (int32_t c = 0; c < channels && c < 32; ++c)
        song->interactive.set_channel_mute_status(song->ext, c, int(muted >> c & 1));
}

// A MOD's channels are panned hard left or right, so the library's mono
// level of a channel at its loudest (a full-scale sample at volume 64)
// reads about 0.55: half of it is taken as full scale, saturated.
constexpr float kFullScaleLevel = 0.5f;

void ClearLevels() {
    for (std::atomic<uint8_t>& level : heardLevels) level = 0;
}

// Levels as bytes, 255 at full scale.
void PublishLevels(SongModule* song) {
    int channels = std::min<int>(openmpt_module_get_num_channels(song->module), kMeteredChannels);
    for (int c = 0; c < channels; ++c) {
        float vu = openmpt_module_get_current_channel_vu_mono(song->module, c) / kFullScaleLevel;
        heardLevels[size_t(c)] = uint8_t(std::clamp(vu, 0.0f, 1.0f) * 255.0f + 0.5f);
    }
    heardTempo = uint32_t(openmpt_module_get_current_speed(song->module)) << 16 |
                 uint32_t(openmpt_module_get_current_tempo(song->module) & 0xFFFF);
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
    for (const OrderShift& shift : player.shifts)
        if (order >= shift.from) order += shift.by;
    player.shifts.clear();
    openmpt_module_set_position_order_row(player.pending->module, order, at.row);
    ApplyMutes(player.pending);
    int16_t played;
    openmpt_module_read_mono(player.pending->module, kAudioRateHz, 1, &played);
    FreeSongModule(player.fading);
    player.fading = player.current;
    player.current = player.pending;
    player.pending = nullptr;
    player.fadeDone = 0;
}

// Equal-gain crossfade: correlated signals (the same song) keep their level.
void BlendFading(int16_t* piece, size_t count) {
    int16_t old[kPieceFrames];
    size_t got = openmpt_module_read_mono(player.fading->module, kAudioRateHz, count, old);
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

void Retire(SongModule*& module) {
    FreeSongModule(module);
    module = nullptr;
}

// The loaded copy waits for the next row boundary after the place where it
// was handed over; a copy of a player since stopped is dropped.
void InstallLoaded(SongModule* module, uint64_t generation, int order, int row, const std::vector<OrderShift>& shifts) {
    SongModule* dropped = module;
    {
        std::lock_guard<std::mutex> hold(player.lock);
        ApplyMutes(module);  // the mutes may have changed while it loaded
        // A copy refused or dropped unplayed still made the edits the next one holds.
        if (generation == player.generation) player.shifts.insert(player.shifts.end(), shifts.begin(), shifts.end());
        if (generation == player.generation && player.current != nullptr && module == nullptr) {
            player.refused = true;
        } else if (generation == player.generation && player.current != nullptr) {
            std::swap(dropped, player.pending);
            player.pendingOrder = order;
            player.pendingRow = row;
        }
    }
    FreeSongModule(dropped);
}

void RunLoader() {
    std::vector<uint8_t> copy;
    std::unique_lock<std::mutex> hold(loader.lock);
    while (true) {
        loader.work.wait(hold, [] { return loader.quit || !loader.queue.empty(); });
        if (loader.quit) return;
        std::vector<Patch> patches = std::move(loader.queue);
        loader.queue.clear();
        std::vector<OrderShift> shifts = std::move(loader.shifts);
        loader.shifts.clear();
        bool load = std::exchange(loader.loadWanted, false);
        uint64_t ticket = loader.handedOver, generation = loader.generation;
        int order = loader.order, row = loader.row;
        hold.unlock();
        for (const Patch& p : patches) {
            copy.resize(p.size);
            std::copy(p.bytes.begin(), p.bytes.end(), copy.begin() + p.offset);
        }
        if (load) InstallLoaded(LoadSongModule(copy, -1), generation, order, row, shifts);
        hold.lock();
        loader.finished = std::max(loader.finished, ticket);
        loader.done.notify_all();
    }
}

// The caller holds loader.lock.
void HandOver(Patch&& patch) {
    if (!loader.thread.joinable()) loader.thread = std::thread(RunLoader);
    loader.queue.push_back(std::move(patch));
    loader.work.notify_one();
}

// The mix goes on only with every copy handed over before it loaded.
void AwaitLoader() {
    std::unique_lock<std::mutex> hold(loader.lock);
    uint64_t ticket = loader.handedOver;
    loader.done.wait(hold, [ticket] { return loader.finished >= ticket; });
}

}  // namespace

void SetSongInterpolation(SongInterpolation chosen) { interpolation = chosen; }

SongInterpolation CurrentSongInterpolation() { return interpolation; }

SongModule* LoadSongModule(const std::vector<uint8_t>& bytes, int repeats) {
    const char* amiga = interpolation == SongInterpolation::kAmiga ? "1" : "0";
    const openmpt_module_initial_ctl settings[] = {{"seek.sync_samples", "1"},
                                                   {"play.at_end", "stop"},
                                                   {"render.resampler.emulate_amiga", amiga},
                                                   {"dither", "0"},
                                                   {nullptr, nullptr}};
    openmpt_module_ext* ext =
        openmpt_module_ext_create_from_memory(bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr,
                                              openmpt_error_func_ignore, nullptr, nullptr, nullptr, settings);
    if (ext == nullptr) return nullptr;
    auto* song = new SongModule{ext, openmpt_module_ext_get_module(ext), {}, false};
    song->interactiveFound = openmpt_module_ext_get_interface(ext, LIBOPENMPT_EXT_C_INTERFACE_INTERACTIVE,
                                                              &song->interactive, sizeof song->interactive) != 0;
    openmpt_module_set_repeat_count(song->module, repeats);
    ApplyMutes(song);
    return song;
}

void FreeSongModule(SongModule* module) {
    if (module == nullptr) return;
    openmpt_module_ext_destroy(module->ext);
    delete module;
}

openmpt_module* LibraryModule(SongModule* module) { return module->module; }

void SetSongMutes(uint32_t channels) {
    mutedChannels = channels;
    std::lock_guard<std::mutex> hold(player.lock);
    for (SongModule* module : {player.current, player.pending, player.fading}) ApplyMutes(module);
}

uint32_t SongMutes() { return mutedChannels.load(); }

SongLevels SongPlayerLevels() {
    SongLevels levels;
    uint32_t tempo = heardTempo.load();
    for (int c = 0; c < kMeteredChannels; ++c) levels.channel[c] = heardLevels[size_t(c)].load();
    levels.speed = int(tempo >> 16);
    levels.tempo = int(tempo & 0xFFFF);
    return levels;
}

bool StartSongPlayer(const std::vector<uint8_t>& bytes, int order, int row) {
    SongModule* module = LoadSongModule(bytes, -1);
    if (module == nullptr) return false;
    if (order != 0 || row != 0) openmpt_module_set_position_order_row(module->module, order, row);
    StopSongPlayer();
    uint64_t generation;
    {
        std::lock_guard<std::mutex> hold(player.lock);
        player.current = module;
        generation = player.generation;
    }
    {
        // The loader's copy, which later changes patch.
        std::lock_guard<std::mutex> hold(loader.lock);
        loader.generation = generation;
        HandOver({0, static_cast<uint32_t>(bytes.size()), bytes});
    }
    AddAudioSource(&source);
    return true;
}

void SwitchSongPlayer(const std::vector<uint8_t>& bytes, const std::vector<ByteRange>& changed, OrderShift shift) {
    if (changed.empty()) return;
    SongPosition at;
    {
        std::lock_guard<std::mutex> hold(player.lock);
        if (player.current == nullptr) return;
        at = PositionOf(player.current);
    }
    std::lock_guard<std::mutex> hold(loader.lock);
    for (const ByteRange& r : changed) {
        auto from = bytes.begin() + r.offset;
        HandOver({r.offset, static_cast<uint32_t>(bytes.size()), {from, from + r.length}});
    }
    if (shift.by != 0) loader.shifts.push_back(shift);
    loader.loadWanted = true;
    loader.order = at.order;
    loader.row = at.row;
    ++loader.handedOver;
}

bool SongPlayerRefusedCopy() { return refusalHeard.exchange(false); }

void StopSongPlayer() {
    SongModule* modules[3];
    {
        std::lock_guard<std::mutex> hold(loader.lock);
        loader.queue.clear();
        loader.shifts.clear();
        loader.loadWanted = false;
        loader.finished = loader.handedOver;
    }
    loader.done.notify_all();
    {
        std::lock_guard<std::mutex> hold(player.lock);
        ++player.generation;
        player.refused = false;
        player.shifts.clear();
        modules[0] = player.current;
        modules[1] = player.pending;
        modules[2] = player.fading;
        player.current = player.pending = player.fading = nullptr;
    }
    RemoveAudioSource(&source);
    for (SongModule* module : modules) FreeSongModule(module);
    heardPosition = 0;
    ClearLevels();
    heardTempo = 0;
    refusalHeard = false;
    if (modules[0] != nullptr && stopListener != nullptr) stopListener();
}

bool SongPlayerActive() {
    std::lock_guard<std::mutex> hold(player.lock);
    return player.current != nullptr;
}

SongPosition SongPlayerPosition() { return Unpack(heardPosition.load()); }

void SetSongPositionListener(void (*listener)()) { positionListener = listener; }

void SetSongStopListener(void (*listener)()) { stopListener = listener; }

bool MixSongPlayer(int32_t* into, uint32_t frames) {
    AwaitLoader();
    std::lock_guard<std::mutex> hold(player.lock);
    if (player.current == nullptr) return false;
    if (std::exchange(player.refused, false)) {
        refusalHeard = true;
        if (auto listener = positionListener.load()) listener();
    }
    int16_t piece[kPieceFrames];
    for (uint32_t done = 0; done < frames;) {
        uint32_t want = std::min(frames - done, kPieceFrames);
        if (player.pending != nullptr) want = std::min(want, kSwitchProbeFrames);
        if (player.fading != nullptr) want = std::min(want, kFadeFrames - player.fadeDone);
        size_t got = openmpt_module_read_mono(player.current->module, kAudioRateHz, want, piece);
        if (player.fading != nullptr) BlendFading(piece, got);
        for (size_t i = 0; i < got; ++i) into[done + i] += piece[i];
        done += static_cast<uint32_t>(got);
        if (got < want) {
            // The end of a song that does not loop back.
            Retire(player.current);
            Retire(player.pending);
            Retire(player.fading);
            ClearLevels();
            heardTempo = 0;
            Publish(SongPosition{});
            return true;
        }
        if (player.pending != nullptr &&
            (openmpt_module_get_current_order(player.current->module) != player.pendingOrder ||
             openmpt_module_get_current_row(player.current->module) != player.pendingRow))
            SwitchNow();
    }
    PublishLevels(player.current);
    Publish(PositionOf(player.current));
    return true;
}

void ResetSongPlayer() {
    StopSongPlayer();
    positionListener = nullptr;
    stopListener = nullptr;
    interpolation = SongInterpolation::kAmiga;
    mutedChannels = 0;
}
