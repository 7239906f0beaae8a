"""The waveform window of the real binary in tmux, on a looped voice of a
real module: W opens it over the voice editor, + zooms in, End and Left put
the cursor where E moves the loop's end, Esc gives the editor back with the
new loop in its status line, and F2 saves; libxmp reads the loop set back,
every other voice as it was. At each colour depth and without colour the
looped part looks different from the rest."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_voices_with_libxmp  # noqa: E402
from tmux_session import TmuxSession, in_screen, styled_rows  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
LOOPED = 17  # 1446 bytes, looped over bytes 1000..1434
WAVE_ROW = 10  # a row of the waveform
# At 20 bytes a column the loop covers window columns 50..71 (screen columns 53..74).
IN_LOOP, OUTSIDE = 60, 30


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def open_window(s):
    s.wait_settled(["╔╡adventures", "Voices : 27/31"], absent=["Reading"])
    s.send("Home", *["Down"] * 5, "Right")
    s.wait_settled(lambda lines: lines[24].startswith(f"{LOOPED:2}."))
    s.send_text("w")
    return s.wait_settled([f" Voice {LOOPED}: ", "Length: 1446", "Zoom:   20 bytes a column", "Loop:01000-01434"])


def move_loop_end(binary, tmp):
    original = read_voices_with_libxmp(open(MODULE, "rb").read())
    with TmuxSession([binary, "COPY.MOD"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
        lines = open_window(s)
        expect("[" in lines[3] and "]" in lines[3], "the loop's markers", lines)
        s.send_text("++")
        s.wait_settled(["Zoom:    8 bytes a column"])
        s.send("End", "Left", "Left", "Left", "Left")
        lines = s.wait_settled(["Cursor:01414"])
        s.send_text("e")
        lines = s.wait_settled(["Loop:01000-01414"])
        expect(lines[3].rstrip("║░▒▓│┘ ").endswith("]"), "the end marker follows", lines)
        s.send("Escape")
        lines = s.wait_settled(lambda l: l[24].startswith(f"{LOOPED}.") and "Loop:01000-01414" in l[24])
        expect(not any(" Voice 17" in line for line in lines), "the window has gone", lines)
        expect(lines[24].rstrip().endswith("‼"), "the changed mark", lines)
        code = s.save_and_quit(timeout=10.0)
        expect(code == 0, f"Esc after F2 ends without asking (exit {code})", s.screen())
    saved = read_voices_with_libxmp(open(os.path.join(tmp, "COPY.MOD"), "rb").read())
    expect(saved[LOOPED - 1]["loop"] == (1000, 1414), f"the loop saved: {saved[LOOPED - 1]['loop']}")
    for i, (before, after) in enumerate(zip(original, saved)):
        if i != LOOPED - 1:
            expect(before["loop"] == after["loop"] and before["length"] == after["length"], f"voice {i + 1} kept")


# Each depth: its environment and whether a rendition is that of the looped part.
DEPTHS = [
    ("NO_COLOR", {"NO_COLOR": "1"}, lambda r: r[2] and not r[4]),
    ("16 colours", {"TERM": "screen"}, lambda r: r[1] == "44"),
    ("256 colours", {"TERM": "xterm-256color"}, lambda r: r[1] == "48;5;19"),
    ("24-bit", {"TERM": "xterm-256color", "COLORTERM": "truecolor"}, lambda r: r[1] == "48;2;0;0;170"),
]


def check_depths(binary, tmp):
    # GNU screen passes 16 and 256 colours on, not 24-bit ones.
    for name, env, looped in [d for d in DEPTHS if not (in_screen() and "COLORTERM" in d[1])]:
        with TmuxSession([binary, "COPY.MOD"], cwd=tmp, env={"TRACVOX_SB": "none", **env}) as s:
            lines = open_window(s)
            row = styled_rows(s._tmux("capture-pane", "-p", "-e"))[WAVE_ROW - 1]
            inside, outside = row[IN_LOOP + 2][1], row[OUTSIDE + 2][1]
            expect(looped(inside), f"{name}: a looped column {inside}", lines)
            expect(not looped(outside) and inside != outside, f"{name}: an unlooped column {outside}", lines)


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(MODULE, os.path.join(tmp, "COPY.MOD"))
        check_depths(binary, tmp)
        move_loop_end(binary, tmp)
    print("waveform window in tmux: ok")


if __name__ == "__main__":
    main()
