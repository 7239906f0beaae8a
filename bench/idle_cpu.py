"""Idle CPU of the real binary: started in tmux on a real module with SDL's
dummy audio driver (whose thread wakes like a device's), left alone for 20 s
in each editor. Reports the CPU time used and the context switches of all
its threads (every wake-up is one). Usage: idle_cpu.py TRACVOX [SECONDS]"""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "terminal"))
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
TICKS = os.sysconf("SC_CLK_TCK")


def usage(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / TICKS
    switches = 0
    for status in glob.glob(f"/proc/{pid}/task/*/status"):
        for line in open(status):
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                switches += int(line.split()[1])
    threads = len(glob.glob(f"/proc/{pid}/task/*"))
    return cpu, switches, threads


def measure(pid, seconds, what):
    cpu0, sw0, _ = usage(pid)
    time.sleep(seconds)
    cpu1, sw1, threads = usage(pid)
    wakes = f"{sw1 - sw0} wake-ups" if sw1 >= sw0 else "threads ended"
    print(f"{what}: {100 * (cpu1 - cpu0) / seconds:.2f} % CPU, {wakes} in {seconds} s, {threads} threads left")


def main():
    binary = os.path.realpath(sys.argv[1])
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 20
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(MODULE, os.path.join(tmp, "IDLEBENCH.MOD"))
        env = {"SDL_AUDIODRIVER": "dummy", "TRACVOX_SB": "220"}
        with TmuxSession([binary, "IDLEBENCH.MOD"], cwd=tmp, env=env) as s:
            s.wait_settled(["IO-Port = 0220h", "Voices : 27/31"], absent=["Reading"])
            pid = int(subprocess.run(["pgrep", "-f", f"^{binary} IDLEBENCH.MOD"], capture_output=True,
                                     text=True).stdout.split()[0])
            s.send_text("x")  # the unknown-key tone opens the audio device
            time.sleep(0.3)
            measure(pid, 2, "first 2 s after a click (device open, then closing)")
            measure(pid, seconds, "voice editor, idle")
            s.send("Tab")
            time.sleep(2)
            measure(pid, seconds, "sequence editor, idle")


if __name__ == "__main__":
    main()
