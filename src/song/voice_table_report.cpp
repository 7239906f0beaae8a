#include "song/voice_table_report.h"

#include <cstdint>
#include <iterator>

#include "platform/cp437.h"
#include "platform/host.h"
#include "platform/standard_output.h"
#include "song/mod_decoder.h"
#include "song/song.h"
#include "ui/console.h"
#include "ui/line_editor.h"
#include "ui/text_utils.h"

namespace {

// Code page 437 frame characters.
constexpr char kDoubleVertical = '\xBA', kSingleVertical = '\xB3';

// A frame line: the corners and tees given, double or single rules between.
std::string FrameLine(char left, char rule, char tee, char right) {
    // Each width matches a cell VoiceRow builds, such as 1 + 25 = 26 for the name and 4 + 1 = 5
    // for the volume; the heading text must keep to them too.
    static const int kColumnWidths[] = {5, 26, 8, 7, 5, 7, 7};
    std::string line = "   ";
    line += left;
    for (size_t i = 0; i < std::size(kColumnWidths); ++i) {
        if (i > 0) line += tee;
        line += std::string(kColumnWidths[i], rule);
    }
    return line + right;
}

std::string VoiceRow(int voiceNo, uint16_t address) {
    const VoiceSlot& slot = Song.voices[voiceNo];
    const std::string bar(1, kSingleVertical);
    return "   " + std::string(1, kDoubleVertical) + " " + RightAligned(voiceNo, 3) + " " + bar + " " +
           PadRight(slot.name, 25) + bar + "  " + FormatHexWord(address) + "h " + bar + " " +
           FormatHexWord(slot.length) + "h " + bar + RightAligned(VolumePercent(slot.volume), 4) + "%" + bar + " " +
           FormatHexWord(slot.loopStart) + "h " + bar + " " + FormatHexWord(slot.loopLength) + "h " + kDoubleVertical;
}

}  // namespace

// On the terminal itself the table has the start-up lines' colours, so it
// reads the same on a light theme; the colours end with each line.
bool WriteStdLine(const std::string& cp437) {
    std::string sgr = ActiveHost().StandardOutputSgr(CurrentAttr);
    std::string text = LocaleIsUtf8() ? Cp437ToUtf8(cp437) : cp437;
    return WriteStandardOutput(sgr.empty() ? text + "\r\n" : sgr + text + "\x1b[0m\r\n");
}

bool PrintVoiceTable() {
    uint16_t address = static_cast<uint16_t>(Song.sampleDataOffset);
    bool written = WriteStdLine("");
    written &= WriteStdLine(std::string(24, ' ') + "Title : " + Song.title);
    written &= WriteStdLine(FrameLine('\xC9', '\xCD', '\xD1', '\xBB'));
    written &= WriteStdLine(
        "   \xBA No. \xB3 Name                     \xB3 Addr.  \xB3 Length\xB3 Vol \xB3 LoopS \xB3 LoopL \xBA");
    written &= WriteStdLine(FrameLine('\xC7', '\xC4', '\xC5', '\xB6'));
    for (int i = 1; i <= Song.usedVoices; ++i) {
        written &= WriteStdLine(VoiceRow(i, address));
        // The data of a voice too short to keep still takes its bytes in the file.
        address = static_cast<uint16_t>(address + Song.voices[i].length + ModReader.skippedSampleBytes[i]);
    }
    written &= WriteStdLine(FrameLine('\xC8', '\xCD', '\xCF', '\xBC'));
    return written;
}
