// The copies of an unsaved song written when the program is ended from
// outside: by a signal (the emergency copy) or by a crash.
#pragma once

// The termination hook: when the song has unsaved changes, writes it beside
// the module as its name + ".save" (".save.1", ".save.2", ... when taken),
// without boxes or screen, and says on standard error where it went or why
// it could not be written; when it cannot go beside the module it goes to
// the program's state directory under the module's file name + ".save".
void WriteEmergencyCopy();

// The crash hook: the same copy written from a signal handler, with no
// allocation and no lock (the module's name as given, no search in other
// letter cases); says on standard error where it went. PrepareCrashCopy
// finds the state directory beforehand.
void PrepareCrashCopy();
void WriteCrashCopy();
