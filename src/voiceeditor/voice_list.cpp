/*
 * Draws the voice list in three columns and the status row of the current voice. DrawVoiceEntry
 * sets only the foreground, so its callers choose the background first: blue for a refresh, a
 * highlight for the current voice.
 */
#include <cstdio>

#include "settings/run_settings.h"
#include "song/song.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"
#include "voiceeditor/voice_parameters.h"

namespace {

constexpr int kStatusRow = 25;

// Five columns for the seconds a voice lasts at the current rate.
std::string SecondsText(uint16_t length) {
    // Converting to double first keeps the fraction: 4000 bytes at a rate of 8000 give 0.50.
    const std::string text = TwoDecimals(double(length) / Shell.CurrentRate);
    return std::string(text.size() < 5 ? 5 - text.size() : 0, ' ') + text;
}

// Loops are stored in words and shown in bytes: start 100 and length 50 read as 200 to 300.
std::string LoopText(const VoiceSlot& slot) {
    if (!IsLoop(slot.loopLength)) return "  No loop  ";
    return FormatFiveDigits(static_cast<uint16_t>(slot.loopStart * 2)) + "-" +
           FormatFiveDigits(static_cast<uint16_t>((slot.loopStart + slot.loopLength) * 2));
}

}  // namespace

void DrawVoiceEntry(int voiceNo) {
    SetForeground(kWhite);
    // Voice 5 lands at column 29, row 8. The padding wipes out a longer old name.
    WriteAt(4 + 25 * ((voiceNo - 1) % 3), 7 + (voiceNo - 1) / 3, PadRight(Song.voices[voiceNo].name, 22));
}

void DrawVoiceList() {
    for (int i = 1; i <= Song.maxVoice; ++i) DrawVoiceEntry(i);
}

void RefreshVoiceEditor() {
    SetBackground(kBlue);
    DrawVoiceList();
    WriteAt(29, 5, PadRight(Song.title, 20));
}

void ShowVoiceStatusLine(bool highlight) {
    KeptAttribute kept;
    const VoiceSlot& slot = CurrentSlot();
    if (highlight) {
        if (slot.length == 0)
            SetBackground(kCyan);
        else
            CurrentAttr = Shell.HighlightAttr;
    }
    // Must come before the background turns cyan, or the entry would lose its highlight.
    DrawVoiceEntry(VoiceEditor.CurrentVoice);
    SetBackground(kCyan);
    WriteAt(1, kStatusRow, RightAligned(VoiceEditor.CurrentVoice, 2));
    WriteAt(11, kStatusRow, PadRight(slot.name, 22));
    WriteAt(41, kStatusRow, RightAligned(slot.length, 5) + "\xF7" + SecondsText(slot.length) + "s");
    WriteAt(58, kStatusRow, RightAligned(VolumePercent(slot.volume), 3));
    WriteAt(67, kStatusRow, LoopText(slot));
    ShowChangedMark(ChangedFlag);
}
