"""A program running in a private tmux server, for tests of the real binary.

    with TmuxSession([binary, "SONG.MOD"], cwd=tmp) as s:
        s.wait_for("Tracvox")
        s.send("F2")              # tmux key names: C-Left, M-a, PPage, Escape ...
        s.send_text("hello")      # literal text, UTF-8 allowed
        lines = s.screen()        # the visible lines
        code = s.wait_exit()      # exit status once the program has ended

Each session has its own tmux socket, so tests never touch a user's tmux.
The pane stays after the program ends, so its last screen and exit status
can still be read.
"""
import os
import shlex
import subprocess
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
        # remain-on-exit must be set before the command can end.
        self._tmux(*args, "sleep 0.2; exec " + " ".join(shlex.quote(str(c)) for c in command))
        self._tmux("set-option", "-g", "remain-on-exit", "on")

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

    def pid(self):
        return int(self._tmux("display-message", "-p", "#{pane_pid}").strip())

    def wait_exit(self, timeout=5.0):
        """The program's exit status once it has ended."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            dead = self._tmux("display-message", "-p", "#{pane_dead} #{pane_dead_status}").split()
            if len(dead) == 2 and dead[0] == "1":  # the status follows the death shortly
                return int(dead[1])
            time.sleep(0.02)
        raise AssertionError("program did not end; screen:\n" + "\n".join(self.screen()))

    def kill(self):
        self._tmux("kill-server")

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
