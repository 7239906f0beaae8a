/*
 * Turns the key tables of the editors into readable references: a scrolling window, Markdown and
 * roff text. KeyReference is the common source; it walks the tables group by group through
 * AddGroup, which merges neighbouring entries and drops those without a help text. ShowKeyHelp
 * flattens that list into rows with WindowLines and repaints them after each key until a closing
 * key comes. The two text writers go through DocSections, which sorts the lines of both editors
 * into sections so that shared keys appear once.
 */
#include "shell/key_help.h"

#include <algorithm>
#include <span>

#include "sequenceeditor/order_line.h"
#include "sequenceeditor/sequence_editor.h"
#include "sequenceeditor/tracker_keys.h"
#include "shell/main_screen.h"
#include "ui/console.h"
#include "ui/dialog_screen.h"
#include "ui/line_editor.h"
#include "ui/name_completion.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"

namespace {

// The window: a double frame over rows 3..23, one text line per row between.
constexpr int kLeft = 5, kRight = 76, kTop = 3, kBottom = 23;
constexpr int kRows = kBottom - kTop - 1;
constexpr int kKeyColumn = kLeft + 2, kHelpColumn = kKeyColumn + static_cast<int>(kKeyHelpKeysWidth) + 1;
// With the values here 7 + 16 + 1 puts the help at column 24, and 24 + 52 is 76, the right border,
// so a full-width text ends in column 75. Changing a width or the frame alone stops the build.
static_assert(kHelpColumn + static_cast<int>(kKeyHelpTextWidth) == kRight);

std::span<const KeyCommand> EditorKeys(EditorKind editor) {
    return editor == kVoiceEditor ? VoiceEditorKeys() : SequenceEditorKeys();
}

// Entries of one group in table order; neighbours with the same text share a
// line. Keys that a table in front answers first are left out.
void AddGroup(std::vector<KeyReferenceLine>& lines, std::span<const KeyCommand> table, KeyGroup group,
              std::span<const KeyCommand> inFront = {}) {
    for (const KeyCommand& command : table) {
        if (command.group != group || command.help == nullptr) continue;
        if (FindKeyCommand(inFront, command.key) != nullptr) continue;
        // Looks at the last line only, which may come from an earlier call, so a tracker key and
        // an editor key can share one. The group test keeps equal texts of different groups apart.
        if (!lines.empty() && lines.back().group == group && lines.back().help == command.help)
            lines.back().keys.push_back(KeyName(command));
        else
            lines.push_back({group, {KeyName(command)}, command.help});
    }
}

// What the window shows: a heading per group, its keys, a blank row between groups.
std::vector<std::string> WindowLines(EditorKind editor, std::vector<bool>& heading) {
    // Each row pushed to texts needs its partner in heading, which has to arrive empty, because
    // DrawLines reads both with one index.
    std::vector<std::string> texts;
    KeyGroup group{};
    bool first = true;
    for (const KeyReferenceLine& line : KeyReference(editor)) {
        if (first || line.group != group) {
            if (!first) {
                texts.push_back("");
                heading.push_back(false);
            }
            texts.push_back(KeyGroupTitle(line.group));
            heading.push_back(true);
            group = line.group;
            first = false;
        }
        std::string keys;
        for (const std::string& k : line.keys) keys += (keys.empty() ? "" : ", ") + k;
        texts.push_back(PadRight(keys, kHelpColumn - kKeyColumn) + line.help);
        heading.push_back(false);
    }
    return texts;
}

void DrawFrame(EditorKind editor, bool scrolls) {
    SetBackground(kCyan);
    SetForeground(kWhite);
    DrawBox(kLeft, kTop, kRight, kBottom, kDouble, true, true);
    std::string title = editor == kVoiceEditor ? " Keys of the voice editor "
                        : Tracker.on           ? " Keys of the sequence editor, tracker keys on "
                                               : " Keys of the sequence editor ";
    WriteAt(41 - static_cast<int>(title.size() / 2), kTop, title);
    std::string hint = scrolls ? " Up, Down, PgUp, PgDn: more   Esc, F1, ?: close " : " Esc, F1, ?: close ";
    WriteAt(41 - static_cast<int>(hint.size() / 2), kBottom, hint);
}

void DrawLines(const std::vector<std::string>& texts, const std::vector<bool>& heading, size_t top) {
    for (int row = 0; row < kRows; ++row) {
        size_t i = top + static_cast<size_t>(row);
        std::string text = i < texts.size() ? texts[i] : "";
        SetForeground(i < texts.size() && heading[i] ? kYellow : kBlack);
        int column = i < texts.size() && heading[i] ? kLeft + 1 : kKeyColumn;
        PlaceCursor(kLeft + 1, kTop + 1 + row);
        FillCells(static_cast<uint16_t>(kRight - kLeft - 1), ' ');
        WriteAt(column, kTop + 1 + row, Cut(text, static_cast<size_t>(kRight - column)));
    }
}

// The new first line after a paging key; the same line for any other key.
size_t Scrolled(size_t top, size_t last, PcKey key) {
    if (!key.extended) return top;
    switch (key.code) {
        case scan::Up: return top > 0 ? top - 1 : 0;
        case scan::Down: return std::min(top + 1, last);
        // Compared before subtracting because top is unsigned: from 10 a page up gives 0, where 10
        // - 19 would wrap to a huge number.
        case scan::PgUp: return top > kRows ? top - kRows : 0;
        case scan::PgDn: return std::min(top + kRows, last);
        case scan::Home: return 0;
        case scan::End: return last;
        default: return top;
    }
}

bool Closes(PcKey key) { return key == Plain(key::Esc) || key == Ext(scan::F1) || key == Plain('?'); }

}  // namespace

