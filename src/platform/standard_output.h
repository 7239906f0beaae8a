// Standard output, kept free for reports (the terminal is reached through
// /dev/tty), so that it can be redirected into a file.
#pragma once
#include <string>

// Writes all bytes (partial writes and interruptions retried). False when
// they could not all be written (a full disk, a closed pipe); the first such
// failure of a run is said on standard error, later writes are not tried.
bool WriteStandardOutput(const std::string& bytes);
// Forgets a failure: writes are tried again.
void ResetStandardOutput();
// One line (a line feed added) on standard error, at once: the program's
// own messages after the full screen (where a copy went, why it failed).
void WriteStandardErrorLine(const std::string& line);
// The same from a signal handler: one write of text as it stands (a
// terminated string the caller already holds), nothing allocated.
void WriteStandardErrorFromHandler(const char* text);
// While capture is set, what would go to standard output is appended to it
// instead (hosts without a terminal: tests, benchmarks, fuzz targets).
void CaptureStandardOutput(std::string* capture);
std::string* StandardOutputCapture();
// True when the user's locale (LC_CTYPE from the environment) is UTF-8.
bool LocaleIsUtf8();
