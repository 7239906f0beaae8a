"""Saving when two instances run at once, when a limit bites, or when the
program is killed, with the real binary in tmux: two instances ended by one
kill -TERM each leave their own emergency copy; an in-place save under a
file-size limit (an ordinary user, ulimit -f) says so and leaves the old
file byte for byte, as a save by rename does; Ctrl+Z where no shell could
continue the program (setsid bash -c) leaves the terminal raw and rings
the refusal; a second instance's F2 after the first saved asks, N keeps
the file, Y saves; on a full small disk L browses from memory and a refused
F9 has removed its temporary file before the box shows, as have an end
request and a crash during F9; a kill -9 during F2
leaves a temporary file named after the process, which the next start
removes, and only that one."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

REAL_MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
SMALL_MODULE = "/usr/share/games/bugsquish/music/corpses.mod"
NOBODY = 65534
ENV = {"TRACVOX_SB": "none"}
MAIN_SCREEN = "Memory available"


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def temporary_files(directory):
    return sorted(n for n in os.listdir(directory) if n.startswith(".tracvox-"))


def program_pids(binary, cwd):
    """The programs this test started in cwd."""
    found = []
    for entry in filter(str.isdigit, os.listdir("/proc")):
        try:
            if (os.path.realpath(f"/proc/{entry}/exe") == binary
                    and os.readlink(f"/proc/{entry}/cwd") == os.path.realpath(cwd)):
                found.append(int(entry))
        except OSError:
            continue
    return found


def wait_for_pids(binary, cwd, count, timeout=5.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        pids = program_pids(binary, cwd)
        if len(pids) == count:
            return sorted(pids)
        time.sleep(0.02)
    raise AssertionError(f"{count} programs did not start in {cwd}")


def as_nobody(*command):
    return ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups", *command]


def can_drop_privileges():
    return os.geteuid() == 0 and subprocess.run(as_nobody("true"), check=False).returncode == 0


def new_song(s, answer="s"):
    s.wait_for("(l/s)?")
    s.send_text(answer)
    return s.wait_settled([MAIN_SCREEN])


def quit_program(s):
    s.send("Escape")
    lines = s.wait_settled(["--- PROCEDURE: QUIT ---"])
    s.send_text("y")
    expect(s.wait_exit() == 0, "quits", lines)


def two_instances_one_kill(binary, tmp):
    """One kill -TERM for both: each writes a copy of its own and names it
    (the second song has a voice of silence, so each copy shows whose it is)."""
    directory = os.path.join(tmp, "two")
    os.mkdir(directory)
    with TmuxSession([binary, "SONG", "/C"], cwd=directory, env=ENV) as first, \
            TmuxSession([binary, "SONG", "/C"], cwd=directory, env=ENV) as second:
        new_song(first, "l")
        new_song(second, "l")
        second.send("IC")
        second.wait_settled(["Which length"])
        second.send_text("1000")
        second.send("Enter")
        second.wait_settled([MAIN_SCREEN], absent=["Which length"])
        pids = wait_for_pids(binary, directory, 2)
        subprocess.run(["kill", "-TERM", *map(str, pids)], check=True)
        first.wait_exit()
        second.wait_exit()
        said = {}
        for session, size in ((first, 2108), (second, 2108 + 1000)):
            lines = session.history()
            names = [line.split("Song written to ", 1)[1].strip() for line in lines if "Song written to " in line]
            expect(len(names) == 1, "each instance names the one copy it wrote", lines)
            said[names[0]] = size
    expect(sorted(said) == ["SONG.MOD.save", "SONG.MOD.save.1"], f"two names, not {sorted(said)}")
    for name, size in said.items():
        data = read(os.path.join(directory, name))
        expect(len(data) == size, f"{name} holds the song of the instance that named it ({len(data)} bytes)")
        read_with_libxmp(data)


def f2_box(s, message):
    """F2 shows the error box; its message is on screen; Space closes it."""
    s.send("F2")
    lines = s.wait_settled(["ERROR !!", "Press [SPACE]"])
    s.send("Space")
    s.wait_settled([MAIN_SCREEN], absent=["ERROR !!"])
    expect(any(message in line for line in lines), f"the box says {message!r}", lines)


def size_limit_as_ordinary_user(binary, tmp):
    """ulimit -f 100 (102400 bytes) below the module's 296594: in a locked
    directory (in place) and in an open one (by rename) F2 says the limit is
    reached and the old file stays byte for byte, with no temporary file."""
    old = read(REAL_MODULE)
    state = os.path.join(tmp, "state")
    os.makedirs(state, exist_ok=True)
    os.chmod(state, 0o777)
    for name, mode in (("locked", 0o755), ("open", 0o777)):
        directory = os.path.join(tmp, name)
        os.mkdir(directory)
        module = os.path.join(directory, "BIG.MOD")
        shutil.copy(REAL_MODULE, module)
        os.chmod(module, 0o666)
        os.chmod(directory, mode)
        # The limit is set before the privileges go: setpriv still holds
        # root's rights when it starts the program, so it reaches a build
        # tree that only its owner may enter; a shell of the user's could not.
        command = ["bash", "-c", 'ulimit -f 100; exec "$@" BIG.MOD', "bash", *as_nobody(binary)]
        with TmuxSession(command, cwd=directory, env=dict(ENV, XDG_STATE_HOME=state)) as s:
            s.wait_settled([MAIN_SCREEN], absent=["Reading"])
            f2_box(s, "File size limit reached")
            s.send("Escape")
            expect(s.wait_exit() == 0, f"{name}: quits")
        expect(read(module) == old, f"{name}: the old file byte for byte ({len(read(module))} bytes)")
        expect(temporary_files(directory) == [], f"{name}: no temporary file")


def ctrl_z_without_job_control(binary, tmp):
    """Under setsid bash -c nothing could continue a stopped program: Ctrl+Z
    leaves the screen and the modes alone and rings the refusal (no audio
    device here); a Ctrl+C pasted after it is a key, not an end."""
    directory = os.path.join(tmp, "ctrlz")
    os.mkdir(directory)
    output = os.path.join(directory, "output")
    env = dict(ENV, SDL_AUDIODRIVER="no-such-driver")
    # setsid -c takes the pane's terminal from the pane's own shell, which
    # then gets no hang-up when the test's tmux server ends: it is ended here.
    command = ["sh", "-c", 'setsid -c bash -c \'"$0" SONG /C; true\' "$0"; kill -KILL $PPID', binary]
    with TmuxSession(command, cwd=directory, env=env) as s:
        new_song(s)
        pid = wait_for_pids(binary, directory, 1)[0]
        s._tmux("pipe-pane", "-o", f"cat > '{output}'")
        time.sleep(0.3)
        s.send("C-z")
        time.sleep(0.5)
        s.send("C-z", "C-c", "C-z", "C-c")
        time.sleep(0.5)
        lines = s.screen()
        expect(os.path.exists(f"/proc/{pid}"), "the program runs on", lines)
        expect(any(MAIN_SCREEN in line for line in lines), "the main screen stays", lines)
        modes = subprocess.run(["stty", "-F", os.readlink(f"/proc/{pid}/fd/0"), "-a"],
                               capture_output=True, text=True, check=True).stdout.split()
        expect(all(m in modes for m in ("-icanon", "-isig", "-echo")), "the terminal stays raw: " + " ".join(modes))
        s._tmux("pipe-pane")
        written = read(output)
        expect(b"\x1b[?1049l" not in written, "the full screen was never left")
        expect(written.count(b"\x07") >= 1, "the refusal rings the bell")
        s.send("Escape")
        s.wait_settled(["--- PROCEDURE: QUIT ---"])
        s.send_text("y")
        deadline = time.monotonic() + 5.0
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            time.sleep(0.02)


def second_instance_f2(binary, tmp):
    """Both instances read the module; the first saves; the second's F2
    asks, naming the file: N leaves it as the first wrote it, Y saves."""
    directory = os.path.join(tmp, "second")
    os.mkdir(directory)
    module = os.path.join(directory, "BIG.MOD")
    shutil.copy(REAL_MODULE, module)
    with TmuxSession([binary, "BIG.MOD"], cwd=directory, env=ENV) as first, \
            TmuxSession([binary, "BIG.MOD"], cwd=directory, env=ENV) as second:
        for s in (first, second):
            s.wait_settled([MAIN_SCREEN], absent=["Reading"])
        first.send("F2")
        first.wait_settled([MAIN_SCREEN], absent=["Writing"])
        saved = os.stat(module)
        for answer in ("n", "y"):
            second.send("F2")
            lines = second.wait_settled(["--- PROCEDURE: SAVE SONG ---"])
            expect(any("File »BIG.MOD« was changed on disk!" in line for line in lines), "names the file", lines)
            second.send_text(answer)
            second.wait_settled([MAIN_SCREEN], absent=["PROCEDURE", "Writing"])
            now = os.stat(module)
            if answer == "n":
                expect((now.st_ino, now.st_mtime_ns) == (saved.st_ino, saved.st_mtime_ns), "N: the first's save stays")
        expect(now.st_ino != saved.st_ino, "Y: the second instance saved")
        second.send("F2")
        second.wait_settled([MAIN_SCREEN], absent=["PROCEDURE", "Writing"])
        expect(os.stat(module).st_ino != now.st_ino, "its own save asks nothing")
        for s in (first, second):
            s.send("Escape")
            s.wait_exit()
    read_with_libxmp(read(module))


def full_small_disk(binary, tmp):
    """A full tmpfs: L browses the voice files from memory, and F9's
    temporary file is gone while its error box shows."""
    disk = os.path.join(tmp, "disk")
    os.mkdir(disk)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", disk], capture_output=True).returncode:
        print("full small disk skipped: mounting a tmpfs is refused here")
        return
    try:
        shutil.copy(SMALL_MODULE, os.path.join(disk, "SMALL.MOD"))
        voices = os.path.join(disk, "VOICES")
        os.mkdir(voices)
        for name in ("A.RAW", "B.RAW"):
            with open(os.path.join(voices, name), "wb") as f:
                f.write(bytes(range(100)))
        try:
            with open(os.path.join(disk, "filler"), "wb") as f:
                while True:
                    f.write(b"f" * 4096)
                    f.flush()
        except OSError:
            pass
        with TmuxSession([binary, "SMALL.MOD"], cwd=disk, env=ENV) as s:
            s.wait_settled([MAIN_SCREEN, ".Instr.:"], absent=["Reading"])
            s.send_text("l")
            s.wait_settled(["<O>      Load active voice only"])
            s.send_text("o")
            s.wait_settled(["Enter path-specification"])
            s.send("Escape", pause=0.1)
            s.send_text("VOICES")
            s.send("Enter")
            lines = s.wait_settled(lambda ls: any("[SPACE]: Select" in l or "ERROR !!" in l for l in ls))
            expect(not any("ERROR !!" in line for line in lines), "L browses without an error", lines)
            expect([line[5:17].strip() for line in lines[9:11]] == ["A.RAW", "B.RAW"], "both files listed", lines)
            s.send("Escape", pause=0.1)
            s.wait_settled(["Enter path-specification"], absent=["[SPACE]: Select"])
            s.send("Escape", pause=0.1)
            s.send("Enter")
            s.wait_settled([MAIN_SCREEN], absent=["Enter path-specification"])
            s.send("F9")
            lines = s.wait_settled(["ERROR !!", "Disk space full"])
            expect(temporary_files(disk) == [], "no temporary file while the box shows: "
                   + " ".join(temporary_files(disk)), lines)
            s.send("Space")
            s.wait_settled([MAIN_SCREEN], absent=["ERROR !!"])
            s.send("Escape")
            s.wait_exit()
        expect(sorted(os.listdir(voices)) == ["A.RAW", "B.RAW"], "no index left in the voices' directory")
    finally:
        subprocess.run(["umount", disk], check=True)


def signal_during_render(binary, tmp):
    """A request to end and a crash while F9 renders: neither leaves the
    render's temporary file behind (the song is unchanged: no copy)."""
    for number in (signal.SIGTERM, signal.SIGSEGV):
        directory = os.path.join(tmp, f"render-{number}")
        os.mkdir(directory)
        shutil.copy(REAL_MODULE, os.path.join(directory, "BIG.MOD"))
        with TmuxSession([binary, "BIG.MOD"], cwd=directory, env=ENV) as s:
            s.wait_settled([MAIN_SCREEN], absent=["Reading"])
            pid = wait_for_pids(binary, directory, 1)[0]
            s.send("F9")
            lines = s.wait_for("Rendering the song to")
            expect(temporary_files(directory) != [], "the render writes its temporary file", lines)
            os.kill(pid, number)
            s.wait_exit()
        left = temporary_files(directory)
        expect(left == [], f"{signal.strsignal(number)} during F9 left {left}")


