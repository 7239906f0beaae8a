#include "platform/terminal_host.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio_engine.h"
#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/screen_memory.h"
#include "platform/sgr.h"
#include "platform/standard_output.h"

namespace {

// State the signal handlers read or set; plain values so that they stay
// async-signal-safe. The handlers' flags are lock-free atomics: a signal may
// be taken on another thread (SDL's), not only on the main flow.
std::atomic<int> gTerminateSignal{0};
std::atomic<int> gResized{0};
std::atomic<int> gContinued{0};
std::atomic<int> gStopRequested{0};
volatile sig_atomic_t gRawActive = 0;
volatile sig_atomic_t gScreenShown = 0;
volatile sig_atomic_t gLineCursorHidden = 0;  // hidden during the start-up lines
// The window operation that gives the terminal its own size back, while the
// program runs in a size it asked for.
char gGiveBack[32];
volatile sig_atomic_t gGiveBackLength = 0;
int gWakeRead = -1, gWakeWrite = -1;
int gTtyFd = -1;
int gSavedStderr = -1;
struct termios gSavedTermios;

// The full screen uses the alternate screen and xterm's "meta sends escape"
// (1036), so that Alt+key arrives as ESC and the key whatever xterm was set
// to; the terminal's own setting of 1036 is saved first (XTSAVE) and put
// back on leaving (XTRESTORE). Terminals without these modes ignore them.
const char kSaveModes[] = "\x1b[?1036s";
const char kEnterScreen[] = "\x1b[?1036h\x1b[?1049h";
// Leaves everything the screen phase set: synchronised output, colours,
// cursor shape and visibility, the alternate screen (which brings back the
// normal screen and its cursor), the meta mode.
const char kLeaveScreen[] = "\x1b[?2026l\x1b[0m\x1b[0 q\x1b[?25h\x1b[?1049l\x1b[?1036r";
const char kShowCursor[] = "\x1b[?25h";

constexpr int kFrameIntervalMs = 16;  // at most 60 frames a second while polling
constexpr int kResizeWaitMs = 500;    // for a terminal to answer the window operation
constexpr uint64_t kKeyPollIntervalNs = 1000000;

// Set by Wake (any thread); the wake pipe carries it to a sleeping poll.
std::atomic<int> gWakeRequested{0};
static_assert(std::atomic<int>::is_always_lock_free, "Wake is called from signal handlers");

uint64_t MonotonicNs() {
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000u + static_cast<uint64_t>(ts.tv_nsec);
}

// Sets a flag and wakes the main flow through the pipe: a signal
// handler's whole work. The interrupted code may be between a call and its
// look at errno, so errno is kept across all of it, not only the write.
void RaiseFlag(std::atomic<int>& flag, int value) {
    const int saved = errno;
    flag = value;
    if (gWakeWrite >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = write(gWakeWrite, &byte, 1);
    }
    errno = saved;
}

void OnTerminate(int sig) { RaiseFlag(gTerminateSignal, sig); }
void OnResize(int) { RaiseFlag(gResized, 1); }
void OnContinue(int) { RaiseFlag(gContinued, 1); }
void OnStop(int) { RaiseFlag(gStopRequested, 1); }

// The signals by what they do to the program. Requests to end are acted on
// at the next wait, with the emergency copy. Crashes attempt the copy from
// the handler, once. Every other signal whose default ends the program
// only puts the terminal back first.
constexpr int kEndRequests[] = {SIGHUP,  SIGTERM,   SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,
                                SIGALRM, SIGVTALRM, SIGPROF, SIGXCPU, SIGPWR};
constexpr int kCrashes[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr int kOtherDeadly[] = {SIGSTKFLT, SIGIO};

// The terminal as it was, from a signal handler (system calls only, on what
// was prepared); a second call finds nothing left to do.
void RestoreTerminalFromHandler() {
    if (gScreenShown) [[maybe_unused]]
        ssize_t n = write(gTtyFd, kLeaveScreen, sizeof kLeaveScreen - 1);
    gScreenShown = 0;
    if (gLineCursorHidden) [[maybe_unused]]
        ssize_t n = write(gTtyFd, kShowCursor, sizeof kShowCursor - 1);
    gLineCursorHidden = 0;
    if (gGiveBackLength > 0) [[maybe_unused]]
        ssize_t n = write(gTtyFd, gGiveBack, static_cast<size_t>(gGiveBackLength));
    gGiveBackLength = 0;
    if (gRawActive) tcsetattr(gTtyFd, TCSANOW, &gSavedTermios);
    gRawActive = 0;
    if (gSavedStderr >= 0) dup2(gSavedStderr, 2);
}

// The handlers below are reset on entry and do not block their signal, so
// raising it again (or a second fault inside) takes the default action.
void OnDeadlySignal(int sig) {
    RestoreTerminalFromHandler();
    raise(sig);
}

volatile sig_atomic_t gCrashCopyTried = 0;

// The terminal first, so that it comes back whatever the copy meets; the
// copy's lines then reach the real standard error.
void OnCrash(int sig) {
    RestoreTerminalFromHandler();
    if (!gCrashCopyTried) {
        gCrashCopyTried = 1;
        if (CrashHook hook = CurrentCrashHook()) hook();
    }
    raise(sig);
}

void Install(int sig, void (*handler)(int), int flags) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = flags;
    sigaction(sig, &action, nullptr);
}

void WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n > 0) {
            data += n;
            size -= static_cast<size_t>(n);
        } else if (n < 0 && errno == EAGAIN) {
            struct pollfd p {
                fd, POLLOUT, 0
            };
            poll(&p, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            return;  // the terminal is gone; nothing more can be shown
        }
    }
}

