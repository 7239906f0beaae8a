/*
 * Looks up a key in a table of commands, runs the procedure found, and builds the names and titles
 * that the key reference shows. FindKeyCommand and RunKeyCommand both put the key through Matched,
 * so lookup and procedure see the same upper-cased code. The names are made from the codes of the
 * entry, unless it brings its own text.
 */
#include "ui/key_commands.h"

#include <string>

#include "ui/text_utils.h"

namespace {

// Extended codes are scan codes, not characters, and upper-casing would turn some into other keys:
// Ctrl+Left, 115, would become Del, 83.
PcKey Matched(PcKey key) { return key.extended ? key : Plain(UpCase(key.code)); }

bool Covers(const KeyCommand& command, PcKey key) {
    if (command.key.extended != key.extended) return false;
    if (command.last == 0) return command.key.code == key.code;
    return key.code >= command.key.code && key.code <= command.last;
}

}  // namespace

// The first entry that covers the key wins, so an entry for one key must stand before a run that
// includes it. The pointer leads into the caller's table.
const KeyCommand* FindKeyCommand(std::span<const KeyCommand> table, PcKey key) {
    PcKey matched = Matched(key);
    for (const KeyCommand& command : table)
        if (Covers(command, matched)) return &command;
    return nullptr;
}

bool RunKeyCommand(std::span<const KeyCommand> table, PcKey key) {
    const KeyCommand* command = FindKeyCommand(table, key);
    if (command == nullptr) return false;
    // The table must have a procedure in each entry it can match; those of fields, with nullptr,
    // are for reading only.
    command->run(Matched(key).code);
    return true;
}

namespace {

// Alt with a letter gives the scan code of the letter's key: the rows of the US layout.
const char* const kLetterRows[] = {"QWERTYUIOP", "ASDFGHJKL", "ZXCVBNM"};
constexpr uint8_t kLetterRowStart[] = {16, 30, 44};

struct ScanName {
    uint8_t scan;
    const char* name;
};
// clang-format off
constexpr ScanName kScanNames[] = {
    {scan::F1, "F1"},          {scan::F2, "F2"},          {scan::F3, "F3"},           {scan::F4, "F4"},
    {scan::F5, "F5"},          {scan::F6, "F6"},          {scan::F7, "F7"},           {scan::F8, "F8"},
    {scan::F9, "F9"},          {scan::F10, "F10"},        {scan::F11, "F11"},         {scan::F12, "F12"},
    {scan::Home, "Home"},      {scan::Up, "Up"},          {scan::PgUp, "PgUp"},       {scan::Left, "Left"},
    {scan::Right, "Right"},    {scan::End, "End"},        {scan::Down, "Down"},       {scan::PgDn, "PgDn"},
    {scan::Ins, "Ins"},        {scan::Del, "Del"},        {scan::CtrlLeft, "Ctrl+Left"},
    {scan::CtrlRight, "Ctrl+Right"}, {scan::CtrlEnd, "Ctrl+End"}, {scan::CtrlPgDn, "Ctrl+PgDn"},
    {scan::CtrlHome, "Ctrl+Home"},   {scan::CtrlPgUp, "Ctrl+PgUp"},   {scan::ShiftUp, "Shift+Up"},
    {scan::ShiftDown, "Shift+Down"}, {scan::ShiftLeft, "Shift+Left"}, {scan::ShiftRight, "Shift+Right"},
    {scan::AltMinus, "Alt+-"},       {scan::AltEquals, "Alt+="},
};
// clang-format on

std::string ExtendedName(uint8_t code) {
    for (const ScanName& n : kScanNames)
        if (n.scan == code) return n.name;
    // Alt1 to Alt0 follow the number row, so 0 comes last, where counting on from '1' would give
    // ':'.
    if (code >= scan::Alt1 && code <= scan::Alt0)
        return "Alt+" + std::string(1, code == scan::Alt0 ? '0' : static_cast<char>('1' + code - scan::Alt1));
    for (int row = 0; row < 3; ++row) {
        std::string letters = kLetterRows[row];
        // Scan code 23 is in the row starting at 16, at index 7: Alt+I.
        if (code >= kLetterRowStart[row] && code < kLetterRowStart[row] + letters.size())
            return "Alt+" + letters.substr(code - kLetterRowStart[row], 1);
    }
    return "extended " + std::to_string(code);
}

std::string PlainName(uint8_t code) {
    // These come before the Ctrl range, which holds some of them: Tab is 9 and would read as
    // Ctrl+I.
    switch (code) {
        case key::Backspace: return "Backspace";
        case key::Tab: return "Tab";
        case key::Enter: return "Enter";
        case key::Esc: return "Esc";
        case key::Space: return "Space";
        default: break;
    }
    if (code >= 1 && code <= 26) return "Ctrl+" + std::string(1, static_cast<char>('A' + code - 1));
    return std::string(1, static_cast<char>(code));
}

}  // namespace

std::string KeyName(PcKey key) { return key.extended ? ExtendedName(key.code) : PlainName(key.code); }

std::string KeyName(const KeyCommand& command) {
    if (command.keys != nullptr) return command.keys;
    std::string name = KeyName(command.key);
    if (command.last == 0) return name;
    // Both ends take the entry's extended flag, as a run never mixes the two kinds.
    std::string last = KeyName(PcKey{command.key.extended, command.last});
    // "Alt+1..9" reads as well as "Alt+1..Alt+9" and keeps the column narrow.
    if (command.key.extended && last.rfind("Alt+", 0) == 0) last = last.substr(4);
    return name + ".." + last;
}

const char* KeyGroupTitle(KeyGroup group) {
    switch (group) {
        case kMoving: return "Moving";
        case kEditing: return "Editing";
        case kOperations: return "Operations";
        case kBlocks: return "Blocks";
        case kPlayOrder: return "On the play order line (Ctrl+O)";
        case kFields: return "In fields";
        case kMatches: return "In the list of matches";
        case kBothEditors: return "Both editors";
    }
    // Only a value that is none of the groups gets here.
    return "";
}
