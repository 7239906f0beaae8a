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
"""
import os
import shlex
import subprocess
import tempfile
import time
import uuid


class TmuxSession:
    def __init__(self, command, width=80, height=25, cwd=None, env=None):
        self.socket = "tracvox-test-" + uuid.uuid4().hex[:12]
        environment = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "tmux-256color"}
        environment.update(env or {})
        args = ["new-session", "-d", "-x", str(width), "-y", str(height)]
        for name, value in environment.items():
            args += ["-e", f"{name}={value}"]
        if cwd:
            args += ["-c", str(cwd)]
        # tmux does not always learn the exit status of a pane's process, so
        # the shell line around the program writes it to a file.
        self._status_dir = tempfile.TemporaryDirectory()
        self._status_file = os.path.join(self._status_dir.name, "status")
        line = " ".join(shlex.quote(str(c)) for c in command)
        self._tmux(*args, f"sleep 0.2; {line}; echo $? > {shlex.quote(self._status_file)}; exec sleep 86400")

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
        self._tmux("kill-server")
        self._status_dir.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
