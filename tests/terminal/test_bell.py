"""Refusals without sound: with no audio device to open, a key the voice
editor does not know rings the terminal's bell, once; with a device (SDL's
dummy driver) it does not."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

REAL_MODULE = "/usr/share/games/bugsquish/music/corpses.mod"


def bells_after_unknown_key(binary, driver):
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(REAL_MODULE, os.path.join(tmp, "corpses.mod"))
        output = os.path.join(tmp, "output")
        env = {"TRACVOX_SB": "none", "SDL_AUDIODRIVER": driver}
        with TmuxSession([binary, "CORPSES.MOD"], cwd=tmp, env=env) as s:
            s.wait_settled(["┤CORPSES.MOD├", ".Instr.:"], absent=["Reading"])
            # Everything the program writes to the terminal from here on.
            s._tmux("pipe-pane", "-o", f"cat > '{output}'")
            time.sleep(0.3)
            s.send_text("z")
            # A key with a visible effect after it: once it shows, the bell
            # of "z" has been written.
            s.send("Right")
            s.wait_settled(lambda ls: ls[24].startswith(" 2."))
            s.send("Escape")
            code = s.wait_exit(timeout=10.0)
            if code != 0:
                raise AssertionError(f"exit code {code}")
        with open(output, "rb") as f:
            return f.read().count(b"\x07")


def main():
    binary = os.path.abspath(sys.argv[1])
    missing = bells_after_unknown_key(binary, "no-such-driver")
    if missing != 1:
        raise AssertionError(f"one bell without an audio device, not {missing}")
    dummy = bells_after_unknown_key(binary, "dummy")
    if dummy != 0:
        raise AssertionError(f"no bell with the dummy driver, not {dummy}")
    print("bell without audio in tmux: ok")


if __name__ == "__main__":
    main()
