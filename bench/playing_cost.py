"""What the whole song costs while it plays: the real binary on a
pseudo-terminal of its own (TERM=screen, 16 colours), the sequence editor
on a real module, SDL's dummy audio driver (whose thread wakes like a
device's), F5 and then SECONDS (20) left alone. Prints the CPU used (all
threads) and the bytes a second sent to the terminal, for each binary given,
in turns, ROUNDS (3) times, so that builds with and without a feature are
measured side by side on the same module.

    python3 bench/playing_cost.py [--seconds S] [--rounds N] TRACVOX [TRACVOX ...]
"""
import argparse
import os
import select
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "terminal"))
from pty_session import PtySession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
F5 = "\x1b[15~"
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_seconds(pid):
    fields = open(f"/proc/{pid}/stat").read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS


def bytes_during(session, seconds):
    count = 0
    deadline = time.monotonic() + seconds
    while (left := deadline - time.monotonic()) > 0:
        ready, _, _ = select.select([session.fd], [], [], left)
        if ready:
            count += len(os.read(session.fd, 65536))
    return count


def measure(binary, module, seconds):
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copyfile(module, os.path.join(tmp, "SONG.MOD"))
        env = {"TERM": "screen", "SDL_AUDIODRIVER": "dummy"}
        with PtySession([binary, "SONG.MOD", "/SEQ"], cwd=tmp, env=env) as p:
            p.read_until_quiet(quiet=1.0)
            os.write(p.fd, F5.encode())
            bytes_during(p, 1.0)  # the start of play settles
            cpu0 = cpu_seconds(p.pid)
            sent = bytes_during(p, seconds)
            cpu = cpu_seconds(p.pid) - cpu0
    return 100 * cpu / seconds, sent / seconds


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--module", default=MODULE)
    parser.add_argument("binaries", nargs="+")
    args = parser.parse_args()
    results = {b: [] for b in args.binaries}
    for _ in range(args.rounds):
        for binary in args.binaries:
            results[binary].append(measure(os.path.abspath(binary), args.module, args.seconds))
    for binary, runs in results.items():
        cpus = ", ".join(f"{c:.2f}" for c, _ in runs)
        rates = ", ".join(f"{r:.0f}" for _, r in runs)
        print(f"{binary}: CPU % {cpus} (mean {sum(c for c, _ in runs) / len(runs):.2f}); "
              f"bytes/s {rates} (mean {sum(r for _, r in runs) / len(runs):.0f})")


if __name__ == "__main__":
    main()
