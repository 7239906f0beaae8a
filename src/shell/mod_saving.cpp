#include "shell/mod_saving.h"

#include <algorithm>

#include "platform/files.h"
#include "settings/run_settings.h"
#include "song/mod_encoder.h"
#include "song/song.h"
#include "song/song_history.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/messages.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

// Hands the encoded bytes to the file piece by piece; stops at the first
// failure and keeps its code.
struct PieceWriter {
    FileHandle file;
    const std::vector<uint8_t>& bytes;
    size_t at = 0;
    uint16_t code = kIoOk;

    void Write(size_t n) {
        if (code != kIoOk) return;
        FileWrite(file, bytes.data() + at, static_cast<uint32_t>(n));
        at += n;
        code = TakeIoResult();
    }
};

// The pieces of the layout with the two bars of the progress box: the
// tracks one by one, then the voices.
void WriteWithBars(PieceWriter& writer) {
    const std::vector<uint8_t>& bytes = writer.bytes;
    writer.Write(ModSongHeaderBytes());
    ProgressBar tracks{12, 11, 55, Song.trackCount};
    SetForeground(kLightGreen);
    tracks.DrawFrame();
    int encodedTracks = ModEncodedTracks();
    for (int i = 1; i <= encodedTracks && writer.code == kIoOk; ++i) {
        writer.Write(ModTrackBytes(Song.channelCount));
        tracks.Update(i);
    }
    if (writer.code != kIoOk) return;
    ProgressBar samples{12, 14, 55, Song.maxVoice};
    SetForeground(kWhite);
    samples.DrawFrame();
    PlaceCursor(1, 13);
    WriteCentered("Writing " + Decimal(Song.sampleBytesTotal) + " bytes of SAMPLE-DATA...");
    SetForeground(kLightGreen);
    for (int i = 1; i <= Song.maxVoice && writer.code == kIoOk; ++i) {
        uint16_t n = ModVoiceBytes(i);
        // The scratch area is left holding the last voice as written, as
        // the save always left it.
        if (n != 0) {
            std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(writer.at), n, SampleBuffer);
            writer.Write(n);
        }
        samples.Update(i);
    }
}

// The replacement file of path, filled by fill; the code of the first failure.
template <typename Fill>
uint16_t WriteReplacing(const std::string& path, const std::vector<uint8_t>& bytes, Fill fill) {
    FileHandle file = FileCreateReplacement(path);
    PieceWriter writer{file, bytes};
    writer.code = TakeIoResult();
    if (writer.code == kIoOk) fill(writer);
    if (writer.code == kIoOk) {
        FileCommitReplacement(file);
        return TakeIoResult();
    }
    if (file != kNoFile) FileAbandonReplacement(file);
    TakeIoResult();
    return writer.code;
}

// The play order repaired for the file. The entries behind the song's end
// (the last track's number as its end marker, and none above it) are
// written without counting as a change, so F2 keeps what could be redone;
// the corrections inside the song are a change, taken back by undo.
SequenceRepair RepairSongSequence() {
    uint8_t repaired[kModSequenceEntries];
    std::copy_n(Song.sequence, kModSequenceEntries, repaired);
    SequenceRepair corrected = RepairSequence(repaired);
    std::copy(repaired + Song.songLength, repaired + kModSequenceEntries, Song.sequence + Song.songLength);
    TakeUnrecorded();
    std::copy_n(repaired, Song.songLength, Song.sequence);
    return corrected;
}

}  // namespace

uint32_t SumOfVoiceLengths() {
    uint32_t total = 0;
    for (int i = 1; i <= Song.maxVoice; ++i) total += Song.voices[i].length;
    return total;
}

void SaveModFile() {
    // Another instance (or program) may have saved the module meanwhile.
    if (!ConfirmReplacing("SAVE SONG", Shell.ModFile, Shell.ModName + Shell.ModExt, false)) return;
    OpenedDialog dialog;
    SetForeground(kWhite);
    SetBackground(kGreen);
    DrawBox(10, 9, 70, 15, kDouble, true, true);
    Song.sampleBytesTotal = SumOfVoiceLengths();
    SequenceRepair corrected = RepairSongSequence();
    for (size_t p = 0; p < corrected.size(); ++p)
        if (corrected.test(p)) ShowError("Track-Alloc. Table Pos." + Decimal(p + 1) + ": corrected!");
    PlaceCursor(1, 10);
    WriteCentered("Writing " + Decimal(int64_t{Song.trackCount} * ModTrackBytes(Song.channelCount)) +
                  " bytes of TRACK-DATA...");

    std::vector<uint8_t> bytes = EncodeModSong();
    uint16_t code = WriteReplacing(Shell.ModFile, bytes, WriteWithBars);
    ReportIoCode(code);
    if (code == kIoOk) {
        ChangedFlag = false;
        NoteSongSaved();
        DoneSignal();
    }
    dialog.Close();
    ShowMemory();
}
