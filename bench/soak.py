"""Soak run of the real binary in tmux: random keys for an hour (or the
minutes given), with a looped voice and the whole song playing in turns,
output through SDL's disk driver (written to /dev/null at the device's pace).
The program runs as an ordinary user when started as root, in a scratch
directory that is also its HOME and XDG_STATE_HOME, so whatever random
names reach a prompt stay inside it.

A turn of each kind, over and over:
  - voice: back at the editors, the voice editor plays a looped voice at
    key 5 and is left alone for QUIET seconds, then random keys (the first
    of which ends the voice);
  - song: F5, QUIET seconds alone, then random keys while the song plays
    on (edits, F6/F7/F8, whatever comes).
Reported: resident memory (slope of a least-squares line over the run,
after the first five minutes), CPU in the quiet windows of each kind, and
the audio engine's own counts from its log (blocks, late, short of samples).
F2 and F9 are left out of the keys: a saved song lets Esc end the program,
and a render would stop the playing song for its length.
Usage: soak.py TRACVOX [MINUTES] [SEED]"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "terminal"))
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
LOOPED = 17  # loops over bytes 1000..1433 in that module
NOBODY = 65534
QUIET = 30
KEYS_PER_TURN = 240
TICKS = os.sysconf("SC_CLK_TCK")

EDITOR_KEYS = ["Home", "Up", "PPage", "Left", "Right", "End", "Down", "NPage", "IC", "DC", "C-Home", "C-End",
               "C-PPage", "C-NPage", "M-t", "M-s", "M-r", "M-c", "M-x", "M-i", "M-d", "M-p", "M-u", "M-e", "M-u",
               "M-e", "M-m", "F1", "F3", "F4", "F5", "F6", "F7", "F8", "F10", "C-p", "C-l", '"', "Space",
               "BSpace", "0", "=", "Enter", "#", "+", "-", "P", "D", "E", "I", "L", "M", "N", "S", "V", "X", "Tab",
               "Tab", "p", "s", "l"]
DIALOG_KEYS = ["Y", "N", "y", "n", "Enter", "Enter", "Escape", "Space", "BSpace", ".", "-", "Left", "Right", "Up",
               "Down", "Home", "End", "DC", "IC", "PPage", "NPage", "Tab"]
QUIT_QUESTION = "Terminating will result in losing"


def random_key(pick):
    kind = pick.randrange(100)
    if kind < 45:
        return pick.choice(EDITOR_KEYS)
    if kind < 70:
        return pick.choice(DIALOG_KEYS)
    if kind < 78:
        return "ABCDEFGH"[pick.randrange(8)]
    if kind < 88:
        return str(pick.randrange(10))
    if kind < 91:
        return "M-" + str(pick.randrange(10))
    return chr(32 + pick.randrange(95))  # sent as text: printable keys, prompts' names


def ours(pid):
    try:
        return os.path.basename(os.readlink(f"/proc/{pid}/exe")) == "tracvox"
    except OSError:
        return False


def find_program(tmp):
    for _ in range(250):
        for entry in filter(str.isdigit, os.listdir("/proc")):
            try:
                if ours(entry) and os.readlink(f"/proc/{entry}/cwd") == os.path.realpath(tmp):
                    return int(entry)
            except OSError:
                continue
        time.sleep(0.02)
    raise AssertionError("the program is not running")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def rss_kb(pid):
    for line in open(f"/proc/{pid}/status"):
        if line.startswith("VmRSS:"):
            return int(line.split()[1])
    return 0


def ticking(pid):
    """The card's producer thread runs while the timer is fast: a voice plays."""
    threads = [open(f"{task}/comm").read().strip() for task in
               (f"/proc/{pid}/task/{t}" for t in os.listdir(f"/proc/{pid}/task"))]
    return threads.count("tracvox") > 1


def slope_kb_per_hour(samples):
    if len(samples) < 3:
        return 0.0
    n = len(samples)
    mean_t = sum(t for t, _ in samples) / n
    mean_r = sum(r for _, r in samples) / n
    var = sum((t - mean_t) ** 2 for t, _ in samples)
    cov = sum((t - mean_t) * (r - mean_r) for t, r in samples)
    return cov / var * 3600 if var else 0.0


