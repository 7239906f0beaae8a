/*
 * Edits what belongs to a voice besides its sample values, and creates or empties its slot. Each
 * command works on CurrentSlot, and those that alter it set ChangedFlag. Loop positions are bytes
 * in the dialogs but words in the slot, and SetLoopBytes converts them back. Inserting and
 * deleting also recount the voices and refresh the counts and memory on screen.
 */
#include "voiceeditor/voice_parameters.h"

#include <algorithm>
#include <cmath>

#include "platform/heap.h"
#include "song/song.h"
#include "song/song_marks.h"
#include "ui/console.h"
#include "ui/line_editor.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"

namespace {

constexpr int32_t kMaxVolumePercent = 198;  // stores 127, the most a signed volume byte holds
constexpr int32_t kShortestNewVoice = 60;
constexpr int32_t kLongestNewVoice = 60000;
constexpr int32_t kProposedNewVoice = 4000;

void DrawParameterDialog() {
    SetBackground(kCyan);
    SetForeground(kWhite);
    DrawBox(17, 7, 63, 20, kDouble, true, true);
    SetBackground(kBrown);
    for (int top : {9, 13, 17}) DrawBox(19, top, 61, top + 2, kSingle, true, false);
    SetForeground(kYellow);
    WriteAt(22, 10, "Name of voice:");
    WriteAt(22, 14, "Volume     :");
    WriteAt(46, 14, "%");
    WriteAt(22, 18, "Loop-start :");
    WriteAt(43, 18, "end:");
    SetForeground(kWhite);
}

// A loop too short to keep is offered with length 0, and both ends are held within the voice. The
// start is asked first because it becomes the lower limit of the end.
void EditLoop(VoiceSlot& slot) {
    if (slot.loopLength < kShortestKeptLoopWords) slot.loopLength = 0;
    int32_t length = slot.length;
    int32_t start = std::min<int32_t>(slot.loopStart * 2, length);
    int32_t end = std::min<int32_t>((slot.loopStart + slot.loopLength) * 2, length);
    start = EditNumber(35, 18, start, 0, length);
    end = EditNumber(50, 18, end, start, length);
    SetLoopBytes(slot, start, end);
}

void AskForNewVoice(VoiceSlot& slot) {
    // Offers half of the free block beyond the reserve: 20000 bytes to spare offer 10000. Below
    // the reserve the clamp gives 0, and no voice can be made. The upper limit also keeps the
    // length within the 16 bits passed to AllocVoiceData.
    int32_t offered = std::clamp((HeapLargestFree() - kMemoryReserveBytes) / 2, 0, kLongestNewVoice);
    SetForeground(kWhite);
    SetBackground(kGreen);
    DrawBox(25, 9, 55, 13, kSingle, true, true);
    WriteAt(44, 12, "bytes");
    PlaceCursor(1, 10);
    WriteCentered("-- INSERT VOICE --");
    SetForeground(kYellow);
    WriteCentered("Which length (60-" + Decimal(offered) + ")?");
    int32_t n = EditNumber(38, 12, kProposedNewVoice, 0, offered);
    // The field accepts numbers from 0, so any entry below 60 declines the insertion and leaves
    // the slot as it is.
    if (n < kShortestNewVoice) return;
    bool taken = AllocVoiceData(VoiceEditor.CurrentVoice, static_cast<uint16_t>(n));
    if (!taken) ReportNoMemory(n);
    ShowMemory();
    if (!taken) return;
    // 128 is the silent level of unsigned samples; zeros would be full negative amplitude.
    std::fill(slot.data.begin(), slot.data.end(), uint8_t{128});
    slot.name = " -  {unused}";
    slot.volume = kFullVolume;
    slot.finetune = 0;
    ChangedFlag = true;
    DoneSignal();
}

}  // namespace

// Bytes 101..212 become start 50 and length 55 words, so the loop runs over bytes 100..210.
// Halving the distance, not the end, keeps the stored end from passing the given one.
void SetLoopBytes(VoiceSlot& slot, int32_t start, int32_t end) {
    slot.loopStart = static_cast<uint16_t>(start / 2);
    slot.loopLength = static_cast<uint16_t>((end - start) / 2);
    if (slot.loopLength < kShortestKeptLoopWords) {
        // No loop is stored as start 0 and length 1, the same form DeleteVoice leaves.
        slot.loopStart = 0;
        slot.loopLength = 1;
    }
}

int32_t RoundHalfAway(double value) { return static_cast<int32_t>(std::lround(value)); }

// 50 % gives 32, and 198 % gives 126.72, rounded to 127.
uint8_t VolumeFromPercent(int32_t percent) { return static_cast<uint8_t>(RoundHalfAway(percent * 0.64)); }

void EditVoiceParameters() {
    VoiceSlot& slot = CurrentSlot();
    ScreenState saved;
    PushScreen(saved);
    DrawParameterDialog();
    MarkVoiceChanged(VoiceEditor.CurrentVoice);
    slot.name = TrimRight(EditField(39, 10, 22, slot.name, TextChars, false));
    // An empty slot has only its name to edit; its volume and loop stay untouched.
    if (slot.length != 0) {
        slot.volume = VolumeFromPercent(EditNumber(39, 14, VolumePercent(slot.volume), 0, kMaxVolumePercent));
        EditLoop(slot);
    }
    PopScreen(saved);
    ChangedFlag = true;
}

void InsertVoice() {
    VoiceSlot& slot = CurrentSlot();
    ScreenState saved;
    PushScreen(saved);
    if (slot.length != 0) {
        ShowError("Can't overwrite existing voice");
    } else {
        AskForNewVoice(slot);
        CountVoices();
    }
    PopScreen(saved);
    // Drawn after PopScreen, which brings back the screen from before the insertion with its old
    // figures.
    ShowCounts(CurrentSongCounts());
    ShowMemory();
}

// Only a voice with samples asks for confirmation; on an empty slot just the name is cleared. A
// refusal changes nothing.
void DeleteVoice() {
    VoiceSlot& slot = CurrentSlot();
    if (slot.length == 0) {
        // Clearing a name is a change like any other: without the flag, Esc
        // would quit without asking and the saved file would keep the name.
        if (!slot.name.empty()) ChangedFlag = true;
        MarkVoiceChanged(VoiceEditor.CurrentVoice);
        slot.name.clear();
        return;
    }
    if (!ConfirmProcedure("DELETE VOICE", "This voice will be deleted.", "")) return;
    ReleaseVoiceData(VoiceEditor.CurrentVoice);
    ShowMemory();
    slot.name.clear();
    slot.volume = 0;
    slot.loopStart = 0;
    slot.loopLength = 1;
    slot.finetune = 0;
    ChangedFlag = true;
    // Counted after the data is released, so that the deleted voice no longer figures in the
    // counts shown next.
    CountVoices();
    ShowCounts(CurrentSongCounts());
    DoneSignal();
}
