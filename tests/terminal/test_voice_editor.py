"""The voice editor of the real binary in tmux, on a created short song:
a voice is inserted, named, given a volume and a loop, run through the
effects, refused where it must be, and deleted again."""
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import Text, TmuxSession, play  # noqa: E402


def status(lines):
    return lines[24]


def in_status(text):
    return lambda lines: text in status(lines)


def gone(text):
    return lambda lines: not any(text in line for line in lines)


# Each step: what it does, the keys, what to wait for, then (meaning, check) pairs.
STEPS = [
    ("a new silent voice of one second at 8000 Hz", ["IC"], ["-- INSERT VOICE --", "Which length (60-60000)?"]),
    ("the inserted voice", [Text("8000"), "Enter"], in_status("{unused}"),
     ("length and seconds", in_status("8000≈ 1.00s")), ("full volume", in_status("│Vol:100")),
     ("no loop", in_status("  No loop  ")), ("one voice counted", lambda l: " 1/15" in l[2]),
     ("the song is changed", in_status("‼"))),
    ("name, volume and loop", [Text("p")], ["Name of voice:", "Loop-start :"]),
    ("the voice's new parameters",
     [Text("Sweep"), "Enter", Text("50"), "Enter", Text("1000"), "Enter", Text("5000"), "Enter"], in_status("Sweep"),
     ("volume in percent", in_status("│Vol: 50")), ("the loop in bytes", in_status("01000-05000")),
     ("the list shows the name", lambda l: any(line[3:8] == "Sweep" for line in l))),
]
# The effects run on silence and keep it silent.
for key, label, fields in (("n", "Min. level :", 2), ("v", "New volume:", 1), ("e", "Echo-delay :", 1),
                           ("m", "Frequency :", 1)):
    STEPS += [(f"the effect {key}", [Text(key)], [label]),
              (f"the effect {key} done", ["Enter", 0.1] * fields, gone(label))]
STEPS += [
    ("maximising finds no peak", [Text("d")], ["ERROR !!", "Can't set volume", "Press [SPACE] to continue."]),
    ("the error box closed", ["Space"], gone("ERROR !!"),
     ("the voice is as it was", lambda l: "Sweep" in status(l) and "01000-05000" in status(l))),
    ("Ins on a voice with data", ["IC"], ["Can't overwrite existing voice"]),
    ("voice 2", ["Space", "Right"], lambda l: status(l).startswith(" 2")),
    ("Ins on voice 2", ["IC"], ["Which length (60-"]),
    ("59 cancels", [Text("59"), "Enter"], gone("INSERT VOICE"), ("voice 2 stays empty", in_status("    0≈ 0.00s"))),
    ("voice 1", ["Left"], lambda l: status(l).startswith(" 1")),
    ("deleting voice 1 asks first", ["DC"], ["DELETE VOICE", "This voice will be deleted."]),
    ("voice 1 deleted", [Text("y")], lambda l: "    0≈ 0.00s" in status(l) and status(l).startswith(" 1"),
     ("the name is gone", gone("Sweep"))),
    ("Esc on the changed song asks", ["Escape"], ["QUIT"]),
]


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        with TmuxSession([binary, "DEMO", "/C"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            play(s, [("the created song", [], ["(l/s)?"]),
                     ("voice 1 is current", [Text("s")], [".Instr.:", "│Loop:", "Untitled"],
                      ("voice 1 is current", lambda l: status(l).startswith(" 1")))] + STEPS)
            s.send_text("y")
            if s.wait_exit(timeout=10.0) != 0:
                raise AssertionError("exit code 0; screen:\n" + "\n".join(s.screen()))


if __name__ == "__main__":
    main()
