#include "shell/play_meters.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string>

#include "platform/screen_memory.h"
#include "settings/run_settings.h"
#include "song/song.h"
#include "sound/song_player.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"

namespace {

constexpr int kRow = 5;
constexpr int kTitleColumn = 9;  // of the first channel's title, 19 apart
constexpr int kTitleCells = 9;   // "Channel 1"
// The first backdrop cell right of "PLAYING" in the voice editor, right of
// "Channel 1" in the sequence editor (whose row 5 has no room by the mark).
constexpr int kTempoColumn[2] = {9, 19};
constexpr int kTempoCells = 8;
constexpr uint8_t kTempoAttr = (kRed << 4) | kYellow;
constexpr uint8_t kMeterBackground = kGreen;
constexpr uint8_t kMutedForeground = kLightRed;
// A bar cell for every 3 dB up to full scale.
constexpr double kDecibelsPerCell = 3.0;

struct Cell {
    uint8_t ch = 0, attr = 0;
};
using Row = std::array<Cell, kScreenColumns + 1>;  // [1..80]

// Row 5 of each editor as its screen has it, read before anything here
// was drawn on it.
struct Meters {
    bool read[2] = {};
    Row under[2];
};
Meters meters;

void ReadUnder(int editor) {
    if (meters.read[editor]) return;
    for (int c = 1; c <= kScreenColumns; ++c)
        meters.under[editor][c] = {VideoReadChar(c, kRow), VideoReadAttr(c, kRow)};
    meters.read[editor] = true;
}

int LitCells(uint8_t level) {
    if (level == 0) return 0;
    double decibels = 20.0 * std::log10(level / 255.0);
    return std::clamp(int(std::ceil(kTitleCells + decibels / kDecibelsPerCell)), 0, kTitleCells);
}

void PlaceTitles(Row& row, const SongLevels& levels) {
    for (int channel = 0; channel < kChannels; ++channel) {
        bool muted = (SongMutes() >> channel & 1) != 0;
        int lit = muted ? 0 : LitCells(levels.channel[channel]);
        for (int i = 0; i < kTitleCells; ++i) {
            Cell& cell = row[size_t(kTitleColumn + 19 * channel + i)];
            if (muted) cell.attr = uint8_t((cell.attr & 0xF0) | kMutedForeground);
            if (i < lit) cell.attr = uint8_t((cell.attr & 0x0F) | kMeterBackground << 4);
        }
    }
}

void PlaceTempo(Row& row, int column, const SongLevels& levels) {
    std::string text = std::to_string(levels.speed) + "/" + std::to_string(levels.tempo);
    for (size_t i = 0; i < text.size() && i < size_t(kTempoCells); ++i)
        row[size_t(column) + i] = {uint8_t(text[i]), kTempoAttr};
}

bool Owned(int editor, int column) {
    if (column >= kTempoColumn[editor] && column < kTempoColumn[editor] + kTempoCells) return true;
    int inTitle = (column - kTitleColumn) % 19;
    return editor == kSequenceEditor && column >= kTitleColumn && inTitle < kTitleCells;
}

// Only the cells drawn here: the rest of the row belongs to the screens.
void Draw(int editor, const Row& row) {
    KeptAttribute kept;
    for (int c = 1; c <= kScreenColumns; ++c) {
        if (!Owned(editor, c)) continue;
        const Cell& cell = row[size_t(c)];
        if (VideoReadChar(c, kRow) == cell.ch && VideoReadAttr(c, kRow) == cell.attr) continue;
        CurrentAttr = cell.attr;
        WriteAt(c, kRow, std::string(1, char(cell.ch)));
    }
}

}  // namespace

void ShowPlayMeters(bool playing) {
    int editor = Shell.ActiveEditor;
    ReadUnder(editor);
    Row row = meters.under[editor];
    SongLevels levels = playing ? SongPlayerLevels() : SongLevels{};
    if (editor == kSequenceEditor) PlaceTitles(row, levels);
    if (levels.tempo > 0) PlaceTempo(row, kTempoColumn[editor], levels);
    Draw(editor, row);
}

void ResetPlayMeters() { meters = Meters{}; }
