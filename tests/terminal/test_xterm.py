"""The real program in a real xterm with its default settings, under Xvfb:
xterm sends Alt+letter as an 8-bit character unless told otherwise, so the
program must switch on "meta sends escape" for Alt+1, Alt+9, Alt+C and
Alt+P to reach the sequence editor; and an xterm (TERM=xterm, XTERM_VERSION
set) gets the 256-colour palette. xterm's output is recorded with script(1)
and replayed in tmux to read the screen. Skipped where Xvfb cannot start."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import render  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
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
    """What the program sent xterm so far, as the screen shows it."""

    def __init__(self, path):
        self.path = path

    def data(self):
        if not os.path.exists(self.path):
            return b""
        with open(self.path, "rb") as f:
            raw = f.read()
        return raw[raw.find(b"\n") + 1:]  # script's own first line

    def wait_for(self, text, timeout=10.0):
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


def main():
    binary = os.path.abspath(sys.argv[1])
    if not os.path.exists(MODULE):
        skip(MODULE + " is missing")
    server, display = start_xvfb()
    try:
        with tempfile.TemporaryDirectory() as tmp:
            shutil.copyfile(MODULE, os.path.join(tmp, "SONG.MOD"))
            log = os.path.join(tmp, "typescript")
            env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "NO_COLOR", "TRACVOX_COLORS")}
            env.update({"DISPLAY": display, "LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TRACVOX_SB": "none"})
            xterm = subprocess.Popen(["xterm", "-geometry", "80x25", "-e", "script", "-qfc",
                                      f"{binary} SONG.MOD /SEQ", log], cwd=tmp, env=env,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                run(Recording(log), env, xterm)
            finally:
                xterm.kill()
                xterm.wait()
    finally:
        server.kill()
        server.wait()
    print("xterm: Alt keys and 256 colours as expected")


def xdotool(env, *args):
    subprocess.run(["xdotool", *args], env=env, check=True, capture_output=True)


def run(recording, env, xterm):
    lines, styled = recording.wait_for("Nr.  1")
    window = subprocess.run(["xdotool", "search", "--sync", "--pid", str(xterm.pid)], env=env,
                            capture_output=True, text=True, timeout=10).stdout.split()
    if not window:
        window = subprocess.run(["xdotool", "search", "--sync", "--class", "xterm"], env=env,
                                capture_output=True, text=True, timeout=10).stdout.split()
    xdotool(env, "windowfocus", "--sync", window[0])
    data = recording.data()
    assert data.find(b"\x1b[?1036s") < data.find(b"\x1b[?1036h") < data.find(b"\x1b[?1049h"), \
        "meta sends escape saved, then set, on entering the full screen"

    # The cursor cell's brown and light grey are the palette's entries 130 and 248.
    cursor_row = styled[6]
    assert "48;5;130" in cursor_row and "38;5;" in cursor_row, "256-colour SGR: " + repr(cursor_row)
    assert "38;2;" not in "".join(styled), "no 24-bit colours without COLORTERM"

    for key, width in (("alt+9", "9"), ("alt+1", "1")):
        xdotool(env, "key", key)
        lines, _ = recording.wait_for("Nr.  1")
        deadline = time.monotonic() + 5
        while lines[24][12] != width and time.monotonic() < deadline:
            lines, _ = recording.wait_for("Nr.  1")
        assert lines[24][12] == width, f"{key}: step width {width}; status line {lines[24]!r}"

    xdotool(env, "key", "alt+c")
    recording.wait_for("C o p y  c h a n n e l")
    xdotool(env, "key", "Return")
    xdotool(env, "key", "Return")
    recording.wait_for("Nr.  1")
    xdotool(env, "key", "alt+p")
    recording.wait_for("- Play Channel -")


if __name__ == "__main__":
    main()
