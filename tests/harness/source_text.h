// The project's own documents as the tests read them (README, manual page).
#pragma once
#include <string>

// A file of the source tree, by its path from the tree's top; empty when missing.
std::string SourceFile(const std::string& name);

// The lines between the line starting with begin and the one starting with end.
std::string Between(const std::string& text, const std::string& begin, const std::string& end);
