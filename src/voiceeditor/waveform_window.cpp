#include "voiceeditor/waveform_window.h"

#include <algorithm>
#include <bit>
#include <string>

#include "song/song.h"
#include "song/song_history.h"
#include "song/song_marks.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"
#include "voiceeditor/voice_parameters.h"

namespace {

// A double frame over rows 2..18, clear of the card's panel (rows 20..23),
// whose rate the keys 1..8 change while the window is open.
constexpr int kLeft = 2, kRight = 78, kTop = 2, kBottom = 18;
constexpr int kInfoRow = 3, kLoopRow = 4, kFirstWaveRow = 5, kCursorRow = 17;
constexpr int kColumns = kRight - kLeft - 1;
constexpr int kWaveRows = kCursorRow - kFirstWaveRow;
// Two levels a row: the upper and the lower half block.
constexpr int kLevels = 2 * kWaveRows;
constexpr uint8_t kUpperHalf = 0xDF, kLowerHalf = 0xDC, kFullBlock = 0xDB;
constexpr uint8_t kCursorMark = 0x1E, kLoopLine = 0xCD;
constexpr const char* kKeysLine = " \x1B\x1A Home End PgUp PgDn  +- zoom  S E loop  1..8 play  Space from \x1E  Esc ";

// Background black and blue are plain text without colour, so the looped
// part stays apart there by its bold foreground and the marker row.
constexpr uint8_t kWaveAttr = Attr(kLightGrey, kBlack), kLoopAttr = Attr(kYellow, kBlue);
constexpr uint8_t kBarAttr = Attr(kBlack, kCyan);

// Bytes start..end of the voice; start == end is no loop.
struct LoopBytes {
    uint32_t start = 0, end = 0;
};

LoopBytes ShownLoop(const VoiceSlot& slot) {
    if (slot.loopLength < kShortestKeptLoopWords) return {};
    return {std::min<uint32_t>(slot.loopStart * 2u, slot.length),
            std::min<uint32_t>((slot.loopStart + slot.loopLength) * 2u, slot.length)};
}

// Positions first..first + span - 1 are in view; the last column may hold
// the voice's end.
uint32_t Span(const WaveView& v) { return kColumns * v.zoom; }
uint32_t LastFirst(const WaveView& v) { return v.length + 1 > Span(v) ? v.length + 1 - Span(v) : 0; }

uint32_t FittingZoom(uint32_t length) { return std::max<uint32_t>(1, (length + kColumns) / kColumns); }
uint32_t ZoomedIn(uint32_t zoom) { return zoom > 1 ? std::bit_floor(zoom - 1) : 1; }
uint32_t ZoomedOut(const WaveView& v) { return std::min(2 * v.zoom, FittingZoom(v.length)); }

void Follow(WaveView& v) {
    if (v.cursor < v.first)
        v.first = v.cursor;
    else if (v.cursor - v.first >= Span(v))
        v.first = v.cursor - (kColumns - 1) * v.zoom;
    v.first = std::min(v.first, LastFirst(v));
}

void MoveCursor(WaveView& v, int64_t delta) {
    v.cursor = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{v.cursor} + delta, 0, v.length));
    Follow(v);
}

void Page(WaveView& v, int64_t delta) {
    v.first = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{v.first} + delta, 0, LastFirst(v)));
    MoveCursor(v, delta);
}

// The cursor keeps its column.
void Zoom(WaveView& v, uint32_t zoom) {
    uint32_t column = (v.cursor - v.first) / v.zoom;
    v.zoom = zoom;
    v.first = v.cursor - std::min(v.cursor, column * zoom);
    Follow(v);
}

// The bytes one column covers, begin..end (empty beyond the voice's end).
struct Cover {
    uint32_t begin, end;
};

Cover ColumnCover(const WaveView& v, int column) {
    uint32_t begin = std::min(v.first + static_cast<uint32_t>(column) * v.zoom, v.length);
    return {begin, std::min(begin + v.zoom, v.length)};
}

int Level(uint8_t sample) { return sample * kLevels / 256; }

