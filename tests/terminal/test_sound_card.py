"""The sound card of the real binary in tmux, with SDL's dummy output and
the card forced to 220h; the card's WAV ports stand in for speaker and
microphone. Keys 1 and 8 play an unlooped voice of a real module: the
output file holds its bytes at both rates, each held for its tick's share of
48000 frames a second. A looped voice plays on while keys stay answered; the
key that ends it is executed. Space records from an input file, one stream
in time for the meter and the recording (at the ticks' rate: one frame a
tick, from where the meter stands); saved with F2, libxmp reads the input's
samples back. The terminal is as before after
each run."""
import os
import random
import shutil
import struct
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_voices_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
UNLOOPED, LOOPED = 1, 17  # voice 17 loops over bytes 1000..1433
TIMER_HZ, OUT_HZ = 1193180, 48000


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def raw_voices(data):
    """Each voice's bytes as the file holds them (made unsigned): libxmp
    clears the first word of some samples, the editor plays them as they are."""
    lengths = [2 * struct.unpack(">H", data[20 + 30 * i + 22:20 + 30 * i + 24])[0] for i in range(31)]
    offset = 1084 + 1024 * (max(data[952:1080]) + 1)
    voices = [None]
    for length in lengths:
        voices.append(bytes(b ^ 0x80 for b in data[offset:offset + length]))
        offset += length
    return voices


def frames_after(ticks, divisor):
    return ticks * divisor * OUT_HZ // TIMER_HZ


def held(samples, divisor, first_tick=0):
    """The output of one tick per sample, each held for its share of frames."""
    out = bytearray()
    for i, sample in enumerate(samples, first_tick):
        out += bytes([sample]) * (frames_after(i + 1, divisor) - frames_after(i, divisor))
    return bytes(out)


def wav_frames(path):
    with wave.open(path) as w:
        expect(w.getframerate() == OUT_HZ and w.getnchannels() == 1 and w.getsampwidth() == 1, "48000 Hz mono 8-bit")
        return w.readframes(w.getnframes())


def wait_until_still(path, timeout=10.0):
    """The output file once it has stopped growing."""
    deadline = time.monotonic() + timeout
    last = None
    while time.monotonic() < deadline:
        time.sleep(0.3)
        size = os.path.getsize(path) if os.path.exists(path) else 0
        if size == last and size > 44:
            return wav_frames(path)
        last = size
    raise AssertionError("the output file kept growing")


class Run:
    """The program started from a shell, the terminal's modes noted first."""

    def __init__(self, session, tmp, binary, env):
        self.s, self.tmp = session, tmp
        line = " ".join(f"{k}={v}" for k, v in env.items())
        self.s.send_text(f"stty -g > before.txt; clear; {line} {binary} COPY.MOD")
        self.s.send("Enter")
        port = env.get("TRACVOX_SB", "220")
        self.s.wait_settled([f"IO-Port = 0{port}h", "Voices : 27/31"], absent=["Reading"])

    def go_to(self, slot):
        self.s.send("Home")
        row, column = divmod(slot - 1, 3)
        self.s.send(*(["Down"] * row + ["Right"] * column))
        return self.s.wait_settled(lambda ls: ls[24].startswith(f"{slot:2}."))

    def quit_and_check_terminal(self, changed=False):
        self.s.send("Escape")
        if changed:
            self.s.wait_for("press [Y] to confirm")
            self.s.send_text("y")
        # Typed too soon after Esc, the next key would read as Alt with it.
        self.s.wait_for(lambda ls: not any("IO-Port" in l for l in ls))
        self.s.send_text("echo status=$?; stty -g > after.txt; echo done")
        self.s.send("Enter")
        self.s.wait_for("status=0")
        self.s.wait_for(lambda ls: any(l.strip() == "done" for l in ls))
        before = open(os.path.join(self.tmp, "before.txt")).read()
        after = open(os.path.join(self.tmp, "after.txt")).read()
        expect(before == after, "terminal modes restored")
        expect(not any("IO-Port" in l for l in self.s.screen()), "the full screen has gone")


