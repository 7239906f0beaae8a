/*
 * Completes the last name in a path from the directory on disk and lets the user pick one of
 * several matches. CompleteName splits the text, collects the sorted matches and extends the text
 * by what they have in common. ChooseName is a separate step for a list such as the one
 * CompleteName returns: it redraws the page after each key and gives back an index into that list.
 * Upper and lower case count as equal throughout, but the spelling put into the text is the one on
 * disk.
 */
#include "ui/name_completion.h"

#include <algorithm>

#include "platform/files.h"
#include "ui/console.h"
#include "ui/field_text.h"
#include "ui/screen_primitives.h"
#include "ui/text_utils.h"

namespace {

// Names compare as the file layer finds them: a..z and A..Z alike.
bool StartsLike(const std::string& name, const std::string& typed) {
    // An empty typed text matches every name, so completing right after a "/" lists the whole
    // directory apart from hidden entries.
    return name.size() >= typed.size() && UpperCase(name.substr(0, typed.size())) == UpperCase(typed);
}

bool ListedBefore(const std::string& a, const std::string& b) {
    std::string ua = UpperCase(a), ub = UpperCase(b);
    // Names that differ only in case fall back to byte order, so "ABC" comes before "abc" and the
    // order does not depend on how the directory was read.
    return ua != ub ? ua < ub : a < b;
}

std::vector<std::string> Matches(const std::string& directory, const std::string& typed) {
    std::vector<NamedEntry> entries;
    ListEntries(directory.empty() ? "." : directory, entries);
    std::vector<std::string> names;
    for (const NamedEntry& e : entries) {
        if (e.name[0] == '.' && (typed.empty() || typed[0] != '.')) continue;
        // The "/" lets the next completion go on inside the directory, because CompleteName splits
        // the text after its last slash.
        if (StartsLike(e.name, typed)) names.push_back(e.directory ? e.name + "/" : e.name);
    }
    std::sort(names.begin(), names.end(), ListedBefore);
    return names;
}

// Whole characters only, so a completion never ends inside a UTF-8 sequence.
size_t CommonCharacters(const FieldText& a, const FieldText& b) {
    size_t n = 0;
    while (n < a.size() && n < b.size() && UpperCase(a[n].bytes) == UpperCase(b[n].bytes)) ++n;
    return n;
}

// The first match's spelling of what all matches begin with.
std::string CommonBeginning(const std::vector<std::string>& names) {
    // The list must not be empty; CompleteName returns before this call when nothing matched.
    FieldText first = DiskFieldText(names.front());
    size_t common = first.size();
    // Comparing each name with the first is enough, since what all share is a beginning of the
    // first. "Song1.trk" and "song2.trk" share four characters, giving "Song".
    for (const std::string& name : names) common = std::min(common, CommonCharacters(first, DiskFieldText(name)));
    first.resize(common);
    return DiskBytes(first);
}

// The box: rows 3..13 between the frame's lines, names from column 14.
constexpr int kLeft = 12, kRight = 68, kTop = 2, kBottom = 14;
// 14 - 2 - 1 = 11 names to a page.
constexpr int kRows = kBottom - kTop - 1;
constexpr int kNameColumn = kLeft + 2;
// 68 - 14 - 1 = 53 cells, columns 14 to 66, which leaves one blank before the frame.
constexpr size_t kNameWidth = kRight - kNameColumn - 1;
constexpr uint8_t kMoreRight = 0x10;  // ►

std::string Fitted(const std::string& name) {
    std::string shown = ShownName(name);
    // A name of 54 characters keeps its first 52 and the arrow takes cell 53, so the row never
    // reaches the frame.
    if (shown.size() > kNameWidth) shown = Cut(shown, kNameWidth - 1) + static_cast<char>(kMoreRight);
    // Padding makes the highlight a bar of full width, whatever the length of the name.
    return PadRight(shown, kNameWidth);
}

void DrawPage(const std::vector<std::string>& names, size_t current) {
    // Whole pages, not a sliding window: entry 25 gives 25 / 11 * 11 = 22, so with 40 names the
    // box shows matches 23-33.
    size_t top = current / kRows * kRows;
    SetBackground(kRed);
    SetForeground(kWhite);
    DrawBox(kLeft, kTop, kRight, kBottom, kSingle, true, true);
    size_t last = std::min(top + kRows, names.size());
    std::string heading = " Matches " + Decimal(static_cast<int64_t>(top + 1)) + "-" +
                          Decimal(static_cast<int64_t>(last)) + " of " + Decimal(static_cast<int64_t>(names.size())) +
                          " ";
    WriteAt(40 - static_cast<int>(heading.size() / 2), kTop, heading);
    std::string hint = " Enter: take it   Esc: none ";
    WriteAt(40 - static_cast<int>(hint.size() / 2), kBottom, hint);
    // Taken after the box colours are set; every other row and the state after the loop come back
    // to it.
    const uint8_t box = CurrentAttr;
    for (size_t i = top; i < last; ++i) {
        // The highlighted name in the colours of the field it goes to.
        CurrentAttr = i == current ? Attr(kLightCyan, kBlue) : box;
        WriteAt(kNameColumn, kTop + 1 + static_cast<int>(i - top), Fitted(names[i]));
    }
    CurrentAttr = box;
    PlaceCursor(kNameColumn, kTop + 1 + static_cast<int>(current - top));
}

// The highlighted entry after a moving key; false for a key that moves nothing.
bool Moved(PcKey key, size_t count, size_t& current) {
    if (!key.extended) return false;
    // count must be at least 1; for 0 the unsigned subtraction would wrap to a huge index.
    size_t end = count - 1;
    switch (key.code) {
        case scan::Up: current = current > 0 ? current - 1 : 0; return true;
        case scan::Down: current = std::min(current + 1, end); return true;
        case scan::PgUp: current = current > kRows ? current - kRows : 0; return true;
        // With 40 names, page down from 20 goes to 31, and from 31 to the last entry, 39, instead
        // of 42.
        case scan::PgDn: current = std::min(current + kRows, end); return true;
        case scan::Home: current = 0; return true;
        case scan::End: current = end; return true;
        default: return false;
    }
}

// Only describes the keys. Moved and ChooseName test them on their own, so a change of keys must
// be made here as well.
const KeyCommand kMatchListKeys[] = {
    {Ext(scan::Up), nullptr, kMatches, "The match above, below"},
    {Ext(scan::Down), nullptr, kMatches, "The match above, below"},
    {Ext(scan::PgUp), nullptr, kMatches, "A page up, down"},
    {Ext(scan::PgDn), nullptr, kMatches, "A page up, down"},
    {Ext(scan::Home), nullptr, kMatches, "The first, the last match"},
    {Ext(scan::End), nullptr, kMatches, "The first, the last match"},
    {Plain(key::Enter), nullptr, kMatches, "Take the match into the field"},
    {Plain(key::Esc), nullptr, kMatches, "Back to the field, nothing taken"},
};

}  // namespace

