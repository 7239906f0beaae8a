"""The play order line in the real binary in tmux, on a copy of a real
module: Ctrl+O, Home, Ins (a copy of the first entry after it), End, Del
(the last position goes), Enter (the track of the position now last is
shown), F2. The saved order, read back through libxmp, is the first entry
twice, then the old order without its last entry; Esc then ends at once."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def shows(*texts):
    return lambda lines: all(any(t in line for line in lines) for t in texts)


def main():
    binary = os.path.realpath(sys.argv[1])
    if not os.path.exists(MODULE):
        print(f"{MODULE} not installed")
        sys.exit(77)
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "COPY.MOD")
        shutil.copy(MODULE, copy)
        old_order, _ = read_with_libxmp(open(MODULE, "rb").read())
        expect(len(old_order) >= 3, f"a module of several positions, got {old_order}")
        with TmuxSession([binary, "COPY.MOD", "/SEQ"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for(shows("Channel 1", "To play:"))
            for key in ("C-o", "Home", "IC", "End", "DC", "Enter"):
                s.send(key)
            # The position now last names the old order's last but one entry.
            s.wait_for(shows(f"Nr.{old_order[-2] + 1:3}"))
            code = s.save_and_quit()
            lines = s.screen()
        expect(code == 0, f"Esc after F2 ends without asking (exit {code})", lines)
        order, _ = read_with_libxmp(open(copy, "rb").read())
        expected = [old_order[0]] + old_order[:-1]
        expect(order == expected, f"libxmp reads the edited order {expected}, got {order}")
    print("play order line in tmux: ok")


if __name__ == "__main__":
    main()
