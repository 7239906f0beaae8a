/*
 * Shows errors and confirmation questions in boxes over the current screen, and ends the program
 * when it cannot go on. A file error travels from PendingIoCode through ReportIoCode and IoMessage
 * to ShowError, which waits for Space and puts the old screen back. ErrorFlag is the state they
 * share: once it is set, ReportIoError and ReportIoCode stay silent, so a chain of failing steps
 * gives one box until the flag is cleared, as ResetMessages does. FatalError and AbortScreen do
 * not return to their caller.
 */
#include "ui/messages.h"

#include <cstdlib>

#include "platform/files.h"
#include "platform/heap.h"
#include "platform/host.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

bool ErrorFlag = false;
uint16_t DosResult = 0;

namespace {
constexpr uint8_t kShade = 0xB1;

// A dialog's screen backup is counted against the heap budget; the reserve
// that ReportNoMemory keeps free guarantees it. What was not taken is not
// given back.
void GiveBackup(bool taken, uint32_t bytes) {
    if (taken) HeapGive(bytes);
}

// A line centred on the screen is cut to the screen's width.
void WriteCenteredLine(const std::string& text) { WriteCentered(Cut(text, 80)); }

std::string IoMessage(uint16_t code) {
    switch (code) {
        case kIoFileNotFound: return "File not found";
        case kIoPathNotFound: return "Path not found";
        case kIoTooManyFiles: return "Too many files opened";
        case kIoAccessDenied: return "File access denied";
        case kIoInvalidHandle: return "Invalid handle";
        case kIoNoMemory: return "Not enough memory";
        case kIoReadError: return "Read error";
        case kIoDiskFull: return "Disk space full";
        case kIoWriteProtected: return "Disk is write-protected";
        case kIoDriveNotReady: return "Drive not ready";
        case kIoFailedOldRestored: return "Write failed - the old file is restored";
        case kIoFailedOldLost: return "Write failed - old file NOT restored!";
        case kIoFileTooLarge: return "File size limit reached";
        default: return "? Errorcode " + Decimal(code);
    }
}
}  // namespace

void ResetMessages() {
    ErrorFlag = false;
    DosResult = 0;
}

void ShowError(const std::string& message) {
    bool backup = HeapTake(kScreenImageBytes);
    ScreenImage image;
    KeptAttribute kept;
    SaveScreen(image);
    SetBackground(kRed);
    SetForeground(kLightRed + kBlink);
    DrawBox(19, 7, 69, 13, kDouble, true, true);
    SetForeground(kLightMagenta);
    WriteAt(41, 8, "ERROR !!");
    AlarmSignal();
    SetForeground(kYellow);
    DrawBox(21, 9, 67, 11, kSingle, false, false);
    std::string text = Cut(message, 255);
    // The formula puts a message of up to 92 characters on the screen; a
    // longer one starts in column 1. Nothing is written past column 80.
    int column = (92 - static_cast<int>(text.size())) / 2;
    // A message of 14 characters starts in column (92 - 14) / 2 = 39. One of 200 gives -54, which
    // becomes 1; the cast in the next line needs this lower bound.
    if (column < 1) column = 1;
    // 81 - column is the number of cells from column to 80: 42 for column 39, all 80 for column 1.
    WriteAt(column, 10, Cut(text, static_cast<size_t>(81 - column)));
    SetForeground(kWhite);
    WriteAt(31, 12, "Press [SPACE] to continue.");
    for (;;) {
        PcKey key = ReadKeyCode();
        // An extended key carries a scan code in the same field, so the flag is tested too;
        // otherwise a key whose scan code equals Space would close the box.
        if (!key.extended && key.code == key::Space) break;
    }
    RestoreScreen(image);
    GiveBackup(backup, kScreenImageBytes);
}

void ReportNoMemory(int32_t bytes) {
    int32_t rest = HeapLargestFree() - bytes;
    // With 100000 bytes free, a request for 70000 leaves 30000 and passes, while one for 80000
    // leaves 20000, less than the reserve of 25000, and is reported.
    if (rest >= kMemoryReserveBytes) return;
    ShowError("Not enough memory (" + Decimal(std::llabs(static_cast<int64_t>(rest))) + " bytes required)");
    ErrorFlag = true;
}

uint16_t PendingIoCode() {
    uint16_t code = TakeIoResult();
    // A file result goes before DosResult. DosResult counts only when the file layer reports
    // nothing, and the end of a directory search then comes out as kIoOk.
    return code == kIoOk && DosResult != kIoNoMoreFiles ? DosResult : code;
}

void ReportIoError() {
    // The result is taken before ErrorFlag is looked at, so an error that is not shown does not
    // stay pending and turn up at a later, unrelated step.
    uint16_t code = PendingIoCode();
    if (ErrorFlag || code == kIoOk) return;
    ReportIoCode(code);
    // PendingIoCode reads DosResult without clearing it; left set, the same directory error would
    // be reported again once ErrorFlag is cleared.
    DosResult = 0;
}

