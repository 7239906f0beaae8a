// I and X: the current voice from and to the sound files of other programs.
#include <string>

#include "platform/files.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "soundfiles/sound_export.h"
#include "soundfiles/sound_import.h"
#include "ui/field_text.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"

namespace {

// Characters of the voice name that make the proposed file name.
constexpr size_t kProposedNameLength = 8;

// The full path the user typed; empty when the prompt was left with Esc.
std::string AskForPath(const std::string& initial) {
    std::string name = TrimRight(PromptFileName(initial));
    return name.empty() ? name : FullPath(name);
}

std::string DirectoryOf(const std::string& path) { return path.substr(0, path.find_last_of('/') + 1); }

// The voice directory follows the file, unless its directory is longer than
// the setting holds: a cut path would name another directory.
void FollowDirectory(const std::string& path) {
    std::string directory = DirectoryOf(path);
    if (directory.size() <= kDirectoryCapacity) Shell.VoiceDir = directory;
}

std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The voice's first name characters as a file name. An imported voice is
// named after its file: its extension gives way to ".WAV".
std::string ProposedFileName(const VoiceSlot& slot) {
    std::string stem = slot.name.substr(0, kProposedNameLength);
    stem = ProposedName(stem.substr(0, stem.find('.')));
    return (stem.empty() ? "VOICE" : stem) + ".WAV";
}

}  // namespace

void ImportSoundFileKey() {
    std::string path = AskForPath(Shell.VoiceDir);
    if (path.empty()) return;
    ImportSoundFile(path, VoiceEditor.CurrentVoice);
    if (ErrorFlag) return;
    FollowDirectory(path);
    DoneSignal();
}

void ExportSoundFileKey() {
    const VoiceSlot& slot = Song.voices[VoiceEditor.CurrentVoice];
    if (slot.length == 0) {
        LimitTone();
        return;
    }
    std::string path = AskForPath(Shell.VoiceDir + ProposedFileName(slot));
    if (path.empty()) return;
    // A directory alone gets the proposed name, a name without extension ".WAV".
    std::string file = FileNameOf(path);
    std::string added = file.empty() ? ProposedFileName(slot) : file.find('.') == std::string::npos ? ".WAV" : "";
    file += added;
    path += added;
    // Any entry but a directory is an old file, even one the user may not read.
    if (!ConfirmReplacing("EXPORT VOICE", path, ShownName(file), NameTaken(path) && !IsDirectory(path))) return;
    ReportIoCode(ExportVoiceWav(path, VoiceEditor.CurrentVoice));
    if (ErrorFlag) return;
    FollowDirectory(path);
    DoneSignal();
}
