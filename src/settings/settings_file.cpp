#include "settings/settings_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

// The line without its comment and surrounding blanks. A "#" starts a
// comment at the line's start or after a blank, so a directory may hold one.
std::string OptionText(const std::string& line) {
    std::string text = line;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '#' && (i == 0 || text[i - 1] == ' ' || text[i - 1] == '\t')) {
            text.erase(i);
            break;
        }
    size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

char OptionLetter(const std::string& option) {
    char letter = option[1];
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// Why a line is skipped, or empty when it was applied.
std::string LineProblem(const std::string& option, const std::string& baseDir, const OptionApplier& apply) {
    if (option[0] != '/' && option[0] != '-') return "a module is named on the command line, not here";
    if (option.size() < 2) return "not an option";
    char letter = OptionLetter(option);
    if (letter == 'C') return "/C belongs on the command line only";
    if (letter == 'T') return "/TAB belongs on the command line only";
    // Only a directory may hold blanks: "/H /SEQ" is two options.
    if (letter != 'A' && letter != 'D' && option.find_first_of(" \t") != std::string::npos) return "one option a line";
    switch (apply(option, baseDir)) {
        case OptionVerdict::kApplied: return "";
        case OptionVerdict::kUnknown: return "no such option";
        case OptionVerdict::kBadValue: return "the value is not one the option takes";
    }
    return "";
}

// The whole file, or false with errno set.
bool ReadWhole(const std::string& path, std::string& text) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
        } else if (errno != EINTR) {
            int error = errno;
            close(fd);
            errno = error;
            return false;
        }
    }
    close(fd);
    return true;
}

}  // namespace

std::string SettingsFilePath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative setting is to be ignored, as for the state directory.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/tracvox/tracvox.conf";
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/tracvox/tracvox.conf";
    return "";
}

std::vector<std::string> ReadSettingsFile(const std::string& path, const OptionApplier& apply) {
    std::vector<std::string> problems;
    std::string text;
    if (path.empty()) return problems;
    if (!ReadWhole(path, text)) {
        if (errno != ENOENT && errno != ENOTDIR)
            problems.push_back(path + ": " + std::strerror(errno) + "; no settings taken from it");
        return problems;
    }
    std::string baseDir = path.substr(0, path.find_last_of('/') + 1);
    size_t at = 0;
    for (int number = 1; at < text.size(); ++number) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string option = OptionText(text.substr(at, end - at));
        at = end + 1;
        if (option.empty()) continue;
        std::string problem = LineProblem(option, baseDir, apply);
        if (!problem.empty())
            problems.push_back(path + ":" + std::to_string(number) + ": " + option + ": " + problem + "; skipped");
    }
    return problems;
}
