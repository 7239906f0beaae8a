/*
 * Writes reports to standard output and messages to standard error with plain write calls, and
 * tells whether the locale is UTF-8. A capture target takes precedence over the real output, and a
 * failed write blocks later ones until ResetStandardOutput.
 */
#include "platform/standard_output.h"

#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>

namespace {

// Not owned: the target must live until another one or null is set.
std::string* capture = nullptr;
bool outputFailed = false;

// 0, or the error that stopped the write.
int WriteAllTo(int fd, const std::string& bytes) {
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(fd, data, left);
        if (n > 0) {
            data += n;
            left -= static_cast<size_t>(n);
        } else if (!(n < 0 && errno == EINTR)) {
            // An interrupted write is repeated. A result of 0 sets no errno, so it is reported as
            // a full disk instead of looping forever.
            return n < 0 ? errno : ENOSPC;
        }
    }
    return 0;
}
}  // namespace

void ResetStandardOutput() { outputFailed = false; }

void CaptureStandardOutput(std::string* target) { capture = target; }

std::string* StandardOutputCapture() { return capture; }

bool WriteStandardOutput(const std::string& bytes) {
    if (capture != nullptr) {
        *capture += bytes;
        return true;
    }
    if (outputFailed) return false;
    int error = WriteAllTo(STDOUT_FILENO, bytes);
    if (error == 0) return true;
    outputFailed = true;
    WriteStandardErrorLine(std::string("tracvox: standard output could not be written: ") + std::strerror(error));
    return false;
}

void WriteStandardErrorLine(const std::string& line) {
    // stdio's buffer may hold a library's text; ours comes after it.
    std::fflush(stderr);
    // Standard error gone too: nobody is left to tell.
    WriteAllTo(STDERR_FILENO, line + "\n");
}

// Uses only strlen and write, since stdio or an allocation could wait for a lock the interrupted
// code holds.
void WriteStandardErrorFromHandler(const char* text) {
    size_t left = std::strlen(text);
    while (left > 0) {
        ssize_t n = write(STDERR_FILENO, text, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        left -= static_cast<size_t>(n);
    }
}

bool LocaleIsUtf8() {
    // Copied, because the next setlocale call may overwrite the returned text.
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    std::setlocale(LC_CTYPE, "");
    // Must be asked and compared before the old locale returns, as the answer follows the current
    // LC_CTYPE.
    const char* codeset = nl_langinfo(CODESET);
    bool utf8 = std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0;
    std::setlocale(LC_CTYPE, previous.c_str());  // the program itself works on bytes
    return utf8;
}