// The output's figures go to the log whenever the device closes and at the
// end, so a long session shows whether the sound ever broke up. Standard
// error is the log only while the full screen is shown: before it (the
// start-up questions) it is the terminal, which they must not reach.
void LogAudioCounts() {
    const AudioOutputCounts c = AudioCounts();
    if (c.blocks == 0 || !gScreenShown) return;
    std::fprintf(stderr,
                 "audio output: %llu blocks, %llu rendered too slowly, %llu asked for late, %llu short of samples\n",
                 static_cast<unsigned long long>(c.blocks), static_cast<unsigned long long>(c.slow),
                 static_cast<unsigned long long>(c.late), static_cast<unsigned long long>(c.shortOfSamples));
    std::fflush(stderr);
}

// Where library chatter goes while the full screen is shown.
int OpenLogFile() {
    std::string directory = ProgramStateDirectory();
    int fd = -1;
    if (!directory.empty())
        fd = open((directory + "tracvox.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return fd;
}

// SGR for start-up lines. Both colours are always given, black background
// included: the PC's console was black, and a colour on the terminal's own
// background may vanish (white on a white theme).
std::string LineSgr(uint8_t attr, ColourDepth depth) {
    std::string sgr = "\x1b[0";
    int fg = attr & 0x0F, bg = (attr >> 4) & 7;
    if (attr & 0x80) sgr += ";5";
    if (depth == ColourDepth::kMonochrome) {
        if (fg & 8) sgr += ";1";
        if (bg != 0) sgr += ";7";
    } else {
        sgr += ';';
        AppendColour(sgr, fg, false, depth);
        sgr += ';';
        AppendColour(sgr, bg, true, depth);
    }
    return sgr + "m";
}

// The words of text in lines of at most width characters (a longer word is
// cut), joined by line ends.
std::string WrapWords(const std::string& text, int width) {
    size_t limit = static_cast<size_t>(width > 0 ? width : 1);
    std::string out, line;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(at, end - at);
        at = end + 1;
        while (word.size() > limit) {
            if (!line.empty()) out += line + "\r\n";
            out += word.substr(0, limit) + "\r\n";
            line.clear();
            word.erase(0, limit);
        }
        if (!line.empty() && line.size() + 1 + word.size() > limit) {
            out += line + "\r\n";
            line.clear();
        }
        if (!line.empty()) line += ' ';
        line += word;
    }
    return out + line;
}

// xterm's window operation "resize the text area to rows x columns".
std::string ResizeRequest(int columns, int rows) {
    std::string request = "\x1b[8;";
    AppendNumber(request, rows);
    request += ';';
    AppendNumber(request, columns);
    return request + "t";
}

ColourDepth DepthOfThisTerminal() {
    TerminalEnvironment env;
    env.tracvoxColors = std::getenv("TRACVOX_COLORS");
    env.noColor = std::getenv("NO_COLOR");
    env.term = std::getenv("TERM");
    env.colorTerm = std::getenv("COLORTERM");
    env.xtermVersion = std::getenv("XTERM_VERSION");
    return ColourDepthWanted(env);
}

// The fields after the command name of /proc/PID/stat: parent, process
// group, session. The name may hold blanks and parentheses, so the fields
// start after its last ')'.
bool ReadProcessIds(pid_t pid, long& parent, long& group, long& session) {
    char path[40], text[1024];
    std::snprintf(path, sizeof path, "/proc/%ld/stat", static_cast<long>(pid));
    FILE* file = std::fopen(path, "r");
    if (file == nullptr) return false;
    size_t n = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    text[n] = 0;
    const char* end = std::strrchr(text, ')');
    char state = 0;
    return end != nullptr && std::sscanf(end + 1, " %c %ld %ld %ld", &state, &parent, &group, &session) == 4;
}

// Whether a stop can be undone by a shell: the kernel drops a terminal stop
// sent to an orphaned process group (no member's parent is in another group
// of the same session, as under `bash -c` or `ssh -t host tracvox`), and
// nothing stops a program whose SIGTSTP was ignored by its starter. Our own
// ancestors in our group are passed over: their parent is the one that counts.
bool StopCanBeUndone(bool stopIgnoredUpstream) {
    long parent = 0, group = 0, session = 0, ancestorGroup = 0, ancestorSession = 0;
    if (stopIgnoredUpstream || !ReadProcessIds(getpid(), parent, group, session)) return false;
    for (int depth = 0; depth < 64 && parent > 0; ++depth) {
        long next = 0;
        if (!ReadProcessIds(static_cast<pid_t>(parent), next, ancestorGroup, ancestorSession)) return false;
        if (ancestorGroup != group) return ancestorSession == session;
        parent = next;
    }
    return false;
}

}  // namespace

