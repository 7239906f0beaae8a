// The voice table of the module, printed to standard output.
#pragma once
#include <string>

// False when standard output did not take it all.
bool PrintVoiceTable();
// Writes one line of the report, ended by CR LF.
bool WriteStdLine(const std::string& cp437);
