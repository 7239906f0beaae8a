#include "song/song_history.h"

#include <algorithm>
#include <array>
#include <deque>
#include <optional>
#include <string>

#include "platform/heap.h"
#include "song/song.h"
#include "song/song_marks.h"
#include "ui/messages.h"

namespace {

// A track's cells: the block's four channels and the channels beyond them.
struct TrackCells {
    std::array<TrackCell, kCellsPerTrack> cells;
    std::vector<TrackCell> extra;
    bool operator==(const TrackCells&) const = default;
    size_t Bytes() const { return sizeof cells + extra.size() * sizeof(TrackCell); }
};

// CaptureVoice, SameVoice and PutVoice list these fields one by one, CaptureVoice by position. A
// field added here has to go into all three, or edits to it are missed or not put back.
struct VoiceState {
    std::string name;
    uint8_t volume = 0;
    uint16_t length = 0;
    uint16_t loopStart = 0;
    uint16_t loopLength = 1;
    uint8_t finetune = 0;
    std::vector<uint8_t> data;
    bool operator==(const VoiceState&) const = default;
};

// The title and the play order: small, so a change keeps them whole.
struct OrderState {
    std::string title;
    uint8_t songLength = 0;
    uint8_t restartByte = 0;
    std::array<uint8_t, kSequenceLength> sequence{};
    bool operator==(const OrderState&) const = default;
};

struct SongState {
    OrderState order;
    std::array<VoiceState, kMaxVoices + 1> voices;
    std::vector<TrackCells> tracks;  // in chain order
    bool operator==(const SongState&) const = default;
};

struct VoiceChange {
    uint8_t voiceNo;
    VoiceState before, after;
    bool operator==(const VoiceChange&) const = default;
};

// Tracks first .. first + before.size() - 1 (0-based) became `after`; the
// tracks in front of and behind them stayed as they were.
struct TrackChange {
    size_t first = 0;
    std::vector<TrackCells> before, after;
    bool operator==(const TrackChange&) const = default;
};

// orderBefore and orderAfter are set together or not at all: ChangeBytes and Apply test only the
// first before they read the second.
struct SongChange {
    EditPlace placeBefore, placeAfter;
    std::optional<OrderState> orderBefore, orderAfter;
    std::vector<VoiceChange> voices;
    std::optional<TrackChange> tracks;
    size_t bytes = 0;
};

// Where the baseline differs from the song last saved, followed part by part
// as the baseline changes, so that the changed mark after an undo or a redo
// costs no comparison of the whole song.
struct SavedDifference {
    bool order = false;
    uint32_t voices = 0;       // bit n: voice n
    std::vector<bool> tracks;  // by the baseline's track positions
    size_t differentTracks = 0;
};

struct History {
    bool open = false;
    SongState baseline;   // the song as the last change left it
    bool onDisk = false;  // `saved` holds the song as it is in the module file
    SongState saved;
    SavedDifference difference;
    std::deque<SongChange> changes;
    size_t undoable = 0;  // changes[0 .. undoable - 1] are in the song
    size_t bytes = 0;
    size_t maxChanges = kHistoryChanges;
    size_t maxBytes = kHistoryBytes;
    EditPlace placeBefore;
    PlaceSource placeSource = nullptr;
};

History history;

// Set by tests; outlives ResetHistory, which each start of the program runs.
struct MarkCheck {
    bool on = false;
    std::string fault;
};
MarkCheck markCheck;

EditPlace CurrentPlace() { return history.placeSource != nullptr ? history.placeSource() : EditPlace{}; }

VoiceState CaptureVoice(const VoiceSlot& slot) {
    return {slot.name, slot.volume, slot.length, slot.loopStart, slot.loopLength, slot.finetune, slot.data};
}

bool SameVoice(const VoiceSlot& slot, const VoiceState& state) {
    return slot.name == state.name && slot.volume == state.volume && slot.length == state.length &&
           slot.loopStart == state.loopStart && slot.loopLength == state.loopLength &&
           slot.finetune == state.finetune && slot.data == state.data;
}

void PutVoice(VoiceSlot& slot, const VoiceState& state) {
    slot.name = state.name;
    slot.volume = state.volume;
    slot.length = state.length;
    slot.loopStart = state.loopStart;
    slot.loopLength = state.loopLength;
    slot.finetune = state.finetune;
    slot.data = state.data;
}

OrderState CaptureOrder() {
    OrderState order{Song.title, Song.songLength, Song.restartByte, {}};
    std::copy_n(Song.sequence, kSequenceLength, order.sequence.begin());
    return order;
}

void PutOrder(const OrderState& order) {
    Song.title = order.title;
    Song.songLength = order.songLength;
    Song.restartByte = order.restartByte;
    std::copy(order.sequence.begin(), order.sequence.end(), Song.sequence);
}

TrackCells CaptureTrack(const TrackBlock& block) {
    TrackCells track;
    std::copy_n(block.cells, kCellsPerTrack, track.cells.begin());
    track.extra = block.extra;
    return track;
}

bool SameTrack(const TrackBlock& block, const TrackCells& track) {
    return std::equal(track.cells.begin(), track.cells.end(), block.cells) && track.extra == block.extra;
}

void PutTrack(TrackBlock& block, const TrackCells& track) {
    std::copy(track.cells.begin(), track.cells.end(), block.cells);
    block.extra = track.extra;
}

// Leaves out the header block, so index 0 is track 1. The pointers hold only until a block is
// freed.
std::vector<const TrackBlock*> ChainBlocks() {
    std::vector<const TrackBlock*> blocks;
    for (const TrackBlock* b = Song.chain.chainHead->next; b != nullptr; b = b->next) blocks.push_back(b);
    return blocks;
}

SongState CaptureSong() {
    SongState state{CaptureOrder(), {}, {}};
    for (int v = 0; v <= kMaxVoices; ++v) state.voices[v] = CaptureVoice(Song.voices[v]);
    for (const TrackBlock* block : ChainBlocks()) state.tracks.push_back(CaptureTrack(*block));
    return state;
}

// The smallest run of tracks whose replacement turns the baseline's tracks
// into the chain's; none when they are the same.
std::optional<TrackChange> DiffTracks() {
    const std::vector<TrackCells>& base = history.baseline.tracks;
    std::vector<const TrackBlock*> blocks = ChainBlocks();
    size_t nb = base.size(), nc = blocks.size();
    size_t front = 0;
    while (front < nb && front < nc && SameTrack(*blocks[front], base[front])) ++front;
    if (front == nb && front == nc) return std::nullopt;
    size_t back = 0;
    while (back < nb - front && back < nc - front && SameTrack(*blocks[nc - 1 - back], base[nb - 1 - back])) ++back;
    TrackChange change{
        front, {base.begin() + static_cast<ptrdiff_t>(front), base.end() - static_cast<ptrdiff_t>(back)}, {}};
    for (size_t i = front; i < nc - back; ++i) change.after.push_back(CaptureTrack(*blocks[i]));
    return change;
}

void SpliceTracks(std::vector<TrackCells>& tracks, const TrackChange& change, bool undo) {
    const std::vector<TrackCells>& removed = undo ? change.after : change.before;
    const std::vector<TrackCells>& inserted = undo ? change.before : change.after;
    // Tracks that only changed are overwritten in place: moving every track
    // behind them would cost as much as the song is long.
    auto first = tracks.begin() + static_cast<ptrdiff_t>(change.first);
    size_t kept = std::min(removed.size(), inserted.size());
    first = std::copy_n(inserted.begin(), kept, first);
    first = tracks.erase(first, first + static_cast<ptrdiff_t>(removed.size() - kept));
    tracks.insert(first, inserted.begin() + static_cast<ptrdiff_t>(kept), inserted.end());
}

// The marked tracks that differ from the baseline, as the run from the
// first to the last of them; the chain itself is as the baseline has it.
std::optional<TrackChange> DiffMarkedTracks(const std::vector<TrackMark>& marks) {
    const std::vector<TrackCells>& base = history.baseline.tracks;
    const TrackMark* first = nullptr;
    size_t last = 0;
    for (const TrackMark& mark : marks) {
        size_t at = static_cast<size_t>(mark.trackNo - 1);
        if (at >= base.size()) return DiffTracks();  // the chain moved after all
        if (SameTrack(*mark.block, base[at])) continue;
        if (first == nullptr || at < static_cast<size_t>(first->trackNo - 1)) first = &mark;
        last = std::max(last, at);
    }
    if (first == nullptr) return std::nullopt;
    size_t from = static_cast<size_t>(first->trackNo - 1);
    TrackChange change{
        from, {base.begin() + static_cast<ptrdiff_t>(from), base.begin() + static_cast<ptrdiff_t>(last + 1)}, {}};
    const TrackBlock* block = first->block;
    for (size_t i = from; i <= last; ++i, block = block->next) change.after.push_back(CaptureTrack(*block));
    return change;
}

// What differs between the song and the baseline, looking at the marked
// voices and tracks only; the title and the play order are always compared.
SongChange FindChange(const SongMarks& marks) {
    SongChange change;
    const SongState& base = history.baseline;
    OrderState order = CaptureOrder();
    if (order != base.order) {
        change.orderBefore = base.order;
        change.orderAfter = std::move(order);
    }
    for (int v = 1; v <= kMaxVoices; ++v) {
        if ((marks.voices >> v & 1) == 0 || SameVoice(Song.voices[v], base.voices[v])) continue;
        change.voices.push_back({static_cast<uint8_t>(v), base.voices[v], CaptureVoice(Song.voices[v])});
    }
    change.tracks = marks.chain ? DiffTracks() : DiffMarkedTracks(marks.tracks);
    return change;
}

void CommitToBaseline(const SongChange& change) {
    SongState& base = history.baseline;
    if (change.orderAfter) base.order = *change.orderAfter;
    for (const VoiceChange& v : change.voices) base.voices[v.voiceNo] = v.after;
    if (change.tracks) SpliceTracks(base.tracks, *change.tracks, false);
}

// For tests: a change the marks missed would be a change the history never records.
void CheckMarkedChange(const SongChange& marked) {
    if (!markCheck.fault.empty()) return;
    SongChange full = FindChange(SongMarks{~uint32_t{0}, true, {}});
    if (full.orderAfter != marked.orderAfter) markCheck.fault = "the title or the play order";
    for (const VoiceChange& v : full.voices)
        if (std::find(marked.voices.begin(), marked.voices.end(), v) == marked.voices.end())
            markCheck.fault = "voice " + std::to_string(v.voiceNo) + " was not marked";
    if (full.tracks != marked.tracks)
        markCheck.fault = full.tracks ? "track " + std::to_string(full.tracks->first + 1) + " was not marked"
                                      : "a marked track differs where the song does not";
}

bool TrackDiffersFromSaved(size_t at) {
    const std::vector<TrackCells>& saved = history.saved.tracks;
    return at >= saved.size() || history.baseline.tracks[at] != saved[at];
}

void FollowSavedTrack(size_t at) {
    SavedDifference& d = history.difference;
    bool differs = TrackDiffersFromSaved(at);
    if (d.tracks[at] == differs) return;
    d.tracks[at] = differs;
    d.differentTracks = differs ? d.differentTracks + 1 : d.differentTracks - 1;
}

void FollowSavedVoice(int v) {
    uint32_t bit = uint32_t{1} << v;
    bool differs = history.baseline.voices[v] != history.saved.voices[v];
    history.difference.voices = differs ? history.difference.voices | bit : history.difference.voices & ~bit;
}

void CompareTracksWithSaved() {
    history.difference.tracks.assign(history.baseline.tracks.size(), false);
    history.difference.differentTracks = 0;
    for (size_t i = 0; i < history.baseline.tracks.size(); ++i) FollowSavedTrack(i);
}

// The whole difference, compared anew: at the start and after a save.
void CompareWithSaved() {
    history.difference.order = history.baseline.order != history.saved.order;
    for (int v = 0; v <= kMaxVoices; ++v) FollowSavedVoice(v);
    CompareTracksWithSaved();
}

// After the baseline took the change: the parts it touched are compared
// again; tracks added or removed move every place behind them.
void FollowSaved(const SongChange& change) {
    if (change.orderBefore) history.difference.order = history.baseline.order != history.saved.order;
    for (const VoiceChange& v : change.voices) FollowSavedVoice(v.voiceNo);
    if (!change.tracks) return;
    const TrackChange& t = *change.tracks;
    if (t.before.size() != t.after.size()) {
        CompareTracksWithSaved();
        return;
    }
    for (size_t i = t.first; i < t.first + t.after.size(); ++i) FollowSavedTrack(i);
}

bool SameAsSaved() {
    const SavedDifference& d = history.difference;
    return history.onDisk && !d.order && d.voices == 0 && d.differentTracks == 0 &&
           history.baseline.tracks.size() == history.saved.tracks.size();
}

// Replaces `count` tracks of the chain from the 0-based position `first` by
// `cells`; blocks that stay keep their place in memory.
void ReplaceChainTracks(size_t first, size_t count, const std::vector<TrackCells>& cells) {
    TrackBlock* before = Song.chain.chainHead;
    for (size_t i = 0; i < first; ++i) before = before->next;
    size_t kept = std::min(count, cells.size());
    for (size_t i = 0; i < kept; ++i) {
        before = before->next;
        PutTrack(*before, cells[i]);
        MarkTrackChanged(before, static_cast<int>(first + i + 1));
    }
    for (size_t i = kept; i < count; ++i) {
        TrackBlock* doomed = before->next;
        before->next = doomed->next;
        if (doomed->next != nullptr) doomed->next->prev = before;
        FreeTrackBlock(doomed);
    }
    for (size_t i = kept; i < cells.size(); ++i) {
        // The memory was checked for the whole step before anything changed.
        before = InsertTrackAfter(before);
        PutTrack(*before, cells[i]);
    }
}

size_t ChangeBytes(const SongChange& change) {
    size_t bytes = sizeof(SongChange);
    if (change.orderBefore)
        bytes += 2 * sizeof(OrderState) + change.orderBefore->title.size() + change.orderAfter->title.size();
    for (const VoiceChange& v : change.voices)
        bytes += sizeof(VoiceChange) + v.before.data.size() + v.after.data.size() + v.before.name.size() +
                 v.after.name.size();
    if (change.tracks) {
        for (const TrackCells& t : change.tracks->before) bytes += t.Bytes();
        for (const TrackCells& t : change.tracks->after) bytes += t.Bytes();
    }
    return bytes;
}

void Record(SongChange&& change) {
    change.bytes = ChangeBytes(change);
    // Undone changes no longer fit the song once a new one is made, so they go before the append;
    // `undoable` then marks the end of the list again.
    while (history.changes.size() > history.undoable) {
        history.bytes -= history.changes.back().bytes;
        history.changes.pop_back();
    }
    history.bytes += change.bytes;
    history.changes.push_back(std::move(change));
    ++history.undoable;
    // The newest change stays even if it alone exceeds maxBytes, so the last action can still be
    // undone. `undoable` equals the list's length here, so an entry dropped from the front lowers
    // both by one.
    while (history.changes.size() > 1 &&
           (history.changes.size() > history.maxChanges || history.bytes > history.maxBytes)) {
        history.bytes -= history.changes.front().bytes;
        history.changes.pop_front();
        --history.undoable;
    }
}

// Bytes of the song's heap budget that going to the other side of the change takes.
int64_t BytesNeeded(const SongChange& change, bool undo) {
    int64_t need = 0;
    for (const VoiceChange& v : change.voices)
        need += static_cast<int64_t>((undo ? v.before : v.after).data.size()) -
                static_cast<int64_t>(Song.voices[v.voiceNo].data.size());
    if (change.tracks) {
        int64_t blocks =
            static_cast<int64_t>(change.tracks->before.size()) - static_cast<int64_t>(change.tracks->after.size());
        need += (undo ? blocks : -blocks) * TrackBlockBytes();
    }
    return need;
}

HistoryStep Apply(const SongChange& change, bool undo) {
    HistoryStep step;
    int64_t need = BytesNeeded(change, undo);
    if (need > 0) {
        ReportNoMemory(static_cast<int32_t>(std::min<int64_t>(need, INT32_MAX)));
        if (ErrorFlag) {
            step.result = HistoryStep::kRefused;
            return step;
        }
    }
    // Every block is given back before any is taken, so the check above covers the whole step.
    for (const VoiceChange& v : change.voices) HeapGive(static_cast<uint32_t>(Song.voices[v.voiceNo].data.size()));
    if (change.tracks) {
        const TrackChange& t = *change.tracks;
        ReplaceChainTracks(t.first, (undo ? t.after : t.before).size(), undo ? t.before : t.after);
        SpliceTracks(history.baseline.tracks, t, undo);
        Song.trackCount = static_cast<uint8_t>(history.baseline.tracks.size());
        Song.chain.currentTrackNo = std::min(Song.chain.currentTrackNo, Song.trackCount);
        Song.chain.currentTrack = TrackAt(Song.chain.currentTrackNo);
        step.tracks = true;
    }
    for (const VoiceChange& v : change.voices) {
        const VoiceState& target = undo ? v.before : v.after;
        PutVoice(Song.voices[v.voiceNo], target);
        MarkVoiceChanged(v.voiceNo);
        HeapTake(static_cast<uint32_t>(target.data.size()));
        history.baseline.voices[v.voiceNo] = target;
        step.voices.push_back(v.voiceNo);
    }
    if (change.orderBefore) {
        const OrderState& target = undo ? *change.orderBefore : *change.orderAfter;
        PutOrder(target);
        history.baseline.order = target;
        step.order = true;
    }
    // The baseline was brought along above: what Apply marked is in it already.
    TakeSongMarks(MarkReader::kHistory);
    CountVoices();
    FollowSaved(change);
    if (markCheck.on && markCheck.fault.empty() &&
        SameAsSaved() != (history.onDisk && history.saved == history.baseline))
        markCheck.fault = "the difference from the saved song was lost";
    ChangedFlag = !SameAsSaved();
    step.result = HistoryStep::kDone;
    step.place = undo ? change.placeBefore : change.placeAfter;
    return step;
}

}  // namespace