def dead_process_id():
    child = subprocess.Popen(["true"])
    child.wait()
    return child.pid


def kill_during_f2(binary, tmp):
    """kill -9 while F2 writes: the temporary file left behind carries the
    program's process id; the next start removes it, but neither one of a
    live process nor a name of another form."""
    directory = os.path.join(tmp, "killed")
    os.mkdir(directory)
    left = []
    for _ in range(30):
        # A try that missed the moment saved the song, in its own layout.
        module = os.path.join(directory, "BIG.MOD")
        shutil.copy(REAL_MODULE, module)
        unsaved = os.stat(module).st_ino  # a save puts a new file in its place
        with TmuxSession([binary, "BIG.MOD"], cwd=directory, env=ENV) as s:
            s.wait_settled([MAIN_SCREEN], absent=["Reading"])
            pid = wait_for_pids(binary, directory, 1)[0]
            s.send("F2")
            deadline = time.monotonic() + 5.0
            killed = False
            while (not killed and os.stat(module).st_ino == unsaved and time.monotonic() < deadline
                   and os.path.exists(f"/proc/{pid}")):
                if temporary_files(directory):
                    os.kill(pid, signal.SIGKILL)
                    killed = True
            s.wait_exit() if killed else s.send("Escape")
        # On a loaded machine the save may end between the look and the kill.
        left = temporary_files(directory) if killed else []
        if left:
            break
    expect(len(left) == 1, "a kill -9 during F2 was caught in the act")
    expect(left[0].startswith(f".tracvox-{pid:07d}-"), f"the name says whose it is: {left[0]}")
    expect(read(module) == read(REAL_MODULE), "the module is whole")
    alive = f".tracvox-{os.getpid():07d}-aB3xYz"
    others = [alive, ".tracvox-aB3xYz", f".tracvox-{dead_process_id():07d}-aB3xY"]
    for name in others:
        with open(os.path.join(directory, name), "wb") as f:
            f.write(b"not ours to remove")
    with TmuxSession([binary, "BIG.MOD"], cwd=directory, env=ENV) as s:
        s.wait_settled([MAIN_SCREEN], absent=["Reading"])
        expect(temporary_files(directory) == sorted(others), "the start removed the dead one's file only: "
               + " ".join(temporary_files(directory)))
        s.send("Escape")
        s.wait_exit()


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o755)
        ctrl_z_without_job_control(binary, tmp)
        two_instances_one_kill(binary, tmp)
        second_instance_f2(binary, tmp)
        kill_during_f2(binary, tmp)
        signal_during_render(binary, tmp)
        full_small_disk(binary, tmp)
        if can_drop_privileges():
            size_limit_as_ordinary_user(binary, tmp)
        else:
            print("size limit cases skipped: cannot change to an unprivileged user here")
    print("safe saving in tmux: ok")


if __name__ == "__main__":
    main()
