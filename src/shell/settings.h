// The settings of one run, filled by start-up from the command line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// The voice directories hold whole Linux paths: DOS never needed more than 67
// characters, and a cut path would name another directory.
constexpr size_t kDirectoryCapacity = 255;

enum EditorKind : uint8_t { kVoiceEditor = 0, kSequenceEditor = 1 };

struct RunSettings {
    std::string ModPath;  // shown form: upper case, cut to 79
    std::string ModDir;   // capacity 67
    std::string ModName;  // capacity 8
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
