"""The voice editor of the real binary in tmux, on a created short song:
a voice is inserted, named, given a volume and a loop, run through the
effects, refused where it must be, and deleted again."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402


def expect(condition, what, lines):
    if not condition:
        raise AssertionError(what + "; screen:\n" + "\n".join(lines))




def status(lines):
    return lines[24]


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        with TmuxSession([binary, "DEMO", "/C"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for("(l/s)?")
            s.send_text("s")
            lines = s.wait_settled([".Instr.:", "│Loop:", "Untitled"])
            expect(status(lines).startswith(" 1"), "voice 1 is current", lines)

            # A new silent voice of one second at 8000 Hz.
            s.send("IC")
            lines = s.wait_settled(["-- INSERT VOICE --", "Which length (60-60000)?"])
            s.send_text("8000")
            s.send("Enter")
            lines = s.wait_settled(lambda l: "{unused}" in status(l))
            expect("8000≈ 1.00s" in status(lines), "length and seconds", lines)
            expect("│Vol:100" in status(lines), "full volume", lines)
            expect("  No loop  " in status(lines), "no loop", lines)
            expect(" 1/15" in lines[2], "one voice counted", lines)
            expect("‼" in status(lines), "the song is changed", lines)

            # Name, volume and loop.
            s.send_text("p")
            s.wait_settled(["Name of voice:", "Loop-start :"])
            s.send_text("Sweep")
            s.send("Enter")
            s.send_text("50")
            s.send("Enter")
            s.send_text("1000")
            s.send("Enter")
            s.send_text("5000")
            s.send("Enter")
            lines = s.wait_settled(lambda l: "Sweep" in status(l))
            expect("│Vol: 50" in status(lines), "volume in percent", lines)
            expect("01000-05000" in status(lines), "the loop in bytes", lines)
            expect(any(line[3:8] == "Sweep" for line in lines), "the list shows the name", lines)

            # The effects run on silence and keep it silent; then maximising finds no peak.
            for key, label, fields in (("n", "Min. level :", 2), ("v", "New volume:", 1),
                                       ("e", "Echo-delay :", 1), ("m", "Frequency :", 1)):
                s.send_text(key)
                s.wait_settled([label])
                s.send(*["Enter"] * fields, pause=0.1)
                s.wait_settled(lambda l, label=label: not any(label in line for line in l))
            s.send_text("d")
            lines = s.wait_settled(["ERROR !!", "Can't set volume", "Press [SPACE] to continue."])
            s.send("Space")
            lines = s.wait_settled(lambda l: not any("ERROR !!" in line for line in l))
            expect("Sweep" in status(lines) and "01000-05000" in status(lines), "the voice is as it was", lines)

            # Ins on a voice with data is refused; on voice 2, 59 cancels.
            s.send("IC")
            s.wait_settled(["Can't overwrite existing voice"])
            s.send("Space")
            s.send("Right")
            lines = s.wait_settled(lambda l: status(l).startswith(" 2"))
            s.send("IC")
            s.wait_settled(["Which length (60-"])
            s.send_text("59")
            s.send("Enter")
            lines = s.wait_settled(lambda l: not any("INSERT VOICE" in line for line in l))
            expect("    0≈ 0.00s" in status(lines), "voice 2 stays empty", lines)

            # Deleting voice 1 asks first.
            s.send("Left")
            s.wait_settled(lambda l: status(l).startswith(" 1"))
            s.send("DC")
            s.wait_settled(["DELETE VOICE", "This voice will be deleted."])
            s.send_text("y")
            lines = s.wait_settled(lambda l: "    0≈ 0.00s" in status(l) and status(l).startswith(" 1"))
            expect(not any("Sweep" in line for line in lines), "the name is gone", lines)

            s.send("Escape")
            s.wait_settled(["QUIT"])
            s.send_text("y")
            expect(s.wait_exit(timeout=10.0) == 0, "exit code 0", s.screen())


if __name__ == "__main__":
    main()
