#include "platform/standard_output.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <clocale>
#include <cstring>

namespace {

std::string* capture = nullptr;

void WriteAllTo(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            return;  // closed or full: a report nobody can receive
        }
    }
}
}  // namespace

void CaptureStandardOutput(std::string* target) { capture = target; }

std::string* StandardOutputCapture() { return capture; }

void WriteStandardOutput(const std::string& bytes) {
    if (capture != nullptr) {
        *capture += bytes;
        return;
    }
    WriteAllTo(STDOUT_FILENO, bytes);
}

void WriteStandardErrorLine(const std::string& line) {
    // stdio's buffer may hold a library's text; ours comes after it.
    std::fflush(stderr);
    WriteAllTo(STDERR_FILENO, line + "\n");
}

bool LocaleIsUtf8() {
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
    std::setlocale(LC_CTYPE, previous.c_str());  // the program itself works on bytes
    return utf8;
}
