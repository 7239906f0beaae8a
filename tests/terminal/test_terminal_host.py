"""The real program's terminal handling in tmux: the full screen on the
alternate screen, the 80 x 25 minimum, monochrome, Ctrl+Z, and the terminal
restored exactly after SIGTERM and after a crash."""
import os
import re
import signal
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession, in_screen  # noqa: E402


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


def start_in_shell(s, binary, song):
    """Starts the program from an interactive shell, after noting stty -g."""
    s.send_text("stty -g > before.txt; clear; " + binary + " " + song + " /C")
    s.send("Enter")
    s.wait_for("(l/s)?")
    s.send_text("l")
    s.wait_for("Memory available")  # the main screen


def ended(pid):
    """Waits until the process has gone, so that what is typed next reaches the shell."""
    deadline = time.monotonic() + 5
    while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
        time.sleep(0.02)


def check_restored(s, tmp, expected_status):
    s.send_text("echo status=$?; stty -g > after.txt; echo done")
    s.send("Enter")
    s.wait_for(f"status={expected_status}")
    s.wait_for(lambda ls: any(l.strip() == "done" for l in ls))
    before = open(os.path.join(tmp, "before.txt")).read()
    after = open(os.path.join(tmp, "after.txt")).read()
    assert before == after, f"terminal modes differ: {before!r} / {after!r}"
    assert not any("░" in l for l in s.screen()), "the full screen is still shown"


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        with TmuxSession(["bash", "--norc", "--noprofile", "-i"], cwd=tmp) as s:
            s.wait_for(lambda ls: any(l.strip() for l in ls))
            start_in_shell(s, binary, "ONE")
            # Too small, then large again: the message, then the whole screen.
            s._tmux("resize-window", "-x", "60", "-y", "20")
            small = s.wait_for("the window.")
            words = " ".join(line.strip() for line in small if line.strip())
            # GNU screen may rewrap the lines when it narrows its window after
            # telling the program the new size; tmux shows them as written.
            assert in_screen() or words == "Tracvox needs 80 x 25 characters (now 60 x 20). Please enlarge the window.", \
                "the message broken between words: " + repr(small[:3])
            s._tmux("resize-window", "-x", "80", "-y", "25")
            s.wait_for("Memory available")
            # Ctrl+Z: back in the shell with a working terminal, fg redraws.
            s.send("C-z")
            s.wait_for("Stopped")
            s.send_text("fg")
            s.send("Enter")
            s.wait_for("Memory available")
            pid = program_pid(binary, "ONE", tmp)
            os.kill(pid, signal.SIGTERM)
            ended(pid)
            check_restored(s, tmp, 1)

            start_in_shell(s, binary, "TWO")
            pid = program_pid(binary, "TWO", tmp)
            os.kill(pid, signal.SIGSEGV)
            ended(pid)
            check_restored(s, tmp, 139)

        # NO_COLOR: coloured backgrounds as reverse video, no colour SGR.
        with TmuxSession([binary, "THREE", "/C"], cwd=tmp, env={"NO_COLOR": "1"}) as s:
            s.wait_for("(l/s)?")
            s.send_text("l")
            s.wait_for("Memory available")
            time.sleep(0.2)
            styled = s._tmux("capture-pane", "-p", "-e")
            params = [set(p.split(";")) for p in re.findall(r"\x1b\[([0-9;]*)m", styled)]
            assert any("7" in p for p in params), "no reverse video in monochrome"
            colours = {str(n) for n in [*range(31, 38), *range(41, 48), *range(90, 98), *range(100, 108)]}
            assert not any(p & colours for p in params), "colours in monochrome"
            os.kill(program_pid(binary, "THREE", tmp), signal.SIGTERM)
            s.wait_exit()
    print("terminal host behaves")


if __name__ == "__main__":
    main()
