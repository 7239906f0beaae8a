"""Undo and redo in the real binary in tmux, on a copy of a real module: an
echo on voice 1, a note on track 1 and the deletion of track 2, each undone
with Alt+U and made again with Alt+E, then F2. libxmp reads the saved file
as the original with exactly these three changes: voice 1 echoed, the note
a fifth lower, track 2 gone (the play order's numbers as they stood, the
one beyond the last track repaired), everything else as it was."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_voices_with_libxmp, read_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
ECHO_DELAY = 100


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def shows(*texts):
    return lambda lines: all(any(t in line for line in lines) for t in texts)


def mark(changed):
    return lambda lines: lines[24].rstrip().endswith("‼" if changed else "√")


def first_cell(text):
    return lambda lines: lines[6][6:9] == text


def echoed(samples, delay):
    out = bytearray(samples)
    for i in range(delay, len(out)):
        out[i] = (out[i - delay] + out[i]) >> 1
    return bytes(out)


def main():
    binary = os.path.realpath(sys.argv[1])
    original = open(MODULE, "rb").read()
    tracks = max(original[952:1080]) + 1
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "COPY.MOD")
        shutil.copy(MODULE, copy)
        with TmuxSession([binary, "COPY.MOD"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for(shows("Memory available", ".Instr.:"))
            s.send_text("e")
            s.wait_for(shows("CREATE ECHO"))
            s.send_text(str(ECHO_DELAY))
            s.send("Enter")
            s.wait_for(lambda lines: mark(True)(lines) and not shows("CREATE ECHO")(lines))
            s.send("M-u")
            s.wait_for(mark(False))
            s.send("M-e")
            s.wait_for(mark(True))

            s.send("Tab")
            s.wait_for(shows("Channel 1"))
            expect(first_cell("G-3")(s.screen()), "track 1 starts with G-3", s.screen())
            s.send_text("c")
            s.wait_for(first_cell("C-3"))
            s.send("M-u")
            s.wait_for(first_cell("G-3"))
            s.send("M-e")
            s.wait_for(first_cell("C-3"))

            s.send("C-NPage")
            s.wait_for(shows("Nr.  2"))
            s.send("M-d")
            s.wait_for(shows("DELETE TRACK"))
            s.send_text("y")
            s.wait_for(shows(f"/{tracks - 1}"))
            s.send("M-u")
            back = s.wait_for(shows(f"/{tracks}"))
            expect("Nr.  2" in back[24], "the deleted track is shown again", back)
            s.send("M-e")
            s.wait_for(shows(f"/{tracks - 1}"))

            s.send("F2")
            # The play order named the old last track once: its entry is repaired.
            s.wait_for(shows("Track-Alloc. Table Pos.17: corrected!"))
            s.send("Space")
            s.wait_for(mark(False))
            s.send("Escape")
            code = s.wait_exit()
            lines = s.screen()
        expect(code == 0, f"Esc after F2 ends without asking (exit {code})", lines)
        saved = open(copy, "rb").read()

    order, cells = read_with_libxmp(original)
    new_order, new_cells = read_with_libxmp(saved)
    expect(new_order == [min(o, tracks - 2) for o in order], f"play order as it stood, got {new_order}")
    expected = [cells[0]] + cells[2:]
    note, instrument = expected[0][0][0]
    expected[0][0][0] = (note - 7, instrument)  # G-3 became C-3
    expect(len(new_cells) == tracks - 1, f"{tracks - 1} patterns, got {len(new_cells)}")
    for p, (got, want) in enumerate(zip(new_cells, expected)):
        expect(got == want, f"pattern {p}: the original with the note changed and track 2 gone")

    voices, new_voices = read_voices_with_libxmp(original), read_voices_with_libxmp(saved)
    expect(len(voices) == len(new_voices), "as many voices")
    want = dict(voices[0], samples=echoed(voices[0]["samples"], ECHO_DELAY))
    expect(new_voices[0] == want, "voice 1 echoed, the rest of it as it was")
    expect(voices[0]["samples"] != want["samples"], "the echo changes voice 1")
    expect(new_voices[1:] == voices[1:], "the other voices as they were")
    print("undo and redo in tmux: ok")


if __name__ == "__main__":
    main()
