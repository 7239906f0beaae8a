#include "shell/song_playback.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/audio_engine.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/screen_memory.h"
#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "shell/main_screen.h"
#include "shell/play_meters.h"
#include "song/mod_encoder.h"
#include "song/mod_layout.h"
#include "song/song.h"
#include "song/song_marks.h"
#include "sound/song_player.h"
#include "sound/song_render.h"
#include "ui/console.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"

namespace {

const char* const kRefusedText = "This song cannot be played";
// Row 5 left of the first channel title: backdrop in both editors.
constexpr int kMarkColumn = 1;
constexpr int kMarkRow = 5;
// The arrays for the covered backdrop and the loops that draw the mark count on exactly 7
// characters.
const std::string kMarkText = "PLAYING";
constexpr uint8_t kMarkAttr = (kRed << 4) | kYellow;

enum class PlayMode : uint8_t { kSong, kTrack };

// The row on screen is left out, so a shift of the window alone does not count as a cursor move.
struct SequenceCursorAt {
    const TrackBlock* track = nullptr;
    uint8_t step = 0;
    uint8_t channel = 0;
    bool operator==(const SequenceCursorAt&) const = default;
};

// What the played copy was made from besides the marked voices and tracks.
struct SongHead {
    std::string title;
    uint8_t songLength = 0, restartByte = 0, trackCount = 0;
    bool longFormat = false;
    std::array<uint8_t, kSequenceLength> sequence{};
    bool operator==(const SongHead&) const = default;
};

struct Playback {
    PlayMode mode = PlayMode::kSong;
    int trackNo = 1;             // the track F6 repeats
    std::vector<uint8_t> bytes;  // the copy the player has
    SongHead head;               // of the song `bytes` was made from
    SequenceCursorAt cursorBeforeKey;
    // The backdrop the "PLAYING" mark covers, read before it was first drawn.
    bool underMarkRead = false;
    uint8_t underChars[7] = {};
    uint8_t underAttrs[7] = {};
};

Playback playback;

// Set by tests; outlives ResetSongPlayback.
struct CopyCheck {
    bool on = false;
    std::string fault;
};
CopyCheck copyCheck;

void WakeMainFlow() { ActiveHost().Wake(); }

SequenceCursorAt SequenceCursorNow() { return {Song.chain.currentTrack, Seq.CurrentStep, Seq.CurrentChannel}; }

SongHead SongHeadNow() {
    SongHead head{Song.title, Song.songLength, Song.restartByte, Song.trackCount, Song.longFormat, {}};
    std::copy_n(Song.sequence, kSequenceLength, head.sequence.begin());
    return head;
}

// For F6 the play order of the header is the one track, the last track
// still named behind it so that a reader finds every track.
void PlayOneTrack(std::vector<uint8_t>& bytes) {
    if (playback.mode != PlayMode::kTrack) return;
    uint8_t* sequence = bytes.data() + ModSequenceOffset(Song.maxVoice);
    bytes[ModSongLengthOffset(Song.maxVoice)] = 1;
    sequence[0] = static_cast<uint8_t>(std::min<int>(playback.trackNo, Song.trackCount) - 1);
    sequence[1] = static_cast<uint8_t>(Song.trackCount - 1);
}

// What the player gets: the bytes F2 would write, for F6 with its play order.
std::vector<uint8_t> PlayedCopy() {
    std::vector<uint8_t> bytes = EncodeModSong();
    PlayOneTrack(bytes);
    return bytes;
}

// Puts `piece` into the played copy at `offset`; notes where it differed.
void Patch(uint32_t offset, const uint8_t* piece, size_t n, std::vector<ByteRange>& changed) {
    uint8_t* at = playback.bytes.data() + offset;
    if (std::equal(piece, piece + n, at)) return;
    std::copy_n(piece, n, at);
    changed.push_back({offset, static_cast<uint32_t>(n)});
}

uint32_t VoiceRecordLength(const std::vector<uint8_t>& header, int voiceNo) {
    return 2u * ReadModWord(header.data() + ModVoiceRecordOffset(voiceNo) + kModVoiceLengthField);
}

// Brings the played copy up to date in the marked tracks and voices and in
// the header; false, with nothing changed, when the layout moved (tracks
// added or removed, a voice of another length, another format).
bool PatchPlayedCopy(const SongMarks& marks, std::vector<ByteRange>& changed) {
    std::vector<uint8_t> header = EncodeModHeader();
    PlayOneTrack(header);
    if (marks.chain || Song.trackCount != playback.head.trackCount || Song.longFormat != playback.head.longFormat)
        return false;
    uint32_t trackBytes = ModTrackBytes(Song.channelCount);
    uint32_t samplesAt = static_cast<uint32_t>(header.size()) + uint32_t{Song.trackCount} * trackBytes;
    for (int v = 1; v <= Song.maxVoice; ++v)
        if (VoiceRecordLength(header, v) != VoiceRecordLength(playback.bytes, v)) return false;
    for (const TrackMark& mark : marks.tracks)
        if (mark.trackNo > Song.trackCount) return false;  // the chain moved after all
    Patch(0, header.data(), header.size(), changed);
    std::vector<uint8_t> track(trackBytes);
    for (const TrackMark& mark : marks.tracks) {
        EncodeModTrack(*mark.block, track.data());
        Patch(static_cast<uint32_t>(header.size()) + uint32_t(mark.trackNo - 1) * trackBytes, track.data(), trackBytes,
              changed);
    }
    for (int v = 1; v <= Song.maxVoice; ++v) {
        if (marks.voices >> v & 1) {
            std::vector<uint8_t> samples = EncodeModVoiceData(v);
            Patch(samplesAt, samples.data(), samples.size(), changed);
        }
        samplesAt += VoiceRecordLength(header, v);
    }
    return true;
}

// The played copy made anew when its layout moved; the ranges that changed.
std::vector<ByteRange> RemakePlayedCopy() {
    std::vector<uint8_t> bytes = PlayedCopy();
    if (bytes == playback.bytes) return {};
    playback.bytes = std::move(bytes);
    return {{0, static_cast<uint32_t>(playback.bytes.size())}};
}

// After a key while the song plays: only what the key marked, or the title
// and play order, is made anew (the shift of an edited play order handed
// on); true when the copy changed.
bool BringPlayedCopyUpToDate(OrderShift shift) {
    SongMarks marks = TakeSongMarks(MarkReader::kPlayback);
    SongHead head = SongHeadNow();
    if (marks.Empty() && head == playback.head) return false;
    std::vector<ByteRange> changed;
    if (!PatchPlayedCopy(marks, changed)) changed = RemakePlayedCopy();
    playback.head = std::move(head);
    if (!changed.empty()) SwitchSongPlayer(playback.bytes, changed, shift);
    return !changed.empty();
}

void TakeAwayPlayingMark();

void StartPlaying(PlayMode mode, int order, int row) {
    if (!AudioOutputAvailable()) {
        LimitTone();
        return;
    }
    playback.mode = mode;
    std::vector<uint8_t> bytes = PlayedCopy();
    if (!StartSongPlayer(bytes, order, row)) {
        StopSong();
        ShowError(kRefusedText);
        return;
    }
    playback.bytes = std::move(bytes);
    playback.head = SongHeadNow();
    TakeSongMarks(MarkReader::kPlayback);
    SetSongPositionListener(WakeMainFlow);
    SetSongStopListener(TakeAwayPlayingMark);
}

// The first play position that names the current track, or -1.
int PositionOfCurrentTrack() {
    // Tracks count from 1 but the play order from 0, so track 3 is looked up as 2.
    int track = Song.chain.currentTrackNo - 1;
    for (int p = 0; p < std::min<int>(Song.songLength, kSequenceLength); ++p)
        if (Song.sequence[p] == track) return p;
    return -1;
}

void ShowPlayingMark(bool playing) {
    if (!playback.underMarkRead) {
        for (int i = 0; i < 7; ++i) {
            playback.underChars[i] = VideoReadChar(kMarkColumn + i, kMarkRow);
            playback.underAttrs[i] = VideoReadAttr(kMarkColumn + i, kMarkRow);
        }
        playback.underMarkRead = true;
    }
    KeptAttribute kept;
    for (int i = 0; i < 7; ++i) {
        CurrentAttr = playing ? kMarkAttr : playback.underAttrs[i];
        WriteAt(kMarkColumn + i, kMarkRow, std::string(1, playing ? kMarkText[i] : char(playback.underChars[i])));
    }
}

// The mark goes as the song stops, where nothing has been drawn over it.
void TakeAwayPlayingMark() {
    for (int i = 0; i < 7; ++i)
        if (VideoReadChar(kMarkColumn + i, kMarkRow) != static_cast<uint8_t>(kMarkText[i])) return;
    ShowPlayingMark(false);
}

// The cursor to the playing step, in the window's middle row where the
// track allows, so that the coming steps show; to its track first when
// another is shown.
void FollowPlayPosition(const PlayMarks& marks) {
    bool sameTrack = marks.trackNo == Song.chain.currentTrackNo;
    if (sameTrack && marks.step == Seq.CurrentStep) return;
    TrackBlock* track = TrackAt(marks.trackNo);
    if (track == nullptr) return;
    ShowStatusLine(false);
    if (sameTrack) {
        ShowStepCentred(static_cast<uint8_t>(marks.step));
    } else {
        Song.chain.currentTrack = track;
        Song.chain.currentTrackNo = static_cast<uint8_t>(marks.trackNo);
        Seq.CurrentStep = static_cast<uint8_t>(marks.step);
        Seq.CursorRow = static_cast<uint8_t>(CentredRow(marks.step));
        DrawShownChannels();
    }
    ShowStatusLine(true);
}

// Beside the module, as it is spelled on disk, with ".wav" for its extension.
std::string WavPath() {
    std::string module = FindOnDisk(Shell.ModFile);
    size_t slash = module.rfind('/');
    size_t dot = module.rfind('.');
    // Only a dot behind the last slash starts an extension: "a/tune.mod" gives "a/tune.wav", while
    // "songs.old/tune" keeps its directory and gives "songs.old/tune.wav".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) module.erase(dot);
    return module + ".wav";
}

std::string FileNameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

void PlaySongFromStart() { StartPlaying(PlayMode::kSong, 0, 0); }

void PlayCurrentTrack() {
    // Set before the start, because PlayedCopy reads it.
    playback.trackNo = Song.chain.currentTrackNo;
    StartPlaying(PlayMode::kTrack, 0, 0);
}

void PlayFromCursor() {
    int position = PositionOfCurrentTrack();
    // A track that is not in the play order has no position, so the song starts from the top and
    // the cursor's step is not used.
    if (position < 0)
        StartPlaying(PlayMode::kSong, 0, 0);
    else
        StartPlaying(PlayMode::kSong, position, Seq.CurrentStep);
}

void StopSong() {
    StopSongPlayer();
    playback.bytes.clear();
}

bool SongIsPlaying() { return SongPlayerActive(); }

void RenderSongToWavFile() {
    OwnedSongModule module(LoadSongModule(EncodeModSong(), 0));
    if (module == nullptr) {
        ShowError(kRefusedText);
        return;
    }
    std::string path = WavPath();
    std::string name = FileNameOf(path);
    if (ConfirmReplacing("RENDER SONG", path, name, IsReadableFile(path))) RenderSongToWav(module.get(), path, name);
}

void SongPlaybackAfterKey() {
    bool moved = SequenceCursorNow() != playback.cursorBeforeKey;
    // F6's copy has a play order of its own.
    OrderShift shift = playback.mode == PlayMode::kSong ? Seq.OrderMoved : OrderShift{};
    Seq.OrderMoved = {};
    if (!SongPlayerActive()) {
        TakeSongMarks(MarkReader::kPlayback);
        if (moved) Seq.Follow = false;
        return;
    }
    bool edited = BringPlayedCopyUpToDate(shift);
    if (moved || edited) Seq.Follow = false;
    if (copyCheck.on && copyCheck.fault.empty() && playback.bytes != PlayedCopy())
        copyCheck.fault = "the played copy differs from the song";
}

void ShowPlayPosition() {
    bool playing = SongPlayerActive();
    ShowPlayingMark(playing);
    ShowPlayMeters(playing);
    SongPosition position = playing ? SongPlayerPosition() : SongPosition{};
    PlayMarks marks;
    if (position.pattern >= 0) {
        marks.trackNo = position.pattern + 1;
        marks.step = position.row;
        marks.position = playback.mode == PlayMode::kTrack ? -1 : position.order;
    }
    if (Shell.ActiveEditor != kSequenceEditor) {
        ShownPlayMarks = marks;
        return;
    }
    ShowPlayMarks(marks);
    if (Seq.Follow && marks.trackNo > 0) FollowPlayPosition(marks);
}

bool WaitForKeyOrPlayPosition() {
    if (SongPlayerRefusedCopy()) {
        StopSong();
        ShowError(kRefusedText);
    }
    ShowPlayPosition();
    // Only the song wakes the main loop; otherwise reading the key waits.
    if (SongPlayerActive() && !WaitKeyOrWakeUp()) return false;
    playback.cursorBeforeKey = SequenceCursorNow();
    return true;
}

void CheckPlayedCopies(bool on) {
    copyCheck.on = on;
    copyCheck.fault.clear();
}

const std::string& PlayedCopyFault() { return copyCheck.fault; }

void ResetSongPlayback() {
    ResetSongPlayer();
    ResetPlayMeters();
    playback = Playback{};
}
