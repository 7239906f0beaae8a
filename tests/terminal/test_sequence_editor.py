"""The sequence editor of the real binary in tmux, on a two-track module:
walking through all 64 steps and both tracks, typing notes, voices and
effects, and the changed mark."""
import os
import struct
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402


def cell(period=0, voice=0, effect=0, param=0):
    return bytes([(voice & 0xF0) | (period >> 8), period & 0xFF, ((voice & 0x0F) << 4) | effect, param])


def module():
    """31 voices, voice 1 "PIANO" with 100 bytes, tracks 1 and 2 played 1, 2."""
    data = b"TERMINAL TEST".ljust(20, b"\0")
    data += b"PIANO".ljust(22, b"\0") + struct.pack(">HBBHH", 50, 0, 64, 0, 1)
    for _ in range(30):
        data += bytes(22) + struct.pack(">HBBHH", 0, 0, 0, 0, 1)
    data += bytes([2, 127]) + bytes([0, 1]).ljust(128, b"\0") + b"M.K."
    tracks = [[cell() for _ in range(256)] for _ in range(2)]
    tracks[0][0] = cell(856, 1, 12, 0x40)       # step 0, channel 1: C-1, voice 1, VL=40
    tracks[0][63 * 4 + 3] = cell(113, 1, 0, 0)  # step 63, channel 4: B-3
    tracks[1][0] = cell(170, 1, 15, 0x06)       # track 2: E-3, sd=06
    for track in tracks:
        data += b"".join(track)
    return data + bytes(range(100))


def expect(condition, what, lines):
    if not condition:
        raise AssertionError(what + "; screen:\n" + "\n".join(lines))




def shows(*texts):
    return lambda lines: all(any(t in line for line in lines) for t in texts)


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "SONG.MOD"), "wb") as f:
            f.write(module())
        with TmuxSession([binary, "SONG.MOD", "/SEQ"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            start = s.wait_settled(shows("Channel 1", "To play: 1- 2-END", "Nr.  1"))
            expect("│ 0│║ C-1 │  1 │VL=40║" in start[6], "step 0 of track 1", start)
            expect(start[24].endswith("√") or start[24].rstrip().endswith("√"), "unchanged mark", start)
            expect("Voice:PIANO" in start[24] and "Set volume" in start[24], "status line", start)

            # Down through every step: the window scrolls, step 63 ends up on the last row.
            s.send(*["Down"] * 63)
            bottom = s.wait_settled(lambda lines: lines[20].startswith("│63│"))
            expect(bottom[6].startswith("│49│"), "window of steps 49..63", bottom)
            expect("B-3" in bottom[20], "B-3 at step 63 in channel 4", bottom)
            s.send("Down")  # refused at the limit, nothing moves
            # Then Tab there and back: once the track view shows again, the
            # Down had its turn.
            s.send("Tab")
            s.wait_settled(lambda ls: "Channel 1" not in "".join(ls))
            s.send("Tab")
            lines = s.wait_settled(shows("Channel 1"))
            expect(lines[20].startswith("│63│"), "stays on step 63", lines)

            # Next track, then back: each change goes to step 0.
            s.send("C-NPage")
            second = s.wait_settled(shows("Nr.  2", "E-3"))
            expect("│ 0│║ E-3 │  1 │sd=06║" in second[6], "step 0 of track 2", second)
            s.send("C-PPage")
            s.wait_settled(shows("Nr.  1", "VL=40"))

            # Type a note, a voice and an effect into channel 2 of step 1.
            s.send("Down", "Right")
            s.send_text("e")
            s.send_text("+")
            s.send("NPage", "NPage")
            typed = s.wait_settled(shows("E-2 │  1 │Sl↓00"))
            expect("║ E-2 │  1 │Sl↓00║" in typed[7], "the typed cell in channel 2, step 1", typed)
            expect(typed[24].rstrip().endswith("‼"), "changed mark", typed)
            expect("Slide down" in typed[24], "effect name in the status line", typed)

            # Home goes back to the top; the typed cell is still there.
            s.send("End", "Home")
            top = s.wait_settled(lambda lines: lines[6].startswith("│ 0│"))
            expect("║ E-2 │  1 │Sl↓00║" in top[7], "cell kept", top)


if __name__ == "__main__":
    main()
