/*
 * Turns text, cursor and colour calls into writes to the PC's screen memory, and key and sound
 * calls into calls on the active host. Until the host is in its screen phase, text also goes to it
 * as plain lines. CurrentAttr colours whatever is written next. A tone left sounding has its end
 * recorded, and the key waits, KeyAvailable and Delay switch it off once that time has come;
 * SpeakerOn and SpeakerOff drop the record.
 */
#include "ui/console.h"

#include "platform/host.h"
#include "platform/screen_memory.h"

uint8_t CurrentAttr = Attr(kLightGrey, kBlack);

namespace {
// A feedback tone that was not waited for sounds until this time of the
// host's clock, unless another sound comes first.
bool toneEndPending = false;
uint64_t toneEndMs = 0;
// A refusal rang the bell since the last key was read.
bool bellSinceKey = false;

bool LinePhase() { return !ActiveHost().InScreenPhase(); }

void ScrollScreenUp() { VideoScrollUp(1, 1, kScreenColumns, kScreenRows, CurrentAttr, 1); }
}  // namespace

void ResetConsole() {
    CurrentAttr = Attr(kLightGrey, kBlack);
    toneEndPending = false;
    bellSinceKey = false;
}

// Anything in the high four bits counts as blink: 0x1E becomes 0x8E. The old blink bit goes with
// the old foreground, as the mask 0x70 keeps the background alone.
void SetForeground(uint8_t colour) {
    if (colour & 0xF0) colour = static_cast<uint8_t>((colour & 15) | 128);
    CurrentAttr = static_cast<uint8_t>((CurrentAttr & 0x70) | colour);
}

void SetBackground(uint8_t colour) { CurrentAttr = static_cast<uint8_t>((CurrentAttr & 0x8F) | ((colour & 7) << 4)); }

void PlaceCursor(int column, int row) {
    if (column < 1 || column > kScreenColumns || row < 1 || row > kScreenRows) return;
    // On the plain console of start-up a move along the line is made with blanks.
    if (LinePhase() && row == ScreenMemory.cursorRow && column > ScreenMemory.cursorColumn)
        ActiveHost().LineText(std::string(column - ScreenMemory.cursorColumn, ' '), CurrentAttr);
    VideoSetCursor(column, row);
}

int CursorLine() { return ScreenMemory.cursorRow; }

int CursorColumn() { return ScreenMemory.cursorColumn; }

void WriteText(const std::string& text) {
    if (LinePhase() && !text.empty()) ActiveHost().LineText(text, CurrentAttr);
    for (unsigned char ch : text) {
        VideoWriteChars(ScreenMemory.cursorColumn, ScreenMemory.cursorRow, ch, CurrentAttr, 1);
        int column = ScreenMemory.cursorColumn + 1;
        int row = ScreenMemory.cursorRow;
        // The wrap comes right after column 80 is written, so a character in the last cell of the
        // bottom row scrolls the screen at once.
        if (column > kScreenColumns) {
            column = 1;
            if (++row > kScreenRows) {
                row = kScreenRows;
                ScrollScreenUp();
            }
        }
        VideoSetCursor(column, row);
    }
}

void NewLine() {
    if (LinePhase()) ActiveHost().LineEnd();
    int row = ScreenMemory.cursorRow;
    if (row == kScreenRows)
        ScrollScreenUp();
    else
        ++row;
    VideoSetCursor(1, row);
}

void ClearScreen() {
    VideoScrollUp(1, 1, kScreenColumns, kScreenRows, CurrentAttr, 0);
    VideoSetCursor(1, 1);
}

void ClearToLineEnd() {
    // The cursor's own cell counts: from column 70 of 80 this is 11.
    int count = kScreenColumns - ScreenMemory.cursorColumn + 1;
    VideoWriteChars(ScreenMemory.cursorColumn, ScreenMemory.cursorRow, ' ', CurrentAttr, count);
}

namespace {
PcKey ReadKeyAs(bool metaAsAlt) {
    bellSinceKey = false;
    PcKey key;
    Host& host = ActiveHost();
    if (toneEndPending) {
        // Wait for the key only until the tone is due to end, end it, wait on.
        uint64_t now = host.NowMs();
        // With the end already past, the timeout is 0. A key that comes in time leaves the tone
        // pending, for a later call to end.
        if (!host.WaitKey(now >= toneEndMs ? 0 : static_cast<int>(toneEndMs - now), key)) {
            SpeakerOff();
            host.WaitKey(-1, key);
        }
    } else {
        host.WaitKey(-1, key);
    }
    if (metaAsAlt && key.metaScan != 0) key = Ext(key.metaScan);
    if (!metaAsAlt) key = WithoutShift(key);
    return key;
}
}  // namespace

PcKey ReadKeyCode() { return ReadKeyAs(false); }

PcKey ReadCommandKeyCode() { return ReadKeyAs(true); }

bool KeyAvailable() {
    if (toneEndPending && ActiveHost().NowMs() >= toneEndMs) SpeakerOff();
    return ActiveHost().KeyWaiting();
}

bool WaitKeyOrWakeUp() {
    Host& host = ActiveHost();
    if (KeyAvailable()) return true;
    if (toneEndPending) {
        if (host.WaitKeyOrWake(static_cast<int>(toneEndMs - host.NowMs()))) return true;
        // No key before the tone's end means a wake-up, handed on as false; otherwise the tone
        // ends and the wait goes on without a time limit.
        if (host.NowMs() < toneEndMs) return false;
        SpeakerOff();
    }
    return host.WaitKeyOrWake(-1);
}

void SpeakerOn(uint16_t hz) {
    toneEndPending = false;
    ActiveHost().SetSpeaker(hz);
}

void SpeakerOff() {
    toneEndPending = false;
    ActiveHost().SetSpeaker(0);
}

void Delay(uint16_t ms) {
    Host& host = ActiveHost();
    uint64_t now = host.NowMs();
    // A tone due within the delay splits it: 100 ms with 40 ms of tone left sleeps 40, silences
    // the speaker and sleeps the other 60.
    if (toneEndPending && toneEndMs < now + ms) {
        uint64_t first = toneEndMs > now ? toneEndMs - now : 0;
        host.SleepMs(static_cast<uint32_t>(first));
        SpeakerOff();
        ms = static_cast<uint16_t>(ms - first);
    }
    host.SleepMs(ms);
}

void RefusalBell() {
    if (bellSinceKey || !ActiveHost().AudioMissing()) return;
    bellSinceKey = true;
    ActiveHost().Bell();
}

void FeedbackTone(uint16_t hz, uint16_t ms) {
    // SpeakerOn clears an older tone's end first; otherwise KeyAvailable could find it past and
    // silence the new tone.
    SpeakerOn(hz);
    if (!KeyAvailable()) {
        Delay(ms);
        SpeakerOff();
        return;
    }
    toneEndPending = true;
    toneEndMs = ActiveHost().NowMs() + ms;
}
