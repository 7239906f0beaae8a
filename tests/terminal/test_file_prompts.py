"""File prompts of the real binary in tmux, typed in UTF-8: a user imports a
sound into a new song, exports the voice as Bässe/ünter.wav into a
directory the test made, and imports it back by typing the first letters
of each name and Tab. The file's name on disk is checked byte for byte.
Then, as an ordinary user, Tab into a directory nobody may read changes
nothing and lists nothing."""
import os
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

NOBODY = 65534
ENV = {"TRACVOX_SB": "none"}


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def write_tone(path):
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(1)
        out.setframerate(8000)
        out.writeframes(bytes((i * 7) % 256 for i in range(4000)))


def field(lines):
    """The text in the prompt's field (row 18, columns 14 to 66)."""
    return lines[17][13:66].rstrip()


def start(s):
    s.wait_for("(l/s)?")
    s.send_text("s")
    s.wait_settled([".Instr.:", "Untitled"])


def prompt(s, key):
    s.send_text(key)
    s.wait_settled(["Please enter filename"])
    s.send("Escape")  # the offer goes: the field is empty
    s.wait_settled(lambda l: field(l) == "")


def export_and_import_back(binary, tmp):
    os.mkdir(os.path.join(tmp, "Bässe"))
    write_tone(os.path.join(tmp, "tone.wav"))
    with TmuxSession([binary, "DEMO", "/C"], cwd=tmp, env=ENV) as s:
        start(s)
        prompt(s, "i")
        s.send_text("tone.wav")
        s.send("Enter")
        s.wait_settled(lambda l: ":tone " in l[24], absent=["Please enter filename"])

        prompt(s, "x")
        s.send_text("Bässe/ünter.wav")
        lines = s.wait_settled(lambda l: field(l) == "Bässe/ünter.wav")
        s.send("Enter")
        s.wait_settled(lambda l: ":tone " in l[24], absent=["Please enter filename"])
        names = os.listdir(os.path.join(tmp.encode(), "Bässe".encode()))
        expect(names == ["ünter.wav".encode()], f"the file on disk in UTF-8 as typed: {names}", lines)

        prompt(s, "i")
        s.send_text("bä")
        s.send("Tab")
        lines = s.wait_settled(lambda l: field(l) == "Bässe/")
        s.send_text("ü")
        s.send("Tab")
        lines = s.wait_settled(lambda l: field(l) == "Bässe/ünter.wav")
        s.send("Enter")
        lines = s.wait_settled(lambda l: ":ünter " in l[24], absent=["Please enter filename"])
        expect("Length: 4000" in lines[24], "the voice imported back", lines)
        s.send("Escape")
        s.wait_settled(["QUIT"])
        s.send_text("y")
        s.wait_exit()


def can_drop_privileges():
    return subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "true"],
                          check=False).returncode == 0


def unreadable_directory(binary, tmp):
    os.chmod(tmp, 0o777)
    locked = os.path.join(tmp, "locked")
    os.mkdir(locked)
    write_tone(os.path.join(locked, "inside.wav"))
    os.chmod(locked, 0o311)  # may be passed through, not read
    prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"] if os.getuid() == 0 else []
    with TmuxSession(prefix + [binary, "DEMO2", "/C"], cwd=tmp, env=ENV) as s:
        start(s)
        prompt(s, "i")
        s.send_text("locked/")
        s.send("Tab")
        s.send("Tab")
        lines = s.wait_settled(lambda l: field(l) == "locked/")
        expect(not any("Matches" in line for line in lines), "no list of matches", lines)
        s.send_text("inside.wav")
        s.send("Enter")
        lines = s.wait_settled(lambda l: ":inside " in l[24], absent=["Please enter filename"])
        s.send("Escape")
        s.wait_settled(["QUIT"])
        s.send_text("y")
        s.wait_exit()
    os.chmod(locked, 0o755)


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        export_and_import_back(binary, tmp)
    if os.getuid() == 0 and not can_drop_privileges():
        print("cannot change to an unprivileged user here")
    else:
        with tempfile.TemporaryDirectory() as tmp:
            unreadable_directory(binary, tmp)
    print("file prompts in tmux: ok")


if __name__ == "__main__":
    main()
