"""Tracker keys in the real binary in tmux, on a copy of a real module: /SEQ
/K, a short tune typed on channel 1 of track 1 with piano keys, voice digits
and a C40 effect, then F2. libxmp and libopenmpt read the saved cells back as
typed, every other cell as it was."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import (read_effects_with_libopenmpt, read_effects_with_libxmp,  # noqa: E402
                               read_with_libopenmpt, read_with_libxmp)
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
# The readers' note numbers: C-2 (period 428) is 61, a half-tone each on.
C2, E2, G2, C3 = 61, 65, 68, 73


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def at(lines, row, column):
    """The character at the 0-based place, "" off the captured text."""
    return lines[row][column] if row < len(lines) and column < len(lines[row]) else ""


def cell(step):
    """Channel 1 of the step as the track view shows it (steps 0..14 from row 7)."""
    return lambda lines: lines[6 + step][6:9] + "|" + lines[6 + step][12:14] + "|" + lines[6 + step][16:21]


def main():
    binary = os.path.realpath(sys.argv[1])
    original = open(MODULE, "rb").read()
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "COPY.MOD")
        shutil.copy(MODULE, copy)
        with TmuxSession([binary, "COPY.MOD", "/SEQ", "/K"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for(lambda lines: "Channel 1" in lines[4] and at(lines, 24, 79) == "2")
            s.send_text("z")                                # step 0: C-2, the current voice 1
            s.send("Right", pause=0.05)
            s.send_text("02")                               # step 1: voice 2
            s.send("Left", pause=0.05)
            s.send_text("c")                                # step 2: E-2 with voice 2
            s.send("Up", "Right", "Right", "Right", pause=0.05)
            s.send_text("c40")                              # step 2: effect C40
            s.send("Left", "Left", "Left", pause=0.05)
            s.send_text("bq")                               # steps 3 and 4: G-2, C-3
            typed = s.wait_for(lambda lines: cell(4)(lines).startswith("C-3"))
            expect(cell(0)(typed) == "C-2| 1|     ", f"step 0 shows C-2 1, got {cell(0)(typed)!r}", typed)
            expect(cell(1)(typed).endswith("| 2|     "), "step 1 shows voice 2", typed)
            expect(cell(2)(typed) == "E-2| 2|VL=40", f"step 2 shows E-2 2 VL=40, got {cell(2)(typed)!r}", typed)
            expect(cell(3)(typed).startswith("G-2| 2|"), "step 3 shows G-2 2", typed)
            expect(at(typed, 24, 78) == "\u203c", "the changed mark", typed)
            code = s.save_and_quit()
            lines = s.screen()
        expect(code == 0, f"Esc after F2 ends without asking (exit {code})", lines)
        saved = open(copy, "rb").read()

    for notes, effects in ((read_with_libxmp, read_effects_with_libxmp),
                           (read_with_libopenmpt, read_effects_with_libopenmpt)):
        name = notes.__name__
        order, cells = notes(original)
        new_order, new_cells = notes(saved)
        expect(new_order == order, f"{name}: the play order as it was")
        typed = {0: (C2, 1), 1: (0, 2), 2: (E2, 2), 3: (G2, 2), 4: (C3, 2)}
        for step, value in typed.items():
            cells[0][step][0] = value
        expect(new_cells == cells, f"{name}: channel 1 as typed, every other cell as it was "
                                   f"(got {[row[0] for row in new_cells[0][:5]]})")
        old_effects, new_effects = effects(original), effects(saved)
        old_effects[0][2][0] = "C40"
        expect(new_effects == old_effects, f"{name}: C40 on step 2, every other effect as it was "
                                           f"(got {[row[0] for row in new_effects[0][:5]]})")
    print("tracker keys in tmux: ok")


if __name__ == "__main__":
    main()
