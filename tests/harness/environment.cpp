/*
 * Changes variables of the process environment and logs what each held before, so that the
 * destructor can undo the changes.
 */
#include "harness/environment.h"

#include <algorithm>
#include <cstdlib>

ScopedEnvironment::~ScopedEnvironment() {
    // Latest first, so a variable set twice gets its first value back.
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

void ScopedEnvironment::Set(const std::string& name, const std::string& value) {
    Keep(name);
    setenv(name.c_str(), value.c_str(), 1);
}

void ScopedEnvironment::Unset(const std::string& name) {
    Keep(name);
    unsetenv(name.c_str());
}

void ScopedEnvironment::Keep(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    // The text is copied because setenv may overwrite what getenv points to; nullopt marks an
    // unset variable, distinct from an empty one.
    kept_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}
