"""What the real program sends its terminal, counted on a pseudo-terminal of
its own: keys typed ahead in one burst are answered with one frame, not one
each; the frames (region scrolls included) replayed in tmux show the screen
a full redraw would show."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from pty_session import PtySession  # noqa: E402
from tmux_session import render  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
DOWN, UP = "\x1b[B", "\x1b[A"
FRAME = b"\x1b[?2026h"


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copyfile(MODULE, os.path.join(tmp, "SONG.MOD"))
        with PtySession([binary, "SONG.MOD", "/SEQ"], cwd=tmp, env={"TERM": "screen"}) as p:
            sent = p.read_until_quiet(quiet=1.0)
            burst = p.key(DOWN * 20, quiet=0.5)
            expect(burst.count(FRAME) == 1, f"twenty Downs typed ahead: {burst.count(FRAME)} frames")
            sent += burst
            lines, _ = render(sent)
            expect(lines[6].startswith("│ 6│") and lines[20].startswith("│20│"), "steps 6..20 shown", lines)
            # Up by one, then two steps at a time (Alt+2), scrolling the window
            # back; then the step width 1 again (Alt+1).
            for keys in (UP * 14, "\x1b2", UP * 3, "\x1b1"):
                sent += p.key(keys, quiet=0.5)
            lines, _ = render(sent)
            expect(lines[6].startswith("│ 0│") and lines[20].startswith("│14│"), "back at step 0", lines)
        # The same screen drawn at once by a program just started there.
        with PtySession([binary, "SONG.MOD", "/SEQ"], cwd=tmp, env={"TERM": "screen"}) as p:
            fresh, _ = render(p.read_until_quiet(quiet=1.0))
        expect(lines == fresh, "the frames leave the screen a full draw shows", lines + ["----"] + fresh)
    print("frames: typed-ahead keys coalesced, scrolls exact")


if __name__ == "__main__":
    main()
