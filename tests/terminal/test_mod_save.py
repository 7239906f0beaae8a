"""F2 in the real binary in tmux on copies of real modules: after F2 the
song counts as unchanged (Esc ends at once with 0), and the written file
holds what the original holds: title, voice names and records, the played
sequence, restart byte, tag, every track and every sample byte; behind
the song the marker names the last track."""
import os
import shutil
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

MODULES = ["/usr/share/games/bugsquish/music/adventures.mod",
           "/usr/share/games/bomberclone/music/cinderella_clown.mod",
           "/usr/share/black-box/sound/ein1.mod"]


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def parse(data):
    """A long 4-channel module, read independently of the program."""
    def text(raw):
        return raw.split(b"\0")[0].rstrip(b" ")

    voices, offset = [], 1084 + (max(data[952:1080]) + 1) * 1024
    for i in range(31):
        record = data[20 + 30 * i:50 + 30 * i]
        length = struct.unpack(">H", record[22:24])[0] * 2
        kept = length > 4  # shorter voices hold nothing to play
        voices.append((text(record[:22]), record[24] & 15, record[25], record[26:30] if kept else None,
                       data[offset:offset + length] if kept else b""))
        offset += length
    song_length = data[950]
    tracks = max(data[952:1080]) + 1
    return {"title": text(data[:20]), "voices": voices, "played": data[952:952 + song_length],
            "restart": data[951], "tag": data[1080:1084], "tracks": data[1084:1084 + tracks * 1024]}


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        for module in MODULES:
            copy = os.path.join(tmp, "COPY.MOD")
            shutil.copy(module, copy)
            with TmuxSession([binary, "COPY.MOD"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
                s.wait_for("Memory available")
                s.send("F2")
                s.send("Escape")
                code = s.wait_exit()
                lines = s.screen()
            expect(code == 0, f"{module}: Esc after F2 ends without asking (exit {code})", lines)
            data = open(copy, "rb").read()
            original, written = parse(open(module, "rb").read()), parse(data)
            # The writer's mark: the position behind the song names the last track.
            expect(data[952 + data[950]] == max(data[952:1080]), f"{module}: written by F2")
            for field in original:
                expect(original[field] == written[field], f"{module}: {field} kept")
            expect(not [n for n in os.listdir(tmp) if n != "COPY.MOD"], f"{module}: no file left beside it")
    print("F2 on real modules in tmux: ok")


if __name__ == "__main__":
    main()
