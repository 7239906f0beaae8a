#include "ui/messages.h"

#include "platform/heap.h"
#include "platform/host.h"
#include "ui/console.h"
#include "ui/screen_primitives.h"

bool ErrorFlag = false;
uint16_t DosResult = 0;

namespace {
constexpr int32_t kReserveBytes = 25000;
}

void ResetMessages() {
    ErrorFlag = false;
    DosResult = 0;
}

void ReportNoMemory(int32_t bytes) {
    int32_t rest = HeapLargestFree() - bytes;
    if (rest >= kReserveBytes) return;
    ErrorFlag = true;
}

void FatalError(const std::string& message) {
    NewLine();
    SetBackground(0);
    SetForeground(12);
    WriteCentered("ERROR! \xAF" + message + "\xAE");
    SetForeground(7);
    EndProgram(2);
}
