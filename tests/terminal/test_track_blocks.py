"""Blocks in the real binary in tmux (and GNU screen), on a copy of a real
module: Alt+B, Down x 3, Right, Ctrl+C, the cursor to step 45 of channel 1,
Ctrl+V, F2; libxmp reads the block's cells back at steps 45..48 of channels 1
and 2 and every other cell as it was. Then Shift+Down x 2, Shift+Right and
Ctrl+X as the terminal sends them: the cut empties steps 0..2 of channels 1
and 2, which plain arrows (one cell cut) would not."""
import copy as copying
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_effects_with_libxmp, read_with_libxmp  # noqa: E402
from tmux_session import TmuxSession, in_screen, styled_rows  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def at(lines, row, column):
    return lines[row][column] if row < len(lines) and column < len(lines[row]) else ""


def edited(binary, tmp, keys):
    """The module's bytes after the batches of tmux keys, F2 and Esc."""
    path = os.path.join(tmp, "COPY.MOD")
    shutil.copy(MODULE, path)
    with TmuxSession([binary, "COPY.MOD", "/SEQ"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
        s.wait_for(lambda lines: "Channel 1" in lines[4])
        for batch in keys:
            s.send(*batch, pause=0.05)
        s.wait_for(lambda lines: at(lines, 24, 78) == "\u203c")
        code = s.save_and_quit()
        lines = s.screen()
    expect(code == 0, f"Esc after F2 ends without asking (exit {code})", lines)
    return open(path, "rb").read()


def block_renditions(binary, tmp, env):
    """Alt+B, Down, Right: (block cell, cursor cell, cell outside) renditions
    of the notes at steps 0 and 1, as the terminal shows them."""
    shutil.copy(MODULE, os.path.join(tmp, "SHOWN.MOD"))
    with TmuxSession([binary, "SHOWN.MOD", "/SEQ"], cwd=tmp, env=dict(env, TRACVOX_SB="none")) as s:
        s.wait_for(lambda lines: "Channel 1" in lines[4])
        s.send("M-b", "Down", "Right", pause=0.05)
        s.wait_for(lambda lines: lines[24][3:6].strip() == "1")
        for _ in range(100):
            rows = styled_rows(s._tmux("capture-pane", "-p", "-e"))
            shown = rows[6][7][1], rows[7][26][1], rows[7][45][1]
            if shown[0] != shown[2]:
                break
            time.sleep(0.02)
        s.send("Escape")
        s.send("Escape")
    return shown


def cells_of(data):
    order, notes = read_with_libxmp(data)
    return order, notes, read_effects_with_libxmp(data)


def main():
    binary = os.path.realpath(sys.argv[1])
    original = open(MODULE, "rb").read()
    order, notes, effects = cells_of(original)
    with tempfile.TemporaryDirectory() as tmp:
        # Alt+B, Down x 3, Right, Ctrl+C; back to step 0 of channel 1, on to step 45; Ctrl+V.
        to_step_45 = [["Left"], ["Up"] * 3, ["Down"] * 45]
        pasted = edited(binary, tmp, [["M-b"], ["Down"] * 3, ["Right", "C-c"], *to_step_45, ["C-v"]])
        cut = edited(binary, tmp, [["S-Down", "S-Down", "S-Right", "C-x"]])

        # Colours and NO_COLOR: the block differs from the plain cells and
        # the cursor in it from the block (GNU screen drops 24-bit colours
        # whatever the program sends).
        depths = [{}, {"NO_COLOR": "1"}, {"TRACVOX_COLORS": "16"}]
        if not in_screen():
            depths.append({"TRACVOX_COLORS": "24bit"})
        for env in depths:
            block, cursor, plain = block_renditions(binary, tmp, env)
            shown = f"{env or 'default'}: block {block}, cursor in it {cursor}, plain {plain}"
            expect(block != plain and cursor != block, shown)
            print(shown)

    new_order, new_notes, new_effects = cells_of(pasted)
    expect(new_order == order, "libxmp: the play order as it was")
    want_notes, want_effects = copying.deepcopy(notes), copying.deepcopy(effects)
    for step in range(4):
        for channel in range(2):
            want_notes[0][45 + step][channel] = notes[0][step][channel]
            want_effects[0][45 + step][channel] = effects[0][step][channel]
    expect(notes[0][45:49] != want_notes[0][45:49], "the block differs from what steps 45..48 held")
    expect(new_notes == want_notes, f"libxmp: the block at steps 45..48, the rest as it was "
                                    f"(got {new_notes[0][45:49]})")
    expect(new_effects == want_effects, f"libxmp: the block's effects at 45..48 "
                                        f"(got {new_effects[0][45:49]})")

    _, cut_notes, cut_effects = cells_of(cut)
    want_notes, want_effects = copying.deepcopy(notes), copying.deepcopy(effects)
    for step in range(3):
        for channel in range(2):
            want_notes[0][step][channel] = (0, 0)
            want_effects[0][step][channel] = ""
    # The cursor ends on an empty cell: plain arrows would cut nothing.
    expect(notes[0][2][1] == (0, 0) and notes[0][1][1] != (0, 0),
           "the module's first steps as the test needs")
    expect(cut_notes == want_notes, f"Shift+arrows marked steps 0..2 of channels 1 and 2 "
                                    f"(got {[row[:2] for row in cut_notes[0][:3]]})")
    expect(cut_effects == want_effects, "the cut block's effects are gone, the rest as it was")
    print("track blocks in tmux: ok")


if __name__ == "__main__":
    main()
