// Key maps as tables: each entry a key (or a run of codes of one kind) and
// the procedure it starts.
#pragma once
#include <cstdint>
#include <span>

#include "platform/pc_keys.h"

struct KeyCommand {
    PcKey key;  // plain letters in upper case: 'A' answers a and A
    // The procedure gets the code it was matched with (upper-cased).
    void (*run)(uint8_t code);
    uint8_t last = 0;  // the entry covers key.code..last; 0: the key alone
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
