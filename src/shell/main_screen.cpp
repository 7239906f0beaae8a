/*
 * Draws the screens of both editors and then reads keys until QuitFlag is set. A key is offered to
 * the active editor's keyFirst, then to the shared table, then to the editor's own key procedure;
 * the kEditors row chosen by Shell.ActiveEditor supplies the first and the last. Each editor's
 * picture is kept in EditorScreens, and switching saves one and restores the other. RunMainScreen
 * fixes the order: draw, load, start the history, loop, release and end.
 */
#include "shell/main_screen.h"

#include <string>

#include "platform/host.h"
#include "sequenceeditor/order_line.h"
#include "sequenceeditor/sequence_editor.h"
#include "sequenceeditor/track_blocks.h"
#include "settings/run_settings.h"
#include "shell/edit_history.h"
#include "shell/editor_screens.h"
#include "shell/key_help.h"
#include "shell/mod_loading.h"
#include "shell/mod_saving.h"
#include "shell/song_playback.h"
#include "song/song.h"
#include "song/song_history.h"
#include "sound/sound_blaster.h"
#include "ui/console.h"
#include "ui/key_commands.h"
#include "ui/line_editor.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"

namespace {

// Code page 437 frame pieces used on the main screen.
constexpr char kTeeDown = '\xD1';    // ╤
constexpr char kTeeUp = '\xCF';      // ╧
constexpr char kTeeUpBoth = '\xCA';  // ╩
constexpr char kSingleBar = '\xB3';  // │
constexpr char kDoubleBar = '\xBA';  // ║

// Takes no key, so every key of the voice editor goes on to the shared table, and the loop can
// call keyFirst without a null test.
bool NoKeyFirst(PcKey) { return false; }

// The procedures of the two editors, by EditorKind. keyFirst answers the
// keys of a place that comes before the keys of both editors (the play
// order line, which Esc leaves); key gets those the shell did not take.
struct EditorProcedures {
    bool (*keyFirst)(PcKey key);
    void (*key)(PcKey key);
    void (*statusLine)(bool highlight);
    void (*refresh)();
};
// The rows must stand in the order of the EditorKind values, since Shell.ActiveEditor is the
// index.
const EditorProcedures kEditors[] = {
    {NoKeyFirst, VoiceEditorKey, ShowVoiceStatusLine, RefreshVoiceEditor},
    {PlayOrderLineKey, SequenceEditorKey, ShowSequenceStatusLine, RefreshSequenceEditor},
};

const EditorProcedures& ActiveEditor() { return kEditors[Shell.ActiveEditor]; }

void DrawCommonPart() {
    SetBackground(kRed);
    SetForeground(kYellow);
    DrawBox(20, 1, 60, 4, kDouble, true, false);
    PlaceCursor(1, 2);
    WriteCentered("Tracvox V" + std::string(ProgramVersion));
    WriteCentered("Editor for MOD music by " + CreditText());
    SetBackground(kLightGrey);
    DrawBox(62, 1, 79, 4, kSingle, true, false);
    DrawBox(2, 1, 18, 4, kSingle, true, false);
    WriteAt(3, 1, "\xB4" + Shell.ModName + Shell.ModExt + "\xC3");
    SetForeground(kBlack);
    WriteAt(63, 2, "Memory available");
    WriteAt(72, 3, "bytes");
    WriteAt(3, 2, "Tracks :");
    WriteAt(3, 3, "Voices :");
    ShowMemory();
    ShowCounts(CurrentSongCounts());
}

void DrawSequenceFrame() {
    SetBackground(kBlue);
    SetForeground(kWhite);
    for (int i = 0; i < 4; ++i) {
        // Gives left edges 5, 24, 43 and 62 with right edges 22, 41, 60 and 79, one free column
        // between neighbours. The tees sit at left + 6 and left + 11, so they move along with the
        // box.
        int left = 19 * i + 5;
        DrawBox(left, 6, left + 17, 22, kDouble, true, false);
        for (int column : {19 * i + 11, 19 * i + 16}) {
            WriteAt(column, 6, std::string(1, kTeeDown));
            WriteAt(column, 22, std::string(1, kTeeUp));
        }
        WriteAt(19 * i + 9, 5, "Channel " + std::to_string(i + 1));
    }
    SetForeground(kYellow);
    DrawBox(1, 6, 4, 22, kSingle, true, false);
    SetBackground(kCyan);
    SetForeground(kBlack);
    PlaceCursor(1, 25);
    ClearToLineEnd();
    const std::string bar(1, kDoubleBar);
    // Written from column 1, so the bars land in columns 7, 14, 61 and 78; a label of another
    // width moves every bar behind it.
    WriteText("Nr.   " + bar + "Step  " + bar + "Voice:" + std::string(40, ' ') + bar + "Def:" + std::string(12, ' ') +
              bar);
    SetBackground(kGreen);
    WriteAt(1, 23, "To play:");
}

// The rates, the note they stand for, and where the card sits.
void DrawSoundPanel() {
    SetForeground(kWhite);
    DrawBox(5, 20, 23, 23, kDouble, true, false);
    DrawBox(27, 20, 53, 23, kDouble, true, false);
    DrawBox(57, 20, 75, 23, kDouble, true, false);
    WriteAt(29, 21, "Base rate:");
    WriteAt(45, 21, "Hz (  )");
    WriteAt(29, 22, "Current  :");
    WriteAt(45, 22, "Hz (  )");
    SetForeground(kYellow);
    WriteAt(39, 21, RightAligned(Shell.BaseRate, 5));
    WriteAt(49, 21, "C-");
    WriteAt(39, 22, RightAligned(Shell.CurrentRate, 5));
    WriteAt(49, 22, "C-");
    WriteAt(59, 21, "Sound Blaster");
    WriteAt(59, 22, "IO-Port = " + FormatHexWord(SbPort) + "h");
}

void DrawVoiceFrame() {
    SetBackground(kBlue);
    SetForeground(kYellow);
    // Rows 7 to 17 hold 11 x 3 = 33 slots in the long format, rows 7 to 11 hold 5 x 3 = 15
    // otherwise.
    DrawBox(2, 6, 78, Song.longFormat ? 18 : 12, kDouble, true, true);
    WriteAt(27, 5, "\xC9\xB5");
    WriteAt(49, 5, "\xC6\xBB");
    WriteAt(27, 6, std::string(1, kTeeUpBoth));
    WriteAt(50, 6, std::string(1, kTeeUpBoth));
    if (Song.longFormat) {
        // Where slots 32 and 33 would stand in the three-column list.
        SetForeground(kLightGrey);
        PlaceCursor(29, 17);
        FillCells(47, '/');
    }
    SetBackground(kCyan);
    SetForeground(kBlack);
    PlaceCursor(1, 25);
    ClearToLineEnd();
    WriteAt(3, 25, ".Instr.:");
    WriteAt(33, 25, kSingleBar + std::string("Length:"));
    WriteAt(53, 25, kSingleBar + std::string("Vol:"));
    WriteAt(61, 25, kSingleBar + std::string("Loop:") + std::string(11, ' ') + kDoubleBar);
    // The bottom row left the background cyan, and DrawSoundPanel sets only foreground colours.
    SetBackground(kBlue);
    if (SbPort != 0) DrawSoundPanel();
}

void DrawMainScreen() {
    DrawCommonPart();
    // The voice editor's place serves for a while as the store of the common part: the sequence
    // frame is drawn over it on screen, then the bare common part comes back for the voice frame.
    SaveScreen(EditorScreens[kVoiceEditor]);
    DrawSequenceFrame();
    SaveScreen(EditorScreens[kSequenceEditor]);
    RestoreScreen(EditorScreens[kVoiceEditor]);
    DrawVoiceFrame();
    SaveScreen(EditorScreens[kVoiceEditor]);
    RestoreScreen(EditorScreens[Shell.ActiveEditor]);
}

void SwitchEditor() {
    // Has to come before ActiveEditor changes, or the picture would go into the other editor's
    // place. Memory and counts are drawn again below because the restored picture may hold old
    // figures.
    SaveScreen(EditorScreens[Shell.ActiveEditor]);
    Shell.ActiveEditor = Shell.ActiveEditor == kVoiceEditor ? kSequenceEditor : kVoiceEditor;
    RestoreScreen(EditorScreens[Shell.ActiveEditor]);
    ShowMemory();
    ShowCounts(CurrentSongCounts());
    RefreshEditor();
}

void RunMainLoop() {
    while (!QuitFlag) MainLoopTurn();
}

[[noreturn]] void ShutDown() {
    for (int v = 1; v <= Song.maxVoice; ++v) ReleaseVoiceData(v);
    ReleaseEditorScreens();
    SetBackground(kBlack);
    SetForeground(kLightGrey);
    ClearScreen();
    EndProgram(0);
}

// While the song plays, Esc stops it; then it clears a marked block; the
// next Esc asks to quit.
void Quit() {
    // One press does one thing, so Esc during playback with a marked block stops the song first
    // and leaves the mark for the next press.
    if (SongIsPlaying()) {
        StopSong();
        return;
    }
    if (Shell.ActiveEditor == kSequenceEditor && ClearTrackBlock()) return;
    // Stands for an unchanged song; with changes the answer to the question replaces it, and a
    // false lets the loop go on.
    QuitFlag = true;
    if (ChangedFlag)
        QuitFlag = ConfirmProcedure("QUIT", "Terminating will result in losing", "any changes you have made!");
}

// Keys that mean the same in both editors; the editors get the others.
const KeyCommand kGlobalKeys[] = {
    {Ext(scan::F2), Do<SaveModFile>, kBothEditors, "Save the module"},
    {Ext(scan::F5), Do<PlaySongFromStart>, kBothEditors, "Play the song from the start"},
    {Ext(scan::F6), Do<PlayCurrentTrack>, kBothEditors, "Play the current track over and over"},
    {Ext(scan::F7), Do<PlayFromCursor>, kBothEditors, "Play the song from the cursor's track and step"},
    {Ext(scan::F8), Do<StopSong>, kBothEditors, "Stop the song (Esc too while it plays)"},
    {Ext(scan::F9), Do<RenderSongToWavFile>, kBothEditors, "Render the song to a WAV file"},
    {Plain(key::Tab), Do<SwitchEditor>, kBothEditors, "The other editor"},
    {Plain(key::Esc), Do<Quit>, kBothEditors, "Quit (asks first when the song changed)"},
    {Ext(scan::AltU), Do<UndoKey>, kBothEditors, "Undo the last change"},
    {Ext(scan::AltE), Do<RedoKey>, kBothEditors, "Redo the change undone"},
    // Desktop terminals often keep F1 for their own help; ? always arrives.
    {Ext(scan::F1), Do<ShowKeyHelp>, kBothEditors, "This list of keys"},
    {Plain('?'), Do<ShowKeyHelp>, kBothEditors, "This list of keys"},
};

}  // namespace

