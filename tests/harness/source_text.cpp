/*
 * Reads files below the directory built in as TRACVOX_SOURCE_DIR and cuts passages out of text.
 */
#include "harness/source_text.h"

#include <fstream>
#include <iterator>

std::string SourceFile(const std::string& name) {
    std::ifstream in(std::string(TRACVOX_SOURCE_DIR) + "/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A marker that is not found gives a "(no ...)" text naming it, which shows up in a failed
// comparison.
std::string Between(const std::string& text, const std::string& begin, const std::string& end) {
    size_t from = text.find(begin);
    if (from == std::string::npos) return "(no " + begin + ")";
    from = text.find('\n', from) + 1;
    size_t to = text.find(end, from);
    return to == std::string::npos ? "(no " + end + ")" : text.substr(from, to - from);
}