TerminalHost::TerminalHost() : decoder_(!LocaleIsUtf8()), frame_(DepthOfThisTerminal()) {
    startNs_ = MonotonicNs();
    struct sigaction inherited {};
    stopIgnoredUpstream_ = sigaction(SIGTSTP, nullptr, &inherited) == 0 && inherited.sa_handler == SIG_IGN;
    const char* term = std::getenv("TERM");
    dumb_ = term != nullptr && std::strcmp(term, "dumb") == 0;

    ttyFd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (ttyFd_ >= 0 && tcgetattr(ttyFd_, &gSavedTermios) != 0) {
        close(ttyFd_);
        ttyFd_ = -1;
    }
    gTtyFd = ttyFd_;
    int wake[2];
    if (pipe2(wake, O_NONBLOCK | O_CLOEXEC) == 0) {
        gWakeRead = wake[0];
        gWakeWrite = wake[1];
    }
    for (int sig : kEndRequests) Install(sig, OnTerminate, SA_RESTART);
    Install(SIGWINCH, OnResize, SA_RESTART);
    Install(SIGCONT, OnContinue, SA_RESTART);
    for (int sig : kCrashes) Install(sig, OnCrash, SA_RESETHAND | SA_NODEFER);
    for (int sig : kOtherDeadly) Install(sig, OnDeadlySignal, SA_RESETHAND | SA_NODEFER);
    // The real-time signals the C library leaves free end the program by default too.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) Install(sig, OnDeadlySignal, SA_RESETHAND | SA_NODEFER);
    // A write beyond the file-size limit must fail with an error, not kill.
    std::signal(SIGXFSZ, SIG_IGN);
    // A closed pipe on standard output is a failed write like a full disk.
    std::signal(SIGPIPE, SIG_IGN);
}

