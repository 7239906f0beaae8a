#include "shell/startup.h"

#include <cstdlib>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/host.h"
#include "platform/standard_output.h"
#include "sequenceeditor/tracker_keys.h"
#include "settings/run_settings.h"
#include "settings/settings_file.h"
#include "shell/editor_screens.h"
#include "shell/main_screen.h"
#include "shell/mod_loading.h"
#include "song/note_tables.h"
#include "song/song.h"
#include "song/voice_table_report.h"
#include "sound/song_player.h"
#include "sound/sound_blaster.h"
#include "ui/console.h"
#include "ui/messages.h"
#include "ui/prompts.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

constexpr uint16_t kSemitoneRatios[13] = {10000, 10595, 11225, 11892, 12599, 13348, 14142,
                                          14983, 15874, 16818, 17818, 18878, 20000};

const char* const kUsageLines[9] = {
    "   Option: /MOD  : Activate \xAFVoiceEditor\xAE (default)",
    "           /SEQ  : Activate \xAFSequenceEditor\xAE",
    "           /TAB  : Print MOD-Information to stdout",
    "           /Adir : Set initial \"SAVE/LOAD ALL\" directory",
    "           /C    : Create new MOD-File",
    "           /Ddir : Set initial voice-file directory",
    "           /H    : Use note \"H\" instead of \"B\"",
    "           /Rhz  : Set base sampling-rate",
    "           /220  : Set SoundBlaster I/O-port to 220h",
};

uint8_t startAttr = 0x07;

[[noreturn]] void EndWithStartAttr(int code) {
    CurrentAttr = startAttr;
    EndProgram(code);
}

const char* const kSyntaxLine = "   Syntax: Tracvox filename[.MOD] [/MOD /SEQ /TAB /A /C /D /H /R /220]";

[[noreturn]] void ShowUsage() {
    SetForeground(kLightRed);
    NewLine();
    WriteText(kSyntaxLine);
    NewLine();
    SetForeground(kWhite);
    for (const char* line : kUsageLines) {
        WriteText(line);
        NewLine();
    }
    NewLine();
    EndWithStartAttr(1);
}

// A line on standard output, in UTF-8 when the locale is, else in code page 437.
void PrintLine(const std::string& cp437) { WriteStandardOutput((LocaleIsUtf8() ? Cp437ToUtf8(cp437) : cp437) + "\n"); }

// The options beyond the usage screen's, in its form, and where the
// settings file is looked for.
void PrintLaterOptions() {
    PrintLine("           /K    : Activate tracker keys (Ctrl+K switches them)");
    PrintLine("           /IAMIGA : Play the song with Amiga resampling (default)");
    PrintLine("           /ISMOOTH: Play the song with smooth interpolation");
    std::string path = SettingsFilePath();
    PrintLine(path.empty() ? std::string("   Config: none (no absolute XDG_CONFIG_HOME or HOME)")
                           : std::string("   Config: ") + Cp437FromUtf8(path) + " (options, one a line)");
}

// --help and -h print the usage lines, --version the name and version, each
// only as the only argument: a module of that name stays reachable as ./--help.
void AnswerInformationRequest(const std::vector<std::string>& parameters) {
    if (parameters.size() != 1) return;
    if (parameters[0] == "--help" || parameters[0] == "-h") {
        PrintLine("   Syntax: Tracvox filename[.MOD] [/MOD /SEQ /TAB /A /C /D /H /K /R /220 /I]");
        for (const char* line : kUsageLines) PrintLine(line);
        PrintLaterOptions();
        PrintLine("   Keys  : F1 or ? in either editor lists them");
    } else if (parameters[0] == "--version") {
        PrintLine("Tracvox V" + std::string(ProgramVersion));
    } else {
        return;
    }
    EndProgram(0);
}

// The extension of the last name of a path, with its dot, or empty.
size_t ExtensionStart(const std::string& path) {
    size_t slash = path.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = path.find_last_of('.');
    return dot == std::string::npos || dot < nameStart ? std::string::npos : dot;
}

