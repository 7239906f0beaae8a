// The key reference against the program: every key of each editor pressed
// on a song where every key can act, the README and the manual page against
// the tables they are made from.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "harness/harness.h"
#include "harness/mod_builder.h"
#include "harness/source_text.h"
#include "sequenceeditor/order_line.h"
#include "sequenceeditor/sequence_editor.h"
#include "sequenceeditor/tracker_keys.h"
#include "shell/key_help.h"
#include "shell/main_screen.h"
#include "ui/text_utils.h"
#include "voiceeditor/voice_editor.h"

namespace {

constexpr uint64_t kKeyAtMs = 10'000'000;

// Voices with samples in slots 1 to 3, three tracks with notes, a play order.
ModBuilder EveryKeyModule() {
    ModBuilder m;
    for (int v = 1; v <= 3; ++v) m.SetVoice(v, "VOICE", PatternBytes(2000, static_cast<uint8_t>(v)));
    for (int t = 1; t <= 3; ++t)
        for (int c = 1; c <= 4; ++c) m.Cell(t, 4 * c, c) = {428, static_cast<uint8_t>(c % 3 + 1), 12, 32};
    m.songLength = 3;
    m.sequence[1] = 1;
    m.sequence[2] = 2;
    return m;
}

using Code = std::pair<bool, int>;  // extended, code

// The codes the reference of an editor documents: every entry with a text,
// runs of codes expanded, sets of keys by their names, letters in both cases.
std::set<Code> Documented(std::span<const KeyCommand> table) {
    std::set<Code> codes;
    auto insert = [&](bool extended, int code) {
        codes.insert({extended, code});
        if (!extended && code >= 'A' && code <= 'Z') codes.insert({false, code - 'A' + 'a'});
    };
    for (const KeyCommand& command : table) {
        if (command.help == nullptr) continue;
        // A set of keys named one by one ("Z X C V"), characters between blanks.
        if (command.keys != nullptr) {
            for (const char* c = command.keys; *c != '\0'; ++c)
                if (*c != ' ') insert(false, static_cast<unsigned char>(*c));
            continue;
        }
        int last = command.last == 0 ? command.key.code : command.last;
        for (int code = command.key.code; code <= last; ++code) insert(command.key.extended, code);
    }
    return codes;
}

// True when the key, pressed alone in the editor (after the keys before),
// answers with the unknown-key tone.
bool AnswersUnknown(const std::vector<std::string>& options, Code code, const std::vector<PcKey>& before) {
    Harness h;
    h.WriteFile("SONG.MOD", EveryKeyModule().Build());
    for (PcKey key : before) h.host.AddKey(key, 0);
    h.host.AddKey(PcKey{code.first, static_cast<uint8_t>(code.second)}, kKeyAtMs);
    std::vector<std::string> parameters{"SONG.MOD"};
    parameters.insert(parameters.end(), options.begin(), options.end());
    int exit = h.Run(parameters);
    EXPECT_TRUE(exit == Harness::kKeysExhausted || exit == 0) << code.second;
    std::vector<Harness::Sounded> sounds = h.Sounds(kKeyAtMs);
    return !sounds.empty() && sounds[0].hz == 75 && sounds[0].ms == 100;
}

// refused: documented keys that still answer with the tone where the cursor
// starts (a digit of the tracker keys on the note). With keys typed before
// (Ctrl+O: the play order line), only the tables given and the keys of both
// editors answer.
void ExpectUnknownExactlyOutsideTheTable(EditorKind editor, const std::set<Code>& quiet,
                                         std::vector<std::span<const KeyCommand>> more = {},
                                         const std::set<Code>& refused = {}, const std::vector<PcKey>& before = {}) {
    std::set<Code> documented;
    if (before.empty()) documented = Documented(editor == kVoiceEditor ? VoiceEditorKeys() : SequenceEditorKeys());
    bool tracker = !more.empty() && before.empty();
    more.push_back(GlobalKeys());
    for (std::span<const KeyCommand> table : more) {
        std::set<Code> codes = Documented(table);
        documented.insert(codes.begin(), codes.end());
    }
    std::vector<std::string> options{editor == kVoiceEditor ? "/MOD" : "/SEQ"};
    if (tracker) options.push_back("/K");
    const std::string& option = options[0];
    for (bool extended : {false, true})
        for (int code = extended ? 0 : 1; code <= 255; ++code) {
            Code key{extended, code};
            bool expected = (documented.count(key) == 0 && quiet.count(key) == 0) || refused.count(key) != 0;
            EXPECT_EQ(AnswersUnknown(options, key, before), expected)
                << option << (extended ? " extended " : " plain ") << code << " ("
                << KeyName(PcKey{extended, static_cast<uint8_t>(code)}) << ")";
        }
}

TEST(KeyReference, TheVoiceEditorAnswersExactlyTheKeysItDocuments) {
    // Enter does nothing in the voice list, on purpose and without a tone;
    // Shift with a cursor key is the cursor key there, as on the PC.
    ExpectUnknownExactlyOutsideTheTable(kVoiceEditor, {{false, key::Enter},
                                                       {true, scan::ShiftUp},
                                                       {true, scan::ShiftDown},
                                                       {true, scan::ShiftLeft},
                                                       {true, scan::ShiftRight}});
}

TEST(KeyReference, TheSequenceEditorAnswersExactlyTheKeysItDocuments) {
    ExpectUnknownExactlyOutsideTheTable(kSequenceEditor, {});
}

TEST(KeyReference, ThePlayOrderLineAnswersExactlyTheKeysItDocuments) {
    // Shift+Left and Shift+Right are Left and Right there.
    ExpectUnknownExactlyOutsideTheTable(kSequenceEditor, {{true, scan::ShiftLeft}, {true, scan::ShiftRight}},
                                        {PlayOrderLineKeys()}, {}, {Plain(key::CtrlO)});
}

// The cursor starts on the note, where only the piano keys of the digits
// and letters answer.
TEST(KeyReference, TrackerKeysAnswerExactlyTheKeysTheyDocument) {
    std::set<Code> refused;
    for (char c : std::string("AaFf148")) refused.insert({false, c});
    ExpectUnknownExactlyOutsideTheTable(kSequenceEditor, {}, {TrackerKeys()}, refused);
}

TEST(KeyReference, ReadmeAndManualPageAreMadeFromTheTables) {
    EXPECT_EQ(Between(SourceFile("README.md"), kReadmeKeysBegin, kReadmeKeysEnd), KeyReferenceMarkdown())
        << "README.md is stale: run scripts/update-docs";
    EXPECT_EQ(Between(SourceFile("docs/tracvox.1"), kManKeysBegin, kManKeysEnd), KeyReferenceRoff())
        << "docs/tracvox.1 is stale: run scripts/update-docs";
}

// Every file the program writes has its entry under FILES.
TEST(KeyReference, TheManualPageNamesTheFilesWritten) {
    const std::string files = Between(SourceFile("docs/tracvox.1"), ".SH FILES", ".SH EXIT STATUS");
    for (const char* entry : {".IB file .save", "tracvox.log", ".B #VCEINFO.TVX", "rendered by F9", "written by X"})
        EXPECT_NE(files.find(entry), std::string::npos) << entry;
}

}  // namespace
