#include "song/voice_table_report.h"

void PrintVoiceTable() {}