void RunMainScreen() {
    DrawMainScreen();
    // The box of LoadModData opens over the drawn screen. A new song has no data to load.
    if (!Shell.CreateMode) LoadModData();
    Song.chain.currentTrack = Song.chain.chainHead->next;
    Song.chain.currentTrackNo = 1;
    RefreshEditor();
    // Started once the song is loaded, so the history begins with the finished song.
    StartEditHistory();
    RunMainLoop();
    ShutDown();
}

bool HandleGlobalKey(PcKey key) { return RunKeyCommand(kGlobalKeys, key); }

void MainLoopTurn() {
    // Cleared each turn so that an error of the last key does not look like one of this key.
    ErrorFlag = false;
    ShowStatusLine(true);
    while (!WaitForKeyOrPlayPosition()) {}
    PcKey key = ReadCommandKeyCode();
    ShowStatusLine(false);
    // Whatever one key changes in the song is one change of the history.
    BeginChange();
    // The order decides: the first call to return true ends the chain, so Esc in the play order
    // line does not reach Quit.
    if (!ActiveEditor().keyFirst(key) && !HandleGlobalKey(key)) ActiveEditor().key(key);
    EndChange();
    SongPlaybackAfterKey();
}

std::span<const KeyCommand> GlobalKeys() { return kGlobalKeys; }

void ShowStatusLine(bool highlight) { ActiveEditor().statusLine(highlight); }

void RefreshEditor() { ActiveEditor().refresh(); }
