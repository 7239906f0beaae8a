"""The voice editor of the real binary in tmux, on a copy of a real module
with 27 voices in 31 slots. A user checks the list and the status line,
moves around, edits one voice's name, volume and loop, runs the volume
change, maximising, echo, modulation and the noise gate on voices with
data, inserts a silent voice into an empty slot, clears an empty slot's
name, deletes a voice, saves with F2 and quits. libxmp then reads every
change back from the saved file, and every voice not touched as it was."""
import math
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_voices_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
SLOTS = 31
RATE = 8000  # the base rate without /R

# The voices each step works on (all hold data in the module, except the last three).
PARAMETERS, VOLUME, MAXIMISE, ECHO, MODULATE, GATE, DELETED = 4, 2, 17, 6, 7, 8, 5
INSERTED, NAME_CLEARED = 28, 29


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def percent(volume):
    return int(math.floor(volume * 1.5625 + 0.5))


def status_line(slot, voice, mark):
    """Row 25 of the voice editor as the voice should show it."""
    length = voice["length"]
    loop = voice["loop"]
    shown_loop = "  No loop  " if loop is None else f"{loop[0]:05}-{loop[1]:05}"
    return (f"{slot:2}.Instr.:{voice['name']:<22}│Length:{length:5}≈{length / RATE:5.2f}s"
            f"│Vol:{percent(voice['volume']):3}│Loop:{shown_loop}║{mark}")


