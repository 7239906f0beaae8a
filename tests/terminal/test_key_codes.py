"""Types every key the editor's key tables use into the key_codes tool,
running in tmux, and checks the PC key code printed for each."""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

EXTENDED_KEYS = [
    ("F1", 59), ("F2", 60), ("F5", 63), ("F10", 68), ("F11", 133), ("F12", 134),
    ("Home", 71), ("Up", 72), ("PPage", 73), ("Left", 75), ("Right", 77), ("End", 79),
    ("Down", 80), ("NPage", 81), ("IC", 82), ("DC", 83),
    ("C-Left", 115), ("C-Right", 116), ("C-End", 117), ("C-NPage", 118),
    ("C-Home", 119), ("C-PPage", 132), ("BTab", 15),
    ("M-r", 19), ("M-t", 20), ("M-i", 23), ("M-p", 25), ("M-s", 31),
    ("M-d", 32), ("M-x", 45), ("M-c", 46), ("M-q", 16), ("M-m", 50),
] + [(f"M-{d}", 119 + d) for d in range(1, 10)] + [("M-0", 129)]

PLAIN_KEYS = [
    ("Tab", 9), ("Enter", 13), ("BSpace", 8), ("Space", 32), ("C-l", 12), ("C-p", 16),
    ("C-c", 3), ("C-s", 19), ("C-q", 17), ("C-a", 1),
]

# Characters typed as text: the letters and signs the editors and dialogs use.
TEXT = '"#+-=0123456789ABCDEFGHLMNOPSVYabcdefghlmnopsvyz'
UTF8 = [("é", 130), ("ü", 129), ("ß", 225)]


def codes(lines):
    return [l.strip() for l in lines if l.startswith("plain ") or l.startswith("extended ")]


def expect_next(session, seen, expected, what):
    lines = session.wait_for(lambda ls: len(codes(ls)) > seen, history=True)
    got = codes(lines)[seen]
    if got != expected:
        raise AssertionError(f"{what}: expected {expected!r}, got {got!r}")
    return seen + 1


def main():
    build_dir = sys.argv[2]
    tool = os.path.join(build_dir, "key_codes")
    failures = []
    # Tall enough for every line: a multiplexer inside tmux keeps no history in tmux.
    with TmuxSession([tool], height=120) as s:
        s.wait_for("Ctrl+D ends")
        seen = 0
        steps = ([("key", name, f"extended {code}") for name, code in EXTENDED_KEYS] +
                 [("key", name, f"plain {code}") for name, code in PLAIN_KEYS] +
                 [("text", ch, f"plain {ord(ch)}") for ch in TEXT] +
                 [("text", ch, f"plain {code}") for ch, code in UTF8] +
                 [("esc", "Escape", "plain 27")])
        for kind, name, expected in steps:
            if kind == "text":
                s.send_text(name)
            else:
                s.send(name)
            try:
                seen = expect_next(s, seen, expected, name)
            except AssertionError as error:
                failures.append(str(error))
                seen = len(codes(s.history()))
        # A lone Esc right before another key must stay a lone Esc when the
        # next key comes after a pause; Esc and a letter at once are Alt.
        s.send("Escape", pause=0.1)
        s.send_text("k")
        for expected in ("plain 27", "plain 107"):
            seen = expect_next(s, seen, expected, "Esc, pause, k")
        s.send("C-d")
        s.wait_for("end", history=True)
        if s.wait_exit() != 0:
            failures.append("key_codes did not end with 0")

    # Ctrl+Z suspends with the terminal restored; fg resumes reading keys.
    with TmuxSession(["bash", "--norc", "--noprofile", "-i"]) as s:
        s.wait_for(lambda ls: any(l.strip() for l in ls))  # the prompt
        s.send_text(tool)
        s.send("Enter")
        s.wait_for("Ctrl+D ends")
        s.send("C-z")
        s.wait_for("Stopped")
        s.send_text("echo visible-$((6*7))")
        s.send("Enter")
        s.wait_for("visible-42")  # the shell echoes again: the terminal was restored
        s.send_text("fg")
        s.send("Enter")
        s.send_text("x")
        s.wait_for("plain 120")
        s.send("C-d")
        s.wait_for("end")

    if failures:
        print("\n".join(failures))
        sys.exit(1)
    print("all key codes as expected")


if __name__ == "__main__":
    main()
