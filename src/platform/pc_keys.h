// The PC keyboard's keys: the record the keyboard service gives, and the
// codes of the keys the program answers, by name.
#pragma once
#include <cstdint>

// A character code, or an extended key (code 0 followed by its scan code).
struct PcKey {
    bool extended = false;
    uint8_t code = 0;
    // For a typed character U+00A0..U+00FF: the scan code of the Alt key that
    // a terminal sending Alt as the eighth bit means by it (xterm's default,
    // U+00F0 for Alt+P); 0 otherwise. The editors' command keys take it so,
    // fields take the character.
    uint8_t metaScan = 0;
    bool operator==(const PcKey&) const = default;
};

constexpr PcKey Plain(uint8_t code) { return PcKey{false, code}; }
constexpr PcKey Ext(uint8_t scan) { return PcKey{true, scan}; }

// Character codes of the control keys.
namespace key {
constexpr uint8_t CtrlC = 3, CtrlF = 6, CtrlK = 11, CtrlL = 12, CtrlO = 15, CtrlP = 16, CtrlV = 22, CtrlX = 24,
                  CtrlZ = 26;
constexpr uint8_t Backspace = 8, Tab = 9, Enter = 13, Esc = 27, Space = 32;
}  // namespace key

// Scan codes of the extended keys.
namespace scan {
constexpr uint8_t AltQ = 16, AltE = 18, AltR = 19, AltT = 20, AltU = 22, AltI = 23, AltP = 25, AltA = 30, AltS = 31,
                  AltD = 32, AltJ = 36, AltK = 37, AltL = 38, AltX = 45, AltC = 46, AltV = 47, AltB = 48, AltM = 50;
constexpr uint8_t F1 = 59, F2 = 60, F3 = 61, F4 = 62, F5 = 63, F6 = 64, F7 = 65, F8 = 66, F9 = 67, F10 = 68;
constexpr uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79, Down = 80, PgDn = 81, Ins = 82,
                  Del = 83;
constexpr uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118, CtrlHome = 119, CtrlPgUp = 132;
// Alt with the digit row: Alt+1 .. Alt+9, then Alt+0.
constexpr uint8_t Alt1 = 120, Alt9 = 128, Alt0 = 129, AltMinus = 130, AltEquals = 131;
constexpr uint8_t F11 = 133, F12 = 134;
// Shift with a cursor key: the PC's keyboard service gives the plain key's
// code for it, so these are codes of our own, beyond the keyboard's, for the
// terminals that tell them apart. Only the sequence editor takes them;
// every other reader gets the plain key (WithoutShift).
constexpr uint8_t ShiftUp = 0xB0, ShiftDown = 0xB1, ShiftLeft = 0xB2, ShiftRight = 0xB3;
}  // namespace scan

// The key with Shift taken off a cursor key, as the PC gave it.
constexpr PcKey WithoutShift(PcKey key) {
    if (!key.extended) return key;
    switch (key.code) {
        case scan::ShiftUp: return Ext(scan::Up);
        case scan::ShiftDown: return Ext(scan::Down);
        case scan::ShiftLeft: return Ext(scan::Left);
        case scan::ShiftRight: return Ext(scan::Right);
        default: return key;
    }
}
