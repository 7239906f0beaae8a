"""The real program's terminal handling, started from an interactive shell
in one terminal of the matrix (tmux; GNU screen; TERM linux, vt100 or dumb;
NO_COLOR; a real xterm under Xvfb, TRACVOX_TEST_TERMINAL=xterm): the full
screen on the alternate screen, the 80 x 25 minimum, Ctrl+Z and fg, and
after SIGTERM, SIGHUP, SIGQUIT and a crash the terminal's modes (stty -a)
and its normal screen exactly as before. Under TERM=dumb the program keeps
to plain lines and refuses the full screen."""
import os
import re
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession, in_screen  # noqa: E402

# Requests to end leave with 1 after the emergency copy; a crash dies of its signal.
SIGNALS = [(signal.SIGTERM, 1), (signal.SIGHUP, 1), (signal.SIGQUIT, 1), (signal.SIGSEGV, 128 + signal.SIGSEGV)]
SONGS = ["ONE", "TWO", "THREE", "FOUR", "FIVE"]
TOO_SMALL = "Tracvox needs 80 x 25 characters (now 60 x 20). Please enlarge the window."
DUMB_REFUSAL = "tracvox: the editor needs a terminal that can move the cursor (TERM is dumb)"

# The shell is dash: bash puts back the terminal's modes itself after a
# program that died of a signal or stopped, which would hide the program's
# own faults. Its start-up file gives a plain prompt and check N, which notes
# the status of the last command and the terminal's modes; on xterm also
# xterm's own answer to DECRQM for the alternate screen (1049) and meta sends
# escape (1036), which bash's read can wait for.
SHELL_RC = r"""PS1='$ '
xterm_modes() {
    bash -c 'saved=$(stty -g); stty -echo -icanon
        printf "\033[?1049\$p" > /dev/tty; IFS= read -r -d y -t 2 alternate
        printf "\033[?1036\$p" > /dev/tty; IFS= read -r -d y -t 2 meta
        stty "$saved"; echo "${alternate#*[?]} ${meta#*[?]}"'
}
check() {
    echo $? > status.txt
    stty -a > after.txt
    [ "$TRACVOX_TEST_TERMINAL" != xterm ] || xterm_modes > modes-after.txt
    echo "checked $1"
}
"""


def program_pid(binary, song, cwd, timeout=5.0):
    """The program this test started on song, in its own directory: another
    run of the same test may be going on beside it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                arguments = open(f"/proc/{entry}/cmdline", "rb").read().split(b"\0")
                if (os.path.realpath(f"/proc/{entry}/exe") == os.path.realpath(binary)
                        and os.readlink(f"/proc/{entry}/cwd") == os.path.realpath(cwd)
                        and song.encode() in arguments):
                    return int(entry)
            except OSError:
                continue
        time.sleep(0.02)
    raise AssertionError(f"the program on {song} is not running")


def ended(pid):
    """Waits until the process has gone, so that what is typed next reaches the shell."""
    deadline = time.monotonic() + 5
    while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
        time.sleep(0.02)


def read(tmp, name):
    with open(os.path.join(tmp, name)) as f:
        return f.read()


def monochrome(styled):
    """Reverse video and no colour SGR in a capture-pane -e text."""
    params = [set(p.split(";")) for p in re.findall(r"\x1b\[([0-9;]*)m", styled)]
    colours = {str(n) for n in [*range(31, 38), *range(41, 48), *range(90, 98), *range(100, 108)]}
    return any("7" in p for p in params) and not any(p & colours for p in params)


class TmuxShell:
    """The shell in tmux (with GNU screen between, or another TERM, where the
    cell says so); waits read tmux's screen."""

    def __init__(self, tmp, rc):
        self.session = TmuxSession(["dash", "-i"], cwd=tmp, env={"ENV": rc})
        self.output = os.path.join(tmp, "pane-output")
        self.session._tmux("pipe-pane", "-o", f"cat >> {self.output}")
        self.session.wait_for("$")

    def keys(self, text):
        self.session.send_text(text)

    def line(self, text):
        self.keys(text)
        self.session.send("Enter")

    def wait(self, text, after=None):
        """The screen's words once text shows (below the last line holding after)."""
        def shown(lines):
            marks = [i + 1 for i, line in enumerate(lines) if after in line] if after else [0]
            return bool(marks) and any(text in line for line in lines[marks[-1]:])
        return " ".join(line.strip() for line in self.session.wait_for(shown) if line.strip())

    def suspend(self):
        self.session.send("C-z")

    def resize(self, columns, rows):
        self.session._tmux("resize-window", "-x", str(columns), "-y", str(rows))

    def check_main_screen(self):
        if os.environ.get("NO_COLOR"):
            assert monochrome(self.session._tmux("capture-pane", "-p", "-e")), "colours despite NO_COLOR"
        # GNU screen keeps tmux on the alternate screen while it runs.
        if not in_screen():
            assert self.alternate_on() == "1", "the full screen is not on the alternate screen"

    def alternate_on(self):
        return self.session._tmux("display-message", "-p", "#{alternate_on}").strip()

    def check_normal_screen(self, tmp, marker):
        lines = self.session.screen()
        if not in_screen():
            assert self.alternate_on() == "0", "still on the alternate screen"
        cursor = self.session._tmux("display-message", "-p", "#{cursor_flag}").strip()
        assert cursor == "1", "the cursor is not shown again"
        return lines

    def sent(self):
        """Everything the pane's programs wrote so far."""
        with open(self.output, "rb") as f:
            return f.read()

    def close(self):
        self.session.kill()


