"""Track operations in the real binary in tmux, on a copy of a real module:
a user inserts a track before track 2, copies channel 1 of the old track 2
(now track 3) into channel 3 of the new track, types a play order of three
positions, saves with F2 and quits. The file read back holds the new empty
track with the copied channel, every old track one place later, the typed
order and the samples as they were; libxmp and libopenmpt read the same
order and cells. Then the channel preview plays and stops on Esc."""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_with_libopenmpt, read_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
HEADER = 1084
TRACK_BYTES = 1024


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def shows(*texts):
    return lambda lines: all(any(t in line for line in lines) for t in texts)


def layout(data):
    """(song length, order table, tracks as 1024-byte blocks, sample bytes)."""
    tracks = max(data[952:1080]) + 1
    end = HEADER + tracks * TRACK_BYTES
    blocks = [data[HEADER + t * TRACK_BYTES:HEADER + (t + 1) * TRACK_BYTES] for t in range(tracks)]
    return data[950], list(data[952:1080]), blocks, data[end:]


def channel(block, number):
    return [block[(step * 4 + number - 1) * 4:(step * 4 + number) * 4] for step in range(64)]


def type_number(session, value):
    session.send_text(str(value))
    session.send("Enter")


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "COPY.MOD")
        shutil.copy(MODULE, copy)
        original = open(MODULE, "rb").read()
        _, _, old_tracks, old_samples = layout(original)
        count = len(old_tracks)
        with TmuxSession([binary, "COPY.MOD", "/SEQ"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for(shows("Channel 1", f"/{count}"))
            s.send("C-NPage")
            s.wait_for(shows("Nr.  2"))
            s.send("M-i")
            s.wait_for(shows("PROCEDURE: INSERT TRACK"))
            s.send_text("y")
            inserted = s.wait_for(shows(f"/{count + 1}"))
            expect("Nr.  2" in inserted[24], "the new track is track 2", inserted)

            s.send("C-NPage")
            s.wait_for(shows("Nr.  3"))
            s.send("M-c")
            s.wait_for(shows("Copy: Track 3, channel 1"))
            type_number(s, 2)
            type_number(s, 3)
            s.wait_for(lambda lines: not shows("C o p y")(lines))

            s.send("C-p")
            s.wait_for(shows("MODIFY  SEQUENCE", " 1. Position ==> Track No."))
            for value in (2, 1, count + 1, 0):
                type_number(s, value)
            ordered = s.wait_for(shows("To play: 2- 1-" + str(count + 1) + "-END"))
            expect(" 3/" in ordered[1], "song length 3 in the panel", ordered)

            s.send("F2")
            s.wait_for(lambda lines: lines[24].rstrip().endswith("√"))

            # The preview: the playing banner, then Esc stops the walk.
            s.send("M-p")
            s.wait_for(shows("Delay for each note (10-999 ms)"))
            type_number(s, 500)
            playing = s.wait_for(shows("***  P L A Y I N G  ***"))
            time.sleep(0.8)
            s.send("Escape")
            after = s.wait_for(lambda lines: not shows("P L A Y I N G")(lines), timeout=8)
            expect(after[6].startswith("│ 0│"), "back on step 0 after the preview", after)
            expect(any("Delay for each" in line for line in playing), "delay prompt under the banner", playing)

            time.sleep(0.3)
            s.send("Escape")
            code = s.wait_exit()
            lines = s.screen()
        expect(code == 0, f"Esc after F2 ends without asking (exit {code})", lines)

        length, order, tracks, samples = layout(open(copy, "rb").read())
        expect(length == 3 and order[:3] == [1, 0, count], f"typed play order, got {length} {order[:4]}")
        expect(len(tracks) == count + 1, f"{count + 1} tracks, got {len(tracks)}")
        expect(tracks[0] == old_tracks[0], "track 1 kept")
        expect(tracks[2:] == old_tracks[1:], "old tracks 2.. one place later")
        new = tracks[1]
        expect(channel(new, 3) == channel(old_tracks[1], 1), "channel 1 of the old track 2 copied into channel 3")
        empty = [bytes(4)] * 64
        expect(all(channel(new, c) == empty for c in (1, 2, 4)), "the rest of the new track empty")
        expect(any(cell != bytes(4) for cell in channel(new, 3)), "the copied channel holds notes")
        expect(samples == old_samples, "sample data kept")

        saved = open(copy, "rb").read()
        for reader in (read_with_libxmp, read_with_libopenmpt):
            order, cells = reader(saved)
            name = reader.__name__
            expect(order == [1, 0, count], f"{name}: the typed order, got {order}")
            expect(len(cells) == count + 1, f"{name}: {count + 1} patterns, got {len(cells)}")
            copied = [cells[1][row][2] for row in range(64)]
            expect(copied == [cells[2][row][0] for row in range(64)], f"{name}: the copied channel")
            expect(any(note for note, _ in copied), f"{name}: the copied channel holds notes")
            expect(all(cells[1][row][c] == (0, 0) for row in range(64) for c in (0, 1, 3)),
                   f"{name}: the rest of the new track empty")
    print("track operations in tmux: ok")


if __name__ == "__main__":
    main()