TerminalHost::~TerminalHost() { RestoreTerminal(); }

uint64_t TerminalHost::NowMs() { return (MonotonicNs() - startNs_) / 1000000u; }

void TerminalHost::WriteOut(const std::string& bytes) {
    if (ttyFd_ >= 0) WriteAll(ttyFd_, bytes.data(), bytes.size());
}

void TerminalHost::UseKeySource(int fd) {
    if (fd == keyFd_) return;
    keyFd_ = fd;
    inputEnded_ = false;
    decoder_.Clear();
    keys_.clear();
}

// Start-up's one-key answers come from standard input when that is not a
// terminal (a script pipes them in), otherwise from the terminal; the full
// screen always reads the terminal.
void TerminalHost::EnsureKeySource() {
    int fd = ttyFd_;
    if (!screenPhase_ && (ttyFd_ < 0 || !isatty(0))) fd = 0;
    UseKeySource(fd);
    if (fd >= 0 && fd == ttyFd_ && !gRawActive) ApplyRawMode();
}

// Keys arrive unprocessed: no echo, no line editing, Ctrl+C, Ctrl+S, Ctrl+Q
// and Ctrl+Z as bytes (the program treats Ctrl+Z itself). Output processing
// stays on, so a stray line feed still starts a new line.
void TerminalHost::ApplyRawMode() {
    struct termios raw = gSavedTermios;
    raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(ttyFd_, TCSADRAIN, &raw);
    gRawActive = 1;
    Install(SIGTSTP, OnStop, SA_RESTART);
}

