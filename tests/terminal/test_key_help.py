"""The key reference of the real binary in tmux, on a real module: F1 opens
it over the voice editor, PgDn and End page on, Esc brings the editor back as it
was; in the sequence editor ? opens it and F1 closes it."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

REAL_MODULE = "/usr/share/games/bugsquish/music/corpses.mod"


def expect(condition, what, lines):
    if not condition:
        raise AssertionError(what + "; screen:\n" + "\n".join(lines))


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(REAL_MODULE, os.path.join(tmp, "corpses.mod"))
        with TmuxSession([binary, "CORPSES.MOD"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            editor = s.wait_settled(["┤CORPSES.MOD├", ".Instr.:", "│Loop:"], absent=["Reading"])

            s.send("F1")
            page = s.wait_settled([" Keys of the voice editor ", "Moving", "First voice", "PgDn: more"])
            expect(not any("This list of keys" in line for line in page), "the end is on the next page", page)
            s.send("NPage")
            second = s.wait_settled(["Esc, F1, ?: close"], absent=["First voice"])
            expect(second != page, "PgDn shows another page", second)
            s.send("End")
            s.wait_settled(["Both editors", "This list of keys", "Esc, F1, ?: close"])
            s.send("Escape")
            s.wait_for(lambda lines: lines == editor, timeout=3.0)

            s.send("Tab")
            sequence = s.wait_settled(["Channel 1", "To play:", "║Def:"])
            s.send_text("?")
            s.wait_settled([" Keys of the sequence editor ", "Ctrl+PgDn", "Next track"])
            s.send("Down")
            s.send("F1")
            s.wait_for(lambda lines: lines == sequence, timeout=3.0)
            s.send("Escape")
            code = s.wait_exit(timeout=10.0)
            expect(code == 0, f"exit code 0, not {code}", s.screen())
    print("key reference in tmux: ok")


if __name__ == "__main__":
    main()
