"""A command in a real xterm with its default settings, on a private Xvfb
display, for tests of the real binary.

    with XtermSession("dash -i", cwd=tmp, env=env) as x:
        end = x.recording.wait_bytes(b"$ ")   # in what xterm was sent
        x.type("ls\\n")                        # typed on the X keyboard
        x.key("ctrl+z")                         # xdotool key names
        x.resize(60, 20)                        # in characters
        lines, styled = x.recording.wait_for("text")   # the screen, via tmux

xterm's input is typed through the X server (XTEST), as a user types it;
its output is recorded with script(1), to be searched as bytes or replayed
in tmux to read the screen. A test exits with 77 (skipped) where Xvfb or
xterm is missing or the server cannot start.
"""
import os
import signal
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import render  # noqa: E402

SKIPPED = 77  # ctest's SKIP_RETURN_CODE


def skip(why):
    print("skipped: " + why)
    sys.exit(SKIPPED)


def start_xvfb():
    for tool in ("Xvfb", "xterm", "xdotool", "script"):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed")
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24",
                               "-nolisten", "tcp"], pass_fds=(write_end,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 10
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        chunk = os.read(read_end, 16)
        if not chunk:
            break
        number += chunk
    os.close(read_end)
    if not number.strip():
        server.kill()
        skip("Xvfb could not start")
    return server, ":" + number.decode().strip()


class Recording:
    """What xterm was sent so far, as bytes or as the screen shows it."""

    def __init__(self, path):
        self.path = path

    def data(self):
        if not os.path.exists(self.path):
            return b""
        with open(self.path, "rb") as f:
            raw = f.read()
        return raw[raw.find(b"\n") + 1:]  # script's own first line

    def wait_bytes(self, pattern, start=0, timeout=10.0):
        """Waits until pattern was sent at or after offset start; returns the
        offset just past it."""
        deadline = time.monotonic() + timeout
        while True:
            data = self.data()
            found = data.find(pattern, start)
            if found >= 0:
                return found + len(pattern)
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {pattern!r}; sent since:\n{data[start:]!r}")
            time.sleep(0.02)

    def wait_for(self, text, timeout=10.0):
        """The screen's lines and styled lines once it shows text and has settled."""
        deadline = time.monotonic() + timeout
        while True:
            settled = self.data()
            time.sleep(0.3)
            if self.data() == settled:
                lines, styled = render(settled)
                if any(text in line for line in lines):
                    return lines, styled
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {text!r}; screen:\n" + "\n".join(render(self.data())[0]))


def descendants(root):
    """The processes below root, children first found first."""
    parents = {}
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            parents[int(entry)] = int(open(f"/proc/{entry}/stat").read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
    found, frontier = [], [root]
    while frontier:
        children = [pid for pid, parent in parents.items() if parent in frontier]
        found += children
        frontier = children
    return found


class XtermSession:
    def __init__(self, command, cwd, env, size="80x25", resources=()):
        """size: columns x rows; resources: X resources for xterm ("XTerm*name: value")."""
        self.server, display = start_xvfb()
        self.env = dict(env, DISPLAY=display)
        # A user's own settings file never reaches a test.
        self.env.setdefault("XDG_CONFIG_HOME", "/nonexistent")
        self.recording = Recording(os.path.join(cwd, "typescript"))
        options = [option for resource in resources for option in ("-xrm", resource)]
        self.xterm = subprocess.Popen(["xterm", "-geometry", size, *options, "-e", "script", "-qfc", command,
                                       self.recording.path], cwd=cwd, env=self.env,
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = None

    def _window(self):
        """xterm's window, focused so that typed keys reach it (found once it is mapped)."""
        if self.window is None:
            for how in (["--pid", str(self.xterm.pid)], ["--class", "xterm"]):
                found = subprocess.run(["xdotool", "search", "--sync", *how], env=self.env,
                                       capture_output=True, text=True, timeout=10).stdout.split()
                if found:
                    self.window = found[0]
                    break
            self.xdotool("windowfocus", "--sync", self.window)
        return self.window

    def xdotool(self, *args):
        subprocess.run(["xdotool", *args], env=self.env, check=True, capture_output=True)

    def key(self, *keys):
        self._window()
        self.xdotool("key", *keys)

    def type(self, text):
        self._window()
        self.xdotool("type", "--delay", "2", text)

    def resize(self, columns, rows):
        """Resizes the window to columns x rows characters, as a user dragging it would."""
        self.xdotool("windowsize", "--usehints", self._window(), str(columns), str(rows))

    def close(self):
        # script(1) need not end when xterm is gone, and the program under it
        # would run on: everything started under xterm is ended first.
        for pid in descendants(self.xterm.pid):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.xterm.kill()
        self.xterm.wait()
        self.server.kill()
        self.server.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
