#include "ui/prompts.h"

#include "platform/cp437.h"
#include "platform/files.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/line_editor.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {
// Both prompts: the red box with its heading, then the path field.
std::string AskInBox(const std::string& heading, const std::string& initial) {
    SetBackground(kRed);
    SetForeground(kWhite);
    DrawBox(12, 15, 68, 20, kDouble, true, true);
    DrawBox(13, 17, 67, 19, kSingle, false, false);
    SetForeground(kYellow);
    PlaceCursor(1, 16);
    WriteCentered(heading);
    return EditPathField(14, 18, 53, initial);
}
}  // namespace

std::string PromptFileName(const std::string& initial) {
    ScreenImage image;
    SaveScreen(image);
    KeptAttribute kept;
    std::string result = AskInBox("Please enter filename ([ESC]+[ENTER] to abort)", initial);
    RestoreScreen(image);
    return result;
}

std::string PromptPath(const std::string& initial) {
    OpenedDialog dialog;
    std::string path = TrimRight(AskInBox("Enter path-specification ([ESC]+[ENTER]=Abort)", initial));
    // Absolute, "." and ".." resolved, existing directories as spelled on disk.
    if (!path.empty()) path = FullPath(AddBackslash(path));
    return path;
}

std::string AddBackslash(const std::string& path) {
    std::string result = Cut(path, kPathCapacity);
    if (result.empty() || result.back() != '/') result = Cut(result, kPathCapacity - 1) + '/';
    return result;
}

std::string ProposedName(const std::string& text) {
    std::string name = TrimRight(BlankControlChars(text));
    name.erase(0, name.find_first_not_of(' '));
    for (char& ch : name)
        if (ch == '/') ch = '_';
    return Cp437ToUtf8(name);
}

// Asked of the disk directly, so that a result pending from an earlier step
// is neither consumed nor mistaken for this file's.
bool FileExists(const std::string& name) { return IsReadableFile(name); }
