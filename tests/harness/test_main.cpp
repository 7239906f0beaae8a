// The main of every unit suite: GoogleTest's, with a check that each test
// leaves the environment and the current directory as it found them, so
// that the suites pass in any order (ctest runs them shuffled).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

extern char** environ;

namespace {

std::set<std::string> Environment() {
    std::set<std::string> entries;
    for (char** entry = environ; *entry != nullptr; ++entry) entries.insert(*entry);
    return entries;
}

std::string Changes(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::string text;
    for (const std::string& entry : before)
        if (!after.count(entry)) text += "\n  gone: " + entry;
    for (const std::string& entry : after)
        if (!before.count(entry)) text += "\n  new:  " + entry;
    return text;
}

class LeftoverCheck : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override {
        environment_ = Environment();
        directory_ = std::filesystem::current_path().string();
    }
    void OnTestEnd(const testing::TestInfo&) override {
        EXPECT_EQ(Changes(environment_, Environment()), "") << "the test changed the environment";
        EXPECT_EQ(std::filesystem::current_path().string(), directory_) << "the test left another directory current";
    }
    std::set<std::string> environment_;
    std::string directory_;
};

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new LeftoverCheck);
    return RUN_ALL_TESTS();
}
