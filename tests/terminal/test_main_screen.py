"""The main screen of the real binary in tmux: a created song shows both
editor frames, Tab Tab gives back the first screen, Esc on the changed song
asks, and after Y the program ends with the terminal as it was before. A real
module opens on the same screen, and Esc on it ends at once."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

MARK = "printed-before-tracvox"
REAL_MODULE = "/usr/share/games/bugsquish/music/corpses.mod"


def expect(condition, what, lines):
    if not condition:
        raise AssertionError(what + "; screen:\n" + "\n".join(lines))




def ended_cleanly(s):
    code = s.wait_exit(timeout=10.0)
    after = s.screen()
    expect(code == 0, f"exit code 0, not {code}", after)
    # The lines written before the start are there again: the normal screen is back.
    expect(any(MARK in line for line in s.history()), "the normal screen is back", after)
    expect(not any("Memory available" in line or "Terminating" in line for line in after),
           "the main screen is gone", after)


def created_song(binary):
    with tempfile.TemporaryDirectory() as tmp:
        script = f'echo {MARK}; exec "$0" DEMO /C'
        with TmuxSession(["sh", "-c", script, binary], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for("(l/s)?")
            s.send_text("s")
            first = s.wait_settled(["Tracvox V2.12", "Editor for MOD music by the dev team", "┤DEMO.MOD├",
                                "Memory available", "Tracks :", "Voices :", " 1/15", ".Instr.:",
                                "│Length:", "│Loop:", "╔╡"])
            expect(not any("Sound Blaster" in line for line in first), "no rate panel without a card", first)

            s.send("Tab")
            second = s.wait_settled(["Channel 1", "Channel 4", "To play:", "║Voice:", "║Def:", "Memory available"])
            expect(second[24].startswith("Nr."), "sequence status line", second)
            expect(not any("Length:" in line for line in second), "the voice frame is gone", second)
            s.send("Tab")
            s.wait_for(lambda lines: lines == first, timeout=3.0)

            s.send("Escape")
            s.wait_settled(["QUIT", "Terminating will result in losing", "any changes you have made!"])
            s.send_text("y")
            ended_cleanly(s)


def real_module(binary):
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(REAL_MODULE, os.path.join(tmp, "corpses.mod"))
        script = f'echo {MARK}; exec "$0" CORPSES.MOD'
        with TmuxSession(["sh", "-c", script, binary], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            # The progress box of the loading stands for a moment; the editor's screen comes after it.
            first = s.wait_settled(["┤CORPSES.MOD├", "Memory available", "Tracks :", ".Instr.:", "│Loop:"],
                            absent=["Reading"])
            s.send("Tab")
            s.wait_settled(["Channel 1", "To play:", "║Def:"])
            s.send("Tab")
            s.wait_for(lambda lines: lines == first, timeout=3.0)
            s.send("Escape")
            ended_cleanly(s)


def main():
    binary = os.path.abspath(sys.argv[1])
    created_song(binary)
    real_module(binary)
    print("main screen in tmux: ok")


if __name__ == "__main__":
    main()
