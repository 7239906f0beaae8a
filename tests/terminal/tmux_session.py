"""A program running in a private tmux server, for tests of the real binary.

    with TmuxSession([binary, "SONG.MOD"], cwd=tmp) as s:
        s.wait_for("Tracvox")
        s.send("F2")              # tmux key names: C-Left, M-a, PPage, Escape ...
        s.send_text("hello")      # literal text, UTF-8 allowed
        lines = s.screen()        # the visible lines
        code = s.wait_exit()      # exit status once the program has ended

Each session has its own tmux socket, so tests never touch a user's tmux.
The pane stays after the program ends (a shell line waits on), so its last
screen and its exit status can still be read.

Two settings of the environment run every test on other terminals:
TRACVOX_TEST_TERMINAL=screen puts GNU screen between tmux and the program
(the program then talks to screen's terminal, TERM=screen, and tmux shows
what screen draws), and TRACVOX_TEST_TERM names the TERM the program sees
(linux, vt100) where a test does not choose one itself.
"""
import os
import shlex
import signal
import subprocess
import tempfile
import time
import uuid


def in_screen():
    """True when the tests run with GNU screen between tmux and the program."""
    return os.environ.get("TRACVOX_TEST_TERMINAL") == "screen"


class TmuxSession:
    def __init__(self, command, width=80, height=25, cwd=None, env=None):
        self.socket = "tracvox-test-" + uuid.uuid4().hex[:12]
        environment = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "tmux-256color"}
        environment.update(env or {})
        program_term = (env or {}).get("TERM") or os.environ.get("TRACVOX_TEST_TERM")
        args = ["new-session", "-d", "-x", str(width), "-y", str(height)]
        # tmux does not always learn the exit status of a pane's process, so
        # the shell line around the program writes it to a file.
        self._status_dir = tempfile.TemporaryDirectory()
        self._status_file = os.path.join(self._status_dir.name, "status")
        # A user's own settings file never reaches a test (a test may name
        # one); a directory that does not exist is no error for any user.
        environment.setdefault("XDG_CONFIG_HOME", "/nonexistent")
        line = " ".join(shlex.quote(str(c)) for c in command)
        line = f"{line}; echo $? > {shlex.quote(self._status_file)}"
        if program_term:
            line = f"TERM={shlex.quote(program_term)}; export TERM; {line}"
        if in_screen():
            environment["TERM"] = "tmux-256color"
            line = self._in_screen(line, environment)
        for name, value in environment.items():
            args += ["-e", f"{name}={value}"]
        if cwd:
            args += ["-c", str(cwd)]
        self._tmux(*args, f"sleep 0.2; {line}; exec sleep 86400")

    def _in_screen(self, line, environment):
        """The shell line run inside GNU screen: no start-up message, no
        command key a test could type (Ctrl+] instead of Ctrl+A), the
        alternate screen as a real terminal has it, and the window kept
        after its program ended so that its last screen can be read."""
        screen_dir = os.path.join(self._status_dir.name, "screens")
        os.mkdir(screen_dir, 0o700)
        rc = os.path.join(self._status_dir.name, "screenrc")
        with open(rc, "w") as f:
            f.write("startup_message off\nvbell off\nescape ^]]\naltscreen on\nzombie kr\n"
                    "maptimeout 0\ndefutf8 on\nmsgwait 0\n"
                    "term screen\n")
        environment["SCREENDIR"] = screen_dir
        return f"screen -c {shlex.quote(rc)} sh -c {shlex.quote(line)}"

    def _tmux(self, *args):
        result = subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", *args],
                                capture_output=True, text=True, check=False)
        return result.stdout

    def send(self, *keys, pause=0.0):
        """Presses tmux-named keys one by one, pause seconds after each."""
        for key in keys:
            self._tmux("send-keys", key)
            if pause:
                time.sleep(pause)

    def send_text(self, text):
        self._tmux("send-keys", "-l", text)

    def screen(self):
        """The visible lines of the pane."""
        return self._tmux("capture-pane", "-p").split("\n")[:-1]

    def history(self):
        """Everything the pane has shown, scrolled-off lines included."""
        return self._tmux("capture-pane", "-p", "-S", "-").split("\n")[:-1]

    def wait_for(self, condition, timeout=5.0, history=False):
        """Waits until the screen contains a text (or condition(lines) holds)."""
        check = condition if callable(condition) else (lambda lines: any(condition in l for l in lines))
        deadline = time.monotonic() + timeout
        while True:
            lines = self.history() if history else self.screen()
            if check(lines):
                return lines
            if time.monotonic() > deadline:
                raise AssertionError(f"timed out waiting for {condition!r}; screen:\n" + "\n".join(lines))
            time.sleep(0.02)

    def wait_settled(self, condition, absent=()):
        """The screen once it shows every text of a list (or condition(lines)
        holds), none of the absent texts, and has stopped changing: a capture
        may catch a frame half drawn."""
        if callable(condition):
            check = condition
        else:
            def check(lines):
                return (all(any(t in line for line in lines) for t in condition) and
                        not any(t in line for t in absent for line in lines))
        previous = self.wait_for(check)
        while True:
            time.sleep(0.15)
            lines = self.wait_for(check)
            if lines == previous:
                return lines
            previous = lines

    def render_song(self, shown):
        """F9, a wait until the render box shows SONG.wav and the text shown,
        then until the box has gone."""
        self.send("F9")
        self.wait_for(lambda lines: any("Rendering the song to SONG.wav" in line for line in lines) and
                      any(shown in line for line in lines))
        self.wait_settled(["To play:"], absent=["Rendering the song"])

    def save_and_quit(self, timeout=5.0):
        """F2, a wait until the status line's changed mark shows the song saved
        and the loading texts are gone, then Esc: the program's exit status."""
        self.send("F2")
        self.wait_settled(lambda lines: lines[24][78:79] == "\u221a" and
                          not any("bytes of" in line or "SAMPLE-DATA" in line for line in lines))
        self.send("Escape")
        return self.wait_exit(timeout)

    def wait_exit(self, timeout=5.0):
        """The program's exit status once it has ended (128 + n for signal n)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if os.path.exists(self._status_file):
                text = open(self._status_file).read().strip()
                if text:
                    return int(text)
            time.sleep(0.02)
        raise AssertionError("program did not end; screen:\n" + "\n".join(self.screen()))

    def kill(self):
        """Ends the session and waits until every process it ran has gone: a
        program told to end by the hang-up may still be writing its
        emergency copy, which must land before a test removes its directory.
        Under GNU screen the screen session is ended first, or its server
        would stay behind detached."""
        processes = self._processes()
        if in_screen():
            subprocess.run(["screen", "-X", "quit"], capture_output=True, check=False,
                           env=dict(os.environ, SCREENDIR=os.path.join(self._status_dir.name, "screens")))
        self._tmux("kill-server")
        if not _wait_gone(processes, 10.0):
            for pid in processes:
                _signal(pid, signal.SIGKILL)
            _wait_gone(processes, 5.0)
            self._status_dir.cleanup()
            raise AssertionError("the session's processes did not end when it was closed")
        self._status_dir.cleanup()

    def _processes(self):
        """The tmux server of this session and every process below it."""
        server = self._tmux("display-message", "-p", "#{pid}").strip()
        if not server.isdigit():
            return []
        children = {}
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    with open(f"/proc/{entry}/stat") as f:
                        parent = int(f.read().rsplit(")", 1)[1].split()[1])
                except (OSError, IndexError, ValueError):
                    continue
                children.setdefault(parent, []).append(int(entry))
        found, todo = [], [int(server)]
        while todo:
            pid = todo.pop()
            found.append(pid)
            todo += children.get(pid, [])
        return found

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()


def _alive(pid):
    """True while a process runs (a zombie waiting for its parent has ended)."""
    try:
        with open(f"/proc/{pid}/stat") as f:
            return f.read().rsplit(")", 1)[1].split()[0] != "Z"
    except (OSError, IndexError):
        return False


def _signal(pid, number):
    try:
        os.kill(pid, number)
    except OSError:
        pass


def _wait_gone(processes, timeout):
    deadline = time.monotonic() + timeout
    while any(_alive(pid) for pid in processes):
        if time.monotonic() > deadline:
            return False
        time.sleep(0.02)
    return True


def render(data, width=80, height=25):
    """What a terminal shows after receiving data (bytes): the lines and the
    lines with their SGR (capture-pane -e), replayed in a tmux pane."""
    with tempfile.NamedTemporaryFile(suffix=".bytes") as f:
        f.write(data)
        f.flush()
        with TmuxSession(["cat", f.name], width=width, height=height) as s:
            s.wait_exit()
            lines = s.screen()
            return lines, s._tmux("capture-pane", "-p", "-e").split("\n")[:-1]


def styled_rows(capture):
    """The rows of a capture-pane -e text, each a list of cells (character,
    rendition), the rendition a tuple (foreground, background, bold, blink,
    reverse, underline) with the colours as SGR texts ("43", "48;5;130",
    "48;2;170;85;0") or None. tmux carries the rendition over line ends."""
    fg = bg = None
    bold = blink = reverse = underline = False
    rows = []
    for styled_line in capture.split("\n"):
        result = []
        i = 0
        while i < len(styled_line):
            if styled_line.startswith("\x1b[", i):
                end = styled_line.index("m", i)
                params = styled_line[i + 2:end].split(";") if end > i + 2 else ["0"]
                k = 0
                while k < len(params):
                    p = int(params[k] or 0)
                    if p == 0:
                        fg = bg = None
                        bold = blink = reverse = underline = False
                    elif p in (4, 24):
                        underline = p == 4
                    elif p in (1, 5, 7, 22, 25, 27):
                        bold = True if p == 1 else False if p == 22 else bold
                        blink = True if p == 5 else False if p == 25 else blink
                        reverse = True if p == 7 else False if p == 27 else reverse
                    elif 30 <= p <= 37 or 90 <= p <= 97:
                        fg = str(p)
                    elif 40 <= p <= 47 or 100 <= p <= 107:
                        bg = str(p)
                    elif p in (39, 49):
                        fg, bg = (None, bg) if p == 39 else (fg, None)
                    elif p in (38, 48):
                        count = 2 if params[k + 1] == "5" else 4
                        colour = ";".join(params[k:k + count + 1])
                        fg, bg = (colour, bg) if p == 38 else (fg, colour)
                        k += count
                    k += 1
                i = end + 1
                continue
            result.append((styled_line[i], (fg, bg, bold, blink, reverse, underline)))
            i += 1
        rows.append(result)
    return rows


class Text(str):
    """Text to type as it stands (send-keys -l), where a plain string is a key name."""


def play(session, steps):
    """Runs a table of steps. Each step is (what, keys, awaited, checks...):
    the keys pressed in order (tmux key names; Text for typed text; a number
    pauses that many seconds), the screen awaited until it settles showing
    every text of awaited (or awaited(lines) holds), then each check, a pair
    (what it means, predicate on the lines). Returns the last screen."""
    lines = session.screen()
    for what, keys, awaited, *checks in steps:
        for key in keys:
            if isinstance(key, Text):
                session.send_text(key)
            elif isinstance(key, (int, float)):
                time.sleep(key)
            else:
                session.send(key)
        lines = session.wait_settled(awaited)
        for meaning, holds in checks:
            if not holds(lines):
                raise AssertionError(f"{what}: {meaning}; screen:\n" + "\n".join(lines))
    return lines
