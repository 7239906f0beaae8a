// Runs the real program in-process: scripted keys, the manual clock, screen
// memory to read, and a temporary directory as the current directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "harness/environment.h"
#include "platform/manual_host.h"
#include "ui/console.h"  // colours and Attr for the expected attributes

class Harness {
public:
    static constexpr int kKeysExhausted = -1;

    Harness();
    ~Harness();
    Harness(const Harness&) = delete;
    Harness& operator=(const Harness&) = delete;

    ManualHost host;
    std::string dir;  // the temporary directory, no trailing "/"

    // Runs the whole program; returns its exit code, or kKeysExhausted when
    // it waited for a key after the script ran out.
    int Run(const std::vector<std::string>& parameters);
    // Runs any piece of the program the same way.
    template <typename F>
    int Call(F&& body) {
        try {
            body();
        } catch (const ProgramExit& e) {
            return e.code;
        } catch (const KeysExhausted&) {
            return kKeysExhausted;
        }
        return 0;
    }

    Harness& Key(char c);
    Harness& Key(uint8_t code);
    Harness& Extended(uint8_t scanCode);
    Harness& Text(const std::string& text);
    // UTF-8 as a terminal sends it, through the program's key decoder.
    Harness& Typed(const std::string& utf8);
    Harness& Enter() { return Key(uint8_t{13}); }
    Harness& Esc() { return Key(uint8_t{27}); }

    // Screen memory as the user sees it (code page 437 bytes).
    std::string TextAt(int column, int row, int length) const;
    std::string Row(int row) const { return TextAt(1, row, 80); }
    uint8_t CharAt(int column, int row) const;
    uint8_t AttrAt(int column, int row) const;
    // True when the text appears somewhere on the screen.
    bool ScreenShows(const std::string& text) const;

    std::string Path(const std::string& name) const { return dir + "/" + name; }
    void WriteFile(const std::string& name, const std::string& bytes) const;
    std::string ReadFile(const std::string& name) const;
    bool Exists(const std::string& name) const;

    // A tone as heard: its frequency, how long it sounded, when it began.
    struct Sounded {
        uint16_t hz;
        uint64_t ms;
        uint64_t atMs;
    };
    // Tones that ended, begun at fromMs of the manual clock or later, in order.
    std::vector<Sounded> Sounds(uint64_t fromMs = 0) const;
    // Tones started on the speaker (frequencies in order, 0s left out).
    std::vector<uint16_t> Tones() const;

private:
    std::string oldDir_;
    ScopedEnvironment env_;
};
