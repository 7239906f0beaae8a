// Key maps as tables: each entry a key (or a run of codes of one kind), the
// procedure it starts, and its line in the key reference (the F1 window, the
// README and the manual page are made from the same tables).
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "platform/pc_keys.h"

// The groups of the key reference, in the order it shows them.
enum KeyGroup : uint8_t { kMoving, kEditing, kOperations, kBlocks, kPlayOrder, kFields, kMatches, kBothEditors };

struct KeyCommand {
    PcKey key;  // plain letters in upper case: 'A' answers a and A
    // The procedure gets the code it was matched with (upper-cased); none in
    // the tables of fields, which answer their keys themselves.
    void (*run)(uint8_t code);
    KeyGroup group = kOperations;
    // What the key does, as the reference says it; an entry without it
    // answers quietly and stays out of the reference (Enter in the voice list).
    const char* help = nullptr;
    uint8_t last = 0;  // the entry covers key.code..last; 0: the key alone
    // The reference's name for a set of keys that is no run ("Z X C V");
    // the other keys of the set follow as entries without help.
    const char* keys = nullptr;
};

// Adapts a procedure without parameters to a table entry.
template <void (*Procedure)()>
void Do(uint8_t) {
    Procedure();
}

// The entry answering key, plain letters matched upper-cased; nullptr for none.
const KeyCommand* FindKeyCommand(std::span<const KeyCommand> table, PcKey key);
// Runs the entry answering key; false when the table has none.
bool RunKeyCommand(std::span<const KeyCommand> table, PcKey key);

// The key as the reference names it: "Alt+I", "Ctrl+PgDn", "Space", "#".
std::string KeyName(PcKey key);
// The entry's key or run of keys: "1..8", "Alt+1..Alt+9".
std::string KeyName(const KeyCommand& command);
const char* KeyGroupTitle(KeyGroup group);
