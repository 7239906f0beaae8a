/*
 * Writes small status figures at fixed screen places; ShowMemory and ShowCounts set their own
 * colours and hold a KeptAttribute meanwhile.
 */
#include "ui/panels.h"

#include "platform/heap.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

void ShowMemory() {
    KeptAttribute kept;
    int32_t figure = HeapLargestFree() - kMemoryReserveBytes;
    // The steps are tested from the top: 60000 gives 12, and below 50000 it is 140, the same 12
    // with the blink bit 128 added.
    uint8_t colour = figure >= 200000 ? 10 : figure >= 90000 ? 14 : figure >= 50000 ? 12 : 140;
    SetForeground(colour);
    SetBackground(kLightGrey);
    // Seven digits (a heap of a few megabytes) take the blank before them.
    WriteAt(64, 3, RightAligned(figure, 7));
}

void ShowCounts(const SongCounts& counts) {
    KeptAttribute kept;
    SetForeground(kWhite);
    SetBackground(kLightGrey);
    WriteAt(12, 2, RightAligned(counts.songLength, 2) + "/" + RightAligned(counts.trackCount, 2));
    WriteAt(12, 3, RightAligned(counts.usedVoices, 2) + "/" + RightAligned(counts.maxVoice, 2));
}

void ShowChangedMark(bool changed) { WriteAt(79, 25, changed ? "\x13" : "\xFB"); }
