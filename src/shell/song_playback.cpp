#include "shell/song_playback.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/audio_engine.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/screen_memory.h"
#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "shell/main_screen.h"
#include "song/mod_layout.h"
#include "song/mod_encoder.h"
#include "song/song.h"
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
const std::string kMarkText = "PLAYING";
constexpr uint8_t kMarkAttr = (kRed << 4) | kYellow;

enum class PlayMode : uint8_t { kSong, kTrack };

struct SequenceCursorAt {
    const TrackBlock* track = nullptr;
    uint8_t step = 0;
    uint8_t channel = 0;
    bool operator==(const SequenceCursorAt&) const = default;
};

struct Playback {
    PlayMode mode = PlayMode::kSong;
    int trackNo = 1;  // the track F6 repeats
    std::vector<uint8_t> bytes;  // the copy the player has
    SequenceCursorAt cursorBeforeKey;
    // The backdrop the "PLAYING" mark covers, read before it was first drawn.
    bool underMarkRead = false;
    uint8_t underChars[7] = {};
    uint8_t underAttrs[7] = {};
};

Playback playback;

void WakeMainFlow() { ActiveHost().Wake(); }

SequenceCursorAt SequenceCursorNow() { return {Song.chain.currentTrack, Seq.CurrentStep, Seq.CurrentChannel}; }

// What the player gets: the bytes F2 would write; for F6 a copy whose play
// order is the one track, the last track still named behind it so that a
// reader finds every track.
std::vector<uint8_t> PlayedCopy() {
    std::vector<uint8_t> bytes = EncodeModSong();
    if (playback.mode == PlayMode::kTrack) {
        uint8_t* sequence = bytes.data() + ModSequenceOffset(Song.maxVoice);
        bytes[ModSongLengthOffset(Song.maxVoice)] = 1;
        sequence[0] = static_cast<uint8_t>(std::min<int>(playback.trackNo, Song.trackCount) - 1);
        sequence[1] = static_cast<uint8_t>(Song.trackCount - 1);
    }
    return bytes;
}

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
    SetSongPositionListener(WakeMainFlow);
}

// The first play position that names the current track, or -1.
int PositionOfCurrentTrack() {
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
        DrawChannels(1, kChannels);
    }
    ShowStatusLine(true);
}

// Beside the module, as it is spelled on disk, with ".wav" for its extension.
std::string WavPath() {
    std::string module = FindOnDisk(Shell.ModFile);
    size_t slash = module.rfind('/');
    size_t dot = module.rfind('.');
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
    playback.trackNo = Song.chain.currentTrackNo;
    StartPlaying(PlayMode::kTrack, 0, 0);
}

void PlayFromCursor() {
    int position = PositionOfCurrentTrack();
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
    if (!IsReadableFile(path) || ConfirmProcedure("RENDER SONG", "File \xAF" + name + "\xAE already exists!",
                                                  "This function will delete the OLD file!"))
        RenderSongToWav(module.get(), path, name);
}

void SongPlaybackAfterKey() {
    bool moved = SequenceCursorNow() != playback.cursorBeforeKey;
    // F6's copy has a play order of its own.
    OrderShift shift = playback.mode == PlayMode::kSong ? Seq.OrderMoved : OrderShift{};
    Seq.OrderMoved = {};
    if (!SongPlayerActive()) {
        if (moved) Seq.Follow = false;
        return;
    }
    std::vector<uint8_t> bytes = PlayedCopy();
    bool edited = bytes != playback.bytes;
    if (moved || edited) Seq.Follow = false;
    if (!edited) return;
    if (SwitchSongPlayer(bytes, shift)) {
        playback.bytes = std::move(bytes);
    } else {
        StopSong();
        ShowError(kRefusedText);
    }
}

void ShowPlayPosition() {
    bool playing = SongPlayerActive();
    ShowPlayingMark(playing);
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
    ShowPlayPosition();
    // Only the song wakes the main loop; otherwise reading the key waits.
    if (SongPlayerActive() && !WaitKeyOrWakeUp()) return false;
    playback.cursorBeforeKey = SequenceCursorNow();
    return true;
}

void ResetSongPlayback() {
    ResetSongPlayer();
    playback = Playback{};
}