def check_playback(binary, tmp, original):
    out = os.path.join(tmp, "out.wav")
    with TmuxSession(["bash", "--norc", "--noprofile", "-i"], cwd=tmp) as s:
        s.wait_for(lambda ls: any(l.strip() for l in ls))
        run = Run(s, tmp, binary, {"SDL_AUDIODRIVER": "dummy", "TRACVOX_SB": "220", "TRACVOX_SB_OUT": out})
        raw = raw_voices(open(MODULE, "rb").read())
        voice = raw[UNLOOPED]
        s.send_text("1")
        first = wait_until_still(out)
        expect(first == held(voice, 149), "key 1: the voice's bytes at 8000 Hz (divisor 149)")
        s.send_text("8")
        lines = s.wait_settled(["Current  :16000 Hz (C-)"])
        both = wait_until_still(out)
        expect(both[len(first):] == held(voice, 74), "key 8: the voice's bytes at 16000 Hz (divisor 74)", lines)
        expect(len(both) == frames_after(len(voice), 149) + frames_after(len(voice), 74), "L x 48000 x d / 1193180")

        # A looped voice plays until a key, and that key is carried out.
        run.go_to(LOOPED)
        start = len(both)
        s.send_text("5")  # key 5: seven half-tones above the base rate
        lines = s.wait_settled(["Hz (G-)"])
        rate = int(lines[21][38:43])
        time.sleep(1.0)
        growing = os.path.getsize(out)
        time.sleep(0.5)
        expect(os.path.getsize(out) > growing, "the looped voice still plays", lines)
        s.send("Right")
        s.wait_settled(lambda ls: ls[24].startswith(f"{LOOPED + 1:2}."))
        played = wait_until_still(out)[start:]
        looped = original[LOOPED]
        first_pass = raw[LOOPED]
        loop_start, loop_end = looped["loop"]
        divisor = TIMER_HZ // rate
        ticks = 0
        expected = bytearray()
        while len(expected) < len(played):
            section = first_pass if ticks == 0 else first_pass[loop_start:loop_end]
            expected += held(section, divisor, ticks)
            ticks += len(section)
        diff = next((i for i, (a, b) in enumerate(zip(played, expected)) if a != b), None)
        expect(diff is None, f"the first pass, then the loop section without a gap (differs at frame {diff}"
               f" of {len(played)}: {played[diff - 5:diff + 5] if diff else b''} / {bytes(expected[diff - 5:diff + 5]) if diff else b''})")
        expect(len(played) > 1.5 * OUT_HZ, "and it went on for longer than a second and a half")

        # Esc ends a looped voice too, and is carried out: the program ends.
        run.go_to(LOOPED)
        s.send_text("5")
        s.wait_settled(["Hz (G-)"])
        growing = os.path.getsize(out)
        time.sleep(0.5)
        expect(os.path.getsize(out) > growing, "the looped voice plays again")
        run.quit_and_check_terminal()


CARD_HZ = 8008  # the ticks' rate at divisor 149 (8000 Hz), rounded up: one file frame a tick


