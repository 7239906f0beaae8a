/*
 * Keeps the song being edited and accounts for the memory it takes. Track blocks and samples are
 * ordinary C++ allocations, but their sizes are also charged to a budget with HeapTake and
 * returned with HeapGive, so both sides must agree on the bytes. The tracks hang behind a head
 * block that is itself no track. ResetSong leaves the chain without that head; InitSong supplies a
 * new one.
 */
#include "song/song.h"

#include <algorithm>

#include "platform/heap.h"
#include "song/note_tables.h"
#include "song/song_marks.h"
#include "ui/console.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

ModSong Song;
bool ChangedFlag = false;
uint8_t SampleBuffer[kSampleBufferBytes];
std::string InfoFileTag;

namespace {

void ReleaseChain() {
    TrackBlock* block = Song.chain.chainHead;
    while (block != nullptr) {
        TrackBlock* next = block->next;
        FreeTrackBlock(block);
        block = next;
    }
}

}  // namespace

void ResetSong() {
    ReleaseChain();
    // Must precede the assignment below, which frees the sample vectors without telling the
    // budget.
    for (int v = 0; v <= kMaxVoices; ++v) HeapGive(static_cast<uint32_t>(Song.voices[v].data.size()));
    Song = ModSong{};
    MarkWholeSong();
    ChangedFlag = false;
    InfoFileTag.clear();
}

uint32_t TrackBlockBytes() {
    // Eight channels give 1288 + 4 * 320 = 2568 bytes; four or fewer give 1288.
    int extra = std::max(Song.channelCount - kChannels, 0);
    return kTrackBlockBytes + kExtraChannelBytes * static_cast<uint32_t>(extra);
}

TrackBlock* NewTrackBlock() {
    if (!HeapTake(TrackBlockBytes())) return nullptr;
    TrackBlock* block = new TrackBlock{};
    block->extra.resize(size_t{kStepsPerTrack} * static_cast<size_t>(std::max(Song.channelCount - kChannels, 0)));
    return block;
}

void FreeTrackBlock(TrackBlock* block) {
    MarkChainChanged();
    // Sized from the block itself, since Song.channelCount may have changed after it was taken.
    uint32_t bytes = kTrackBlockBytes + kExtraChannelBytes * static_cast<uint32_t>(block->ExtraChannels());
    delete block;
    HeapGive(bytes);
}

TrackBlock* TrackAt(int n) {
    TrackBlock* block = Song.chain.chainHead;
    // Starting at the head, one step reaches track 1; an n past the end yields nullptr.
    for (int i = 0; i < n && block != nullptr; ++i) block = block->next;
    return n >= 1 ? block : nullptr;
}

TrackBlock* InsertTrackAfter(TrackBlock* after) {
    TrackBlock* block = NewTrackBlock();
    if (block == nullptr) return nullptr;
    // Song.trackCount is left to the caller.
    MarkChainChanged();
    block->prev = after;
    block->next = after->next;
    if (after->next != nullptr) after->next->prev = block;
    after->next = block;
    return block;
}

void InitSong() {
    // A song left from an earlier start (tests run the program again) goes first.
    ResetSong();
    InfoFileTag = Cut("by " + CreditText() + "\n\r" + std::string(5, '\0'), 25);
    DefaultCell = EmptyCell;
    for (VoiceSlot& slot : Song.voices) slot = VoiceSlot{};
    // Start-up cannot go on without this block; it still writes on the plain console.
    Song.chain.chainHead = NewTrackBlock();
    if (Song.chain.chainHead == nullptr) FatalError("Not enough memory");
    Song.chain.currentTrack = Song.chain.chainHead;
    for (uint8_t& entry : Song.sequence) entry = 0;
}

void CountVoices() {
    Song.maxVoice = Song.longFormat ? 31 : 15;
    // This ends as the highest filled slot, not a tally: samples in 2 and 7 alone give 7, and none
    // gives 1.
    Song.usedVoices = 1;
    for (int i = 1; i <= Song.maxVoice; ++i)
        if (Song.voices[i].length != 0) Song.usedVoices = static_cast<uint8_t>(i);
}

bool AllocVoiceData(int voiceNo, uint16_t n) {
    VoiceSlot& slot = Song.voices[voiceNo];
    MarkVoiceChanged(voiceNo);
    // The old bytes return to the budget before the check, so a refusal cannot bring the old
    // sample back.
    if (!slot.data.empty()) ReleaseVoiceData(voiceNo);
    if (n == 0) return true;
    if (!ErrorFlag && HeapLargestFree() - n >= kMemoryReserveBytes && HeapTake(n)) {
        slot.data.assign(n, 128);
        slot.length = n;
        return true;
    }
    ErrorFlag = true;
    slot.length = 0;
    return false;
}

void ReleaseVoiceData(int voiceNo) {
    VoiceSlot& slot = Song.voices[voiceNo];
    MarkVoiceChanged(voiceNo);
    if (!slot.data.empty()) {
        HeapGive(static_cast<uint32_t>(slot.data.size()));
        slot.data.clear();
        // clear() alone keeps the vector's capacity.
        slot.data.shrink_to_fit();
        slot.length = 0;
    }
}

void FlipSampleSign(uint8_t* bytes, uint16_t n) {
    // Flipping the top bit maps 128 to 0 and back, so a second call undoes the first.
    for (uint16_t i = 0; i < n; ++i) bytes[i] ^= 0x80;
}

// Adding 8 rounds: volume 8 is 12.5 %, and 208 / 16 gives 13.
int32_t VolumePercent(uint8_t volume) { return (volume * 25 + 8) / 16; }

SongCounts CurrentSongCounts() { return {Song.songLength, Song.trackCount, Song.usedVoices, Song.maxVoice}; }
