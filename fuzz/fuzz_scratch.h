// The scratch directory of one fuzz input: made under $TMPDIR (else /tmp)
// before the input runs and removed with everything in it afterwards, so a
// run of any length leaves nothing behind.
#pragma once
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

class FuzzScratch {
public:
    FuzzScratch() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr && base[0] == '/' ? base : "/tmp") + "/tracvox-fuzz-XXXXXX";
        if (mkdtemp(pattern.data()) != nullptr) dir_ = pattern + "/";
    }
    ~FuzzScratch() {
        std::error_code ignored;
        if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
    }
    FuzzScratch(const FuzzScratch&) = delete;
    FuzzScratch& operator=(const FuzzScratch&) = delete;

    // The directory, ending with "/"; empty when it could not be made.
    const std::string& Dir() const { return dir_; }

    // Writes the bytes as a file of the directory; returns its path.
    std::string Write(const std::string& name, const uint8_t* data, size_t size) const {
        std::string path = dir_ + name;
        if (FILE* out = std::fopen(path.c_str(), "wb")) {
            std::fwrite(data, 1, size, out);
            std::fclose(out);
        }
        return path;
    }
    std::string Write(const std::string& name, const std::string& text) const {
        return Write(name, reinterpret_cast<const uint8_t*>(text.data()), text.size());
    }

private:
    std::string dir_;
};