// The cell of a row (0 at the top) for a column whose samples reach from level low to high.
uint8_t Glyph(int low, int high, int row) {
    int upper = kLevels - 1 - 2 * row, lower = upper - 1;
    bool top = low <= upper && upper <= high, bottom = low <= lower && lower <= high;
    return top && bottom ? kFullBlock : top ? kUpperHalf : bottom ? kLowerHalf : ' ';
}

bool Looped(Cover cover, LoopBytes loop) { return cover.begin < loop.end && loop.start < cover.end; }

void DrawWaveColumn(const VoiceSlot& slot, Cover cover, LoopBytes loop, int x) {
    CurrentAttr = Looped(cover, loop) ? kLoopAttr : kWaveAttr;
    int low = kLevels, high = -1;  // nothing drawn for a column beyond the end
    if (cover.begin < cover.end) {
        auto [min, max] = std::minmax_element(slot.data.begin() + cover.begin, slot.data.begin() + cover.end);
        low = Level(*min);
        high = Level(*max);
    }
    for (int row = 0; row < kWaveRows; ++row)
        WriteAt(x, kFirstWaveRow + row, std::string(1, static_cast<char>(Glyph(low, high, row))));
}

// "[" over the loop's first byte, "]" over its last, a double line between.
char LoopMark(Cover cover, LoopBytes loop) {
    if (!Looped(cover, loop)) return ' ';
    bool first = cover.begin <= loop.start, last = loop.end <= cover.end;
    return first && last ? '|' : first ? '[' : last ? ']' : static_cast<char>(kLoopLine);
}

void DrawLoopMark(Cover cover, LoopBytes loop, int x) {
    CurrentAttr = Looped(cover, loop) ? kLoopAttr : kBarAttr;
    WriteAt(x, kLoopRow, std::string(1, LoopMark(cover, loop)));
}

std::string LoopText(LoopBytes loop) {
    if (loop.start == loop.end) return "  No loop  ";
    return FormatFiveDigits(static_cast<uint16_t>(loop.start)) + "-" +
           FormatFiveDigits(static_cast<uint16_t>(loop.end));
}

void DrawInfo(const WaveView& v, LoopBytes loop) {
    CurrentAttr = kBarAttr;
    WriteAt(4, kInfoRow, "Length:" + RightAligned(v.length, 5));
    WriteAt(19, kInfoRow, "Zoom:" + RightAligned(v.zoom, 5) + " bytes a column");
    WriteAt(46, kInfoRow, "Cursor:" + FormatFiveDigits(static_cast<uint16_t>(v.cursor)));
    WriteAt(61, kInfoRow, "Loop:" + LoopText(loop));
}

void DrawNoSamples() {
    CurrentAttr = kWaveAttr;
    ClearWindow(kLeft + 1, kFirstWaveRow, kRight - 1, kCursorRow - 1, kWaveAttr);
    const std::string text = "The voice holds no samples";
    WriteAt(40 - static_cast<int>(text.size() / 2), kFirstWaveRow + kWaveRows / 2 - 1, text);
}

int CursorX(const WaveView& v) { return kLeft + 1 + static_cast<int>((v.cursor - v.first) / v.zoom); }

void DrawCursorRow(const WaveView& v) {
    CurrentAttr = kBarAttr;
    PlaceCursor(kLeft + 1, kCursorRow);
    FillCells(kColumns, ' ');
    WriteAt(CursorX(v), kCursorRow, std::string(1, static_cast<char>(kCursorMark)));
}

void DrawWindow(const WaveView& v) {
    // The status line draws the voice's entry in the list too, under the
    // window: every row of the window is drawn again after it.
    ShowVoiceStatusLine(true);
    const VoiceSlot& slot = CurrentSlot();
    const LoopBytes loop = ShownLoop(slot);
    KeptAttribute kept;
    DrawInfo(v, loop);
    for (int column = 0; column < kColumns; ++column) {
        Cover cover = ColumnCover(v, column);
        DrawLoopMark(cover, loop, kLeft + 1 + column);
        if (slot.length != 0) DrawWaveColumn(slot, cover, loop, kLeft + 1 + column);
    }
    if (slot.length == 0) DrawNoSamples();
    DrawCursorRow(v);
    PlaceCursor(CursorX(v), kCursorRow);
}

