"""The voice library of the real binary in tmux, with the sound card forced.
A user saves all voices of a real module as voice files, quits, creates a
new song of the same name in another directory, loads all voices into it
(its one slot), then on voice 2 browses the directory of voice files,
searches a voice by a word of its name, auditions it, and loads it with
Space. libxmp then reads the saved new song: both voices as in the module.
Then, as an ordinary user, a shared directory, an unreadable file, and
links planted by another user where the program names its own files."""
import os
import shutil
import sys
import tempfile
import time
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_voices_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bomberclone/music/cinderella_clown.mod"
SEARCHED = 11  # "Presented at Spoletium"
TIMER_HZ, OUT_HZ = 1193180, 48000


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


def held(samples, divisor):
    """What the card's output port records of one byte per tick: each byte
    held for its share of the output frames."""
    frames = [i * divisor * OUT_HZ // TIMER_HZ for i in range(len(samples) + 1)]
    return b"".join(bytes([b]) * (frames[i + 1] - frames[i]) for i, b in enumerate(samples))


def played(path, timeout=10.0):
    """The card's output once the file has stopped growing."""
    deadline, last = time.monotonic() + timeout, None
    while time.monotonic() < deadline:
        time.sleep(0.3)
        size = os.path.getsize(path) if os.path.exists(path) else 0
        if size == last and size > 44:
            with wave.open(path) as w:
                return w.readframes(w.getnframes())
        last = size
    raise AssertionError("the card's output kept growing")


def check_ordinary_user(binary):
    """Permission bits stop an ordinary user (root passes them all): a shared
    directory the user may not write is browsed without an index written
    there, and an unreadable voice file stops the index with its error."""
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.getuid() == 0 else []
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o777)
        for directory, files in (("SHARED", {"A.RAW": 0o644, "B.RAW": 0o644}), ("LOCKED", {"C.RAW": 0o000})):
            os.mkdir(os.path.join(tmp, directory))
            for name, mode in files.items():
                path = os.path.join(tmp, directory, name)
                with open(path, "wb") as out:
                    out.write(bytes(range(100)))
                os.chmod(path, mode)
            os.chmod(os.path.join(tmp, directory), 0o555 if directory == "SHARED" else 0o777)
        with TmuxSession(prefix + [binary, "NEW", "/C"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for("(l/s)?")
            s.send_text("s")
            s.wait_settled(shows("Voices :", ".Instr.:"))
            for directory in ("SHARED", "LOCKED"):
                s.send_text("l")
                s.wait_settled(shows("<O>      Load active voice only"))
                s.send_text("o")
                s.wait_settled(shows("Enter path-specification"))
                s.send("Escape", pause=0.1)
                s.send_text(directory)
                s.send("Enter")
                if directory == "SHARED":
                    lines = s.wait_settled(shows("[ESC]: Abort; [SPACE]: Select"))
                    expect([line[5:17].strip() for line in lines[9:11]] == ["A.RAW", "B.RAW"], "both files listed", lines)
                    expect(sorted(os.listdir(os.path.join(tmp, directory))) == ["A.RAW", "B.RAW"],
                           "nothing written into the shared directory")
                    s.send("Escape", pause=0.1)
                else:
                    lines = s.wait_settled(shows("File access denied"))
                    s.send("Space")
                    lines = s.wait_settled(shows("Enter path-specification", absent=["ERROR !!"]))
                    expect(not os.path.exists(os.path.join(tmp, directory, "#VCEINFO.TVX")), "no index left behind")
                # Back at the prompt: Esc clears it, Enter on nothing ends the action.
                s.wait_settled(shows("Enter path-specification", absent=["[SPACE]: Select"]))
                s.send("Escape", pause=0.1)
                s.send("Enter")
                s.wait_settled(shows(absent=["Enter path-specification", "===> Load"]))
            # A created song counts as changed until it is saved.
            s.send("Escape")
            s.wait_settled(shows("--- PROCEDURE: QUIT ---"))
            s.send_text("y")
            expect(s.wait_exit() == 0, "quits", s.screen())


def check_planted_links(binary):
    """Another user (root here) plants links in shared directories, named as
    the program names its own files there, pointing at the ordinary user's
    files: the browse of a sticky directory and a save of all voices into a
    writable one write through neither. Then a voice name the browser could
    not list is refused."""
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.getuid() == 0 else []
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o777)
        mine, sticky, shared = (os.path.join(tmp, d) for d in ("mine", "STICKY", "OPEN"))
        for directory in (mine, sticky, shared):
            os.mkdir(directory)
        for name in ("notes", "voice"):
            with open(os.path.join(mine, name), "w") as out:
                out.write("my " + name)
        with open(os.path.join(sticky, "A.RAW"), "wb") as out:
            out.write(bytes(range(100)))
        os.symlink(os.path.join(mine, "notes"), os.path.join(sticky, "#VCEINFO.TVX"))
        os.symlink(os.path.join(mine, "voice"), os.path.join(shared, "NEW.V01"))
        if os.getuid() == 0:
            for path in (mine, os.path.join(mine, "notes"), os.path.join(mine, "voice")):
                os.chown(path, 65534, 65534)
        os.chmod(sticky, 0o1777)
        os.chmod(shared, 0o777)
        errors = []
        with TmuxSession(prefix + [binary, "NEW", "/C"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for("(l/s)?")
            s.send_text("s")
            s.wait_settled(shows("Voices :", ".Instr.:"))
            for key, scope, directory in (("l", "<O>      Load active voice only", "STICKY"),
                                          ("s", "<A>      Save all voices", "OPEN")):
                s.send_text(key)
                s.wait_settled(shows(scope))
                s.send_text(scope[1].lower())
                s.wait_settled(shows("Enter path-specification"))
                s.send("Escape", pause=0.1)
                s.send_text(directory)
                s.send("Enter")
                if key == "l":
                    # An error box (the user's file read as the index) is
                    # noted and closed, so the files tell what was written.
                    lines = s.wait_settled(lambda l: shows("[SPACE]: Select")(l) or shows("ERROR !!")(l))
                    if shows("ERROR !!")(lines):
                        errors.append(lines)
                        s.send("Space")
                        lines = s.wait_settled(shows("[ESC]: Abort; [SPACE]: Select", absent=["ERROR !!"]))
                    expect(lines[9][5:17].strip() == "A.RAW", "the sticky directory browsed", lines)
                    s.send("Space")
                lines = s.wait_settled(shows(absent=["Enter path-specification", "[SPACE]: Select", "===> "]))
                if shows("ERROR !!")(lines):
                    errors.append(lines)
            expect(lines[24].startswith(" 1.Instr.:A.RAW"), "A.RAW loaded", lines)
            # A name longer than the index holds is refused before anything is written.
            s.send_text("s")
            s.wait_settled(shows("<O>      Save active voice only"))
            s.send_text("o")
            s.wait_settled(shows("Please enter filename"))
            s.send("Escape", pause=0.1)
            s.send_text("OPEN/grandpiano")
            s.send("Enter")
            s.wait_settled(shows("ERROR !!", "Name too long for VOICE-Info (12 bytes)"))
            s.send("Space")
            s.wait_settled(shows(absent=["ERROR !!", "===> "]))
            expect(sorted(os.listdir(shared)) == ["NEW.V01"], f"nothing else saved: {os.listdir(shared)}")
            s.send("Escape")
            s.wait_settled(shows("--- PROCEDURE: QUIT ---"))
            s.send_text("y")
            expect(s.wait_exit() == 0, "quits", s.screen())
        for name in ("notes", "voice"):
            with open(os.path.join(mine, name)) as kept:
                expect(kept.read() == "my " + name, f"the user's {name} not written through a link")
        expect(os.path.islink(os.path.join(sticky, "#VCEINFO.TVX")), "another user's link in a sticky directory stays")
        saved = os.path.join(shared, "NEW.V01")
        expect(not os.path.islink(saved) and open(saved, "rb").read(4) == b"TvX:", "the link replaced by the voice file")
        expect(not errors, "no error box", errors[0] if errors else ())


def main():
    binary = os.path.realpath(sys.argv[1])
    env = {"TRACVOX_SB": "220", "SDL_AUDIODRIVER": "dummy"}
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
        out = os.path.join(tmp, "card.wav")
        with TmuxSession([binary, "COPY", "/C"], cwd=new, env=dict(env, TRACVOX_SB_OUT=out)) as s:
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

            # Audition at the base rate and nine half-tones above: the whole
            # file, its header bytes in front of the samples.
            whole = open(os.path.join(tmp, f"COPY.V{SEARCHED}"), "rb").read()
            s.send_text("0")
            first = played(out)
            expect(first == held(whole, TIMER_HZ // 8000), "key 0: the file at 8000 Hz")
            s.send_text("9")
            second = played(out)[len(first):]
            higher = [d for d in range(TIMER_HZ // 16000, TIMER_HZ // 8000) if second == held(whole, d)]
            expect(len(higher) == 1 and abs(higher[0] - TIMER_HZ / (8000 * 2 ** (9 / 12))) < 1,
                   f"key 9: the file nine half-tones higher (divisor {higher})")
            lines = s.wait_settled(shows("[SPACE]: Select"))
            expect(not shows("ERROR !!")(lines), "no error while auditioning", lines)

            s.send("Space")
            lines = s.wait_settled(lambda l: l[24].startswith(" 2.Instr.:Presented at Spoletium"))
            expect(not shows("[SPACE]: Select")(lines), "the browser is gone", lines)
            expect("Voices :  2/31" in lines[2], "two voices counted", lines)
            expect(s.save_and_quit() == 0, "quits after the save", s.screen())

        saved = [None] + read_voices_with_libxmp(open(os.path.join(new, "COPY.MOD"), "rb").read())
    for slot, source in ((1, 1), (2, SEARCHED)):
        for field in ("name", "volume", "length", "loop"):
            expect(saved[slot][field] == original[source][field],
                   f"voice {slot} {field}: {saved[slot][field]!r}, expected {original[source][field]!r}")
        expect(audible(saved[slot]) == audible(original[source]), f"voice {slot}: samples")
    expect(not saved[3]["length"], "no third voice")
    check_ordinary_user(binary)
    check_planted_links(binary)
    print("voice library in tmux: ok")


if __name__ == "__main__":
    main()
