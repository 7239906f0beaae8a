"""Signals sent to the real binary in tmux, one of each kind. Requests to
end (TERM, HUP, USR1, QUIT, PWR) and crashes (SEGV, ABRT, TRAP) write the
song beside the module as SONG.MOD.save, then .save.1, ...; other deadly
signals (STKFLT, a real-time one) write none. Every time the terminal modes
(stty -a) and the normal screen come back; requests end with exit code 1,
the others die of their signal. A closed terminal writes the copy too.
Without changes no copy is written."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

MARK = "printed-before-tracvox"
REAL_MODULE = "/usr/share/games/bugsquish/music/adventures.mod"


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + "; screen:\n" + "\n".join(lines))


def tracvox_pid(binary, cwd, timeout=5.0):
    """The program this test started: its executable, running in the test's directory."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                if (os.readlink(f"/proc/{entry}/exe") == binary
                        and os.path.realpath(os.readlink(f"/proc/{entry}/cwd")) == os.path.realpath(cwd)):
                    return int(entry)
            except OSError:
                continue
        time.sleep(0.02)
    raise AssertionError("the program did not start")


def run_and_signal(binary, tmp, arguments, answer, signal_number):
    """Starts the program, waits for the main screen, sends the signal;
    returns the lines shown after the program ended."""
    script = (f'echo {MARK}; before=$(stty -a); "$0" {arguments}; echo "exit=$?"; '
              '[ "$before" = "$(stty -a)" ] && echo tty-restored')
    env = {"TRACVOX_SB": "none", "XDG_STATE_HOME": os.path.join(tmp, "state")}
    with TmuxSession(["sh", "-c", script, binary], cwd=tmp, env=env) as s:
        if answer:
            s.wait_for("(l/s)?")
            s.send_text(answer)
        s.wait_for("Memory available")
        os.kill(tracvox_pid(binary, tmp), signal_number)
        s.wait_exit()
        return s.wait_for("exit=", history=True)


def reads_as_module(binary, path):
    """The program's own reader accepts the file (/TAB prints the voice table and ends with 0)."""
    result = subprocess.run([binary, path, "/TAB"], capture_output=True, text=True,
                            env=dict(os.environ, TRACVOX_SB="none"), check=False)
    return result.returncode == 0 and "o.k." in result.stdout + result.stderr


def main():
    binary = os.path.realpath(sys.argv[1])
    requests = [signal.SIGTERM, signal.SIGHUP, signal.SIGUSR1, signal.SIGQUIT, signal.SIGPWR]
    crashes = [signal.SIGSEGV, signal.SIGABRT, signal.SIGTRAP]
    others = [signal.SIGSTKFLT, signal.SIGRTMIN + 2]
    with tempfile.TemporaryDirectory() as tmp:
        copies = 0
        for signal_number in requests + crashes + others:
            name = signal.strsignal(signal_number)
            after = run_and_signal(binary, tmp, "SONG /C", "s", signal_number)
            code = 1 if signal_number in requests else 128 + signal_number
            expect(any(f"exit={code}" in line for line in after), f"{name}: exit code {code}", after)
            expect(any("tty-restored" in line for line in after), f"{name}: terminal modes restored", after)
            expect(any(MARK in line for line in after), f"{name}: the normal screen is back", after)
            expect(not any("Memory available" in line for line in after), f"{name}: the main screen is gone", after)
            if signal_number in others:
                expect(not any("Song written" in line for line in after), f"{name}: no copy announced", after)
                continue
            copy = "SONG.MOD.save" + (f".{copies}" if copies else "")
            copies += 1
            expect(any(f"Song written to {copy}" in line for line in after), f"{name}: names {copy}", after)
            path = os.path.join(tmp, copy)
            expect(os.path.getsize(path) == 1624, f"{name}: {copy} holds a short song of one track")
            expect(reads_as_module(binary, path), f"{name}: {copy} reads as a module")
        expect(not any(n.startswith(".tracvox-") for n in os.listdir(tmp)), "no temporary file left")

        # A closed terminal: its end of input comes before the hang-up.
        closed = os.path.join(tmp, "closed")
        os.mkdir(closed)
        with TmuxSession([binary, "SONG", "/C"], cwd=closed, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for("(l/s)?")
            s.send_text("l")
            s.wait_settled([".Instr.:"])  # the voice editor, awaiting a key
        expect(reads_as_module(binary, os.path.join(closed, "SONG.MOD.save")), "closed terminal: the copy is there")

        # An unchanged song needs no copy; the signal still ends with 1.
        shutil.copy(REAL_MODULE, os.path.join(tmp, "REAL.MOD"))
        after = run_and_signal(binary, tmp, "REAL.MOD", None, signal.SIGINT)
        expect(any("exit=1" in line for line in after), "exit code 1 without changes", after)
        expect(not any("Song written" in line for line in after), "no copy announced", after)
        expect(not any(name.startswith("REAL.MOD.") for name in os.listdir(tmp)), "no copy written", after)
    print("emergency save in tmux: ok")


if __name__ == "__main__":
    main()