void DrawFrame() {
    SetBackground(kCyan);
    SetForeground(kWhite);
    DrawBox(kLeft, kTop, kRight, kBottom, kDouble, true, true);
    const VoiceSlot& slot = CurrentSlot();
    std::string title =
        " Voice " + Decimal(VoiceEditor.CurrentVoice) + (slot.name.empty() ? "" : ": " + slot.name) + " ";
    WriteAt(40 - static_cast<int>(title.size() / 2), kTop, title);
    WriteAt(40 - static_cast<int>(std::string(kKeysLine).size() / 2), kBottom, kKeysLine);
}

// S and E: the loop's start or end at the cursor, by the parameter dialog's
// rules. Without a loop the new one reaches from the voice's start or to its
// end; a start beyond the end or an end before the start is refused.
void SetLoopAt(uint32_t at, bool start) {
    VoiceSlot& slot = CurrentSlot();
    LoopBytes loop = ShownLoop(slot);
    if (loop.start == loop.end) loop = {0, slot.length};
    (start ? loop.start : loop.end) = at;
    if (slot.length == 0 || loop.end < loop.start) {
        LimitTone();
        return;
    }
    const uint16_t oldStart = slot.loopStart, oldLength = slot.loopLength;
    // Each loop set in the window is a change of its own for undo.
    BeginChange();
    MarkVoiceChanged(VoiceEditor.CurrentVoice);
    SetLoopBytes(slot, static_cast<int32_t>(loop.start), static_cast<int32_t>(loop.end));
    if (slot.loopStart != oldStart || slot.loopLength != oldLength) ChangedFlag = true;
    EndChange();
}

void PlayPitch(WaveformWindow& w, uint8_t key) {
    if (!CardOrRefusal()) return;
    ChoosePitch(key);
    w.pitchKey = key;
    DrawWindow(w.view);
    PlayCurrentVoice(0);
}

void PlayFromCursor(const WaveView& v) {
    if (CardOrRefusal()) PlayCurrentVoice(static_cast<uint16_t>(v.cursor));
}

void MoveKey(WaveView& v, uint8_t code) {
    const int64_t column = v.zoom, span = Span(v);
    switch (code) {
        case scan::Left: return MoveCursor(v, -column);
        case scan::Right: return MoveCursor(v, column);
        case scan::Home: return MoveCursor(v, -int64_t{v.length});
        case scan::End: return MoveCursor(v, v.length);
        case scan::PgUp: return Page(v, -span);
        case scan::PgDn: return Page(v, span);
        default: return UnknownKeyTone();
    }
}

void PlainKey(WaveformWindow& w, uint8_t code) {
    switch (code) {
        case '+': return Zoom(w.view, ZoomedIn(w.view.zoom));
        case '-': return Zoom(w.view, ZoomedOut(w.view));
        case 'S': return SetLoopAt(w.view.cursor, true);
        case 'E': return SetLoopAt(w.view.cursor, false);
        case key::Space: return PlayFromCursor(w.view);
        default:
            if (code >= '1' && code <= '8') return PlayPitch(w, code);
            UnknownKeyTone();
    }
}

}  // namespace

void OpenWaveformWindow(WaveformWindow& window) {
    window.cursorColumn = CursorColumn();
    window.cursorRow = CursorLine();
    const uint32_t length = CurrentSlot().length;
    window.view = {length, FittingZoom(length), 0, 0};
    window.pitchKey = 0;
    OpenDialog(window.screen);
    DrawFrame();
    DrawWindow(window.view);
}

bool AnswerWaveformKey(WaveformWindow& window, PcKey key) {
    if (key == Plain(key::Esc)) return false;
    if (key.extended)
        MoveKey(window.view, key.code);
    else
        PlainKey(window, UpCase(key.code));
    DrawWindow(window.view);
    return true;
}

void CloseWaveformWindow(const WaveformWindow& window) {
    CloseDialog(window.screen);
    if (window.pitchKey != 0) ChoosePitch(window.pitchKey);
    PlaceCursor(window.cursorColumn, window.cursorRow);
}

void ShowWaveformWindow() {
    WaveformWindow window;
    OpenWaveformWindow(window);
    while (AnswerWaveformKey(window, ReadKeyCode())) {}
    CloseWaveformWindow(window);
}