bool TerminalHost::ReadSize(int& columns, int& rows) const {
    struct winsize size {};
    if (ioctl(ttyFd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return false;
    columns = size.ws_col;
    rows = size.ws_row;
    return true;
}

// A window too small for the screen is asked to grow (xterm does so where
// its window operations are allowed; other terminals ignore the request),
// and its answer awaited briefly. The size it had comes back at the end.
void TerminalHost::AskForRoom() {
    int columns = 0, rows = 0;
    if (!ReadSize(columns, rows) || (columns >= kScreenColumns && rows >= kScreenRows)) return;
    int wantColumns = columns > kScreenColumns ? columns : kScreenColumns;
    int wantRows = rows > kScreenRows ? rows : kScreenRows;
    WriteOut(ResizeRequest(wantColumns, wantRows));
    uint64_t deadline = NowMs() + kResizeWaitMs;
    for (uint64_t now = NowMs(); now < deadline; now = NowMs()) {
        struct pollfd wake {
            gWakeRead, POLLIN, 0
        };
        poll(&wake, gWakeRead >= 0 ? 1 : 0, static_cast<int>(deadline - now));
        int nowColumns = 0, nowRows = 0;
        if (ReadSize(nowColumns, nowRows) && nowColumns == wantColumns && nowRows == wantRows) {
            std::string giveBack = ResizeRequest(columns, rows);
            std::memcpy(gGiveBack, giveBack.data(), giveBack.size());
            askedColumns_ = wantColumns;
            askedRows_ = wantRows;
            gGiveBackLength = static_cast<sig_atomic_t>(giveBack.size());
            return;
        }
        if (gWakeRead >= 0) {
            char drain[64];
            while (read(gWakeRead, drain, sizeof drain) > 0) {}
        }
    }
}

// The size goes back only while the window still has the one asked for: a
// window the user resized since keeps the user's size.
void TerminalHost::GiveSizeBack() {
    if (gGiveBackLength == 0) return;
    int columns = 0, rows = 0;
    if (ReadSize(columns, rows) && columns == askedColumns_ && rows == askedRows_)
        WriteOut(std::string(gGiveBack, static_cast<size_t>(gGiveBackLength)));
    gGiveBackLength = 0;
}

void TerminalHost::ShowScreen() {
    AskForRoom();
    WriteOut(std::string(kSaveModes) + kEnterScreen);
    gScreenShown = 1;
    std::fflush(stderr);
    int log = OpenLogFile();
    if (log >= 0) {
        gSavedStderr = fcntl(2, F_DUPFD_CLOEXEC, 3);
        dup2(log, 2);
        close(log);
    }
    frame_.RequestFullRedraw();
    columns_ = rows_ = 0;
    UpdateSize();
}

void TerminalHost::HideScreen() {
    if (!gScreenShown) return;
    WriteOut(kLeaveScreen);
    gScreenShown = 0;
    std::fflush(stderr);
    if (gSavedStderr >= 0) {
        dup2(gSavedStderr, 2);
        close(gSavedStderr);
        gSavedStderr = -1;
    }
}

// The start-up lines hide the cursor except while a key is awaited.
void TerminalHost::ShowLineCursor(bool visible) {
    if (screenPhase_ || dumb_ || ttyFd_ < 0 || visible == !gLineCursorHidden) return;
    WriteOut(visible ? kShowCursor : "\x1b[?25l");
    gLineCursorHidden = !visible;
}

void TerminalHost::RestoreTerminal() {
    HideScreen();
    GiveSizeBack();
    if (gLineCursorHidden) {
        WriteOut(kShowCursor);
        gLineCursorHidden = 0;
    }
    if (lineAttr_ >= 0) {
        WriteOut("\x1b[0m");
        lineAttr_ = -1;
    }
    if (gRawActive) {
        tcsetattr(ttyFd_, TCSADRAIN, &gSavedTermios);
        gRawActive = 0;
        std::signal(SIGTSTP, stopIgnoredUpstream_ ? SIG_IGN : SIG_DFL);
    }
}

void TerminalHost::Finish(int code) {
    LogAudioCounts();
    RestoreTerminal();
    for (const std::string& line : afterExitLines_) {
        std::string text = Cp437ToUtf8(line) + "\n";
        WriteAll(ttyFd_ >= 0 ? ttyFd_ : 2, text.data(), text.size());
    }
    std::fflush(stdout);
    std::fflush(stderr);
    // _exit: audio threads may still run; destructors of globals must not
    // race them. Everything that needs saving was saved before this point.
    _exit(code);
}

void TerminalHost::Exit(int code) { Finish(code); }

void TerminalHost::EndWithCopy() {
    RestoreTerminal();
    if (TerminationHook hook = CurrentTerminationHook()) hook();
    Finish(1);
}

void TerminalHost::Suspend() {
    bool raw = gRawActive;
    RestoreTerminal();
    raise(SIGTSTP);  // stops here until continued
    gContinued = 0;
    if (raw) ApplyRawMode();
    if (screenPhase_) ShowScreen();
}

void TerminalHost::CheckSignals() {
    if (gWakeRead >= 0) {
        char drain[64];
        while (read(gWakeRead, drain, sizeof drain) > 0) {}
    }
    if (gTerminateSignal) EndWithCopy();
    if (gStopRequested) {
        gStopRequested = 0;
        if (StopCanBeUndone(stopIgnoredUpstream_)) Suspend();
    }
    if (gContinued) {
        // Stopped from outside (SIGSTOP): the shell may have changed the modes;
        // the saved meta mode is still the one from before the full screen.
        gContinued = 0;
        if (gRawActive) ApplyRawMode();
        if (screenPhase_) {
            WriteOut(kEnterScreen);
            frame_.RequestFullRedraw();
        }
    }
    if (gResized) {
        gResized = 0;
        if (screenPhase_) UpdateSize();
    }
}

void TerminalHost::UpdateSize() {
    int columns = kScreenColumns, rows = kScreenRows;
    ReadSize(columns, rows);
    if (columns == columns_ && rows == rows_) return;
    columns_ = columns;
    rows_ = rows;
    tooSmall_ = columns < kScreenColumns || rows < kScreenRows;
    // A larger window shows the screen in its middle.
    if (!tooSmall_) frame_.SetTerminalSize(columns, rows);
    frame_.RequestFullRedraw();
    if (tooSmall_) {
        std::string line = "Tracvox needs 80 x 25 characters (now ";
        AppendNumber(line, columns);
        line += " x ";
        AppendNumber(line, rows);
        line += "). Please enlarge the window.";
        WriteOut("\x1b[0m\x1b[H\x1b[2J\x1b[?25l" + WrapWords(line, columns));
    }
}

void TerminalHost::Present(bool force) {
    if (!screenPhase_ || tooSmall_) return;
    uint64_t now = NowMs();
    if (!force && now - lastFrameMs_ < kFrameIntervalMs) return;
    lastFrameMs_ = now;
    const std::string& frame = frame_.Build(ScreenMemory);
    if (!frame.empty()) WriteOut(frame);
}

void TerminalHost::PumpInput(int timeoutMs) {
    struct pollfd fds[2];
    nfds_t count = 0;
    if (gWakeRead >= 0) fds[count++] = {gWakeRead, POLLIN, 0};
    int keyIndex = -1;
    if (keyFd_ >= 0 && !inputEnded_) {
        keyIndex = static_cast<int>(count);
        fds[count++] = {keyFd_, POLLIN, 0};
    }
    if (poll(fds, count, timeoutMs) <= 0 || keyIndex < 0) return;
    if (!(fds[keyIndex].revents & (POLLIN | POLLHUP | POLLERR))) return;
    char bytes[256];
    ssize_t n = read(keyFd_, bytes, sizeof bytes);
    if (n > 0)
        decoder_.Feed(std::string_view(bytes, static_cast<size_t>(n)));
    else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        inputEnded_ = true;
}

void TerminalHost::DrainDecoder() {
    PcKey key;
    while (decoder_.Next(NowMs(), key)) {
        // Ctrl+Z from the terminal suspends, as the shell's job control would;
        // where no shell could continue the program it is a refused key.
        if (key == PcKey{false, 26} && keyFd_ == ttyFd_) {
            if (StopCanBeUndone(stopIgnoredUpstream_))
                Suspend();
            else
                keys_.push_back(PcKey{true, kNoPcCharacterScan});
        } else {
            keys_.push_back(key);
        }
    }
}

// Waits until a key is decoded, the time is up, or (when wakeEnds) Wake
// was called. True when a key is there.
bool TerminalHost::AwaitKey(int timeoutMs, bool wakeEnds) {
    EnsureKeySource();
    ShowLineCursor(true);
    uint64_t deadline = NowMs() + static_cast<uint64_t>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        CheckSignals();
        // Keys typed ahead are answered before anything is shown, so a burst
        // of keys (a held arrow key over a slow line) costs one frame.
        DrainDecoder();
        if (keys_.empty()) {
            PumpInput(0);
            DrainDecoder();
        }
        if (!keys_.empty()) return true;
        Present(true);
        if (wakeEnds && gWakeRequested.exchange(0) != 0) return false;
        uint64_t now = NowMs();
        int wait = -1;
        if (timeoutMs >= 0) {
            if (now >= deadline) return false;
            wait = static_cast<int>(deadline - now);
        }
        int settle = decoder_.SettleInMs(now);
        if (settle >= 0 && (wait < 0 || settle < wait)) wait = settle;
        // Idle audio devices close while the program waits, so waiting for
        // a key wakes nothing at all.
        const int64_t nowNs = static_cast<int64_t>(MonotonicNs());
        for (int idle : {AudioIdleCloseInMs(nowNs), ticks_.InputIdleCloseInMs()}) {
            if (idle == 0) {
                if (AudioCloseIfIdle(nowNs)) LogAudioCounts();
                ticks_.CloseIdleInput();
            } else if (idle > 0 && (wait < 0 || idle < wait)) {
                wait = idle;
            }
        }
        if (inputEnded_ && settle < 0 && !wakeEnds) {
            if (timeoutMs < 0) {
                const char message[] = "\ntracvox: the input ended while a key was awaited\n";
                WriteAll(2, message, sizeof message - 1);
                // A closed terminal window reads as the end of input before
                // its hang-up signal arrives; the work is kept all the same.
                EndWithCopy();
            }
            SleepMs(static_cast<uint32_t>(deadline - now));
            return false;
        }
        PumpInput(wait);
    }
}

bool TerminalHost::WaitKey(int timeoutMs, PcKey& key) {
    if (!AwaitKey(timeoutMs, false)) return false;
    key = keys_.front();
    keys_.pop_front();
    lastPumpNs_ = 0;
    return true;
}

bool TerminalHost::WaitKeyOrWake(int timeoutMs) {
    ReleaseTickHold();
    return AwaitKey(timeoutMs, true);
}

void TerminalHost::Wake() { RaiseFlag(gWakeRequested, 1); }

void TerminalHost::DropPendingEsc() {
    EnsureKeySource();
    PumpInput(0);
    DrainDecoder();
    decoder_.DropLoneEsc();
}

// A loop may ask between every two samples it reads, tens of thousands of
// times a second; the terminal is looked at once a millisecond at most.
bool TerminalHost::KeyWaiting() {
    if (!keys_.empty()) return true;
    uint64_t nowNs = MonotonicNs();
    if (nowNs - lastPumpNs_ < kKeyPollIntervalNs) return false;
    lastPumpNs_ = nowNs;
    EnsureKeySource();
    CheckSignals();
    DrainDecoder();
    if (keys_.empty()) {
        PumpInput(0);
        DrainDecoder();
    }
    if (keys_.empty()) Present(false);
    return !keys_.empty();
}

void TerminalHost::SleepMs(uint32_t ms) {
    // The deadline is fixed before the frame goes out, to the nanosecond, so
    // a 9 ms click lasts 9 ms however long the frame took.
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    int64_t deadlineNs =
        static_cast<int64_t>(start.tv_sec) * 1000000000 + start.tv_nsec + static_cast<int64_t>(ms) * 1000000;
    CheckSignals();
    Present(true);
    for (;;) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        int64_t leftNs = deadlineNs - (static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec);
        if (leftNs <= 0) break;
        struct timespec left {
            static_cast<time_t>(leftNs / 1000000000), static_cast<long>(leftNs % 1000000000)
        };
        struct pollfd wake {
            gWakeRead, POLLIN, 0
        };
        ppoll(&wake, gWakeRead >= 0 ? 1 : 0, &left, nullptr);
        CheckSignals();
    }
}

