// The host of real runs: the controlling terminal (/dev/tty) for keys and the
// screen, so that standard output stays free for the voice table. Until
// EnterScreenPhase it writes plain lines into the terminal's normal screen
// (or, without a terminal, to standard error); from then on it owns the
// alternate screen in raw mode and shows the screen memory whenever the
// program waits. Signals are only noted by their handlers and acted on at the
// next wait. One instance per process.
#pragma once
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "platform/frame_writer.h"
#include "platform/host.h"
#include "platform/key_decoder.h"
#include "platform/tick_producer.h"

class TerminalHost : public Host {
public:
    TerminalHost();
    ~TerminalHost() override;
    TerminalHost(const TerminalHost&) = delete;
    TerminalHost& operator=(const TerminalHost&) = delete;

    bool WaitKey(int timeoutMs, PcKey& key) override;
    bool KeyWaiting() override;
    void DropPendingEsc() override;
    bool WaitKeyOrWake(int timeoutMs) override;
    void Wake() override;
    void SleepMs(uint32_t ms) override;
    uint64_t NowMs() override;
    void SetSpeaker(uint16_t hz) override;
    bool AudioMissing() override;
    void Bell() override;
    TickBackend& Ticks() override { return ticks_; }
    void PlacePortDevices() override { ticks_.PlaceCard(); }
    void LineText(const std::string& cp437, uint8_t attr) override;
    std::string StandardOutputSgr(uint8_t attr) override;
    void LineEnd() override;
    void EnterScreenPhase() override;
    bool InScreenPhase() const override { return screenPhase_; }
    void AfterExitLines(const std::vector<std::string>& cp437Lines) override { afterExitLines_ = cp437Lines; }
    [[noreturn]] void Exit(int code) override;

    bool HasTerminal() const { return ttyFd_ >= 0; }
    // Colours are not wanted (NO_COLOR, or a terminal without colours).
    bool Monochrome() const { return frame_.Monochrome(); }

private:
    void UseKeySource(int fd);
    void EnsureKeySource();
    void ApplyRawMode();
    void ShowLineCursor(bool visible);
    bool ReadSize(int& columns, int& rows) const;
    void AskForRoom();
    void GiveSizeBack();
    void RestoreTerminal();
    void ShowScreen();
    void HideScreen();
    void CheckSignals();
    void Suspend();
    void UpdateSize();
    void Present(bool force);
    bool AwaitKey(int timeoutMs, bool wakeEnds);
    void PumpInput(int timeoutMs);
    void DrainDecoder();
    void WriteOut(const std::string& bytes);
    [[noreturn]] void EndWithCopy();
    [[noreturn]] void Finish(int code);

    int ttyFd_ = -1;
    int keyFd_ = -1;
    bool inputEnded_ = false;
    bool screenPhase_ = false;
    bool tooSmall_ = false;
    int columns_ = 0, rows_ = 0;
    int askedColumns_ = 0, askedRows_ = 0;  // the size the window was given on request
    int lineAttr_ = -1;                     // attribute of the line output's SGR; -1: terminal default
    // TERM=dumb: no escape sequence at all, so plain start-up lines and no full screen.
    bool dumb_ = false;
    // SIGTSTP was ignored when the program started: whoever started it
    // does not want it stopped.
    bool stopIgnoredUpstream_ = false;
    uint64_t startNs_ = 0;
    uint64_t lastFrameMs_ = 0;
    uint64_t lastPumpNs_ = 0;  // when KeyWaiting last looked at the terminal
    KeyDecoder decoder_;
    std::deque<PcKey> keys_;
    std::vector<std::string> afterExitLines_;
    FrameWriter frame_;
    TickProducer ticks_;
};
