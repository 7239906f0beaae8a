// File-name and path prompts and the path helpers.
#pragma once
#include <string>

// Asks for a file name; the text as entered (upper case), empty for abort.
std::string PromptFileName(const std::string& initial);
// Asks for a directory; its full form ending with "/", or empty for abort.
std::string PromptPath(const std::string& initial);
// Appends "/" unless the path ends with one; an empty path gives "/".
std::string AddBackslash(const std::string& path);
// A regular file that can be opened for reading; no error stays pending.
bool FileExists(const std::string& name);
