// Error reporting, confirmation and the two ways the program ends itself.
#pragma once
#include <cstdint>
#include <string>

extern bool ErrorFlag;
extern uint16_t DosResult;

void ResetMessages();

// Returns quietly when bytes can be taken and 25000 bytes stay free;
// otherwise reports the shortfall and sets ErrorFlag.
void ReportNoMemory(int32_t bytes);
// Writes the message on the plain console and ends with exit code 2.
[[noreturn]] void FatalError(const std::string& message);
