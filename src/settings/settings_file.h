// The settings file: command-line options, one a line, taken before the
// command line so that the command line overrides them.
#pragma once
#include <functional>
#include <string>
#include <vector>

// What an option did when it was applied.
enum class OptionVerdict { kApplied, kUnknown, kBadValue };

// Applies one option in the command line's form; relative directories are
// taken from baseDir (ends with "/").
using OptionApplier = std::function<OptionVerdict(const std::string& option, const std::string& baseDir)>;

// $XDG_CONFIG_HOME/tracvox/tracvox.conf, else ~/.config/tracvox/tracvox.conf;
// empty when neither names an absolute directory.
std::string SettingsFilePath();

// Applies every good line of the file at path; returns one message (UTF-8)
// for each line skipped and for a file that exists but cannot be read. A
// missing file gives none.
std::vector<std::string> ReadSettingsFile(const std::string& path, const OptionApplier& apply);
