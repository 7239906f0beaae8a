"""The real binary in tmux as a new user meets it: the start-up lines keep
both their colours (nothing in the terminal's own background, which may be
white), the terminal's cursor is hidden in both editors and shown only in a
field and in start-up's question, and comes back after the end; in a larger
window the screen sits in the middle with the backdrop's blue around it."""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession, styled_rows  # noqa: E402

REAL_MODULE = "/usr/share/games/bugsquish/music/corpses.mod"
ENV = {"TRACVOX_SB": "none", "SDL_AUDIODRIVER": "dummy"}


def expect(condition, what, lines):
    if not condition:
        raise AssertionError(what + "; screen:\n" + "\n".join(lines))


def cursor_shown(s):
    return s._tmux("display-message", "-p", "#{cursor_flag}").strip() == "1"


def wait_cursor(s, shown, what):
    s.wait_for(lambda lines: cursor_shown(s) == shown, timeout=3.0)
    expect(cursor_shown(s) == shown, what, s.screen())


def styled(s):
    return s._tmux("capture-pane", "-p", "-e", "-N")  # -N: trailing blanks kept


def check_both_colours(capture, what):
    """Every visible character has both colours of its own, or neither."""
    for number, row in enumerate(styled_rows(capture), 1):
        for column, (ch, rendition) in enumerate(row, 1):
            fg, bg = rendition[0], rendition[1]
            if ch != " " and (fg is None) != (bg is None):
                raise AssertionError(f"{what}: {ch!r} at {column},{number} in {rendition}\n{capture}")


def start_up_lines(binary, tmp):
    # A bad line of the settings file gives one more start-up line.
    os.makedirs(os.path.join(tmp, "config", "tracvox"))
    with open(os.path.join(tmp, "config", "tracvox", "tracvox.conf"), "w") as f:
        f.write("/Q\n")
    env = dict(ENV, XDG_CONFIG_HOME=os.path.join(tmp, "config"))
    with TmuxSession([binary, "corpses.mod", "/TAB"], cwd=tmp, env=env) as s:
        s.wait_exit()
        lines = s.screen()
        expect(any("tracvox.conf:1: /Q: no such option" in line for line in lines), "the bad line reported", lines)
        expect(any("Title :" in line for line in lines), "the voice table", lines)
        check_both_colours(styled(s), "banner, report and voice table")
        expect(cursor_shown(s), "the cursor back after /TAB", lines)
    with TmuxSession([binary, "NEW", "/C", "/TAB"], cwd=tmp, env=ENV) as s:
        s.wait_for("(l/s)?")
        wait_cursor(s, True, "the cursor shown at the question")
        check_both_colours(styled(s), "the create question")
        s.send_text("s")
        s.wait_exit()


def unreadable_settings(binary):
    """A settings file its user may not read is reported, and the start goes on
    (as an ordinary user: permission bits stop nothing for root)."""
    nobody = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"]
    if subprocess.run([*nobody, "true"], check=False).returncode != 0:
        return
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        os.makedirs(os.path.join(tmp, "config", "tracvox"), mode=0o755)
        conf = os.path.join(tmp, "config", "tracvox", "tracvox.conf")
        with open(conf, "w") as f:
            f.write("/SEQ\n")
        os.chmod(conf, 0)
        shutil.copy(REAL_MODULE, os.path.join(tmp, "corpses.mod"))
        os.chmod(os.path.join(tmp, "corpses.mod"), 0o644)
        env = dict(ENV, XDG_CONFIG_HOME=os.path.join(tmp, "config"), XDG_STATE_HOME=os.path.join(tmp, "state"))
        with TmuxSession([*nobody, binary, "corpses.mod", "/TAB"], cwd=tmp, env=env) as s:
            code = s.wait_exit()
            lines = s._tmux("capture-pane", "-p", "-J", "-S", "-").split("\n")  # -J: wrapped lines joined
            expect(code == 0, f"/TAB ends with 0, not {code}", lines)
            expect(any(conf + ": Permission denied; no settings taken from it" in line for line in lines),
                   "the unreadable file reported", lines)


def cursor_in_editors(binary, tmp):
    with TmuxSession([binary, "corpses.mod"], cwd=tmp, env=ENV) as s:
        s.wait_settled(["Memory available", "│Length:"])
        wait_cursor(s, False, "hidden in the voice editor")
        s.send_text("s")  # save the voice: a file-name field
        s.wait_for("Save active voice only")
        wait_cursor(s, False, "hidden in a menu")
        s.send_text("o")
        s.wait_for("Please enter filename")
        wait_cursor(s, True, "shown in the file-name field")
        s.send("Escape", pause=0.1)  # a lone Esc is one after a short silence
        s.send("Enter")
        s.wait_settled(["│Length:"], absent=["Save .VCE", "Please enter filename"])
        wait_cursor(s, False, "hidden again after the field")
        s.send("Tab")
        s.wait_settled(["Channel 1", "To play:"])
        wait_cursor(s, False, "hidden in the sequence editor")
        s.send("Escape")
        expect(s.wait_exit() == 0, "a quit", s.screen())
        wait_cursor(s, True, "shown after the end")


def centred(binary, tmp, width, height):
    with TmuxSession([binary, "corpses.mod"], width=width, height=height, cwd=tmp, env=ENV) as s:
        lines = s.wait_settled(["Memory available", " 1.Instr.:!composed"])
        left, top = (width - 80) // 2, (height - 25) // 2
        expect(lines[top].startswith(" " * left + "░┌┤CORPSES.MOD├") and lines[top - 1].strip() == "",
               f"the screen's first row at {left + 1},{top + 1}", lines)
        expect(lines[top + 24].startswith(" " * left + " 1.Instr.:") and lines[top + 25].strip() == "",
               "the status line at the screen's last row", lines)
        rows = styled_rows(styled(s))
        backdrop = rows[top][left][1][1]
        for row, column in [(0, 0), (top, left - 1), (top, left + 80), (height - 1, width - 1)]:
            expect(rows[row][column][1][1] == backdrop, f"margin {column + 1},{row + 1} in the backdrop's blue "
                   f"{rows[row][column][1]} vs {backdrop}", lines)


def main():
    binary = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(REAL_MODULE, os.path.join(tmp, "corpses.mod"))
        start_up_lines(binary, tmp)
        unreadable_settings(binary)
        cursor_in_editors(binary, tmp)
        centred(binary, tmp, 100, 30)
        centred(binary, tmp, 120, 40)
    print("window, cursor and colours as expected")


if __name__ == "__main__":
    main()