// Drops the place source as well, so SetPlaceSource has to be called again afterwards.
void ResetHistory() { history = History{}; }

void SetHistoryLimits(size_t changes, size_t bytes) {
    history.maxChanges = changes;
    history.maxBytes = bytes;
}

void StartHistory(bool onDisk) {
    history.changes.clear();
    history.undoable = 0;
    history.bytes = 0;
    history.baseline = CaptureSong();
    TakeSongMarks(MarkReader::kHistory);
    history.onDisk = onDisk;
    history.saved = onDisk ? history.baseline : SongState{};
    CompareWithSaved();
    history.placeBefore = CurrentPlace();
    history.open = true;
}

void SetPlaceSource(PlaceSource source) { history.placeSource = source; }

// Commits nothing: edits made earlier and not yet committed join the next change and get this
// place.
void BeginChange() {
    if (history.open) history.placeBefore = CurrentPlace();
}

void EndChange() {
    if (!history.open) return;
    SongMarks marks = TakeSongMarks(MarkReader::kHistory);
    SongChange change = FindChange(marks);
    if (markCheck.on) CheckMarkedChange(change);
    CommitToBaseline(change);
    FollowSaved(change);
    // The mark tells whether the song differs from the one on disk, not
    // whether an action set out to change it.
    ChangedFlag = !SameAsSaved();
    if (!change.orderBefore && change.voices.empty() && !change.tracks) return;
    change.placeBefore = history.placeBefore;
    change.placeAfter = CurrentPlace();
    Record(std::move(change));
}

