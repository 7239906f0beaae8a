// key_reference: writes the key reference made from the program's key tables
// into README.md and docs/tracvox.1 (the paths given), between their markers.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "shell/key_help.h"

namespace {

// Swaps the text between the two markers for section and keeps the markers themselves, so the tool
// can be run again on its own result. A missing marker returns false before the file is opened for
// writing.
bool Rewrite(const std::string& path, const char* begin, const char* end, const std::string& section) {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t from = text.find(begin);
    size_t to = from == std::string::npos ? from : text.find(end, from);
    if (to == std::string::npos) {
        std::cerr << path << ": the markers " << begin << " and " << end << " are missing\n";
        return false;
    }
    // Moves past the begin marker's whole line, so that line survives the replacement.
    from = text.find('\n', from) + 1;
    text.replace(from, to - from, section);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: key_reference README.md docs/tracvox.1\n";
        return 2;
    }
    // The && stops at a failed first file, leaving the second one untouched.
    bool done = Rewrite(argv[1], kReadmeKeysBegin, kReadmeKeysEnd, KeyReferenceMarkdown()) &&
                Rewrite(argv[2], kManKeysBegin, kManKeysEnd, KeyReferenceRoff());
    return done ? 0 : 1;
}
