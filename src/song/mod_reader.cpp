#include "song/mod_reader.h"

#include "ui/messages.h"

void AnalyseModFile() { FatalError("Opening existing MOD-files is not available in this build."); }

void LoadModData() {}
