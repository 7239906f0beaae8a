"""The cursor item of both editors as the real program shows it in tmux, at
each colour depth and without colour: in the voice editor the current voice
of the list, in the sequence editor the current step's number and cell. Each
must stand out from its neighbours cell by cell, in the colours of the depth
in use (brown, not yellow, where the palette allows it)."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession, in_screen, styled_rows  # noqa: E402

BLUE, CYAN, BROWN = 1, 3, 6
ANSI = {BLUE: "44", CYAN: "46", BROWN: "43"}
PALETTE = {BLUE: "48;5;19", CYAN: "48;5;37", BROWN: "48;5;130"}
VGA = {BLUE: "48;2;0;0;170", CYAN: "48;2;0;170;170", BROWN: "48;2;170;85;0"}

# Each depth: its environment and how a cell of a DOS background looks there
# (rendition: foreground, background, bold, blink, reverse). Without colour,
# the editors' blue is plain and every other background reverse video.
DEPTHS = [
    ("NO_COLOR", {"NO_COLOR": "1"}, lambda r, bg: r[0] is None and r[1] is None and r[4] == (bg != BLUE)),
    ("16 colours", {"TERM": "screen"}, lambda r, bg: r[1] == ANSI[bg]),
    ("256 colours", {"TERM": "xterm-256color"}, lambda r, bg: r[1] == PALETTE[bg]),
    ("24-bit", {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, lambda r, bg: r[1] == VGA[bg]),
]


def expect(condition, what, lines):
    if not condition:
        raise AssertionError(what + "; screen:\n" + "\n".join(lines))


def check_item(styled, row, first, last, neighbours, shows, background, what):
    """Columns first..last of the row in the background given, the
    neighbours in the editors' blue."""
    line = styled_rows(styled)[row - 1]
    for column in range(first, last + 1):
        expect(shows(line[column - 1][1], background), f"{what}: cursor cell {column},{row} {line[column - 1]}",
               styled.split("\n"))
    for column in neighbours:
        expect(shows(line[column - 1][1], BLUE), f"{what}: neighbour {column},{row} {line[column - 1]}",
               styled.split("\n"))


def main():
    binary = os.path.abspath(sys.argv[1])
    # GNU screen passes 16 and 256 colours on, not 24-bit ones.
    depths = [d for d in DEPTHS if not (in_screen() and "COLORTERM" in d[1])]
    with tempfile.TemporaryDirectory() as tmp:
        for name, env, shows in depths:
            with TmuxSession([binary, "DEMO", "/C"], cwd=tmp, env={"TRACVOX_SB": "none", **env}) as s:
                s.wait_for("(l/s)?")
                s.send_text("l")
                s.wait_settled([".Instr.:", "│Loop:"])
                s.send("Right")  # voice 2, the middle entry of the first row
                s.wait_settled(lambda lines: lines[24].startswith(" 2."))
                styled = s._tmux("capture-pane", "-p", "-e")
                # Voice 2's entry is columns 29..50 of row 7, between voices 1
                # and 3; an empty voice is highlighted in cyan.
                check_item(styled, 7, 29, 50, [25, 53], shows, CYAN, f"{name}, voice editor")

                s.send("Tab")
                s.wait_settled(["Channel 1", "To play:"])
                s.send("Down", "Right")
                s.wait_settled(lambda lines: lines[24].startswith("Nr.  1") and "Step 1" in lines[24])
                styled = s._tmux("capture-pane", "-p", "-e")
                # Step 1 of channel 2: the cell at columns 25..40 of row 8, the
                # step number at 2..3; channel 1's and 3's cells beside it.
                check_item(styled, 8, 25, 40, [20, 45], shows, BROWN, f"{name}, sequence editor")
                check_item(styled, 8, 2, 3, [], shows, BROWN, f"{name}, step number")
                check_item(styled, 7, 25, 40, [], shows, BLUE, f"{name}, the step before")
    print("cursor items stand out at every depth")


if __name__ == "__main__":
    main()
