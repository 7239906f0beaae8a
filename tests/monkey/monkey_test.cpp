// The whole program under random keys, seed by seed, on a real module and on
// a new song. After every key the song, the heap budget and the track view
// must be consistent; every frame the terminal would get must show screen
// memory; now and then the song is saved with F2 and read back by libxmp and
// libopenmpt. The quit question is answered N, file prompts get names inside
// the scratch directory. TRACVOX_MONKEY_KEYS and TRACVOX_MONKEY_SEEDS
// ("1-8" or "5") make a longer run; TRACVOX_MONKEY_TRACE=1 lists every key.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "harness/environment.h"
#include "harness/mini_terminal.h"
#include "harness/reference_readers.h"
#include "platform/frame_writer.h"
#include "platform/heap.h"
#include "platform/manual_host.h"
#include "platform/pc_keys.h"
#include "platform/screen_memory.h"
#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "shell/program_state.h"
#include "shell/song_playback.h"
#include "shell/startup.h"
#include "song/song.h"
#include "song/song_history.h"
#include "ui/screen_primitives.h"

namespace {

constexpr const char* kRealModule = "/usr/share/games/bugsquish/music/adventures.mod";
constexpr const char* kSixChannels = "/usr/share/games/freedroid/sound/starpaws.mod";
// Keys between two saves read back by the reference readers.
constexpr uint64_t kKeysPerCheckpoint = 2500;
// A key the program has not taken after this much emulated time: it hangs.
constexpr uint64_t kHangMs = 10 * 60 * 1000;
// Names a file prompt may get: all inside the scratch directory.
const char* const kPromptNames[] = {"A.WAV",     "B.MOD", "SUB/C.WAV", "MISSING/D.WAV", "SUB",
                                    "VOICE.INF", "SUB/",  "SONG.MOD",  "NEW.MOD",       "."};

// Thrown to end a run at its first fault.
struct MonkeyFault {};

bool ScreenShows(const std::string& text) {
    for (int row = 1; row <= kScreenRows; ++row) {
        std::string line;
        for (int column = 1; column <= kScreenColumns; ++column) line += static_cast<char>(VideoReadChar(column, row));
        if (line.find(text) != std::string::npos) return true;
    }
    return false;
}

// Failures recorded so far (the mini terminal records its own).
int TestParts() { return ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count(); }

std::string Describe(PcKey key) { return (key.extended ? "ext " : "") + std::to_string(key.code); }

class MonkeyHost : public ManualHost {
public:
    MonkeyHost(uint32_t seed, uint64_t keyBudget, ColourDepth depth)
        : random_(seed), budget_(keyBudget), writer_(depth), depth_(depth) {}

    uint64_t keysGiven = 0;
    uint64_t checkpoints = 0, readBack = 0;
    std::string fault;

    bool Done() const { return keysGiven >= budget_ || !fault.empty(); }

    bool WaitKey(int timeoutMs, PcKey& key) override {
        Frame();
        TopUp(true);
        if (!ManualHost::WaitKey(timeoutMs, key)) return false;
        CheckAfterKey();
        Delivered(key);
        return true;
    }
    bool KeyWaiting() override {
        TopUp(false);
        CheckHang();
        return ManualHost::KeyWaiting();
    }
    bool WaitKeyOrWake(int timeoutMs) override {
        Frame();
        TopUp(false);
        CheckHang();
        return ManualHost::WaitKeyOrWake(timeoutMs);
    }

    // A new start of the program: the terminal is cleared; when Esc ended
    // the program on the way to a checkpoint, the save comes at the editors.
    void Restarted() {
        writer_.RequestFullRedraw();
        terminal_ = MiniTerminal{};
        screenPhase = false;
        if (phase_ != Phase::kRandom) phase_ = Phase::kAwaitEditors;
    }

