#include "settings/run_settings.h"

RunSettings Shell;

void ResetSettings() { Shell = RunSettings{}; }
