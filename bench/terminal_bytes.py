"""Bytes the real program sends a terminal per key, measured from outside on a
pseudo-terminal: the sequence editor on track 1 of a real module, from step 0.

    python3 bench/terminal_bytes.py build/test/tracvox [MODULE]

For each colour depth (TERM=screen: 16 colours; TERM=xterm-256color: 256;
COLORTERM=truecolor: 24-bit) it prints the bytes of one cursor move right,
of one move down inside the window, of the one-step scroll at the window's
bottom, and of twenty Downs typed ahead in one burst from step 0, beside the
goals for the 16-colour case. Then, in the voice editor on voice 17, the bytes
of W opening the waveform window, of one cursor move right in it, and of a
zoom step. With tracker keys (/K, step width 1) it prints the bytes of a piano
key inside the window beside the fewest bytes its screen change needs (16
colours).
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "terminal"))
from pty_session import PtySession  # noqa: E402
from tmux_session import render, styled_rows  # noqa: E402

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


def fewest_bytes(before, after):
    """A floor for the bytes that turn the screen before into the one after:
    each run of changed cells costs a cursor move ("ESC[r;cH"), an SGR
    sequence wherever the rendition changes, and the characters' UTF-8
    bytes; unchanged cells between two runs of a row are written again
    when that is cheaper than the move."""
    def sgr_cost(old, new):
        changed = [p for p, o, n in zip(("fg", "bg"), old[:2], new[:2]) if o != n]
        if old[2:] != new[2:] or any(v is None for v in new[:2]):
            return len("\x1b[0;" + (new[0] or "39") + ";" + (new[1] or "49") + "m")
        params = [new[0] if p == "fg" else new[1] for p in changed]
        return len("\x1b[" + ";".join(params) + "m") if params else 0

    total, pen = 0, (None, None, False, False, False)
    for r, (old_row, new_row) in enumerate(zip(before, after)):
        changed = [c for c in range(min(len(old_row), len(new_row))) if old_row[c] != new_row[c]]
        last = None
        for c in changed:
            move = len(f"\x1b[{r + 1};{c + 1}H")
            if last is not None:
                gap = range(last + 1, c)
                rewrite, gap_pen = 0, pen
                for g in gap:
                    rewrite += sgr_cost(gap_pen, new_row[g][1]) + len(new_row[g][0].encode())
                    gap_pen = new_row[g][1]
                if rewrite < move:
                    total, pen = total + rewrite, gap_pen
                    move = 0
            total += move + sgr_cost(pen, new_row[c][1]) + len(new_row[c][0].encode())
            pen, last = new_row[c][1], c
    return total


def measure_note_key(binary, module):
    """Bytes of piano keys typed inside the window, step width 1, and the
    fewest bytes the screen change of the last one needs (TERM=screen)."""
    with tempfile.TemporaryDirectory() as tmp:
        song = os.path.join(tmp, "SONG.MOD")
        shutil.copyfile(module, song)
        with PtySession([binary, song, "/SEQ", "/K"], cwd=tmp, env={"TERM": "screen"}) as p:
            everything = p.read_until_quiet(quiet=1.0)
            sent = []
            for _ in range(8):
                before = everything
                sent.append(p.key("z"))
                everything += sent[-1]
    fewest = fewest_bytes(styled_rows("\n".join(render(before)[1])), styled_rows("\n".join(render(everything)[1])))
    return sum(len(s) for s in sent) // len(sent), len(sent[-1]), fewest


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
    mean, last, fewest = measure_note_key(binary, module)
    print("tracker keys, 16 colours (TERM=screen), step width 1")
    print(f"  {'note key, mean of 8':22} {mean:6} bytes")
    print(f"  {'note key, the last':22} {last:6} bytes (fewest its change needs: {fewest}, "
          f"ratio {last / fewest:.2f}, goal <= 1.10)")


if __name__ == "__main__":
    main()