    void Fail(const std::string& what) {
        if (!fault.empty()) return;
        std::ostringstream text;
        text << what << " after key " << keysGiven << " (last keys:";
        for (const PcKey& k : recent_) text << ' ' << Describe(k);
        text << "); screen:";
        for (int row = 1; row <= kScreenRows; ++row) {
            text << "\n";
            for (int column = 1; column <= kScreenColumns; ++column) {
                uint8_t ch = VideoReadChar(column, row);
                text << (ch >= 32 && ch < 127 ? static_cast<char>(ch) : '.');
            }
        }
        fault = text.str();
        throw MonkeyFault{};
    }

private:
    enum class Phase { kRandom, kEscaping, kAwaitEditors, kSaving, kSaved };

    uint32_t Pick(uint32_t n) { return static_cast<uint32_t>(random_() % n); }

    void Queue(PcKey key, uint64_t afterMs = 0) { AddKey(key, afterMs); }

    // The next key once the queue is empty, from what the screen shows;
    // atKeyWait: the program waits for a key (not a poll during a sound).
    void TopUp(bool atKeyWait) {
        if (!keys.empty() || Done()) return;
        uint64_t pause = Pick(10) == 0 ? 500 + Pick(4000) : Pick(120);
        if (ScreenShows("Terminating will result in losing")) {
            if (phase_ == Phase::kEscaping) phase_ = Phase::kSaving;
            Queue(Plain('N'), pause);
            return;
        }
        if (ScreenShows("Please enter filename") || ScreenShows("Enter path-specification")) {
            const char* name = kPromptNames[Pick(std::size(kPromptNames))];
            if (Pick(6) == 0)
                Queue(Plain(key::Esc));  // an empty field: Enter aborts
            else
                for (const char* c = name; *c; ++c) Queue(Plain(static_cast<uint8_t>(*c)));
            Queue(Plain(key::Enter), pause);
            return;
        }
        switch (phase_) {
            case Phase::kEscaping:
                if (++escapes_ > 16) {
                    phase_ = Phase::kRandom;  // a dialog that Esc does not end
                    break;
                }
                // A number field takes Esc as "clear", Enter ends it.
                Queue(Plain(escapes_ % 2 == 1 ? key::Esc : key::Enter), pause);
                return;
            case Phase::kAwaitEditors:
                if (!InScreenPhase()) break;
                phase_ = Phase::kSaving;
                [[fallthrough]];
            case Phase::kSaving:
                phase_ = Phase::kSaved;
                escapes_ = 0;
                Queue(Ext(scan::F2), pause);
                return;
            case Phase::kSaved:
                if (!atKeyWait) return;
                // F2's corrections of the play order each show a box.
                if (ScreenShows("ERROR !!") && ++escapes_ < 40) {
                    Queue(Plain(key::Space), pause);
                    return;
                }
                phase_ = Phase::kRandom;
                CheckSaved();
                break;
            case Phase::kRandom: break;
        }
        if (keysGiven / kKeysPerCheckpoint > checkpoints) {
            ++checkpoints;
            phase_ = Phase::kEscaping;
            escapes_ = 0;
            Queue(Plain(key::Esc), pause);
            return;
        }
        Queue(RandomKey(), pause);
    }