// The shown names come from the file name itself, split first and then cut
// (a cut path would show a directory's fragment as the module's name), in
// code page 437 as the PC shows them; ModFile stays the bytes given.
void SplitModPath(const std::string& parameter) {
    Shell.ModFile = ExtensionStart(parameter) == std::string::npos ? parameter + ".MOD" : parameter;
    size_t slash = Shell.ModFile.find_last_of('/');
    size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    size_t dot = ExtensionStart(Shell.ModFile);
    Shell.ModDir = Cut(UpperCase(Cp437FromUtf8(Shell.ModFile.substr(0, nameStart))), 67);
    Shell.ModName = Cut(UpperCase(Cp437FromUtf8(Shell.ModFile.substr(nameStart, dot - nameStart))), 8);
    Shell.ModExt = Cut(UpperCase(Cp437FromUtf8(Shell.ModFile.substr(dot))), 4);
    Shell.ModPath = Cp437FromUtf8(Shell.ModFile);
}

// The directory part of the module's path, "./" when it has none.
std::string ModuleDirectory() {
    size_t slash = Shell.ModFile.find_last_of('/');
    return slash == std::string::npos ? "./" : Cut(Shell.ModFile.substr(0, slash + 1), kDirectoryCapacity);
}

// Asks a one-key question on the plain console; the key comes back upper-cased and echoed.
uint8_t AskOneKey(const std::string& question) {
    WriteText(question);
    PcKey key = ReadKeyCode();
    uint8_t answer = key.extended ? 0 : UpCase(key.code);
    if (answer >= 32) WriteText(std::string(1, static_cast<char>(answer)));
    NewLine();
    return answer;
}

// The old entry goes only when the overwrite question was answered Y.
void CreateEmptySong(bool overwriteConfirmed) {
    uint8_t answer = AskOneKey("Create <L>ong- (31 voices) or <S>hort (15 voices) MOD-file (l/s)?");
    Song.longFormat = answer != 'S';
    CountVoices();
    if (overwriteConfirmed) {
        FileErase(Shell.ModFile);
        TakeIoResult();
    }
    TrackBlock* track = InsertTrackAfter(Song.chain.chainHead);
    if (track == nullptr) FatalError("Not enough memory");
    ChangedFlag = true;
}

void CreateOrLoad() {
    bool overwriteConfirmed = false;
    // Whatever holds the name counts, readable or not: a save would replace it.
    if (Shell.CreateMode && NameTaken(Shell.ModFile) && !IsDirectory(Shell.ModFile)) {
        uint8_t answer = AskOneKey(Shell.ModPath + " already exists. Overwrite (y/n)?");
        Shell.CreateMode = overwriteConfirmed = answer == 'Y';
    }
    if (Shell.CreateMode) {
        CreateEmptySong(overwriteConfirmed);
        return;
    }
    if (!FileExists(Shell.ModFile)) FatalError("MOD-file not found. Check path & filename!");
    AnalyseModFile();
}

void PlayOpeningAnimation() {
    Delay(500);
    ActiveHost().EnterScreenPhase();
    SetBackground(kBlue);
    SetForeground(kLightBlue);
    for (int i = 1; i <= 12; ++i) {
        DrawBox(40 - 3 * i, 13 - i, 40 + 3 * i, 13 + i, kDouble, true, false);
        Delay(38);
    }
}

void DrawBackdrop() {
    ClearScreen();
    PlaceCursor(1, 1);
    FillCells(640, 0xB0);
    PlaceCursor(1, 9);
    FillCells(640, 0xB1);
    PlaceCursor(1, 17);
    FillCells(640, 0xB2);
    SetBackground(kCyan);
    PlaceCursor(1, 25);
    ClearToLineEnd();
}

// There is one text memory here; the backdrop's first cell tells that it is
// the colour one, as the adapter test of the PC did.
void TestColourScreen() { Shell.HighlightAttr = VideoReadChar(1, 1) == 0xB0 ? 0x60 : 0x00; }

// Temporary files a run killed mid-save (kill -9) left in the directories
// this run writes to: the module's and the two voice directories (any
// other is swept before the first file is written there).
void SweepStaleTemporaryFiles() {
    for (const std::string& dir : {ModuleDirectory(), Shell.VoiceDir, Shell.SaveAllDir}) {
        if (!dir.empty()) RemoveStaleTemporaryFiles(dir);
    }
}

}  // namespace

void BuildRateTable() {
    for (int k = 0; k < 13; ++k)
        Shell.RateTable[k] = static_cast<uint16_t>((Shell.BaseRate / 10000.0) * kSemitoneRatios[k]);
    Shell.CurrentRate = Shell.BaseRate;
}

