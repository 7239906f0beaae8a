// File-name and path prompts and the path helpers.
#pragma once
#include <string>

// Both prompts edit names as the file system holds them (see EditPathField):
// initial and result are bytes on disk.
// Asks for a file name; the text as entered, empty for abort.
std::string PromptFileName(const std::string& initial);
// Asks for a directory; its full form ending with "/", or empty for abort.
std::string PromptPath(const std::string& initial);
// A text of the program (a voice's name, code page 437) as a file name to
// offer, in UTF-8: control characters as blanks, no blanks at either end,
// "/" as "_".
std::string ProposedName(const std::string& text);
// Appends "/" unless the path ends with one; an empty path gives "/".
std::string AddBackslash(const std::string& path);
// A regular file that can be opened for reading; no error stays pending.
bool FileExists(const std::string& name);
