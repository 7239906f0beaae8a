#include "ui/prompts.h"

#include "platform/files.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/line_editor.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {
// Linux paths are longer than the 67 or 79 characters of DOS: paths are
// kept whole (up to the general capacity), since a cut path names another
// directory.
constexpr size_t kPromptCapacity = 255;

// Both prompts: the red box with its heading, then the field in upper case.
std::string AskInBox(const std::string& heading, const std::string& initial) {
    SetBackground(kRed);
    SetForeground(kWhite);
    DrawBox(12, 15, 68, 20, kDouble, true, true);
    DrawBox(13, 17, 67, 19, kSingle, false, false);
    SetForeground(kYellow);
    PlaceCursor(1, 16);
    WriteCentered(heading);
    return Cut(EditField(14, 18, 53, Cut(initial, kPromptCapacity), TextChars, true), kPromptCapacity);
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
    if (!path.empty()) path = Cut(FullPath(AddBackslash(path)), kPromptCapacity);
    return path;
}

std::string AddBackslash(const std::string& path) {
    std::string result = Cut(path, kPromptCapacity);
    if (result.empty() || result.back() != '/') result = Cut(result, kPromptCapacity - 1) + '/';
    return result;
}

// Asked of the disk directly, so that a result pending from an earlier step
// is neither consumed nor mistaken for this file's.
bool FileExists(const std::string& name) { return IsReadableFile(name); }
