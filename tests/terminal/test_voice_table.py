"""The voice table of the real binary in tmux: with standard output sent to a
file, the file holds only the table (UTF-8 frames, CR LF lines) while the
banner and the "Analysing" line stay on the terminal."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

REAL_MODULE = "/usr/share/games/bugsquish/music/corpses.mod"


def main():
    binary = os.path.abspath(sys.argv[1])
    if not os.path.exists(REAL_MODULE):
        print("skipped: " + REAL_MODULE + " not installed")
        return
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(REAL_MODULE, os.path.join(tmp, "corpses.mod"))
        command = ["sh", "-c", f"'{binary}' corpses.mod /TAB > table.txt"]
        with TmuxSession(command, cwd=tmp) as session:
            lines = session.wait_for(lambda ls: any("o.k." in l for l in ls))
            code = session.wait_exit()
        assert code == 0, f"exit code {code}"
        assert any("Tracvox V" in l for l in lines), "\n".join(lines)
        assert any("Analysing CORPSES.MOD ∙∙∙∙∙∙∙∙∙∙∙∙ o.k." in l for l in lines), "\n".join(lines)
        table = open(os.path.join(tmp, "table.txt"), "rb").read().decode("utf-8")
        rows = table.split("\r\n")
        assert rows[-1] == "", "the last line ends with CR LF"
        rows = rows[:-1]
        assert "\n" not in "".join(rows), "lines end with CR LF only"
        assert rows[0] == "" and rows[1] == " " * 24 + "Title : corpses_in_rain", rows[:2]
        assert rows[2].startswith("   ╔═════╤") and rows[-1].startswith("   ╚═════╧"), rows
        assert len(rows) == 6 + 12, len(rows)  # 12 voices
        assert rows[5] == ("   ║   1 │ !composed by nutcase!    │  243Ch │ 0340h │ 100%│ 0000h │ 0001h ║"), rows[5]
        assert all(len(r) == 76 for r in rows[2:]), [len(r) for r in rows]
        assert "Tracvox" not in table and "Analysing" not in table
    print("ok")


if __name__ == "__main__":
    main()