    // Weighted toward the editors' keys and the dialogs' answers.
    PcKey RandomKey() {
        // clang-format off
        static const PcKey kEditorKeys[] = {
            Ext(scan::Home), Ext(scan::Up), Ext(scan::PgUp), Ext(scan::Left), Ext(scan::Right), Ext(scan::End),
            Ext(scan::Down), Ext(scan::PgDn), Ext(scan::Ins), Ext(scan::Del), Ext(scan::CtrlHome),
            Ext(scan::CtrlEnd), Ext(scan::CtrlPgUp), Ext(scan::CtrlPgDn), Ext(scan::AltT), Ext(scan::AltS),
            Ext(scan::AltR), Ext(scan::AltC), Ext(scan::AltX), Ext(scan::AltI), Ext(scan::AltD), Ext(scan::AltP),
            Ext(scan::AltU), Ext(scan::AltE), Ext(scan::AltU), Ext(scan::AltE), Ext(scan::AltM), Ext(scan::AltQ),
            Ext(scan::F1), Ext(scan::F3), Ext(scan::F4), Ext(scan::F5), Ext(scan::F6), Ext(scan::F7),
            Ext(scan::F8), Ext(scan::F10), Plain(key::CtrlP), Plain(key::CtrlL), Plain('"'), Plain(key::Space),
            Plain(key::Backspace), Plain('0'), Plain('='), Plain(key::Enter), Plain('#'), Plain('+'), Plain('-'),
            Plain('P'), Plain('D'), Plain('E'), Plain('I'), Plain('L'), Plain('M'), Plain('N'), Plain('S'),
            Plain('V'), Plain('X'), Plain(key::Tab), Plain(key::Tab), Plain('p'), Plain('s'), Plain('l')};
        // clang-format on
        static const PcKey kDialogKeys[] = {Plain('Y'),       Plain('N'),        Plain('y'),
                                            Plain('n'),       Plain(key::Enter), Plain(key::Enter),
                                            Plain(key::Esc),  Plain(key::Space), Plain(key::Backspace),
                                            Plain('.'),       Plain('-'),        Ext(scan::Left),
                                            Ext(scan::Right), Ext(scan::Up),     Ext(scan::Down),
                                            Ext(scan::Home),  Ext(scan::End),    Ext(scan::Del),
                                            Ext(scan::Ins),   Ext(scan::PgUp),   Ext(scan::PgDn),
                                            Plain(key::Tab)};
        uint32_t kind = Pick(100);
        if (kind < 40) return kEditorKeys[Pick(std::size(kEditorKeys))];
        if (kind < 65) return kDialogKeys[Pick(std::size(kDialogKeys))];
        if (kind < 72) return Plain(static_cast<uint8_t>('A' + Pick(8)));   // notes
        if (kind < 80) return Plain(static_cast<uint8_t>('0' + Pick(10)));  // octaves, numbers
        if (kind < 82) return Ext(static_cast<uint8_t>(scan::Alt1 + Pick(10)));
        if (kind < 90) return Plain(static_cast<uint8_t>(32 + Pick(95)));
        if (kind < 95) return Ext(static_cast<uint8_t>(1 + Pick(139)));
        if (kind < 96 && Pick(20) == 0) return Ext(scan::F9);
        if (kind < 97) return Ext(scan::F2);
        return Plain(static_cast<uint8_t>(Pick(256)));
    }

    void Delivered(PcKey key) {
        if (std::getenv("TRACVOX_MONKEY_TRACE") != nullptr)
            std::printf("key %llu: %s (songLength %d, tracks %d)\n", static_cast<unsigned long long>(keysGiven),
                        Describe(key).c_str(), Song.songLength, Song.trackCount);
        ++keysGiven;
        recent_.push_back(key);
        if (recent_.size() > 24) recent_.pop_front();
    }

    void CheckHang() {
        if (!keys.empty() && nowMs > keys.front().dueMs + kHangMs) Fail("a key not taken for ten minutes");
    }

    // What the terminal would get now must bring it to screen memory.
    void Frame() {
        if (!InScreenPhase()) return;
        terminal_.Apply(writer_.Build(ScreenMemory));
        if (TestParts() > testParts_) Fail("the frame holds what the mini terminal does not know");
        std::string mismatch = Mismatch(terminal_, depth_);
        if (!mismatch.empty()) Fail("the terminal differs from screen memory: " + mismatch);
    }

    void CheckAfterKey() {
        CheckHang();
        if (!InScreenPhase()) return;
        CheckSong();
        CheckTrackView();
        if (!HistoryMarksFault().empty()) Fail("the history missed a change: " + HistoryMarksFault());
        if (!PlayedCopyFault().empty()) Fail(PlayedCopyFault());
        int64_t residual = HeapResidual();
        // Open dialogs and message boxes hold their screen copies; nothing
        // may have been given back that was not taken.
        if (residual < 0) Fail("the heap budget holds less than the song: " + std::to_string(residual));
    }

