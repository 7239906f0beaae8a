// Tab in a file or path field: the name at the end of the text completed from
// the directory the text names, and a box to choose among the matches.
#pragma once
#include <span>
#include <string>
#include <vector>

#include "ui/key_commands.h"

struct NameCompletion {
    // The text with its last name completed as far as all matches agree
    // (letter case aside, as names are found); the text itself when they
    // agree on no more than was typed.
    std::string completed;
    std::string directory;           // the text up to and including its last "/"
    std::vector<std::string> names;  // the matches as on disk, "/" after a directory, sorted
};

// Hidden entries match only a name typed with its leading "."; a directory
// that cannot be read has no matches.
NameCompletion CompleteName(const std::string& text);
// The names in a box above the prompt, a page at a time: Enter gives the
// index of the highlighted name, Esc -1. The screen is left as it was.
int ChooseName(const std::vector<std::string>& names);
// The keys of the box as the key reference shows them.
std::span<const KeyCommand> MatchListKeys();
