// The key reference: the keys of an editor together with those of both,
// grouped, as the help window (F1 or ?), the README and the manual page show
// them. All three are made from the editors' key tables.
#pragma once
#include <string>
#include <vector>

#include "settings/run_settings.h"
#include "ui/key_commands.h"

struct KeyReferenceLine {
    KeyGroup group;
    std::vector<std::string> keys;  // "Up", "1..8"; several keys of one meaning share a line
    std::string help;
};

// What the window has room for: the keys of a line, then its help text.
constexpr size_t kKeyHelpKeysWidth = 16, kKeyHelpTextWidth = 52;

// The editor's documented keys by group, then the keys of both editors.
std::vector<KeyReferenceLine> KeyReference(EditorKind editor);
// The window over the active editor; Esc, F1 or ? closes it.
void ShowKeyHelp();

// The reference as the README's and the manual page's KEYS sections, which
// stand between these marker lines there (tools/key_reference writes them).
constexpr const char* kReadmeKeysBegin = "<!-- BEGIN KEYS";
constexpr const char* kReadmeKeysEnd = "<!-- END KEYS";
constexpr const char* kManKeysBegin = ".\\\" BEGIN KEYS";
constexpr const char* kManKeysEnd = ".\\\" END KEYS";
std::string KeyReferenceMarkdown();
std::string KeyReferenceRoff();
