"""CPU and pacing of the sound card in the real binary, with SDL's dummy
audio driver (a device thread at the real pace) and the card at 220h:
  - a looped voice playing at twice the base rate 11025 Hz (22050 Hz,
    divisor 54): CPU over 10 s, and the ticks counted in the output WAV port
    against the wall clock (22095.9 a second);
  - the level meter reading the input for 10 s (from a file, and with no
    input device: silence at the clock's pace).
The exact pacing is measured in tick_source_bench.cpp.
Usage: sound_card_cpu.py TRACVOX"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "terminal"))
from idle_cpu import usage  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
LOOPED = 17


def frames(path):
    # The header is brought up to date only after a transfer; the size grows as it goes.
    return os.path.getsize(path)


def cpu_over(pid, seconds):
    cpu0 = usage(pid)[0]
    time.sleep(seconds)
    return 100 * (usage(pid)[0] - cpu0) / seconds


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory(ignore_cleanup_errors=True) as tmp:
        shutil.copy(MODULE, os.path.join(tmp, "CARDBENCH.MOD"))
        with wave.open(os.path.join(tmp, "in.wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(1)
            w.setframerate(8000)
            w.writeframes(bytes((i * 7) % 256 for i in range(8000 * 30)))
        out = os.path.join(tmp, "out.wav")
        env = {"SDL_AUDIODRIVER": "dummy", "TRACVOX_SB": "220", "TRACVOX_SB_OUT": out,
               "TRACVOX_SB_IN": os.path.join(tmp, "in.wav")}
        with TmuxSession([binary, "CARDBENCH.MOD", "/R11025"], cwd=tmp, env=env) as s:
            s.wait_settled(["IO-Port = 0220h", "Voices : 27/31"], absent=["Reading"])
            pid = int(subprocess.run(["pgrep", "-f", f"^{binary} CARDBENCH.MOD"], capture_output=True,
                                     text=True).stdout.split()[0])
            s.send("End")
            s.send(*["Left"] * (27 - LOOPED))
            s.wait_settled(lambda ls: ls[24].startswith(f"{LOOPED}."))
            s.send_text("8")
            s.wait_settled(["22050 Hz (C-)"])
            time.sleep(1)
            f0, t0 = frames(out), time.monotonic()
            cpu = cpu_over(pid, 10)
            f1, t1 = frames(out), time.monotonic()
            ticks = (f1 - f0) * 1193180 / 54 / 48000
            print(f"looped voice at 22050 Hz: {cpu:.2f} % CPU over 10 s; about {ticks / (t1 - t0):.0f} ticks a second"
                  " by the output file (written in blocks of 4096 frames)")
            s.send("Home")
            s.wait_settled(lambda ls: ls[24].startswith(" 1."))
            s.send("Space")
            s.wait_settled(["I N P U T - L E V E L"])
            time.sleep(1)
            print(f"level meter (input from a file at 8000 Hz): {cpu_over(pid, 10):.2f} % CPU over 10 s")
            s.send("Escape")
            s.wait_settled(lambda ls: not any("I N P U T" in l for l in ls))
        env.pop("TRACVOX_SB_OUT")
        env.pop("TRACVOX_SB_IN")
        with TmuxSession([binary, "CARDBENCH.MOD"], cwd=tmp, env=env) as s:
            s.wait_settled(["IO-Port = 0220h", "Voices : 27/31"], absent=["Reading"])
            pid = int(subprocess.run(["pgrep", "-f", f"^{binary} CARDBENCH.MOD"], capture_output=True,
                                     text=True).stdout.split()[0])
            s.send("Space")
            s.wait_settled(["I N P U T - L E V E L"])
            time.sleep(1)
            print(f"level meter (no input device: silence at 48000 a second): {cpu_over(pid, 10):.2f} % CPU over 10 s")
            s.send("Escape")
            s.wait_settled(lambda ls: not any("I N P U T" in l for l in ls))


if __name__ == "__main__":
    main()
