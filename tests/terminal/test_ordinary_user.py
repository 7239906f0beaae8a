"""The real binary in tmux as an ordinary user (setpriv; permission bits
stop nothing for root): a read-only module and an unreadable one are never
replaced, a writable module in a locked directory is saved in place, and an
emergency copy that cannot go beside the module goes to the state
directory. Also, as any user: the voice table into a full disk or a closed
pipe, a module of another format named .mod, and names on screen taken from
the file name itself, UTF-8 shown in the PC's characters. Every case checks
the old file byte for byte and that no temporary file is left."""
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

REAL_MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
NOBODY = 65534
ENV = {"TRACVOX_SB": "none"}


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def as_nobody(binary, *arguments):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", binary, *arguments]


def can_drop_privileges():
    return subprocess.run(["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", "true"],
                          check=False).returncode == 0


def leftovers(directory, keep):
    return sorted(n for n in os.listdir(directory) if n not in keep)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def f2_refused(s, message):
    """F2 on the main screen shows the error box with message; Space closes it."""
    s.send("F2")
    lines = s.wait_settled(["ERROR !!", "Press [SPACE]"])
    s.send("Space")
    return any(message in line for line in lines)


def program_pid(binary, cwd, timeout=5.0):
    """The program this test started: its executable, running in cwd."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                if (os.readlink(f"/proc/{entry}/exe") == binary
                        and os.readlink(f"/proc/{entry}/cwd") == os.path.realpath(cwd)):
                    return int(entry)
            except OSError:
                continue
        time.sleep(0.02)
    raise AssertionError("the program did not start")


def ordinary_user_cases(binary, tmp):
    old = read(REAL_MODULE)

    # A read-only module in a directory the user may write: F2 refuses.
    open_dir = os.path.join(tmp, "open")
    os.mkdir(open_dir)
    os.chmod(open_dir, 0o777)
    module = os.path.join(open_dir, "SONG.MOD")
    shutil.copy(REAL_MODULE, module)
    os.chmod(module, 0o444)
    with TmuxSession(as_nobody(binary, "SONG.MOD"), cwd=open_dir, env=ENV) as s:
        s.wait_for("Memory available")
        refused = f2_refused(s, "File access denied")
        s.send("Escape")
        s.wait_exit()
    expect(refused, "read-only module: F2 refused")
    expect(read(module) == old, "read-only module: unchanged")
    expect(leftovers(open_dir, ["SONG.MOD"]) == [], "read-only module: nothing left beside it")

    # An unreadable module (mode 000) in a directory the user may not write:
    # without /C it is not found; /C asks about it, and even after Y the
    # save is refused.
    locked = os.path.join(tmp, "locked")
    os.mkdir(locked)
    secret = os.path.join(locked, "SECRET.MOD")
    shutil.copy(REAL_MODULE, secret)
    os.chmod(secret, 0o000)
    os.chmod(locked, 0o755)
    code = subprocess.run(as_nobody(binary, "SECRET.MOD", "/TAB"), cwd=locked, capture_output=True,
                          env=dict(os.environ, **ENV), check=False).returncode
    expect(code == 2, f"mode 000 without /C: exit {code}")
    with TmuxSession(as_nobody(binary, "SECRET.MOD", "/C"), cwd=locked, env=ENV) as s:
        s.wait_for("SECRET.MOD already exists. Overwrite (y/n)?")
        s.send_text("y")
        s.wait_for("(l/s)?")
        s.send_text("s")
        s.wait_for("Memory available")
        refused = f2_refused(s, "File access denied")
        s.send("Escape")
        s.wait_for("CONFIRMATION")
        s.send_text("y")
        s.wait_exit()
    expect(refused, "mode 000 with /C: F2 refused")
    os.chmod(secret, 0o644)
    expect(read(secret) == old, "mode 000 with /C: unchanged")
    expect(leftovers(locked, ["SECRET.MOD"]) == [], "mode 000 with /C: nothing left beside it")

    # A writable module in a directory the user may not write: saved in place.
    writable = os.path.join(locked, "SONG.MOD")
    shutil.copy(REAL_MODULE, writable)
    os.chmod(writable, 0o666)
    os.link(writable, os.path.join(locked, "OTHER.LNK"))
    before = os.stat(writable)
    with TmuxSession(as_nobody(binary, "SONG.MOD", "/C"), cwd=locked, env=ENV) as s:
        s.wait_for("Overwrite (y/n)?")
        s.send_text("y")
        s.wait_for("(l/s)?")
        s.send_text("s")
        s.wait_for("Memory available")
        s.send("F2")
        s.send("Escape")
        code = s.wait_exit()
    after = os.stat(writable)
    expect(code == 0, f"locked directory: saved, so Esc ends at once (exit {code})")
    expect(after.st_size == 1624, f"locked directory: the new short song is there ({after.st_size} bytes)")
    expect((after.st_ino, after.st_uid, after.st_nlink) == (before.st_ino, before.st_uid, 2),
           "locked directory: the same file, owner and hard link")
    expect(leftovers(locked, ["SECRET.MOD", "SONG.MOD", "OTHER.LNK"]) == [], "locked directory: nothing left")

    # The emergency copy finds no room beside the module: the state directory takes it.
    state = os.path.join(tmp, "state")
    os.mkdir(state)
    os.chmod(state, 0o777)
    script = '"$@" NEW /C; echo "exit=$?"'
    with TmuxSession(["sh", "-c", script, "sh"] + as_nobody(binary), cwd=locked,
                     env=dict(ENV, XDG_STATE_HOME=state)) as s:
        s.wait_for("(l/s)?")
        s.send_text("s")
        s.wait_for("Memory available")
        os.kill(program_pid(binary, locked), signal.SIGTERM)
        lines = s.wait_for("exit=", history=True)
    copy = os.path.join(state, "tracvox", "NEW.MOD.save")
    expect(any("Song could not be written to NEW.MOD.save: File access denied" in line for line in lines),
           "fallback: the failure beside the module is said", lines)
    expect(any(f"Song written to {copy}" in line for line in lines), "fallback: where the copy went", lines)
    expect(os.path.getsize(copy) == 1624, "fallback: the copy holds the song")
    os.chmod(locked, 0o755)


def any_user_cases(binary, tmp):
    module = os.path.join(tmp, "REAL.MOD")
    shutil.copy(REAL_MODULE, module)
    env = dict(os.environ, **ENV)
    # The voice table into a full disk and into a closed pipe.
    with open("/dev/full", "wb") as full:
        result = subprocess.run([binary, "REAL.MOD", "/TAB"], cwd=tmp, stdout=full, stderr=subprocess.PIPE,
                                env=env, check=False)
    expect(result.returncode == 1, f"/TAB into /dev/full: exit {result.returncode}")
    expect(b"standard output could not be written" in result.stderr, "/TAB into /dev/full: said")
    read_end, write_end = os.pipe()
    os.close(read_end)
    result = subprocess.run([binary, "REAL.MOD", "/TAB"], cwd=tmp, stdout=write_end, stderr=subprocess.PIPE,
                            env=env, check=False)
    os.close(write_end)
    expect(result.returncode == 1, f"/TAB into a closed pipe: exit {result.returncode}")
    # A normal start goes on after saying so.
    with TmuxSession(["sh", "-c", '"$0" REAL.MOD > /dev/full', binary], cwd=tmp, env=ENV) as s:
        s.wait_for("standard output could not be written", history=True)
        s.wait_for("Memory available")
        s.send("Escape")
        s.wait_exit()

    # An XM file named .mod is refused and left alone.
    xm = os.path.join(tmp, "TUNE.MOD")
    data = b"Extended Module: " + read(REAL_MODULE)[17:]
    with open(xm, "wb") as f:
        f.write(data)
    result = subprocess.run([binary, "TUNE.MOD"], cwd=tmp, capture_output=True, env=env, check=False)
    expect(result.returncode == 2, f"XM named .mod: exit {result.returncode}")
    expect(b"This is not a valid MOD-file!" in result.stdout + result.stderr, "XM named .mod: the message")
    expect(read(xm) == data, "XM named .mod: unchanged")
    # So are an Ice Tracker file (its signature lies behind the first 1100 bytes), a module packed
    # with Startrekker's packer (told by its structure alone) and a file whose tag names more channels
    # than a MOD holds.
    real = read(REAL_MODULE)
    many = real[:1080] + b"33CH" + real[1084:]
    for what, data, message in [("Ice Tracker", real[:1464] + b"MTN\0" + real[1468:], b"This is not a valid MOD-file!"),
                                ("Startrekker packer", startrekker_packed(), b"This is not a valid MOD-file!"),
                                ("33 channels", many, b"Only 4-channel MOD-files can be edited!")]:
        with open(xm, "wb") as f:
            f.write(data)
        result = subprocess.run([binary, "TUNE.MOD"], cwd=tmp, capture_output=True, env=env, check=False)
        expect(result.returncode == 2, f"{what}: exit {result.returncode}")
        expect(message in result.stdout + result.stderr, f"{what}: the message")
        expect(read(xm) == data, f"{what}: unchanged")

    # Names on screen: the file's own name behind a long path, UTF-8 in the PC's characters.
    deep = os.path.join(tmp, *(["EEEEEEEEEE"] * 8))
    os.makedirs(deep)
    for argument, panel in [(os.path.relpath(deep, tmp) + "/song", "┤SONG.MOD├"), ("sång", "┤SåNG.MOD├")]:
        with TmuxSession([binary, argument, "/C"], cwd=tmp, env=ENV) as s:
            s.wait_for("(l/s)?")
            s.send_text("s")
            lines = s.wait_for("Memory available")
            s.send("F2")
            s.send("Escape")
            s.wait_exit()
        expect(lines[0][2:2 + len(panel)] == panel, f"{argument}: the panel shows {panel}", lines)
    expect(os.path.getsize(os.path.join(deep, "song.MOD")) == 1624, "the long path: saved")
    expect(os.path.getsize(os.path.join(tmp, "sång.MOD")) == 1624, "the UTF-8 name: saved under its own bytes")
    expect(not [n for n in os.listdir(tmp) if n.startswith(".tracvox-")], "no temporary file left")


def startrekker_packed():
    """The title, 31 records (one voice of 1000 bytes), one position of the pattern at address 0,
    the patterns' 1024 bytes (every cell 428 on voice 1), then the sample."""
    records = struct.pack(">HBBHH", 500, 0, 64, 0, 1) + struct.pack(">HBBHH", 0, 0, 0, 0, 1) * 30
    header = b"packed song".ljust(20, b"\0") + records + struct.pack(">HH", 4, 0) + bytes(512)
    return header + struct.pack(">I", 1024) + struct.pack(">I", 0x01AC4000) * 256 + bytes(i % 16 for i in range(1000))


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        if os.geteuid() != 0 or not can_drop_privileges():
            print("ordinary-user cases skipped: cannot change to an unprivileged user here")
        else:
            ordinary_user_cases(binary, tmp)
        any_user_cases(binary, tmp)
    print("ordinary user and outside names in tmux: ok")


if __name__ == "__main__":
    main()