void TakeUnrecorded() {
    if (!history.open) return;
    SongChange change = FindChange(TakeSongMarks(MarkReader::kHistory));
    if (markCheck.on) CheckMarkedChange(change);
    const bool orderSaved = !history.difference.order;
    CommitToBaseline(change);
    // Nor does it make the song differ from the one on disk.
    if (orderSaved && change.orderBefore) history.saved.order = history.baseline.order;
    FollowSaved(change);
}

HistoryStep UndoChange() {
    // A change made outside BeginChange and EndChange is the most recent one.
    EndChange();
    if (!history.open || history.undoable == 0) return {};
    HistoryStep step = Apply(history.changes[history.undoable - 1], true);
    if (step.result == HistoryStep::kDone) --history.undoable;
    return step;
}

HistoryStep RedoChange() {
    // A stray edit committed here drops the undone changes, and the test below then finds nothing
    // to redo.
    EndChange();
    if (!history.open || history.undoable == history.changes.size()) return {};
    HistoryStep step = Apply(history.changes[history.undoable], false);
    if (step.result == HistoryStep::kDone) ++history.undoable;
    return step;
}

void NoteSongSaved() {
    if (!history.open) return;
    history.saved = CaptureSong();
    history.onDisk = true;
    CompareWithSaved();
}

void CheckHistoryMarks(bool on) {
    markCheck.on = on;
    markCheck.fault.clear();
}

const std::string& HistoryMarksFault() { return markCheck.fault; }

size_t HistoryChanges() { return history.changes.size(); }
size_t HistoryUndoable() { return history.undoable; }
size_t HistoryBytes() { return history.bytes; }
