// The voice table of the module, printed to standard output.
#pragma once
#include <string>

void PrintVoiceTable();
// Writes one line of the report, ended by CR LF.
void WriteStdLine(const std::string& cp437);
