// key_codes: shows the PC key codes that the terminal's keys decode to.
//
// Reads keys exactly as tracvox does (the terminal in raw mode, the same key
// decoder) and prints one line per key: "plain N" for a character code,
// "extended N" for an extended key's scan code. Ctrl+D (plain 4) prints its
// line and then "end" and ends the tool. Ctrl+Z suspends as in the editor.
// Without a terminal the keys are read from standard input and the lines go
// to standard error.
#include <string>

#include "platform/terminal_host.h"

int main() {
    TerminalHost host;
    SetActiveHost(&host);
    host.LineText("key codes; Ctrl+D ends", 0x07);
    host.LineEnd();
    for (PcKey key; host.WaitKey(-1, key);) {
        std::string line = key.extended ? "extended " : "plain ";
        host.LineText(line + std::to_string(key.code), 0x07);
        host.LineEnd();
        if (key == PcKey{false, 4}) break;
    }
    host.LineText("end", 0x07);
    host.LineEnd();
    host.Exit(0);
}
