"""The real program in a real xterm with its default settings, under Xvfb:
xterm sends Alt+letter as an 8-bit character unless told otherwise, so the
program must switch on "meta sends escape" for Alt+1, Alt+9, Alt+C and
Alt+P to reach the sequence editor; and an xterm (TERM=xterm, XTERM_VERSION
set) gets the 256-colour palette. xterm's output is recorded with script(1)
and replayed in tmux to read the screen. Skipped where Xvfb cannot start."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_with_libxmp  # noqa: E402
from xterm_session import XtermSession, skip  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"


def main():
    binary = os.path.abspath(sys.argv[1])
    if not os.path.exists(MODULE):
        skip(MODULE + " is missing")
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copyfile(MODULE, os.path.join(tmp, "SONG.MOD"))
        env = {k: v for k, v in os.environ.items() if k not in ("COLORTERM", "NO_COLOR", "TRACVOX_COLORS")}
        env.update({"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TRACVOX_SB": "none"})
        with XtermSession(f"{binary} SONG.MOD /SEQ", cwd=tmp, env=env) as xterm:
            run(xterm)
        window_too_small(binary, tmp, env)
        shift_arrows(binary, tmp, env)
    print("xterm: Alt keys, 256 colours, the resize request and Shift+arrows as expected")


def window_too_small(binary, tmp, env):
    """At 80 x 24 the program asks for 80 x 25: an xterm that allows window
    operations grows, and gets its size back at the end; one that does not
    (xterm's default) leaves the program to say what it needs."""
    with XtermSession(f"{binary} SONG.MOD", cwd=tmp, env=env, size="80x24",
                      resources=["XTerm*allowWindowOps: true"]) as xterm:
        recording = xterm.recording
        asked = recording.wait_bytes(b"\x1b[8;25;80t")
        lines, _ = recording.wait_for("Memory available")
        assert not any("needs 80 x 25" in line for line in lines), "the grown window shows the screen"
        xterm.key("Escape")
        recording.wait_bytes(b"\x1b[8;24;80t", asked)
    with XtermSession(f"{binary} SONG.MOD", cwd=tmp, env=env, size="80x24") as xterm:
        xterm.recording.wait_bytes(b"\x1b[8;25;80t")
        xterm.recording.wait_for("Tracvox needs 80 x 25 characters (now 80 x 24)")


def wait_for_mark(xterm, mark):
    """Until the changed mark (column 79 of row 25) is the character."""
    deadline = time.monotonic() + 10
    lines, _ = xterm.recording.wait_for("Nr.  1")
    while lines[24][78] != mark and time.monotonic() < deadline:
        time.sleep(0.05)
        lines, _ = xterm.recording.wait_for("Nr.  1")
    assert lines[24][78] == mark, f"changed mark {mark!r}: " + repr(lines[24])


def shift_arrows(binary, tmp, env):
    """Shift+Down twice and Shift+Right mark steps 0..2 of channels 1 and 2,
    which Ctrl+X cuts; plain arrows would have cut only the empty cell the
    cursor ends on. The saved file, read through libxmp, says which."""
    shutil.copyfile(MODULE, os.path.join(tmp, "SHIFT.MOD"))
    with XtermSession(f"{binary} SHIFT.MOD /SEQ", cwd=tmp, env=env) as xterm:
        xterm.recording.wait_for("Nr.  1")
        xterm.key("shift+Down", "shift+Down", "shift+Right", "ctrl+x")
        wait_for_mark(xterm, "\u203c")
        xterm.key("F2")
        wait_for_mark(xterm, "\u221a")
    _, before = read_with_libxmp(open(MODULE, "rb").read())
    _, after = read_with_libxmp(open(os.path.join(tmp, "SHIFT.MOD"), "rb").read())
    for step in range(3):
        before[0][step][0:2] = [(0, 0), (0, 0)]
    assert after == before, f"Shift+arrows marked the block: {[row[:2] for row in after[0][:3]]}"


def run(xterm):
    recording = xterm.recording
    lines, styled = recording.wait_for("Nr.  1")
    data = recording.data()
    assert data.find(b"\x1b[?1036s") < data.find(b"\x1b[?1036h") < data.find(b"\x1b[?1049h"), \
        "meta sends escape saved, then set, on entering the full screen"

    # The cursor cell's brown and light grey are the palette's entries 130 and 248.
    cursor_row = styled[6]
    assert "48;5;130" in cursor_row and "38;5;" in cursor_row, "256-colour SGR: " + repr(cursor_row)
    assert "38;2;" not in "".join(styled), "no 24-bit colours without COLORTERM"

    for key, width in (("alt+9", "9"), ("alt+1", "1")):
        xterm.key(key)
        lines, _ = recording.wait_for("Nr.  1")
        deadline = time.monotonic() + 5
        while lines[24][12] != width and time.monotonic() < deadline:
            lines, _ = recording.wait_for("Nr.  1")
        assert lines[24][12] == width, f"{key}: step width {width}; status line {lines[24]!r}"

    xterm.key("alt+c")
    recording.wait_for("C o p y  c h a n n e l")
    xterm.key("Return")
    xterm.key("Return")
    recording.wait_for("Nr.  1")
    xterm.key("alt+p")
    recording.wait_for("- Play Channel -")


if __name__ == "__main__":
    main()