void ReportIoCode(uint16_t code) {
    if (ErrorFlag || code == kIoOk) return;
    ErrorFlag = true;
    ShowError(Cut(IoMessage(code), 50));
}

bool ConfirmProcedure(const std::string& procedure, const std::string& line1, const std::string& line2) {
    OpenedDialog dialog;
    SetForeground(kLightRed);
    SetBackground(kBrown);
    DrawBox(17, 8, 65, 17, kDouble, true, true);
    SetForeground(kWhite);
    // WriteCentered writes on the cursor's row and then moves down. From row 9 the two headings
    // fill rows 9 and 10, the lines from row 12 fill 12 and 13, and the NewLine below puts the
    // question in rows 15 and 16, inside the frame that ends at 17.
    PlaceCursor(1, 9);
    WriteCentered("**** USER CONFIRMATION REQUIRED ****");
    SetForeground(kLightCyan);
    WriteCentered("--- PROCEDURE: " + Cut(procedure, 50) + " ---");
    SetForeground(kYellow);
    PlaceCursor(1, 12);
    WriteCentered(Cut(line1, 50));
    WriteCentered(Cut(line2, 50));
    SetForeground(kLightGreen);
    NewLine();
    AlarmSignal();
    WriteCentered("If you are sure you want to continue with");
    WriteCentered("this procedure, press [Y] to confirm.");
    // The whole key is taken: a scan code left pending would reach the editor
    // as a letter (Down as P, Del as S) and start an operation nobody asked for.
    PcKey answer = ReadKeyCode();
    return !answer.extended && UpCase(answer.code) == 'Y';
}

bool ConfirmReplacing(const std::string& procedure, const std::string& path, const std::string& name, bool exists) {
    const std::string quoted = "File \xAF" + name + "\xAE";
    // Asked first, whatever exists says, so that a file changed by someone else gets the stronger
    // warning and the user answers one question, not two.
    if (ChangedSinceThisRun(path))
        return ConfirmProcedure(procedure, quoted + " was changed on disk!",
                                "This function will overwrite those changes!");
    // For a new file the || stops here: the result is true and no box is opened.
    return !exists ||
           ConfirmProcedure(procedure, quoted + " already exists!", "This function will delete the OLD file!");
}

void FatalError(const std::string& message) {
    // WriteCentered uses the line the cursor is on, so a fresh line keeps the message from
    // overwriting what stands there.
    NewLine();
    SetBackground(kBlack);
    SetForeground(kLightRed);
    WriteCentered("ERROR! \xAF" + message + "\xAE");
    SetForeground(kLightGrey);
    EndProgram(2);
}

void AbortScreen(const std::string& message) {
    const std::string kAborted = "P R O G R A M M E  A B O R T E D !";
    SetBackground(kBlack);
    SetForeground(kLightGrey);
    ClearScreen();
    SetForeground(kLightRed + kBlink);
    SetBackground(kRed);
    DrawBox(10, 2, 70, 12, kDouble, true, false);
    SetForeground(kLightCyan);
    DrawBox(15, 5, 65, 8, kSingle, false, true);
    SetForeground(kLightGreen);
    PlaceCursor(1, 3);
    WriteCenteredLine(BannerLine());
    SetForeground(kYellow);
    PlaceCursor(1, 6);
    WriteCentered("** ERROR **");
    SetForeground(kWhite);
    WriteCenteredLine(message);
    SetForeground(kLightGrey);
    PlaceCursor(1, 11);
    WriteCentered(kAborted);
    SetBackground(kBlack);
    // Below the box, whose last row is 12, so that later output does not run into it.
    PlaceCursor(1, 14);
    // The full screen goes away with the program; the normal screen keeps these.
    ActiveHost().AfterExitLines({BannerLine(), "** ERROR **", message, kAborted});
    EndProgram(1);
}

// The marks stand outside the bar: with column 10 and width 20 they are at 10 and 31, and the
// cells between are 11 to 30.
void ProgressBar::DrawFrame() const {
    WriteAt(column, row, ">");
    WriteAt(column + width + 1, row, "<");
}

// Draws the filled part only and erases nothing, so done should grow from call to call. It must
// stay within 0 to total, or the fill runs over the right mark.
void ProgressBar::Update(int32_t done) const {
    // An empty job draws nothing, which also keeps the division below from a zero total.
    if (total < 1) return;
    PlaceCursor(column + 1, row);
    // The division is done in floating point, as whole numbers would give 0 until the end: 50 of
    // 200 at width 40 is 0.25 * 40 = 10 cells.
    int32_t cells = static_cast<int32_t>(static_cast<double>(done) / total * width);
    FillCells(static_cast<uint16_t>(cells), kShade);
}

std::string IoErrorMessage(uint16_t code) { return IoMessage(code); }
