// The text console of the PC: one current attribute, one cursor shared with
// the video services, text output with wrapping and scrolling, the keyboard
// and the speaker.
#pragma once
#include <cstdint>
#include <exception>
#include <string>

#include "platform/pc_keys.h"

extern uint8_t CurrentAttr;

// Keeps the current attribute and puts it back at the end of its scope,
// unless the program's exit unwinds it (the test host's): the real program
// ends without unwinding.
class KeptAttribute {
public:
    KeptAttribute() : kept_(CurrentAttr), exceptionsAtStart_(std::uncaught_exceptions()) {}
    ~KeptAttribute() {
        if (std::uncaught_exceptions() == exceptionsAtStart_) CurrentAttr = kept_;
    }
    KeptAttribute(const KeptAttribute&) = delete;
    KeptAttribute& operator=(const KeptAttribute&) = delete;

private:
    uint8_t kept_;
    int exceptionsAtStart_;
};

// The 16 colours of the PC's text palette; kBlink added to a foreground makes it blink.
enum TextColour : uint8_t {
    kBlack,
    kBlue,
    kGreen,
    kCyan,
    kRed,
    kMagenta,
    kBrown,
    kLightGrey,
    kDarkGrey,
    kLightBlue,
    kLightGreen,
    kLightCyan,
    kLightRed,
    kLightMagenta,
    kYellow,
    kWhite,
    kBlink = 128,
};

// The attribute byte of a foreground (kBlink included) on a background.
constexpr uint8_t Attr(uint8_t foreground, uint8_t background) {
    return static_cast<uint8_t>(background << 4 | foreground);
}

void ResetConsole();

void SetForeground(uint8_t colour);
void SetBackground(uint8_t colour);
void PlaceCursor(int column, int row);
int CursorLine();
int CursorColumn();
void WriteText(const std::string& text);
void NewLine();
void ClearScreen();
void ClearToLineEnd();
// The next key, whole: a character code, or an extended key with its scan code.
PcKey ReadKeyCode();
// ReadKeyCode for the editors' command keys: a character that a terminal made
// of Alt+key by setting its eighth bit reads as that Alt key, and Shift with
// a cursor key keeps its own code (ReadKeyCode gives the plain key).
PcKey ReadCommandKeyCode();
bool KeyAvailable();
// Sleeps until a key is waiting (true) or something wakes the program
// (false); a feedback tone still sounding ends on time meanwhile.
bool WaitKeyOrWakeUp();
void SpeakerOn(uint16_t hz);
void SpeakerOff();
void Delay(uint16_t ms);
// Without a sound device a refusal's tone is not heard: the terminal's bell
// rings instead, at most once until the next key is read.
void RefusalBell();
// A tone that answers a key (refused, unknown, a field's click): while
// further keys are already waiting the program does not wait for it; it then
// ends by itself ms later, or when the next sound replaces it.
void FeedbackTone(uint16_t hz, uint16_t ms);
