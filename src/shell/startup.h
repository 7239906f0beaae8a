// From the command line to the backdrop of the main screen.
#pragma once
#include <string>
#include <vector>

#include "settings/settings_file.h"

// Runs the whole program on the parameters (without the program name) and
// ends it through the host.
[[noreturn]] void RunTracvox(const std::vector<std::string>& parameters);

void StartUp(const std::vector<std::string>& parameters);
// The editors' two screen images, then the empty song: the blocks start-up
// takes before any module is read. Without them it ends with "Not enough memory".
void InitScreensAndSong();
void ParseOptions(const std::vector<std::string>& parameters);
// One option in the command line's form (the first character is not looked
// at); a relative /A or /D directory is taken from baseDir.
OptionVerdict ApplyOption(const std::string& parameter, const std::string& baseDir);
// The settings file's options; its skipped lines shown on the start-up lines.
void ApplySettingsFile();
void BuildRateTable();
