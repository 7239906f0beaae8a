// W in the voice editor: the current voice's waveform in a window over the
// editor, zoomed around a cursor, with the loop shown and set at the cursor.
#pragma once
#include <cstdint>

#include "platform/pc_keys.h"
#include "ui/dialog_screen.h"

// The stretch of the voice the window shows. Positions lie between bytes,
// 0..length, so that a loop can end at the voice's very end.
struct WaveView {
    uint32_t length = 0;
    uint32_t zoom = 1;   // bytes a column
    uint32_t first = 0;  // the position at the first column's left edge
    uint32_t cursor = 0;
};

struct WaveformWindow {
    WaveView view;
    uint8_t pitchKey = 0;  // the last of 1..8 pressed in the window, 0 for none
    int cursorColumn = 1, cursorRow = 1;
    DialogScreen screen;
};

// Draws the window over the screen, the whole voice in view.
void OpenWaveformWindow(WaveformWindow& window);
// Answers one key and shows the result; false for Esc, which closes nothing yet.
bool AnswerWaveformKey(WaveformWindow& window, PcKey key);
// Gives the screen back as it was; the card's panel then shows the pitch last chosen.
void CloseWaveformWindow(const WaveformWindow& window);

// The W key: the window until Esc.
void ShowWaveformWindow();
