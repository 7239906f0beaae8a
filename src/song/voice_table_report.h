// The voice table of the module, printed to standard output.
#pragma once

void PrintVoiceTable();