    void CheckSong() {
        int length = 0;
        bool currentFound = false;
        const TrackBlock* previous = Song.chain.chainHead;
        for (const TrackBlock* t = Song.chain.chainHead->next; t != nullptr; t = t->next) {
            ++length;
            if (t->prev != previous) Fail("a track's back link is wrong");
            previous = t;
            if (t == Song.chain.currentTrack) {
                currentFound = true;
                if (Song.chain.currentTrackNo != length) Fail("currentTrackNo is not the current track's position");
            }
            if (length > 255) Fail("the chain does not end");
        }
        if (length != Song.trackCount)
            Fail("the chain holds " + std::to_string(length) + " tracks, trackCount " +
                 std::to_string(Song.trackCount));
        if (!currentFound) Fail("the current track is not in the chain");
        if (Song.maxVoice != (Song.longFormat ? 31 : 15)) Fail("maxVoice does not fit the layout");
        if (Song.usedVoices < 1 || Song.usedVoices > Song.maxVoice) Fail("usedVoices out of range");
        for (int v = 1; v <= kMaxVoices; ++v) {
            const VoiceSlot& slot = Song.voices[v];
            if (slot.length > kMaxSampleBytes) Fail("voice " + std::to_string(v) + " is too long");
            if (slot.data.size() != slot.length) Fail("voice " + std::to_string(v) + " has data of another length");
        }
    }

    void CheckTrackView() {
        int top = Seq.CurrentStep - (Seq.CursorRow - kFirstViewRow);
        int bottom = Seq.CurrentStep + (kLastViewRow - Seq.CursorRow);
        if (Seq.CursorRow < kFirstViewRow || Seq.CursorRow > kLastViewRow || top < 0 || bottom > kLastStep)
            Fail("the track view's window leaves the track");
        if (Seq.CurrentChannel < 1 || Seq.CurrentChannel > Song.channelCount)
            Fail("the cursor's channel is out of range");
        if (Seq.CurrentChannel < Seq.FirstChannel || Seq.CurrentChannel > LastShownChannel())
            Fail("the cursor's channel is not shown");
        if (Seq.StepWidth < 1 || Seq.StepWidth > 9) Fail("the step width is out of range");
    }

    // What the heap holds beyond the song's blocks and the editor screens.
    int64_t HeapResidual() const {
        int64_t used = static_cast<int64_t>(HeapBudgetFromEnvironment()) - HeapLargestFree();
        // The chain head is made before the song's channel count is known.
        int64_t song = kTrackBlockBytes + int64_t{Song.trackCount} * TrackBlockBytes() + 2 * int64_t{kScreenImageBytes};
        for (const VoiceSlot& slot : Song.voices) song += static_cast<int64_t>(slot.data.size());
        return used - song;
    }