def write_input(path, samples):
    with wave.open(path, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(CARD_HZ)
        w.writeframes(bytes(samples))


def recorded_voice(binary, tmp, source, keys, slot):
    """Records into the slot from the input file (keys answer the input
    level dialog), saves with F2; the saved voice as libxmp reads it."""
    with TmuxSession(["bash", "--norc", "--noprofile", "-i"], cwd=tmp) as s:
        s.wait_for(lambda ls: any(l.strip() for l in ls))
        run = Run(s, tmp, binary, {"SDL_AUDIODRIVER": "dummy", "TRACVOX_SB": "220", "TRACVOX_SB_IN": source})
        run.go_to(slot)
        s.send("Space")
        lines = s.wait_settled(["I N P U T - L E V E L", "any other key to start normal-recording."])
        keys(s, lines)
        s.wait_settled(lambda ls: not any("I N P U T" in l for l in ls))
        s.send("F2")
        s.wait_settled(lambda ls: ls[24].rstrip().endswith("√"))
        run.quit_and_check_terminal()
    return ([None] + read_voices_with_libxmp(open(os.path.join(tmp, "COPY.MOD"), "rb").read()))[slot]


def stretch_in(voice, source_samples):
    """Where in the input the voice's bytes stand as one unbroken stretch."""
    got = bytes(voice["samples"])
    offset = bytes(source_samples).find(got[:64])
    expect(offset >= 0 and got == bytes(source_samples[offset:offset + len(got)]),
           f"the voice is one stretch of the input, one frame a tick (found at {offset})")
    return offset


def check_recording(binary, tmp, original):
    # Three seconds of noise: the meter has something to show, and a stretch
    # of it is found at one place only.
    rng = random.Random(26)
    noise = [rng.randrange(256) for _ in range(3 * CARD_HZ)]
    source = os.path.join(tmp, "in.wav")
    write_input(source, noise)

    def normal(s, lines):
        meter = lines[16][17:61]
        expect(meter.count("▓") > 3, "the meter shows the input's level", lines)
        s.send_text("r")

    voice = recorded_voice(binary, tmp, source, normal, UNLOOPED)
    stretch_in(voice, noise)
    expect(voice["length"] == original[UNLOOPED]["length"] and voice["loop"] is None, "length kept, no loop")
    expect(voice["name"] == original[UNLOOPED]["name"], "the name kept")


def check_triggered_recording(binary, tmp):
    """Two seconds of silence, then a burst: a triggered recording skips the
    silence, as the meter read it, and holds the burst from its start."""
    rng = random.Random(27)
    silence = 2 * CARD_HZ
    samples = [128] * silence + [255] + [rng.randrange(256) for _ in range(2 * CARD_HZ)]
    source = os.path.join(tmp, "burst.wav")
    write_input(source, samples)
    shutil.copy(MODULE, os.path.join(tmp, "COPY.MOD"))
    voice = recorded_voice(binary, tmp, source, lambda s, lines: s.send("Enter"), UNLOOPED)
    offset = stretch_in(voice, samples)
    expect(silence < offset <= silence + 4, f"the voice begins just after the burst's first sample (at {offset})")


def check_stray_esc(binary, tmp):
    """An Esc typed while the done signal sounds (it sounds for 285 ms after
    the last sample) is dropped with the keys typed during the recording."""
    source = os.path.join(tmp, "quiet.wav")
    with wave.open(source, "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(1)
        w.setframerate(8000)
        w.writeframes(bytes([128]) * 8000)
    with TmuxSession(["bash", "--norc", "--noprofile", "-i"], cwd=tmp) as s:
        s.wait_for(lambda ls: any(l.strip() for l in ls))
        # The card at its other port works alike.
        run = Run(s, tmp, binary, {"SDL_AUDIODRIVER": "dummy", "TRACVOX_SB": "240", "TRACVOX_SB_IN": source})
        run.go_to(UNLOOPED)
        seconds = 5908 * 149 / TIMER_HZ

        def esc_dropped(offset):
            s.send("Space")
            s.wait_settled(["any other key to start normal-recording."])
            s.send_text("r")
            time.sleep(seconds + offset)
            s.send("Escape")
            s.wait_settled(lambda ls: not any("I N P U T" in l for l in ls))
            # A key with a visible effect: once it shows, the Esc had its turn
            # (sent once an Esc left over would have settled on its own).
            time.sleep(0.1)
            s.send("Right")
            # An Esc that got through opens the quit question, which takes
            # the Right key as its answer, No: the cursor stays.
            try:
                s.wait_for(lambda ls: ls[24].startswith(f"{UNLOOPED + 1:2}."), timeout=3.0)
            except AssertionError:
                return False
            s.send("Left")
            s.wait_settled(lambda ls: ls[24].startswith(f"{UNLOOPED:2}."))
            return True

        for offset in (0.05, 0.1, 0.15):
            # On a loaded machine tmux may deliver the Esc after the signal
            # (then it is a key like any other): the offsets stay 135 ms or
            # more inside it (its last milliseconds are tried on the manual
            # clock of the unit tests), and up to four tries, as the flush
            # that keeps the Esc fails every time.
            expect(any(esc_dropped(offset) for _ in range(4)), f"the Esc {offset} s after the recording is dropped",
                   s.screen())
        run.quit_and_check_terminal(changed=True)


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(MODULE, os.path.join(tmp, "COPY.MOD"))
        original = [None] + read_voices_with_libxmp(open(MODULE, "rb").read())
        check_playback(binary, tmp, original)
        check_recording(binary, tmp, original)
        check_triggered_recording(binary, tmp)
        check_stray_esc(binary, tmp)
    print("ok")


if __name__ == "__main__":
    main()
