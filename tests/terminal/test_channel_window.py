"""A song of eight channels in the real binary in tmux: the tracks of a real
module widened to 8 channels (tag "8CHN", channels 5..8 empty), Ctrl+Right x 4
shows channels 5..8, Right and C 2 type a note into channel 6, F2; libxmp
reads the file back with 8 channels, the note in channel 6 and every other
cell as it was."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/corpses.mod"
C2_NOTE = 61  # libxmp's number of period 428, C-2


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def at(lines, row, column):
    return lines[row][column] if row < len(lines) and column < len(lines[row]) else ""


def widened(data):
    """The module with every track of 4 channels made one of 8, the new ones empty."""
    tracks = max(data[952:1080]) + 1
    out = bytearray(data[:1080] + b"8CHN")
    for t in range(tracks):
        for step in range(64):
            at_step = 1084 + 1024 * t + 16 * step
            out += data[at_step:at_step + 16] + bytes(16)
    return bytes(out + data[1084 + 1024 * tracks:])


def main():
    binary = os.path.realpath(sys.argv[1])
    eight = widened(open(MODULE, "rb").read())
    order, before = read_with_libxmp(eight)
    expect(len(before[0][0]) == 8, "libxmp reads the widened module with 8 channels")
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "EIGHT.MOD")
        with open(path, "wb") as f:
            f.write(eight)
        with TmuxSession([binary, "EIGHT.MOD", "/SEQ"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for(lambda lines: "Channel 1" in lines[4])
            s.send(*["C-Right"] * 4, pause=0.05)
            lines = s.wait_for(lambda lines: "Channel 8" in lines[4])
            expect("Channel 5" in lines[4] and "Channel 1" not in lines[4], "the titles of channels 5..8", lines)
            s.send("Right", "C", "2", pause=0.05)
            lines = s.wait_for(lambda lines: at(lines, 24, 78) == "\u203c")
            expect("C-2" in lines[6][21:40] and "C-2" not in lines[6][:21], "the note in the second place, channel 6",
                   lines)
            code = s.save_and_quit()
        expect(code == 0, f"Esc after F2 ends without asking (exit {code})")
        saved = open(path, "rb").read()
    expect(len(saved) == len(eight), f"the saved file has the size of the 8-channel one ({len(saved)})")
    new_order, after = read_with_libxmp(saved)
    expect(new_order == order, "libxmp: the play order as it was")
    expect(len(after[0][0]) == 8, "libxmp reads the saved file with 8 channels")
    expect(after[0][0][5][0] == C2_NOTE, f"libxmp: C-2 at step 0 of channel 6 (got {after[0][0][5]})")
    after[0][0][5] = before[0][0][5]
    expect(after == before, "libxmp: every other cell as it was")
    print("channel window in tmux: ok")


if __name__ == "__main__":
    main()