void TerminalHost::SetSpeaker(uint16_t hz) { AudioSetSpeaker(hz); }

bool TerminalHost::AudioMissing() { return AudioOutputMissing(); }

void TerminalHost::Bell() { WriteOut("\a"); }

void TerminalHost::LineText(const std::string& cp437, uint8_t attr) {
    if (screenPhase_) return;
    if (ttyFd_ < 0) {
        std::string text = Cp437ToUtf8(cp437);
        WriteAll(2, text.data(), text.size());
        return;
    }
    ShowLineCursor(false);
    std::string out;
    if (attr != lineAttr_ && !dumb_) {
        out = LineSgr(attr, frame_.Depth());
        lineAttr_ = attr;
    }
    out += Cp437ToUtf8(cp437);
    WriteOut(out);
}

std::string TerminalHost::StandardOutputSgr(uint8_t attr) {
    if (screenPhase_ || dumb_ || frame_.Monochrome() || !isatty(STDOUT_FILENO)) return "";
    return LineSgr(attr, frame_.Depth());
}

void TerminalHost::LineEnd() {
    if (screenPhase_) return;
    if (ttyFd_ < 0) {
        WriteAll(2, "\n", 1);
    } else {
        // Colours end with the line, so a scrolling terminal does not paint
        // the next line's background.
        WriteOut(lineAttr_ >= 0 ? "\x1b[0m\r\n" : "\r\n");
        lineAttr_ = -1;
    }
    CheckSignals();
}

void TerminalHost::EnterScreenPhase() {
    if (ttyFd_ < 0) {
        const char message[] = "tracvox: the editor needs a terminal\n";
        WriteAll(2, message, sizeof message - 1);
        Finish(1);
    }
    if (dumb_) {
        const char message[] = "tracvox: the editor needs a terminal that can move the cursor (TERM is dumb)\n";
        WriteAll(2, message, sizeof message - 1);
        Finish(1);
    }
    screenPhase_ = true;
    EnsureKeySource();
    ShowScreen();
}