// /IAMIGA or /ISMOOTH, by the argument's first letter.
OptionVerdict ApplyInterpolation(const std::string& argument) {
    if (argument.empty() || (argument[0] != 'A' && argument[0] != 'S')) return OptionVerdict::kBadValue;
    SetSongInterpolation(argument[0] == 'A' ? SongInterpolation::kAmiga : SongInterpolation::kSmooth);
    return OptionVerdict::kApplied;
}

OptionVerdict ApplyOption(const std::string& parameter, const std::string& baseDir) {
    std::string p = Cut(UpperCase(parameter), 50);
    if (p.size() < 2) return OptionVerdict::kUnknown;
    std::string argument = p.size() > 2 ? p.substr(2, 45) : "";
    // A relative directory of the settings file is one beside that file.
    std::string directory = !argument.empty() && argument[0] != '/' ? baseDir + argument : argument;
    switch (p[1]) {
        case '2': SbPort = 0x220; break;
        case 'A': Shell.SaveAllDir = directory; break;
        case 'C': Shell.CreateMode = true; break;
        case 'D': Shell.VoiceDir = directory; break;
        case 'H': SetTwelfthNoteLetter('H'); break;
        case 'I': return ApplyInterpolation(argument);
        case 'K': Tracker.on = true; break;
        case 'M': Shell.ActiveEditor = kVoiceEditor; break;
        case 'R': {
            int32_t rate = 0;
            if (!ParseWhole(p.size() > 2 ? p.substr(2, 5) : "", rate) || rate < 3000 || rate > 12000)
                return OptionVerdict::kBadValue;
            Shell.BaseRate = static_cast<uint16_t>(rate);
            break;
        }
        case 'S': Shell.ActiveEditor = kSequenceEditor; break;
        case 'T': Shell.TableOnly = true; break;
        default: return OptionVerdict::kUnknown;
    }
    return OptionVerdict::kApplied;
}

// Options the command line ignores are ignored without a word, as always.
void ParseOptions(const std::vector<std::string>& parameters) {
    for (size_t i = 1; i < parameters.size(); ++i) ApplyOption(parameters[i], "");
}

void ApplySettingsFile() {
    std::vector<std::string> problems = ReadSettingsFile(SettingsFilePath(), ApplyOption);
    if (problems.empty()) return;
    uint8_t saved = CurrentAttr;
    SetForeground(kYellow);
    for (const std::string& problem : problems) {
        WriteText(Cp437FromUtf8(problem));
        NewLine();
    }
    CurrentAttr = saved;
}

void InitScreensAndSong() {
    // Start-up cannot go on without these blocks; it still writes on the plain console.
    if (!AllocEditorScreens()) FatalError("Not enough memory");
    InitSong();
}

void StartUp(const std::vector<std::string>& parameters) {
    AnswerInformationRequest(parameters);
    startAttr = CurrentAttr;
    DosResult = 0;
    SetBackground(kBlack);
    SetForeground(kWhite);
    WriteCentered(BannerLine());
    if (parameters.empty()) ShowUsage();
    InitScreensAndSong();
    SplitModPath(parameters[0]);
    Shell.VoiceDir = Cut(CurrentDirectory(), kDirectoryCapacity);
    // A deleted working directory cannot be named: the module's own
    // directory stands in, and the failure is not left for a later file
    // operation to report as its own.
    if (TakeIoResult() != kIoOk) Shell.VoiceDir = ModuleDirectory();
    Shell.SaveAllDir = Shell.VoiceDir;
    ApplySettingsFile();
    ParseOptions(parameters);
    // /TAB prints and ends: it needs no card, nor the audio system behind
    // it. /220 names the card's port without a search.
    if (!Shell.TableOnly && SbPort == 0) SbPort = ProbeSoundBlaster();
    Shell.VoiceDir = Cut(AddBackslash(Shell.VoiceDir), kDirectoryCapacity);
    Shell.SaveAllDir = Cut(AddBackslash(Shell.SaveAllDir), kDirectoryCapacity);
    SetForeground(kLightCyan);
    BuildRateTable();
    CreateOrLoad();
    // A table that could not be written is said on standard error; only
    // /TAB, whose whole job it is, ends with a failure then.
    bool printed = PrintVoiceTable();
    if (Shell.TableOnly) EndWithStartAttr(printed ? 0 : 1);
    SweepStaleTemporaryFiles();
    PlayOpeningAnimation();
    DrawBackdrop();
    TestColourScreen();
}

void RunTracvox(const std::vector<std::string>& parameters) {
    StartUp(parameters);
    RunMainScreen();
}
