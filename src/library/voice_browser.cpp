#include "library/voice_browser.h"

#include <algorithm>

#include "library/voice_files.h"
#include "library/voice_index.h"
#include "platform/files.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "sound/playback.h"
#include "sound/sound_blaster.h"
#include "soundfiles/sound_conversion.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/key_commands.h"
#include "ui/line_editor.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

std::string LastSearchText;

namespace {

constexpr int kFirstRow = 10;
constexpr int kLastLine = 12;  // window lines 0..12 are rows 10..22
constexpr int kLeft = 5, kRight = 75;
const std::string kBar = "\xB3";  // │
const std::string kHelpLine = "[\x18,\x19,POS1]: Move; [S]: Search; [0..9]: Play; [ESC]: Abort; [SPACE]: Select";

// The one browser open at a time.
struct BrowserState {
    std::string dir;
    VoiceList list;
    // Entries already looked at for a sound file (see ShowAsImported).
    std::vector<bool> looked;
    size_t cursor = 0;
    int row = 0;
};
BrowserState browser;

// text between blanks (built by appending: g++ 12 warns falsely on " " + text)
std::string Blanked(const std::string& text, const std::string& after = " ") {
    std::string line(1, ' ');
    line += text;
    line += after;
    return line;
}

// A sound file's entry shows the voice the import will make of it: its
// length at the base rate (as much as a voice holds), its loop, full volume.
// The index keeps the file's own size, for its freshness check; each entry
// is looked at once a browse, when it is first drawn.
void ShowAsImported(size_t i) {
    if (browser.looked[i]) return;
    browser.looked[i] = true;
    VoiceListEntry& e = browser.list.entries[i];
    SoundFileFacts facts;
    if (!IsSoundFile(browser.dir + e.fileName, facts)) return;
    auto length = static_cast<uint32_t>(
        std::min<double>(ConvertedLength(facts.frames, facts.rateHz, Shell.BaseRate), kMaxSampleBytes));
    e.fileLength = static_cast<uint16_t>(length);
    ScaleLoop(facts, Shell.BaseRate, length, e.loopStart, e.loopLength);
    e.volume = kFullVolume;
}

void DrawBrowserEntry(size_t i, int r, bool highlight) {
    ShowAsImported(i);
    const VoiceListEntry& e = browser.list.entries[i];
    KeptAttribute kept;
    if (highlight) CurrentAttr = Shell.HighlightAttr;
    int y = kFirstRow + r;
    SetForeground(kWhite);
    WriteAt(19, y, ":");
    WriteAt(57, y, kBar);
    WriteAt(69, y, kBar);
    SetForeground(kLightCyan);
    WriteAt(5, y, Blanked(PadRight(e.fileName, 12)));
    SetForeground(kWhite);
    WriteAt(20, y, Blanked(PadRight(Cut(e.voiceName, 22), 22), " = "));
    SetForeground(kLightGreen);
    WriteAt(46, y, FormatHexWord(e.fileLength) + " bytes ");
    SetForeground(kBlack);
    WriteAt(58, y, Blanked(FormatHexWord(e.loopStart) + "/" + FormatHexWord(e.loopLength)));
    WriteAt(70, y, Blanked(RightAligned(VolumePercent(e.volume), 3), "% "));
}

void DrawCursorEntry(bool highlight) { DrawBrowserEntry(browser.cursor, browser.row, highlight); }

// The cursor's entry becomes the first line of the page.
void DrawBrowserPage() {
    ClearWindow(kLeft, kFirstRow, kRight, kFirstRow + kLastLine, CurrentAttr);
    for (int r = 0; r <= kLastLine && browser.cursor + static_cast<size_t>(r) < browser.list.entries.size(); ++r)
        DrawBrowserEntry(browser.cursor + static_cast<size_t>(r), r, false);
    browser.row = 0;
}

void MoveDown() {
    if (browser.cursor + 1 >= browser.list.entries.size()) {
        Tone(60, 60);
        return;
    }
    ++browser.cursor;
    if (++browser.row > kLastLine) {
        ScrollUp(kLeft, kFirstRow, kRight, kFirstRow + kLastLine, CurrentAttr, 1);
        browser.row = kLastLine;
    }
}

void MoveUp() {
    if (browser.cursor == 0) {
        Tone(60, 60);
        return;
    }
    --browser.cursor;
    if (--browser.row < 0) {
        ScrollDown(kLeft, kFirstRow, kRight, kFirstRow + kLastLine, CurrentAttr, 1);
        browser.row = 0;
    }
}

// The bytes a digit plays, put into the SampleBuffer: a sound file as the
// import converts it, any other file whole, a voice file's 33 header bytes
// in front of its samples. A file grown past a voice's limit since the
// index was built is not played (0).
uint32_t AuditionBytes(FileHandle file) {
    SoundFileReader reader;
    if (OpenAsSound(file, reader)) {
        ConvertedSound sound = ConvertSound(reader, Shell.BaseRate, kMaxSampleBytes);
        std::copy(sound.samples.begin(), sound.samples.end(), SampleBuffer);
        return static_cast<uint32_t>(sound.samples.size());
    }
    FileSeek(file, 0);
    uint32_t size = FileSize(file);
    return size < kMaxSampleBytes ? FileRead(file, SampleBuffer, size) : 0;
}

// Plays the cursor's file d half-tones above the base rate, unlooped.
void PlayBrowserEntry(int d) {
    FileHandle file = FileOpenRead(browser.dir + browser.list.entries[browser.cursor].fileName);
    ReportIoError();
    if (!ErrorFlag && SbPort != 0) {
        if (uint32_t n = AuditionBytes(file); n > 0) {
            uint16_t saved = Shell.CurrentRate;
            Shell.CurrentRate = Shell.RateTable[d];
            PlaySample(Shell.CurrentRate, static_cast<uint16_t>(n), 0, 0);
            Shell.CurrentRate = saved;
        }
    }
    if (file != kNoFile) FileClose(file);
    ReportIoError();
    // A failed play does not end the browser.
    ErrorFlag = false;
}

// The expression is typed in upper case; names on Linux may hold lower
// case, so they are compared in upper case too.
bool Contains(const std::string& text, const std::string& expression) {
    return !expression.empty() && UpperCase(text).find(expression) != std::string::npos;
}

void SearchVoiceList() {
    OpenedDialog dialog;
    SetForeground(kYellow);
    SetBackground(kGreen);
    DrawBox(16, 14, 64, 17, kSingle, true, true);
    SetForeground(kWhite);
    PlaceCursor(1, 15);
    WriteCentered("* Search for file- or voice-name *");
    WriteAt(18, 16, "Enter expression :");
    LastSearchText = Cut(TrimRight(EditField(40, 16, 22, LastSearchText, TextChars, true)), 25);
    const std::vector<VoiceListEntry>& entries = browser.list.entries;
    size_t found = browser.cursor + 1;
    while (found < entries.size() && !Contains(entries[found].voiceName, LastSearchText) &&
           !Contains(entries[found].fileName, LastSearchText))
        ++found;
    dialog.Close();
    if (found >= entries.size()) {
        Tone(40, 200);
        return;
    }
    Tone(2000, 50);
    browser.cursor = found;
    DrawBrowserPage();
}

void FirstEntry() {
    browser.cursor = 0;
    DrawBrowserPage();
}

void PlayDigit(uint8_t code) { PlayBrowserEntry(code - '0'); }

const KeyCommand kBrowserKeys[] = {
    {Ext(scan::Home), Do<FirstEntry>, kMoving, "First entry"},
    {Ext(scan::Up), Do<MoveUp>, kMoving, "Entry above"},
    {Ext(scan::Down), Do<MoveDown>, kMoving, "Entry below"},
    {Plain('0'), PlayDigit, kOperations, "Play the file at one of ten pitches", '9'},
    {Plain('S'), Do<SearchVoiceList>, kOperations, "Search a file or voice name"},
};

// Space or Esc ends the browse; true for Space. Other keys do nothing.
bool BrowseKeys() {
    for (;;) {
        DrawCursorEntry(true);
        PcKey pressed = ReadKeyCode();
        DrawCursorEntry(false);
        if (pressed == Plain(key::Space) || pressed == Plain(key::Esc)) return pressed == Plain(key::Space);
        RunKeyCommand(kBrowserKeys, pressed);
    }
}

}  // namespace

void ResetVoiceBrowser() {
    LastSearchText.clear();
    browser = BrowserState{};
}

std::string BrowseVoiceFiles(const std::string& dir, bool rebuild) {
    OpenedDialog dialog;
    std::string result;
    browser = BrowserState{};
    browser.dir = dir;
    ErrorFlag = false;
    LoadVoiceIndex(dir, rebuild, browser.list);
    browser.looked.assign(browser.list.entries.size(), false);
    // An index whose records are all gone leaves nothing to choose: as Esc.
    if (!ErrorFlag && !browser.list.entries.empty()) {
        SetBackground(kCyan);
        SetForeground(kWhite);
        DrawBox(4, 9, 76, 23, kDouble, true, true);
        WriteAt(3, 24, kHelpLine);
        DrawBrowserPage();
        if (BrowseKeys()) result = dir + browser.list.entries[browser.cursor].fileName;
    }
    dialog.Close();
    ReleaseVoiceList(browser.list);
    ShowMemory();
    return result;
}
