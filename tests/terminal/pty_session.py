"""A program on a pseudo-terminal of its own, for counting what it sends.

    with PtySession([binary, "SONG.MOD"], cwd=tmp, env={"TERM": "screen"}) as p:
        p.read_until_quiet()          # the start-up and the first frame
        sent = p.key("\x1b[C")        # bytes the program sent for one key

The pty is the program's controlling terminal (it opens /dev/tty), 80 x 25.
"""
import fcntl
import os
import pty
import select
import signal
import struct
import termios
import time


class PtySession:
    def __init__(self, command, cwd=None, env=None, width=80, height=25):
        environment = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "LANG": "C.UTF-8",
                       "LC_ALL": "C.UTF-8", "TERM": "screen", "TRACVOX_SB": "none"}
        environment.update(env or {})
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            if cwd:
                os.chdir(cwd)
            os.execve(command[0], command, environment)
        fcntl.ioctl(self.fd, termios.TIOCSWINSZ, struct.pack("HHHH", height, width, 0, 0))
        os.kill(self.pid, signal.SIGWINCH)

    def read_until_quiet(self, quiet=0.3, timeout=10.0):
        """Everything the program sends until it has been silent for quiet seconds."""
        out = b""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            ready, _, _ = select.select([self.fd], [], [], quiet)
            if not ready:
                return out
            try:
                chunk = os.read(self.fd, 65536)
            except OSError:
                return out
            if not chunk:
                return out
            out += chunk
        raise AssertionError("the program did not fall silent")

    def key(self, data, quiet=0.3):
        """Sends bytes in one write and returns what the program answers."""
        os.write(self.fd, data.encode() if isinstance(data, str) else data)
        return self.read_until_quiet(quiet)

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        except OSError:
            pass
        os.close(self.fd)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
