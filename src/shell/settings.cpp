/*
 * Holds the run's settings; a reset restores their default values.
 */
#include "shell/settings.h"

RunSettings Shell;

void ResetSettings() { Shell = RunSettings{}; }