class Soak:
    def __init__(self, binary, tmp, seed):
        self.binary, self.tmp = binary, tmp
        self.pick = random.Random(seed)
        self.rss = []  # (seconds since start, kB) of the program now running
        self.runs = []  # per program run: (seconds, first kB, last kB, slope kB/h, last log line)
        self.cpu = {"voice": [], "song": []}
        self.keys = 0
        self.load = []  # the machine's load average at each sample
        self.turns = {"voice": 0, "song": 0, "voice not looped": 0, "song refused": 0, "voice ended early": 0,
                      "song ended early": 0}
        self.refusals = []  # (kind, screen) of the turns whose sound did not start
        self.started = time.monotonic()
        self.session = None

    def command(self):
        prefix = []
        if os.getuid() == 0:
            prefix = ["setpriv", f"--reuid={NOBODY}", f"--regid={NOBODY}", "--clear-groups"]
        return prefix + [self.binary, "SONG.MOD"]

    def start(self):
        env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": "/dev/null", "HOME": self.tmp,
               "XDG_STATE_HOME": os.path.join(self.tmp, "state")}
        self.session = TmuxSession(self.command(), cwd=self.tmp, env=env)
        self.session.wait_settled(["IO-Port = 0220h"], absent=["Reading"])
        self.pid = find_program(self.tmp)
        self.run_started = time.monotonic()
        self.rss = []
        self.fresh = True  # unchanged: Esc would end it

    def log_line(self):
        path = os.path.join(self.tmp, "state", "tracvox", "tracvox.log")
        lines = [l for l in open(path, errors="replace")] if os.path.exists(path) else []
        audio = [l.strip() for l in lines if l.startswith("audio output:")]
        return audio[-1] if audio else "no audio figures in the log"

    def ended(self):
        seconds = time.monotonic() - self.run_started
        warm = [(t, r) for t, r in self.rss if t >= 300] or self.rss
        second_half = [(t, r) for t, r in self.rss if t >= seconds / 2] or self.rss
        first = self.rss[0][1] if self.rss else 0
        last = self.rss[-1][1] if self.rss else 0
        self.runs.append((seconds, first, last, slope_kb_per_hour(warm), slope_kb_per_hour(second_half),
                          self.log_line()))
        self.session.kill()
        self.session = None

    def alive(self):
        return ours(self.pid)

    def sample(self):
        if self.alive():
            self.rss.append((time.monotonic() - self.run_started, rss_kb(self.pid)))
            self.load.append(float(open("/proc/loadavg").read().split()[0]))

    def press(self, key):
        s = self.session
        if len(key) == 1:
            s.send_text(key)
        else:
            s.send(key)
        self.keys += 1
        # Keys typed right after Esc would be read as Alt with it.
        time.sleep(0.25 if key == "Escape" else 0.04 + self.pick.random() * 0.1)

    def screen_has(self, text):
        return any(text in line for line in self.session.screen())

    def to_editors(self):
        """Esc and Enter by turns until the quit question, answered N: the
        program is then at an editor. False when Esc ended the program."""
        for attempt in range(30):
            if not self.alive():
                return False
            if self.screen_has(QUIT_QUESTION):
                self.press("n")
                time.sleep(0.3)
                return True
            if self.screen_has("Press [SPACE] to continue"):
                self.press("Space")
            else:
                self.press("Escape" if attempt % 2 == 0 else "Enter")
            time.sleep(0.2)
        return self.alive()

    def ensure_running(self):
        """Back at an editor, restarting the program if it has ended."""
        if self.session is not None and (self.fresh or self.to_editors()):
            self.fresh = False
            return
        if self.session is not None:
            self.ended()
        self.start()

    def random_keys(self, count):
        for _ in range(count):
            if not self.alive():
                return
            if self.screen_has(QUIT_QUESTION):
                self.press("n")
                continue
            self.press(random_key(self.pick))
            if self.keys % 50 == 0:
                self.sample()

    def quiet(self, kind, still_playing):
        """The CPU over QUIET seconds without keys, counted when the sound
        played on to the end of them."""
        cpu0, t0 = cpu_seconds(self.pid), time.monotonic()
        for _ in range(QUIET // 5):
            time.sleep(5)
            self.sample()
        if self.alive() and still_playing():
            self.cpu[kind].append(100 * (cpu_seconds(self.pid) - cpu0) / (time.monotonic() - t0))
        else:
            self.turns[kind + " ended early"] += 1

    def looped_voice_shown(self):
        """The status line (row 25) shows a voice with a loop section."""
        status = self.session.screen()[24]
        return "Loop:" in status and "No loop" not in status and "Length:    0" not in status

    def voice_turn(self):
        self.ensure_running()
        if not self.screen_has("IO-Port"):
            self.press("Tab")
            time.sleep(0.3)
        self.press("End")
        for _ in range(27 - LOOPED):
            self.press("Left")
        time.sleep(0.2)
        if not self.looped_voice_shown():
            self.press("Home")  # random edits took that loop away: the first voice with one, then
        for _ in range(31):
            time.sleep(0.2)
            if self.looped_voice_shown():
                break
            self.press("Right")
        self.press("5")
        time.sleep(1.5)
        if not (self.alive() and ticking(self.pid)):
            self.turns["voice not looped"] += 1
            self.refusals.append(("voice", self.session.screen()))
            return
        self.turns["voice"] += 1
        self.quiet("voice", lambda: ticking(self.pid))

    def song_turn(self):
        self.ensure_running()
        self.press("F5")
        time.sleep(1.0)
        if not self.song_playing():
            self.turns["song refused"] += 1
            self.refusals.append(("song", self.session.screen()))
            return
        self.turns["song"] += 1
        self.quiet("song", self.song_playing)

    def song_playing(self):
        return self.session.screen()[4].startswith("PLAYING")

    def run(self, minutes):
        self.start()
        end = self.started + minutes * 60
        while time.monotonic() < end:
            for turn in (self.voice_turn, self.song_turn):
                turn()
                self.random_keys(KEYS_PER_TURN)
        self.ensure_running()
        self.quit()
        self.ended()

    def quit(self):
        """Esc (a playing song stops first), boxes answered, the quit question with Y."""
        for attempt in range(30):
            if not self.alive():
                break
            if self.screen_has(QUIT_QUESTION):
                self.press("y")
            elif self.screen_has("Press [SPACE] to continue"):
                self.press("Space")
            else:
                # A number field takes Esc as "clear"; Enter ends it.
                self.press("Escape" if attempt % 2 == 0 else "Enter")
            time.sleep(0.3)
        self.session.wait_exit(10)

    def report(self):
        wall = time.monotonic() - self.started
        print(f"soak: {wall / 60:.1f} min, {self.keys} keys, {len(self.runs)} program runs, turns {self.turns}")
        for i, (seconds, first, last, slope, late_slope, line) in enumerate(self.runs, 1):
            print(f"  run {i}: {seconds / 60:.1f} min, RSS {first} -> {last} kB, slope after 5 min {slope:+.0f} kB/h, "
                  f"over the second half {late_slope:+.0f} kB/h; {line}")
        for kind, screen in self.refusals[:3]:
            print(f"  a {kind} turn that did not start; its screen:")
            print("\n".join("    " + line for line in screen))
        if self.load:
            print(f"  machine load average: mean {sum(self.load) / len(self.load):.1f}, max {max(self.load):.1f}")
        for kind, values in self.cpu.items():
            if values:
                print(f"  CPU with the {kind} playing, keys idle: mean {sum(values) / len(values):.2f} %, "
                      f"max {max(values):.2f} % over {len(values)} windows of {QUIET} s")


def main():
    binary = os.path.realpath(sys.argv[1])
    minutes = float(sys.argv[2]) if len(sys.argv) > 2 else 60
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else 1
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as tmp:
        os.chmod(tmp, 0o777)
        shutil.copy(MODULE, os.path.join(tmp, "SONG.MOD"))
        os.chmod(os.path.join(tmp, "SONG.MOD"), 0o666)
        soak = Soak(binary, tmp, seed)
        try:
            soak.run(minutes)
        finally:
            if soak.session is not None:
                soak.ended()
            soak.report()


if __name__ == "__main__":
    main()
