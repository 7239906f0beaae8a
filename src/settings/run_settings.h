// The settings of one run, filled by start-up from the command line.
#pragma once
#include <climits>
#include <cstddef>
#include <cstdint>
#include <string>

// The voice directories hold whole Linux paths, as long as the file prompts
// take them: DOS never needed more than 67 characters, and a cut path would
// name another directory.
constexpr size_t kDirectoryCapacity = PATH_MAX - 1;

enum EditorKind : uint8_t { kVoiceEditor = 0, kSequenceEditor = 1 };

struct RunSettings {
    // Shown forms, in code page 437. Names built from ModName for the disk
    // (NAME.V01, NAME.WAV) go through Cp437ToUtf8 to reach it as UTF-8.
    std::string ModPath;  // the module's path as given (".MOD" added when it has no extension)
    std::string ModDir;   // upper case, capacity 67
    std::string ModName;  // of the file name itself: upper case, capacity 8
    std::string ModExt;   // capacity 4
    // The module's own file, reached by the full name the user gave.
    std::string ModFile;
    std::string VoiceDir;    // ends with "/"
    std::string SaveAllDir;  // ends with "/"
    uint16_t BaseRate = 8000;
    uint16_t RateTable[13] = {};
    uint16_t CurrentRate = 8000;
    EditorKind ActiveEditor = kVoiceEditor;
    bool CreateMode = false;
    bool TableOnly = false;
    uint8_t HighlightAttr = 0x60;
};

extern RunSettings Shell;

void ResetSettings();
