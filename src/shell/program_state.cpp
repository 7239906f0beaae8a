/*
 * Brings the whole program back to its starting state in one call by running the subsystems' own
 * reset functions in a fixed sequence; it holds no state itself.
 */
#include "shell/program_state.h"

#include "library/voice_browser.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/port_bus.h"
#include "platform/screen_memory.h"
#include "platform/standard_output.h"
#include "platform/tick_producer.h"
#include "platform/tick_source.h"
#include "sequenceeditor/channel_mutes.h"
#include "sequenceeditor/channel_preview.h"
#include "sequenceeditor/track_blocks.h"
#include "sequenceeditor/track_view.h"
#include "sequenceeditor/tracker_keys.h"
#include "settings/run_settings.h"
#include "shell/editor_screens.h"
#include "shell/song_playback.h"
#include "song/mod_decoder.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "song/song_history.h"
#include "song/song_marks.h"
#include "sound/note_preview.h"
#include "sound/sample_timer.h"
#include "sound/sound_blaster.h"
#include "ui/console.h"
#include "ui/messages.h"
#include "voiceeditor/voice_editor.h"

void ResetProgramState() {
    ResetSong();
    ResetHistory();
    ResetSongMarks();
    ResetModReader();
    ResetEditorScreens();
    // The budget is asked for anew at each reset, not carried over from the run before.
    ResetHeap(HeapBudgetFromEnvironment());
    ResetScreenMemory();
    ResetConsole();
    ResetMessages();
    ResetSettings();
    ResetNoteTables();
    ResetSequenceCursor();
    ResetChannelPreview();
    ResetChannelMutes();
    ResetTrackerKeys();
    ResetTrackBlocks();
    ResetNotePreview();
    ResetSampleTimer();
    ResetPortBus();
    ResetTickSource();
    ResetTickProducer();
    ResetSoundBlaster();
    ResetFiles();
    ResetStandardOutput();
    ResetVoiceEditor();
    ResetVoiceBrowser();
    // This also resets the song player and the play meters. The screen cells saved from under the
    // "PLAYING" mark and the meters are forgotten, so the next draw reads them afresh. What
    // CheckPlayedCopies set survives.
    ResetSongPlayback();
}
