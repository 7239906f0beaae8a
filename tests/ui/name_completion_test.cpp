// Tab in the file prompt: completion from the directory the text names, the
// refusal tone, and the list of matches a second Tab opens.
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "harness/harness.h"
#include "platform/pc_keys.h"
#include "ui/prompts.h"

namespace {

namespace fs = std::filesystem;

constexpr uint16_t kRefusalHz = 50;  // the limit tone

// Every test gets a new fixture object, so SetUp writes these entries again each time. Tests rely
// on the exact set: one more visible name would change "1-6 of 6", and one starting with "ba"
// could change what that text completes to.
class NameCompletion : public ::testing::Test {
protected:
    void SetUp() override {
        h.host.screenPhase = true;
        // bass1 and Bass2 differ in case, so matching and sorting have to ignore it. The lone byte
        // E9 before a dot is not valid UTF-8.
        for (const char* name : {"bass1.wav", "Bass2.wav", "snare.wav", ".hidden", "caf\xE9.wav"})
            h.WriteFile(name, "x");
        fs::create_directory(h.Path("drums"));
        fs::create_directory(h.Path("B\xC3\xA4sse"));
        h.WriteFile("B\xC3\xA4sse/\xC3\xBCnter.wav", "x");
    }
    // The answer of the file prompt after the keys already scripted and Enter.
    std::string Answer(const std::string& initial = "") {
        h.Enter();
        // Stays "unset" if the prompt never returns, which keeps a cut-off prompt apart from an
        // empty answer.
        std::string result = "unset";
        EXPECT_EQ(h.Call([&] { result = PromptFileName(initial); }), 0);
        return result;
    }
    // Searches every tone logged since the speaker log was last cleared, whichever key caused it.
    // Clear the log between prompts, or an earlier refusal counts for the later one.
    bool Refused() const {
        std::vector<uint16_t> tones = h.Tones();
        return std::find(tones.begin(), tones.end(), kRefusalHz) != tones.end();
    }
    Harness h;
};

TEST_F(NameCompletion, TabCompletesTheNameAtTheEnd) {
    // For "ba" the matches are bass1.wav and Bass2.wav, alike up to "bass" and then parting at 1
    // and 2, so a Tab on "bass" can add nothing. "bä" takes two Tabs: the first gives the
    // directory, the second its only file.
    struct Case {
        const char* what;
        std::string typed;  // UTF-8, as a terminal sends it; \t is Tab
        std::string initial;
        std::string expected;  // bytes
        bool refused;
    } cases[] = {
        {"no match", "zz\t", "", "zz", true},
        {"one match", "sn\t", "", "snare.wav", false},
        {"found in any case, spelled as on disk", "SN\t", "", "snare.wav", false},
        {"several: what they all begin with", "ba\t", "", "bass", false},
        {"several with nothing more in common", "bass\t", "", "bass", true},
        {"a directory gets its slash", "dr\t", "", "drums/", false},
        {"an empty directory has nothing to add", "drums/\t", "", "drums/", true},
        {"into a directory named in UTF-8 and on", "bä\t\t", "", "B\xC3\xA4sse/\xC3\xBCnter.wav", false},
        {"a name that is no UTF-8 comes back as its bytes", "caf\t", "", "caf\xE9.wav", false},
        {"hidden names for a typed dot only", ".h\t", "", ".hidden", false},
        {"a Tab as the first key completes the offer", "\t", h.dir + "/sn", h.dir + "/snare.wav", false},
        {"a missing directory", "nodir/\t", "", "nodir/", true},
    };
    for (const Case& c : cases) {
        h.host.speaker.clear();
        h.Typed(c.typed);
        EXPECT_EQ(Answer(c.initial), c.expected) << c.what;
        EXPECT_EQ(Refused(), c.refused) << c.what;
    }
}

TEST_F(NameCompletion, ANameOfOtherBytesShowsItsGlyphsOrAQuestionMark) {
    h.Typed("caf\t");
    // No Enter is scripted, so the prompt runs out of keys with its box still drawn and the field
    // can be read off the screen.
    EXPECT_EQ(h.Call([] { PromptFileName(""); }), Harness::kKeysExhausted);
    EXPECT_EQ(h.TextAt(14, 18, 9), "caf?.wav ");
    h.Typed("bä\t\t");
    EXPECT_EQ(h.Call([] { PromptFileName(""); }), Harness::kKeysExhausted);
    // The screen holds one code page 437 byte per letter, 84 for ä and 81 for ü. The name fills 15
    // cells, and the blank 16th shows that it ends there.
    EXPECT_EQ(h.TextAt(14, 18, 16), "B\x84sse/\x81nter.wav ");
}

// Permission bits stop nothing for root: the look into a directory nobody
// may read runs in a child as an unprivileged user.
TEST_F(NameCompletion, ADirectoryThatCannotBeReadHasNoMatches) {
    constexpr uid_t kNobody = 65534;
    fs::create_directory(h.Path("locked"));
    h.WriteFile("locked/inside.wav", "x");
    // The child's user must be able to pass through the parent directory to reach "locked" at all.
    chmod(h.dir.c_str(), 0755);
    chmod(h.Path("locked").c_str(), 0311);  // may be passed through, not read
    pid_t child = fork();
    if (child == 0) {
        // Groups go first and the user last, because a process that has given up root may no
        // longer change its groups.
        if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
                               setresuid(kNobody, kNobody, kNobody) != 0))
            _exit(100);
        h.Typed("locked/\t\t");
        // A list opened by the second Tab would change what Enter does, so the unchanged text also
        // shows that none opened. Only the exit code reaches the parent: 0 for success, 1 for a
        // wrong result, 100 for no change of user.
        bool answered = Answer() == "locked/" && Refused();
        _exit(answered ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // Comes before the checks, since a failed ASSERT or a skip returns at once and would leave the
    // directory locked.
    chmod(h.Path("locked").c_str(), 0755);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 100) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the field changed, or no refusal tone";
    // The same directory read by its owner completes.
    h.host.speaker.clear();
    h.Typed("locked/\t");
    EXPECT_EQ(Answer(), "locked/inside.wav");
}

