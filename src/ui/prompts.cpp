#include "ui/prompts.h"

#include "platform/files.h"
#include "ui/text_utils.h"

std::string AddBackslash(const std::string& path) {
    std::string result = Cut(path, 79);
    if (result.empty() || result.back() != '/') result += '/';
    return Cut(result, 79);
}

bool FileExists(const std::string& name) {
    FileHandle file = FileOpenRead(name);
    if (file != kNoFile) FileClose(file);
    return TakeIoResult() == kIoOk;
}