// The result depends on Tracker.on at the moment of the call. Its lines keep each group together,
// which the headings of the window and of the documents rely on.
std::vector<KeyReferenceLine> KeyReference(EditorKind editor) {
    std::vector<KeyReferenceLine> lines;
    // With tracker keys on, the mode's keys come first and hide those they take.
    std::span<const KeyCommand> tracker;
    if (editor == kSequenceEditor && Tracker.on) tracker = TrackerKeys();
    for (KeyGroup group : {kMoving, kEditing, kOperations, kBlocks}) {
        AddGroup(lines, tracker, group);
        AddGroup(lines, EditorKeys(editor), group, tracker);
    }
    if (editor == kSequenceEditor) AddGroup(lines, PlayOrderLineKeys(), kPlayOrder);
    AddGroup(lines, FieldKeys(), kFields);
    AddGroup(lines, MatchListKeys(), kMatches);
    AddGroup(lines, GlobalKeys(), kBothEditors);
    return lines;
}

void ShowKeyHelp() {
    EditorKind editor = Shell.ActiveEditor;
    std::vector<bool> heading;
    std::vector<std::string> texts = WindowLines(editor, heading);
    // The highest first line that still fills the 19 rows: 45 texts give 26, so a page down from
    // 10 stops there and not at 29. With 19 texts or fewer it is 0, and the hint leaves the paging
    // keys out.
    size_t last = texts.size() > kRows ? texts.size() - kRows : 0;
    int cursorColumn = CursorColumn(), cursorRow = CursorLine();
    OpenedDialog dialog;
    DrawFrame(editor, last > 0);
    size_t top = 0;
    for (;;) {
        DrawLines(texts, heading, top);
        PlaceCursor(kRight, kBottom);
        PcKey key = ReadKeyCode();
        if (Closes(key)) break;
        top = Scrolled(top, last, key);
    }
    dialog.Close();
    PlaceCursor(cursorColumn, cursorRow);
}

