// Error reporting, confirmation, the progress bar and the two ways the
// program ends itself.
#pragma once
#include <cstdint>
#include <string>

extern bool ErrorFlag;
// Result of the last directory service; 18 ends every search and is no error.
extern uint16_t DosResult;

void ResetMessages();

// Modal red box with the message; returns when Space is pressed.
void ShowError(const std::string& message);
// Returns quietly when bytes can be taken and 25000 bytes stay free;
// otherwise reports the shortfall and sets ErrorFlag.
void ReportNoMemory(int32_t bytes);
// The pending file result, taken, or else DosResult when it is an error:
// the code ReportIoError would report.
uint16_t PendingIoCode();
// Reports the pending file result (or DosResult) once and sets ErrorFlag.
void ReportIoError();
// The same for a result code already taken from the file layer.
void ReportIoCode(uint16_t code);
// The message ReportIoError shows for a result code.
std::string IoErrorMessage(uint16_t code);
// The yes/no box in front of destructive operations; true for Y or y.
bool ConfirmProcedure(const std::string& procedure, const std::string& line1, const std::string& line2);
// The question before a save replaces the file at path (shown as name):
// when someone else changed it since this run read or wrote it, that is
// said; otherwise an existing file (exists) is asked about as ever. True
// when nothing needs asking or Y was pressed.
bool ConfirmReplacing(const std::string& procedure, const std::string& path, const std::string& name, bool exists);
// Writes the message on the plain console and ends with exit code 2.
[[noreturn]] void FatalError(const std::string& message);
// Clears the screen, shows the abort box and ends with exit code 1.
[[noreturn]] void AbortScreen(const std::string& message);

struct ProgressBar {
    uint8_t column;
    uint8_t row;
    uint8_t width;
    int32_t total;

    void DrawFrame() const;
    void Update(int32_t done) const;
};
