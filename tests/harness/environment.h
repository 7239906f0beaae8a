// Environment variables set for one test, and put back as they were when it
// ends: the next test, in whatever order it runs, starts from the same
// environment.
#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

class ScopedEnvironment {
public:
    ScopedEnvironment() = default;
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Keep(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> kept_;
};
