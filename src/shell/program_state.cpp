#include "shell/program_state.h"

#include "library/voice_browser.h"
#include "platform/files.h"
#include "platform/heap.h"
#include "platform/port_bus.h"
#include "platform/tick_producer.h"
#include "platform/tick_source.h"
#include "platform/screen_memory.h"
#include "platform/standard_output.h"
#include "sequenceeditor/channel_preview.h"
#include "sequenceeditor/note_tables.h"
#include "sequenceeditor/track_view.h"
#include "shell/editor_screens.h"
#include "shell/settings.h"
#include "shell/song_playback.h"
#include "song/mod_reader.h"
#include "song/song.h"
#include "song/song_history.h"
#include "sound/sample_timer.h"
#include "sound/sound_blaster.h"
#include "ui/console.h"
#include "ui/messages.h"
#include "voiceeditor/voice_editor.h"

void ResetProgramState() {
    ResetSong();
    ResetHistory();
    ResetModReader();
    ResetEditorScreens();
    ResetHeap(HeapBudgetFromEnvironment());
    ResetScreenMemory();
    ResetConsole();
    ResetMessages();
    ResetSettings();
    ResetNoteTables();
    ResetSequenceCursor();
    ResetChannelPreview();
    ResetSampleTimer();
    ResetPortBus();
    ResetTickSource();
    ResetTickProducer();
    ResetSoundBlaster();
    ResetFiles();
    ResetStandardOutput();
    ResetVoiceEditor();
    ResetVoiceBrowser();
    ResetSongPlayback();
}