TEST_F(NameCompletion, ASecondTabListsTheMatchesAndEnterTakesOne) {
    h.Typed("ba\t\t");
    EXPECT_EQ(h.Call([] { PromptFileName(""); }), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows(" Matches 1-2 of 2 "));
    EXPECT_TRUE(h.ScreenShows(" Enter: take it   Esc: none "));
    EXPECT_EQ(h.TextAt(14, 3, 10), "bass1.wav ");  // sorted in any case, as found
    EXPECT_EQ(h.TextAt(14, 4, 10), "Bass2.wav ");
    EXPECT_EQ(h.AttrAt(14, 3), Attr(kLightCyan, kBlue));  // the highlighted one
    EXPECT_EQ(h.AttrAt(14, 4), Attr(kWhite, kRed));

    // The first Enter takes the highlighted match into the field, and the one Answer adds then
    // ends the prompt.
    h.Typed("ba\t\t").Extended(scan::Down).Enter();
    EXPECT_EQ(Answer(), "Bass2.wav");
    h.Typed("ba\t\t").Esc();
    EXPECT_EQ(Answer(), "bass") << "Esc takes none";
    // Without a first Tab in a row there is no list: each Tab alone only refuses.
    h.Typed("bass\tx\b\t");
    EXPECT_EQ(Answer(), "bass");
}

TEST_F(NameCompletion, TheListShowsDirectoriesAndGoesByPages) {
    // The six names share no beginning, so the first Tab on the empty field adds nothing and the
    // second opens the list.
    h.Typed("\t\t");
    EXPECT_EQ(h.Call([] { PromptFileName(""); }), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows(" Matches 1-6 of 6 ")) << "hidden entries are not listed";
    EXPECT_EQ(h.TextAt(14, 5, 7), "B\x84sse/ ");
    EXPECT_EQ(h.TextAt(14, 7, 7), "drums/ ");

    fs::create_directory(h.Path("many"));
    for (int i = 0; i < 30; ++i) h.WriteFile("many/f" + std::to_string(100 + i) + ".wav", "x");
    // A page is 11 rows. PgDn moves the view from 1-11 to 12-22, and Down moves the highlight to
    // entry 13 on the second row without scrolling.
    h.Typed("many/\t\t").Extended(scan::PgDn).Extended(scan::Down);
    EXPECT_EQ(h.Call([] { PromptFileName(""); }), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows(" Matches 12-22 of 30 "));
    EXPECT_EQ(h.TextAt(14, 3, 9), "f111.wav ");
    EXPECT_EQ(h.AttrAt(14, 4), Attr(kLightCyan, kBlue));
    h.Typed("many/\t\t").Extended(scan::End);
    EXPECT_EQ(h.Call([] { PromptFileName(""); }), Harness::kKeysExhausted);
    EXPECT_TRUE(h.ScreenShows(" Matches 23-30 of 30 "));
    // End highlights entry 30 and PgUp goes back 11 to entry 19, which is f118 because the names
    // start at f100.
    h.Typed("many/\t\t").Extended(scan::End).Extended(scan::PgUp).Enter();
    EXPECT_EQ(Answer(), "many/f118.wav");
}

}  // namespace