namespace {

std::string Joined(const std::vector<std::string>& keys, const std::string& before, const std::string& after,
                   std::string (*escaped)(const std::string&)) {
    std::string text;
    // The empty text marks the first key, which gets no comma: Up and Down with the bold and roman
    // escapes become \fBUp\fR, \fBDown\fR.
    for (const std::string& k : keys) text += (text.empty() ? "" : ", ") + before + escaped(k) + after;
    return text;
}

std::string AsIs(const std::string& text) { return text; }

// Roff text: backslashes doubled as escapes, minus signs as such, no control line.
std::string Roff(const std::string& text) {
    // A dot or an apostrophe at the start of a line would make roff read it as a request; the
    // zero-width \& in front prevents that, so .5 becomes \&.5.
    std::string out = text.empty() || (text[0] != '.' && text[0] != '\'') ? "" : "\\&";
    for (char c : text) {
        if (c == '\\')
            out += "\\e";
        else if (c == '-')
            out += "\\-";
        else
            out += c;
    }
    return out;
}

struct DocSection {
    const char* title;
    std::vector<KeyReferenceLine> lines;
};

// The voice editor's and the sequence editor's own keys, the tracker keys,
// then those of the fields and of both editors, which each editor's window
// shows as well.
std::vector<DocSection> DocSections() {
    // Order matters: the first two places are found with the EditorKind value, the fields and the
    // shared keys with the fixed indexes 2 and 3.
    std::vector<DocSection> sections{
        {"Voice editor", {}}, {"Sequence editor", {}}, {"Fields and file prompts", {}}, {"Both editors", {}}};
    for (EditorKind editor : {kVoiceEditor, kSequenceEditor})
        for (const KeyReferenceLine& line : KeyReference(editor)) {
            bool shared = line.group == kFields || line.group == kMatches;
            // Both editors' references end with the same field, match and shared lines, so these
            // are taken from the voice editor's pass only; the play order group stays with the
            // sequence editor.
            if (!shared && line.group != kBothEditors)
                sections[editor].lines.push_back(line);
            else if (editor == kVoiceEditor)
                sections[line.group == kBothEditors ? 3 : 2].lines.push_back(line);
        }
    DocSection tracker{"Sequence editor with tracker keys (Ctrl+K, /K)", {}};
    for (KeyGroup group : {kMoving, kEditing, kOperations}) AddGroup(tracker.lines, TrackerKeys(), group);
    // Inserted only after the loop, since it moves the fields to index 3 and the shared keys to 4,
    // which the loop's indexes would miss.
    sections.insert(sections.begin() + 2, tracker);
    return sections;
}

}  // namespace

std::string KeyReferenceMarkdown() {
    std::string text;
    for (const DocSection& section : DocSections()) {
        text += std::string("\n### ") + section.title + "\n\n| Key | Action |\n|---|---|\n";
        // The section of shared keys is a single group whose heading would only repeat the title.
        // front() needs at least one line in each section.
        bool headings = section.lines.front().group != kBothEditors;
        KeyGroup group = kBothEditors;
        for (const KeyReferenceLine& line : section.lines) {
            if (headings && (line.group != group || &line == &section.lines.front()))
                text += std::string("| **") + KeyGroupTitle(line.group) + "** | |\n";
            group = line.group;
            text += "| " + Joined(line.keys, "`", "`", AsIs) + " | " + line.help + " |\n";
        }
    }
    return text + "\n";
}

std::string KeyReferenceRoff() {
    std::string text;
    for (const DocSection& section : DocSections()) {
        text += std::string(".SS ") + section.title + "\n";
        bool headings = section.lines.front().group != kBothEditors;
        KeyGroup group = kBothEditors;
        for (const KeyReferenceLine& line : section.lines) {
            if (headings && (line.group != group || &line == &section.lines.front()))
                text += std::string(".PP\n.I ") + KeyGroupTitle(line.group) + "\n";
            group = line.group;
            // After .TP the next line is the tag and the one after it the indented text, so the
            // joined keys have to stay on one line.
            text += ".TP\n" + Joined(line.keys, "\\fB", "\\fR", Roff) + "\n" + Roff(line.help) + "\n";
        }
    }
    return text;
}
