// File-name and path prompts and the path helpers.
#pragma once
#include <string>

// Appends "/" unless the path ends with one; an empty path gives "/".
std::string AddBackslash(const std::string& path);
// A regular file that can be opened for reading; no error stays pending.
bool FileExists(const std::string& name);
