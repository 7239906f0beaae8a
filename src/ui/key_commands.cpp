#include "ui/key_commands.h"

#include "ui/text_utils.h"

namespace {

PcKey Matched(PcKey key) { return key.extended ? key : Plain(UpCase(key.code)); }

bool Covers(const KeyCommand& command, PcKey key) {
    if (command.key.extended != key.extended) return false;
    if (command.last == 0) return command.key.code == key.code;
    return key.code >= command.key.code && key.code <= command.last;
}

}  // namespace

const KeyCommand* FindKeyCommand(std::span<const KeyCommand> table, PcKey key) {
    PcKey matched = Matched(key);
    for (const KeyCommand& command : table)
        if (Covers(command, matched)) return &command;
    return nullptr;
}

bool RunKeyCommand(std::span<const KeyCommand> table, PcKey key) {
    const KeyCommand* command = FindKeyCommand(table, key);
    if (command == nullptr) return false;
    command->run(Matched(key).code);
    return true;
}
