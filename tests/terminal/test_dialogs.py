"""The error box and the abort screen of the real binary in tmux: a module
whose samples do not fit the heap shows the memory box, which only Space
closes; then the abort screen ends the program with exit code 1, and its
lines are printed again on the normal screen after the terminal is restored."""
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

ABORT_LINES = ["** ERROR **", "Not enogh memory to store samples", "P R O G R A M M E  A B O R T E D !"]


def expect(condition, what, lines):
    if not condition:
        raise AssertionError(what + "; screen:\n" + "\n".join(lines))


def write_module(path, sample_bytes):
    voices = b"BIG".ljust(22, b"\0") + struct.pack(">HBBHH", sample_bytes // 2, 0, 64, 0, 1)
    voices += (b"\0" * 22 + struct.pack(">HBBHH", 0, 0, 0, 0, 1)) * 30
    header = b"ABORTTEST".ljust(20, b"\0") + voices + bytes([1, 127]) + bytes(128) + b"M.K."
    with open(path, "wb") as out:
        out.write(header + bytes(1024) + bytes(sample_bytes))


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        write_module(os.path.join(tmp, "ABORT.MOD"), 60000)
        script = '"$0" ABORT.MOD; echo "exit=$?"'
        env = {"TRACVOX_SB": "none", "TRACVOX_HEAP": "90000"}
        with TmuxSession(["sh", "-c", script, binary], cwd=tmp, env=env) as s:
            box = s.wait_for("Press [SPACE] to continue.")
            expect(any("ERROR !!" in line for line in box), "error box heading", box)
            expect(any("Not enough memory (" in line and "bytes required)" in line for line in box),
                   "memory message", box)
            s.send("x", "Enter", "Escape", pause=0.1)
            still = s.wait_for("Press [SPACE] to continue.")
            expect(any("ERROR !!" in line for line in still), "only Space closes the box", still)
            s.send("Space")
            after = s.wait_for("exit=", timeout=10.0)
            expect(any("exit=1" in line for line in after), "exit code 1", after)
            expect(not any("ERROR !!" in line for line in after), "the full screen is gone", after)
            lines = [line.strip() for line in s.history()]
            expect(any(line.startswith("Tracvox V") and "the dev team" in line for line in lines),
                   "banner printed again", lines)
            at = lines.index(ABORT_LINES[0]) if ABORT_LINES[0] in lines else -1
            expect(at > 0 and lines[at:at + 3] == ABORT_LINES, "abort lines in order", lines)
            expect(lines[at - 1].startswith("Tracvox V"), "banner right before them", lines)
    print("dialogs in tmux: ok")


if __name__ == "__main__":
    main()