std::span<const KeyCommand> MatchListKeys() { return kMatchListKeys; }

NameCompletion CompleteName(const std::string& text) {
    NameCompletion c;
    // Without a slash find_last_of gives npos, and npos + 1 is 0, so the directory is empty and
    // Matches reads ".". For "songs/so" the directory is "songs/" and the typed part "so".
    c.directory = text.substr(0, text.find_last_of('/') + 1);
    std::string typed = text.substr(c.directory.size());
    c.names = Matches(c.directory, typed);
    c.completed = text;
    if (c.names.empty()) return c;
    std::string beginning = CommonBeginning(c.names);
    // Only a longer beginning replaces the typed part, and then in the spelling on disk: "so" may
    // become "Song". With nothing to add, the user's own letter case stays.
    if (beginning.size() > typed.size()) c.completed = c.directory + beginning;
    return c;
}

// Expects at least one name, as Moved does.
int ChooseName(const std::vector<std::string>& names) {
    ScreenImage image;
    SaveScreen(image);
    uint8_t saved = CurrentAttr;
    size_t current = 0;
    PcKey key;
    for (;;) {
        DrawPage(names, current);
        key = ReadKeyCode();
        if (key == Plain(key::Enter) || key == Plain(key::Esc)) break;
        if (!Moved(key, names.size(), current)) UnknownKeyTone();
    }
    CurrentAttr = saved;
    RestoreScreen(image);
    return key == Plain(key::Enter) ? static_cast<int>(current) : -1;
}
