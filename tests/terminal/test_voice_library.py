"""The voice library of the real binary in tmux, with the sound card forced.
A user saves all voices of a real module as voice files, quits, creates a
new song of the same name in another directory, loads all voices into it
(its one slot), then on voice 2 browses the directory of voice files,
searches a voice by a word of its name, auditions it, and loads it with
Space. libxmp then reads the saved new song: both voices as in the module."""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_voices_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bomberclone/music/cinderella_clown.mod"
SEARCHED = 11  # "Presented at Spoletium"


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def shows(*texts, absent=()):
    return lambda lines: (all(any(t in line for line in lines) for t in texts)
                          and not any(t in line for t in absent for line in lines))


def audible(voice):
    """The samples up to the loop end: libxmp writes a few guard samples after it."""
    return voice["samples"][:voice["loop"][1]] if voice["loop"] else voice["samples"]


def voice_file(voice, file_bytes):
    """The voice file's header fields and samples."""
    header, samples = file_bytes[:33], file_bytes[33:]
    name = header[4:26].split(b"\0")[0].decode("latin-1")
    return name, header[32], samples


def main():
    binary = os.path.realpath(sys.argv[1])
    env = {"TRACVOX_SB": "220"}
    original = [None] + read_voices_with_libxmp(open(MODULE, "rb").read())
    used = [slot for slot in range(1, 32) if original[slot] and original[slot]["length"]]
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(MODULE, os.path.join(tmp, "COPY.MOD"))

        # S, all voices, into the directory offered: one file per slot with data.
        with TmuxSession([binary, "COPY.MOD"], cwd=tmp, env=env) as s:
            s.wait_settled(shows("Voices :", absent=["Reading"]))
            s.send_text("s")
            s.wait_settled(shows("===> Save .VCE voice file <===", "<A>      Save all voices"))
            s.send_text("a")
            s.wait_settled(shows("Enter path-specification"))
            s.send("Enter")
            s.wait_settled(shows(absent=["===> Save", "Enter path-specification"]))
            s.send("Escape")
            expect(s.wait_exit() == 0, "an unchanged song quits at once", s.screen())
        files = sorted(f for f in os.listdir(tmp) if f.startswith("COPY.V"))
        expect(files == [f"COPY.V{slot:02}" for slot in used], f"voice files {files}")
        for slot in used:
            name, volume, samples = voice_file(original[slot], open(os.path.join(tmp, f"COPY.V{slot:02}"), "rb").read())
            expect(name == original[slot]["name"] and volume == original[slot]["volume"], f"voice {slot}: header")
            expect(samples[:len(audible(original[slot]))] == audible(original[slot]), f"voice {slot}: samples")

        # A new long song COPY elsewhere: L, all voices from the first directory.
        new = os.path.join(tmp, "new")
        os.mkdir(new)
        with TmuxSession([binary, "COPY", "/C"], cwd=new, env=env) as s:
            s.wait_for("(l/s)?")
            s.send_text("l")
            s.wait_settled(shows("Voices :", ".Instr.:"))
            s.send_text("l")
            s.wait_settled(shows("===> Load .VCE voice file <==="))
            s.send_text("a")
            s.wait_settled(shows("Enter path-specification"))
            s.send("Escape", pause=0.1)  # a lone Esc, not Alt with the next key
            s.send_text("..")
            s.send("Enter")
            lines = s.wait_settled(shows(absent=["===> Load", "Enter path-specification"]))
            expect(lines[24].startswith(" 1.Instr.:" + original[1]["name"]), "voice 1 loaded", lines)

            # Voice 2, L, one voice: the browser on the first directory.
            s.send("Right")
            s.wait_settled(lambda l: l[24].startswith(" 2."))
            s.send_text("l")
            s.wait_settled(shows("<O>      Load active voice only"))
            s.send_text("o")
            s.wait_settled(shows("Enter path-specification"))
            s.send("Escape", pause=0.1)  # a lone Esc, not Alt with the next key
            s.send_text("..")
            s.send("Enter")
            lines = s.wait_settled(shows("[ESC]: Abort; [SPACE]: Select"))
            listed = [line[5:17].strip() for line in lines[9:22] if line[5:17].strip()]
            expect(len(listed) == min(13, len(used)) and all(f.startswith("COPY.V") for f in listed),
                   f"the voice files listed: {listed}", lines)

            # Search a word of the name, typed in lower case.
            s.send_text("s")
            s.wait_settled(shows("* Search for file- or voice-name *"))
            s.send_text("spoletium")
            s.send("Enter")
            lines = s.wait_settled(shows("[SPACE]: Select", absent=["Search for"]))
            expect(lines[9][5:17].strip() == f"COPY.V{SEARCHED}", "the found entry on the first line", lines)
            expect("PRESENTED AT SPOLETIUM" in lines[9], "its voice name in upper case", lines)
            expect(f"{33 + original[SEARCHED]['length']:04X} bytes" in lines[9], "its file length", lines)

            # Audition at two pitches; the browser stays.
            s.send_text("0")
            s.send_text("9")
            lines = s.wait_settled(shows("[SPACE]: Select"))
            expect(not shows("ERROR !!")(lines), "no error while auditioning", lines)

            s.send("Space")
            lines = s.wait_settled(lambda l: l[24].startswith(" 2.Instr.:Presented at Spoletium"))
            expect(not shows("[SPACE]: Select")(lines), "the browser is gone", lines)
            expect("Voices :  2/31" in lines[2], "two voices counted", lines)
            s.send("F2")
            s.wait_settled(lambda l: l[24].rstrip().endswith("√"))
            s.send("Escape")
            expect(s.wait_exit() == 0, "quits after the save", s.screen())

        saved = [None] + read_voices_with_libxmp(open(os.path.join(new, "COPY.MOD"), "rb").read())
    for slot, source in ((1, 1), (2, SEARCHED)):
        for field in ("name", "volume", "length", "loop"):
            expect(saved[slot][field] == original[source][field],
                   f"voice {slot} {field}: {saved[slot][field]!r}, expected {original[source][field]!r}")
        expect(audible(saved[slot]) == audible(original[source]), f"voice {slot}: samples")
    expect(not saved[3]["length"], "no third voice")
    print("voice library in tmux: ok")


if __name__ == "__main__":
    main()