def list_entry(lines, slot):
    column = 3 + 25 * ((slot - 1) % 3)
    return lines[6 + (slot - 1) // 3][column:column + 22]


def current(slot):
    return lambda lines: lines[24].startswith(f"{slot:2}.")


def shows(*texts, absent=()):
    return lambda lines: (all(any(t in line for line in lines) for t in texts)
                          and not any(t in line for t in absent for line in lines))


def audible(voice):
    """The samples up to the loop end: libxmp writes a few guard samples after it."""
    return voice["samples"][:voice["loop"][1]] if voice["loop"] else voice["samples"]


# The effects as a user expects them to work, on unsigned samples centred on 128.
def scaled(samples, percentage):
    factor = percentage / 100
    return bytes(min(max(int((s - 128) * factor) + 128, 0), 255) for s in samples)


def echoed(samples, delay):
    out = bytearray(samples)
    for i in range(delay, len(out)):
        out[i] = (out[i - delay] + out[i]) >> 1
    return bytes(out)


def modulated(samples, hz):
    omega = 2 * math.pi * hz / RATE
    return bytes(min(int(math.sin(i * omega) * (s - 128) + 128), 255) for i, s in enumerate(samples))


def gated(samples, min_level, window):
    out = bytearray(samples)
    start = 0
    while start <= len(out):
        i = start
        while i < len(out) and abs(out[i] - 128) < min_level:
            i += 1
        if i - start > window:
            end = min(i + 1, len(out))
            out[start:end] = bytes([128]) * (end - start)
        start = i + 1
    return bytes(out)


class Editor:
    """The running program and the screens a user waits for."""

    def __init__(self, session, voices):
        self.s = session
        self.voices = voices  # what each slot should now hold, 1-based
        self.mark = "√"

    def check_status(self, slot):
        lines = self.s.wait_settled(current(slot))
        expected = status_line(slot, self.voices[slot], self.mark)
        expect(lines[24].rstrip() == expected, f"status line of voice {slot}:\n{expected}", lines)
        expect(list_entry(lines, slot) == f"{self.voices[slot]['name']:<22}", f"list entry of voice {slot}", lines)
        return lines

    def move(self, key, slot):
        self.s.send(key)
        return self.check_status(slot)

    def go_to(self, slot):
        self.move("Home", 1)
        row, column = divmod(slot - 1, 3)
        for step in range(row):
            self.move("Down", 1 + 3 * (step + 1))
        for step in range(column):
            self.move("Right", 1 + 3 * row + step + 1)

    def answer(self, *values):
        for value in values:
            if str(value):
                self.s.send_text(str(value))
            self.s.send("Enter")

    def effect(self, key, title, field_row, proposal, *values):
        """Opens an effect's dialog, checks the proposed value, enters the values
        and waits until the dialog has gone; returns the proposal's text."""
        self.s.send_text(key)
        lines = self.s.wait_settled(shows(title))
        expect(proposal in lines[field_row - 1], f"{title} proposes {proposal}", lines)
        self.answer(*values)
        self.s.wait_settled(shows(absent=[title]))


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "COPY.MOD")
        shutil.copy(MODULE, copy)
        original = [None] + read_voices_with_libxmp(open(MODULE, "rb").read())
        expect(len(original) == SLOTS + 1, "31 voice slots in the module")
        peak = max(abs(s - 128) for s in original[MAXIMISE]["samples"])
        proposal = f"{128 / peak * 100:13.8f}".strip()

        with TmuxSession([binary, "COPY.MOD"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            ed = Editor(s, [dict(v) if v else None for v in original])
            lines = s.wait_settled(shows("╔╡adventures", "Voices : 27/31", absent=["Reading"]))
            for slot in range(1, SLOTS + 1):
                expect(list_entry(lines, slot) == f"{original[slot]['name']:<22}", f"voice {slot} in the list", lines)
            ed.check_status(1)

            # Moving never passes the edges; End goes to the last voice with data.
            for key, slot in (("Left", 1), ("Up", 1), ("Right", 2), ("Down", 5), ("Down", 8), ("End", 27),
                              ("Down", 30), ("Down", 30), ("Right", 31), ("Right", 31), ("Up", 28),
                              ("Left", 27), ("Home", 1)):
                ed.move(key, slot)
            ed.go_to(PARAMETERS)  # volume 32 shows as 50
            ed.go_to(MAXIMISE)  # a voice with a loop

            # P: a new name, volume 75 % and a loop from byte 100 to 301 (whole words: 100-300).
            ed.go_to(PARAMETERS)
            s.send_text("p")
            lines = s.wait_settled(shows("Name of voice:", "Volume     :", "Loop-start :"))
            expect(lines[9][38:60] == f"{original[PARAMETERS]['name']:<22}", "the name proposed", lines)
            s.send_text("hi-hat, quieter")
            s.send("Enter")
            lines = s.wait_settled(lambda l: l[13][38:43] == "50   ")
            ed.answer(75, 100, 301)
            s.wait_settled(shows(absent=["Name of voice:"]))
            ed.voices[PARAMETERS].update(name="hi-hat, quieter", volume=48, loop=(100, 300))
            ed.mark = "‼"
            ed.check_status(PARAMETERS)

            # The effects change samples only: the status lines stay as they were.
            ed.go_to(VOLUME)
            ed.effect("v", "CHANGE VOLUME", 12, "100.00000000", 50)
            ed.check_status(VOLUME)
            ed.go_to(MAXIMISE)
            ed.effect("d", "CHANGE VOLUME", 12, proposal, "")
            ed.check_status(MAXIMISE)
            ed.go_to(ECHO)
            ed.effect("e", "CREATE ECHO", 12, "1000", 100)
            ed.check_status(ECHO)
            ed.go_to(MODULATE)
            ed.effect("m", "MODULATE VOICE", 12, "60.00000000", 440)
            ed.check_status(MODULATE)
            ed.go_to(GATE)
            ed.effect("n", "ELIMINATE NOISE", 12, "3", 10, 50)
            ed.check_status(GATE)

            # Ins on a voice with data is refused; on an empty slot it makes a silent voice.
            s.send("IC")
            s.wait_settled(shows("Can't overwrite existing voice"))
            s.send("Space")
            s.wait_settled(shows(absent=["Can't overwrite"]))
            ed.check_status(GATE)
            ed.go_to(INSERTED)
            s.send("IC")
            s.wait_settled(shows("-- INSERT VOICE --", "Which length (60-"))
            ed.answer(1200)
            s.wait_settled(shows("Voices : 28/31", absent=["INSERT VOICE"]))
            ed.voices[INSERTED].update(name=" -  {unused}", volume=64, length=1200, samples=bytes([128]) * 1200)
            ed.check_status(INSERTED)

            # Del on an empty slot clears its name without asking; on a voice with data it asks.
            ed.move("Right", NAME_CLEARED)
            s.send("DC")
            s.wait_settled(lambda l: l[24][10:32] == " " * 22)
            ed.voices[NAME_CLEARED]["name"] = ""
            lines = ed.check_status(NAME_CLEARED)
            expect(not shows("DELETE VOICE")(lines), "no question for an empty slot", lines)
            ed.go_to(DELETED)
            s.send("DC")
            s.wait_settled(shows("DELETE VOICE", "This voice will be deleted."))
            s.send_text("y")
            # The panel counts up to the highest slot with data, which is still the inserted one.
            s.wait_settled(shows("Voices : 28/31", absent=["DELETE VOICE"]))
            ed.voices[DELETED].update(name="", volume=0, length=0, loop=None, samples=b"")
            ed.check_status(DELETED)
            ed.move("End", INSERTED)

            s.send("F2")
            ed.mark = "√"
            s.wait_settled(lambda l: l[24].rstrip().endswith("√") and not shows("SAMPLE-DATA")(l))
            ed.check_status(INSERTED)
            s.send("Escape")
            code = s.wait_exit()
            expect(code == 0, f"Esc after F2 ends without asking (exit {code})", s.screen())

        saved = [None] + read_voices_with_libxmp(open(copy, "rb").read())
    expect(len(saved) == SLOTS + 1, "31 voice slots in the saved file")

    def same_figures(slot):
        for field in ("name", "volume", "length", "loop"):
            expect(saved[slot][field] == ed.voices[slot][field],
                   f"voice {slot} {field}: {saved[slot][field]!r}, expected {ed.voices[slot][field]!r}")

    changed = {
        VOLUME: scaled(original[VOLUME]["samples"], 50),
        MAXIMISE: scaled(original[MAXIMISE]["samples"], float(proposal)),
        ECHO: echoed(original[ECHO]["samples"], 100),
        GATE: gated(original[GATE]["samples"], 10, 50),
    }
    for slot, samples in changed.items():
        same_figures(slot)
        want = samples[:len(audible(saved[slot]))]
        expect(audible(saved[slot]) == want, f"voice {slot}: the processed samples")
        expect(want != audible(original[slot])[:len(want)], f"voice {slot}: the effect changed the samples")

    # The sine is computed in floating point: one step either way is allowed.
    same_figures(MODULATE)
    got, want = saved[MODULATE]["samples"], modulated(original[MODULATE]["samples"], 440)
    expect(got[0] == 128, "a modulated voice starts silent")
    expect(all(abs(a - b) <= 1 for a, b in zip(got, want)), "voice 7: the modulated samples")
    expect(sum(a != b for a, b in zip(got, original[MODULATE]["samples"])) > len(got) // 2,
           "voice 7: modulation changed the samples")

    same_figures(PARAMETERS)
    expect(audible(saved[PARAMETERS]) == original[PARAMETERS]["samples"][:300], "voice 4: samples kept")
    for slot in (INSERTED, DELETED, NAME_CLEARED):
        same_figures(slot)
        expect(saved[slot]["samples"] == ed.voices[slot]["samples"], f"voice {slot}: samples")
    touched = set(changed) | {MODULATE, PARAMETERS, INSERTED, DELETED, NAME_CLEARED}
    for slot in set(range(1, SLOTS + 1)) - touched:
        expect(saved[slot] == original[slot], f"voice {slot} kept as it was")
    print("voice editor on a module in tmux: ok")


if __name__ == "__main__":
    main()