    // After F2 at the editors: the heap holds exactly the song, and both
    // reference readers take the file (a 15-voice song without any sample
    // is refused by both, as by the players of its time).
    void CheckSaved() {
        if (ScreenShows("ERROR !!")) return;
        if (HeapResidual() != 0)
            Fail("at the editors the heap holds " + std::to_string(HeapResidual()) + " bytes more");
        std::ifstream in(Shell.ModFile, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        bool anySample = false;
        for (const VoiceSlot& slot : Song.voices) anySample = anySample || slot.length != 0;
        if (!ReferenceReadersAvailable() || (!Song.longFormat && !anySample)) return;
        ReferenceModule xmp = ReadWithLibxmp(bytes), mpt = ReadWithLibopenmpt(bytes);
        if (!xmp.loaded || !mpt.loaded)
            Fail("the saved song is refused by " + std::string(xmp.loaded ? "libopenmpt" : "libxmp"));
        if (xmp.channels != Song.channelCount || mpt.channels != Song.channelCount)
            Fail("the saved song has other channels");
        // A play order of length 0 is read as one position.
        if (Song.songLength != 0 && mpt.orders.size() != Song.songLength)
            Fail("libopenmpt reads " + std::to_string(mpt.orders.size()) + " positions, the song has " +
                 std::to_string(Song.songLength));
        ++readBack;
    }

    std::mt19937 random_;
    uint64_t budget_;
    FrameWriter writer_;
    MiniTerminal terminal_;
    ColourDepth depth_;
    Phase phase_ = Phase::kRandom;
    int escapes_ = 0;
    std::deque<PcKey> recent_;
    int testParts_ = TestParts();
};

struct MonkeyResult {
    uint64_t keys = 0, starts = 0, checkpoints = 0, readBack = 0;
    std::string fault;
};

// A scratch directory as the current directory, HOME and XDG_STATE_HOME.
class Scratch {
public:
    Scratch() {
        char pattern[] = "/tmp/tracvox-monkey-XXXXXX";
        dir_ = mkdtemp(pattern);
        old_ = std::filesystem::current_path().string();
        std::filesystem::current_path(dir_);
        std::filesystem::create_directory("SUB");
        env_.Set("HOME", dir_);
        env_.Set("XDG_STATE_HOME", dir_ + "/state");
    }
    ~Scratch() {
        std::filesystem::current_path(old_);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

private:
    std::string dir_, old_;
    ScopedEnvironment env_;
};

// module: a file to start on, or nullptr for a new song.
MonkeyResult RunMonkey(uint32_t seed, uint64_t keyBudget, const char* module) {
    Scratch scratch;
    std::vector<std::string> parameters = {"NEW", "/C"};
    if (module != nullptr) {
        std::filesystem::copy_file(module, "SONG.MOD");
        parameters = {"SONG.MOD"};
    }
    static const ColourDepth kDepths[] = {ColourDepth::kAnsi16, ColourDepth::kPalette256, ColourDepth::kTrueColour,
                                          ColourDepth::kMonochrome};
    MonkeyHost host(seed, keyBudget, kDepths[seed % 4]);
    if (seed % 2 == 1) host.cardPort = 0x220;
    SetActiveHost(&host);
    CheckHistoryMarks(true);
    CheckPlayedCopies(true);
    MonkeyResult result;
    while (!host.Done()) {
        ResetProgramState();
        host.Restarted();
        if (++result.starts > host.keysGiven + 100) {
            host.fault = "the program ends without taking keys";
            break;
        }
        try {
            RunTracvox(parameters);
        } catch (const ProgramExit&) {
        } catch (const KeysExhausted&) {
        } catch (const MonkeyFault&) {}
        host.keys.clear();
    }
    ResetProgramState();
    SetActiveHost(nullptr);
    CheckHistoryMarks(false);
    CheckPlayedCopies(false);
    result.keys = host.keysGiven;
    result.checkpoints = host.checkpoints;
    result.readBack = host.readBack;
    result.fault = host.fault;
    return result;
}

uint64_t KeysPerSeed() {
    const char* text = std::getenv("TRACVOX_MONKEY_KEYS");
    return text != nullptr ? std::strtoull(text, nullptr, 10) : 3000;
}

std::vector<uint32_t> Seeds() {
    const char* text = std::getenv("TRACVOX_MONKEY_SEEDS");
    std::string range = text != nullptr ? text : "1-2";
    size_t dash = range.find('-');
    uint32_t first = static_cast<uint32_t>(std::stoul(range.substr(0, dash)));
    uint32_t last = dash == std::string::npos ? first : static_cast<uint32_t>(std::stoul(range.substr(dash + 1)));
    std::vector<uint32_t> seeds;
    for (uint32_t s = first; s <= last; ++s) seeds.push_back(s);
    return seeds;
}

TEST(Monkey, RandomKeysKeepEverythingConsistent) {
    for (const char* module : {kRealModule, kSixChannels, static_cast<const char*>(nullptr)}) {
        if (module != nullptr && !std::filesystem::exists(module)) continue;
        std::string what = module == nullptr ? "new song" : std::filesystem::path(module).filename().string();
        for (uint32_t seed : Seeds()) {
            SCOPED_TRACE(what + ", seed " + std::to_string(seed));
            MonkeyResult r = RunMonkey(seed, KeysPerSeed(), module);
            EXPECT_EQ(r.fault, "");
            EXPECT_EQ(r.keys, KeysPerSeed()) << "the run ended early";
            std::printf("%s seed %u: %llu keys, %llu starts, %llu saves read back of %llu checkpoints\n", what.c_str(),
                        seed, static_cast<unsigned long long>(r.keys), static_cast<unsigned long long>(r.starts),
                        static_cast<unsigned long long>(r.readBack), static_cast<unsigned long long>(r.checkpoints));
        }
    }
}

}  // namespace
