#include "shell/edit_history.h"

#include <algorithm>

#include "sequenceeditor/track_view.h"
#include "settings/run_settings.h"
#include "shell/main_screen.h"
#include "song/song.h"
#include "song/song_history.h"
#include "ui/screen_primitives.h"
#include "voiceeditor/voice_editor.h"

namespace {

EditPlace PlaceNow() {
    return {Shell.ActiveEditor, Song.chain.currentTrackNo, Seq.CurrentStep, Seq.CurrentChannel,
            Seq.CursorRow,      VoiceEditor.CurrentVoice};
}

// The sequence editor goes to the track and step of the change, the voice
// editor to its voice; the active editor is drawn anew, the other one is
// when Tab brings it back.
void ShowPlace(const HistoryStep& step) {
    const EditPlace& place = step.place;
    if (step.tracks) {
        Song.chain.currentTrackNo = std::clamp<uint8_t>(place.trackNo, 1, Song.trackCount);
        Song.chain.currentTrack = TrackAt(Song.chain.currentTrackNo);
        Seq.CurrentStep = place.step;
        Seq.CursorRow = place.cursorRow;
        Seq.CurrentChannel = place.channel;
    }
    if (!step.voices.empty()) {
        bool atPlace = std::find(step.voices.begin(), step.voices.end(), place.voice) != step.voices.end();
        VoiceEditor.CurrentVoice = atPlace ? place.voice : step.voices.front();
    }
    RefreshEditor();
    ShowCounts(CurrentSongCounts());
    ShowMemory();
}

void Answer(const HistoryStep& step) {
    if (step.result == HistoryStep::kNothing)
        LimitTone();
    else if (step.result == HistoryStep::kDone)
        ShowPlace(step);
}

}  // namespace

void StartEditHistory() {
    SetPlaceSource(PlaceNow);
    StartHistory(!Shell.CreateMode);
}

void UndoKey() { Answer(UndoChange()); }

void RedoKey() { Answer(RedoChange()); }