class XtermShell:
    """The shell in a real xterm; waits search what xterm was sent since the
    last wait, the screen is read by replaying it."""

    def __init__(self, tmp, rc):
        from xterm_session import XtermSession
        env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "NO_COLOR", "TRACVOX_COLORS")}
        env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "ENV": rc})
        self.xterm = XtermSession("dash -i", cwd=tmp, env=env)
        self.offset = self.xterm.recording.wait_bytes(b"$ ")

    def keys(self, text):
        self.xterm.type(text)

    def line(self, text):
        self.keys(text + "\n")

    def wait(self, text, after=None):
        start = self.offset
        if after:
            start = self.xterm.recording.wait_bytes(after.encode(), start)
        self.offset = self.xterm.recording.wait_bytes(text.encode(), start)
        return " ".join(self.xterm.recording.data()[start:self.offset].decode(errors="replace").split())

    def suspend(self):
        self.xterm.key("ctrl+z")

    def resize(self, columns, rows):
        self.xterm.resize(columns, rows)

    def check_main_screen(self):
        pass

    def check_normal_screen(self, tmp, marker):
        modes = read(tmp, "modes-after.txt").split()
        assert modes == read(tmp, "modes-before.txt").split(), f"xterm's modes differ: {modes}"
        assert modes[0] == "1049;2$", f"xterm still on the alternate screen: {modes}"
        lines, _ = self.xterm.recording.wait_for(marker)
        return lines

    def close(self):
        self.xterm.close()


class Matrix:
    def __init__(self, shell, binary, tmp):
        self.shell, self.binary, self.tmp = shell, binary, tmp
        self.runs = 0

    def start(self, song, full):
        """Starts the program on a new song from the shell, shown after a
        marker line; returns once the main screen (or with TERM=dumb, the
        start-up question) is there."""
        self.marker = f"ready-{song}"
        self.shell.line(f"clear; echo ready-{song[0]}''{song[1:]}; {self.binary} {song} /C")
        self.shell.wait("(l/s)?", after=self.marker)
        if full:
            self.shell.keys("l")
            self.shell.wait("Memory available")
            self.shell.check_main_screen()

    def check_restored(self, expected_status):
        self.runs += 1
        self.shell.line(f"check {self.runs}")
        self.shell.wait(f"checked {self.runs}")
        status = int(read(self.tmp, "status.txt"))
        assert status == expected_status, f"exit status {status}, not {expected_status}"
        before, after = read(self.tmp, "before.txt"), read(self.tmp, "after.txt")
        assert before == after, f"terminal modes differ:\n{before}\n{after}"
        lines = self.shell.check_normal_screen(self.tmp, self.marker)
        assert any(self.marker in line for line in lines), "the normal screen is not back"
        assert not any("░" in line or "Memory available" in line for line in lines), "the full screen is still shown"

    def signal(self, song, number, expected_status):
        pid = program_pid(self.binary, song, self.tmp)
        os.kill(pid, number)
        ended(pid)
        self.check_restored(expected_status)


def run(shell, binary, tmp, full):
    m = Matrix(shell, binary, tmp)
    shell.line("stty -a > before.txt; [ \"$TRACVOX_TEST_TERMINAL\" != xterm ] || xterm_modes > modes-before.txt; echo no''ted")
    shell.wait("noted")
    signals = list(SIGNALS)
    m.start(SONGS[0], full)
    if full:
        # Too small, then large again: the message, then the whole screen.
        shell.resize(60, 20)
        words = shell.wait("the window.")
        # GNU screen may rewrap the lines when it narrows its window after
        # telling the program the new size; tmux and xterm show them as written.
        assert in_screen() or TOO_SMALL in words, "the message broken between words: " + repr(words)
        shell.resize(80, 25)
        shell.wait("Memory available")
    # Ctrl+Z: back in the shell as it was, fg continues the program.
    shell.suspend()
    shell.wait("Stopped")
    m.check_restored(128 + signal.SIGTSTP)
    shell.line("fg")
    if full:
        shell.wait("Memory available")
        shell.check_main_screen()
        number, status = signals.pop(0)
        m.signal(SONGS[0], number, status)
    else:
        shell.keys("l")
        shell.wait(DUMB_REFUSAL)
        m.check_restored(1)
    for song, (number, status) in zip(SONGS[1:], signals):
        m.start(song, full)
        m.signal(song, number, status)
    if not full:
        assert b"\x1b" not in shell.sent(), "an escape sequence sent to a dumb terminal"


def quiet_start_up_question(binary, tmp):
    """The audio engine's figures go to the log, never to the terminal: not
    even when its device closes while a start-up question of /C waits."""
    with TmuxSession([binary, "NEW", "/C"], cwd=tmp, env={"SDL_AUDIODRIVER": "dummy"}) as s:
        s.wait_for("(l/s)?")
        time.sleep(2.0)
        lines = s.screen()
        if not any("audio output" in l for l in lines):
            s.send_text("s")
            lines = s.wait_for("Memory available")
        s.kill()
    if any("audio output" in l for l in lines):
        raise AssertionError("the log reached the terminal:\n" + "\n".join(lines))


def main():
    binary = os.path.abspath(sys.argv[1])
    full = os.environ.get("TRACVOX_TEST_TERM") != "dumb"
    with tempfile.TemporaryDirectory() as tmp:
        rc = os.path.join(tmp, "shellrc")
        with open(rc, "w") as f:
            f.write(SHELL_RC)
        shell = (XtermShell if os.environ.get("TRACVOX_TEST_TERMINAL") == "xterm" else TmuxShell)(tmp, rc)
        try:
            run(shell, binary, tmp, full)
        finally:
            shell.close()
        if full and not in_screen():
            quiet_start_up_question(binary, tmp)
    print("terminal restored after every end")


if __name__ == "__main__":
    main()
