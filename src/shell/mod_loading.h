// The module file read at start-up: its header on the plain console, then
// its tracks and samples in the progress box.
#pragma once

// Reads and checks the header of the module file, reporting on the plain
// console; a bad file ends the program through FatalError.
void AnalyseModFile();
// Loads the tracks and the sample data in a progress box; a failure ends
// the program through AbortScreen.
void LoadModData();
