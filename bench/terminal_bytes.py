"""Bytes the real program sends a terminal per key, measured from outside on a
pseudo-terminal: the sequence editor on track 1 of a real module, from step 0.

    python3 bench/terminal_bytes.py build/test/tracvox [MODULE]

For each colour depth (TERM=screen: 16 colours; TERM=xterm-256color: 256;
COLORTERM=truecolor: 24-bit) it prints the bytes of one cursor move right,
of one move down inside the window, of the one-step scroll at the window's
bottom, and of twenty Downs typed ahead in one burst from step 0, beside the
goals for the 16-colour case. Then, in the voice editor on voice 17, the bytes
of W opening the waveform window, of one cursor move right in it, and of a
zoom step.
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "terminal"))
from pty_session import PtySession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
RIGHT, LEFT, DOWN, HOME = "\x1b[C", "\x1b[D", "\x1b[B", "\x1b[1~"
DEPTHS = [("16 colours (TERM=screen)", {"TERM": "screen"}),
          ("256 colours (TERM=xterm-256color)", {"TERM": "xterm-256color"}),
          ("24-bit (COLORTERM=truecolor)", {"TERM": "xterm-256color", "COLORTERM": "truecolor"})]
GOALS = {"cursor right": 150, "one-step scroll": 350, "twenty queued Downs": 2500}


def measure(binary, module, env):
    with tempfile.TemporaryDirectory() as tmp:
        song = os.path.join(tmp, "SONG.MOD")
        shutil.copyfile(module, song)
        with PtySession([binary, song, "/SEQ"], cwd=tmp, env=env) as p:
            p.read_until_quiet(quiet=1.0)
            figures = {"cursor right": len(p.key(RIGHT))}
            p.key(LEFT)
            downs = [len(p.key(DOWN)) for _ in range(14)]  # to the window's last row
            figures["cursor down"] = sum(downs) // len(downs)
            figures["one-step scroll"] = len(p.key(DOWN))
            p.key(HOME, quiet=0.5)
            figures["twenty queued Downs"] = len(p.key(DOWN * 20, quiet=0.5))
            return figures


def measure_waveform(binary, module, env):
    with tempfile.TemporaryDirectory() as tmp:
        song = os.path.join(tmp, "SONG.MOD")
        shutil.copyfile(module, song)
        with PtySession([binary, song], cwd=tmp, env=env) as p:
            p.read_until_quiet(quiet=1.0)
            for key in [HOME] + [DOWN] * 5 + [RIGHT]:
                p.key(key)
            figures = {"waveform: W": len(p.key("w"))}
            figures["waveform: cursor right"] = len(p.key(RIGHT))
            figures["waveform: zoom step"] = len(p.key("+"))
            return figures


def main():
    binary = os.path.abspath(sys.argv[1])
    module = sys.argv[2] if len(sys.argv) > 2 else MODULE
    print(f"module: {module}, track 1, from step 0")
    for name, env in DEPTHS:
        figures = measure(binary, module, env)
        figures.update(measure_waveform(binary, module, env))
        print(name)
        for what, count in figures.items():
            goal = f" (goal <= {GOALS[what]})" if what in GOALS and env.get("TERM") == "screen" else ""
            print(f"  {what:22} {count:6} bytes{goal}")


if __name__ == "__main__":
    main()
