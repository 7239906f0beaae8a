"""Sound files in and out of the real binary in tmux, on a created long
song: a user imports a WAV with a sampler loop into voice 1 with I, saves
with F2 and exports the voice again with X. libxmp then reads the voice
from the module with the length and loop the import promised, and
libsndfile reads the exported file as 8-bit mono at the base rate with the
same loop and the same samples. The voice browser lists the WAV as the
voice it gives and loads it into voice 2 the same way."""
import ctypes
import math
import os
import struct
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from reference_readers import read_voices_with_libxmp  # noqa: E402
from tmux_session import TmuxSession  # noqa: E402

BASE_RATE = 8000  # without /R
SOURCE_RATE = 22050
FRAMES = 11025  # half a second: 4000 bytes at the base rate
LOOP = (2205, 11025)  # frames, the end exclusive: bytes 800 to 4000
SF_FORMAT_WAV_PCM_U8 = 0x010005
SFC_GET_INSTRUMENT = 0x10D0
SF_LOOP_FORWARD = 801


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def wav_with_loop():
    """16-bit mono with a smpl chunk, whose loop end counts the last frame in the loop."""
    data = b"".join(struct.pack("<h", int(12000 * math.sin(2 * math.pi * 330 * i / SOURCE_RATE)))
                    for i in range(FRAMES))
    fmt = struct.pack("<HHIIHH", 1, 1, SOURCE_RATE, SOURCE_RATE * 2, 2, 16)
    smpl = struct.pack("<9I", 0, 0, 1_000_000_000 // SOURCE_RATE, 60, 0, 0, 0, 1, 0)
    smpl += struct.pack("<6I", 0, 0, LOOP[0], LOOP[1] - 1, 0, 0)
    chunks = b"".join(name + struct.pack("<I", len(body)) + body
                      for name, body in ((b"fmt ", fmt), (b"smpl", smpl), (b"data", data)))
    return b"RIFF" + struct.pack("<I", 4 + len(chunks)) + b"WAVE" + chunks


class _SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


class _SfLoop(ctypes.Structure):
    _fields_ = [("mode", ctypes.c_int), ("start", ctypes.c_uint32), ("end", ctypes.c_uint32),
                ("count", ctypes.c_uint32)]


class _SfInstrument(ctypes.Structure):
    _fields_ = ([("gain", ctypes.c_int)] + [(n, ctypes.c_char) for n in
                                             ("basenote", "detune", "velocity_lo", "velocity_hi", "key_lo", "key_hi")]
                + [("loop_count", ctypes.c_int), ("loops", _SfLoop * 16)])


def read_with_libsndfile(path):
    """(format, rate, channels, frames, loop (start, end) or None, the stored bytes)."""
    sf = ctypes.CDLL("libsndfile.so.1")
    sf.sf_open.restype = ctypes.c_void_p
    sf.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_SfInfo)]
    sf.sf_command.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
    sf.sf_read_raw.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int64]
    sf.sf_read_raw.restype = ctypes.c_int64
    sf.sf_close.argtypes = [ctypes.c_void_p]
    info = _SfInfo()
    handle = sf.sf_open(path.encode(), 0x10, ctypes.byref(info))  # SFM_READ
    expect(bool(handle), f"libsndfile opens {path}")
    try:
        instrument = _SfInstrument()
        loop = None
        if sf.sf_command(handle, SFC_GET_INSTRUMENT, ctypes.byref(instrument), ctypes.sizeof(instrument)):
            first = instrument.loops[0]
            if instrument.loop_count > 0 and first.mode == SF_LOOP_FORWARD:
                loop = (first.start, first.end)
        buffer = ctypes.create_string_buffer(info.frames * info.channels)
        got = sf.sf_read_raw(handle, buffer, len(buffer))
        return info.format, info.samplerate, info.channels, info.frames, loop, buffer.raw[:got]
    finally:
        sf.sf_close(handle)


def dismiss(s, message):
    """Waits for the error box with the message and closes it with Space."""
    s.wait_settled(["ERROR !!", message])
    s.send("Space")
    s.wait_settled(lambda l: not any("ERROR !!" in x for x in l))


def as_ordinary_user(binary):
    """Permission bits stop an ordinary user (root passes them all): an
    unreadable sound file is refused, and an export neither replaces a
    read-only file nor creates one in a read-only directory."""
    prefix = ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"] if os.getuid() == 0 else []
    with tempfile.TemporaryDirectory() as tmp:
        os.chmod(tmp, 0o777)
        for name, mode in (("tone.wav", 0o644), ("locked.wav", 0o000)):
            path = os.path.join(tmp, name)
            with open(path, "wb") as out:
                out.write(wav_with_loop())
            os.chmod(path, mode)
        kept = os.path.join(tmp, "KEPT.WAV")
        with open(kept, "wb") as out:
            out.write(b"old")
        os.chmod(kept, 0o444)
        # Writable but unreadable: still an old file to ask about.
        hidden = os.path.join(tmp, "HIDDEN.WAV")
        with open(hidden, "wb") as out:
            out.write(b"old")
        os.chmod(hidden, 0o222)
        os.mkdir(os.path.join(tmp, "ro"), 0o555)
        with TmuxSession(prefix + [binary, "DEMO", "/C"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for("(l/s)?")
            s.send_text("l")
            s.wait_settled([".Instr.:", "│Loop:", "Untitled"])
            for name in ("locked.wav", "tone.wav"):
                s.send_text("i")
                s.wait_settled(["Please enter filename"])
                s.send_text(name)
                s.send("Enter")
                if name == "locked.wav":
                    dismiss(s, "File access denied")
            s.wait_settled(lambda l: ":tone " in l[24])

            s.send_text("x")
            s.wait_settled(["Please enter filename"])
            s.send_text("kept.wav")
            s.send("Enter")
            s.wait_settled(["EXPORT VOICE", "File »KEPT.WAV« already exists!"])
            s.send_text("y")
            dismiss(s, "File access denied")
            s.send_text("x")
            s.wait_settled(["Please enter filename"])
            s.send_text("hidden.wav")
            s.send("Enter")
            s.wait_settled(["EXPORT VOICE", "File »HIDDEN.WAV« already exists!"])
            s.send_text("n")
            s.wait_settled(lambda l: ":tone " in l[24], absent=["EXPORT VOICE"])
            s.send_text("x")
            s.wait_settled(["Please enter filename"])
            s.send_text("ro/new.wav")
            s.send("Enter")
            dismiss(s, "File access denied")
            s.send("Escape")
            s.wait_settled(["QUIT"])
            s.send_text("y")
            s.wait_exit()
        expect(open(kept, "rb").read() == b"old", "the read-only file kept")
        expect(open(hidden, "rb").read() == b"old", "the unreadable file kept after N")
        expect(os.listdir(os.path.join(tmp, "ro")) == [], "nothing written into the read-only directory")


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        with open(os.path.join(tmp, "tone.wav"), "wb") as out:
            out.write(wav_with_loop())
        with TmuxSession([binary, "DEMO", "/C"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for("(l/s)?")
            # The long layout: libxmp reads a short one as the oldest trackers
            # played it, dropping a looped voice's bytes before the loop.
            s.send_text("l")
            s.wait_settled([".Instr.:", "│Loop:", "Untitled"])

            s.send_text("i")
            lines = s.wait_settled(["Please enter filename"])
            expect(tmp in lines[17], "the prompt starts from the current directory", lines)
            s.send_text("tone.wav")
            s.send("Enter")
            lines = s.wait_settled(lambda l: ":tone " in l[24], absent=["Please enter filename"])
            expect("4000≈ 0.50s" in lines[24], "the length at the base rate", lines)
            expect("│Vol:100" in lines[24], "full volume", lines)
            expect("00800-04000" in lines[24], "the loop scaled to the base rate", lines)
            expect(" 1/31" in lines[2], "one voice counted", lines)
            expect(lines[24].rstrip().endswith("‼"), "the song is changed", lines)

            s.send("F2")
            s.wait_settled(lambda l: l[24].rstrip().endswith("√") and not any("SAMPLE-DATA" in x for x in l))

            s.send_text("x")
            lines = s.wait_settled(["Please enter filename"])
            expect("/tone.WAV" in lines[17], "the voice's name proposed with .WAV", lines)
            s.send_text("out.wav")
            s.send("Enter")
            s.wait_settled(lambda l: ":tone " in l[24], absent=["Please enter filename"])
            s.wait_for(lambda l: os.path.exists(os.path.join(tmp, "out.wav")))

            # Voice 2 from the voice browser: the WAV listed as the voice the
            # import makes of it, and loaded so.
            s.send("Right")
            s.wait_settled(lambda l: l[24].startswith(" 2."))
            s.send_text("l")
            s.wait_settled(["<O>      Load active voice only"])
            s.send_text("o")
            s.wait_settled(["Enter path-specification"])
            s.send("Enter")
            s.wait_settled(["[SPACE]: Select"])
            s.send_text("s")
            s.wait_settled(["* Search for file- or voice-name *"])
            s.send_text("tone")
            s.send("Enter")
            lines = s.wait_settled(["[SPACE]: Select"], absent=["Search for"])
            expect(lines[9][5:17].strip() == "tone.wav", "the WAV found", lines)
            expect("= 0FA0 bytes │ 0190/0640 │ 100% " in lines[9], "its voice's length, loop and volume", lines)
            s.send("Space")
            lines = s.wait_settled(lambda l: l[24].startswith(" 2.") and "4000≈ 0.50s" in l[24],
                                   absent=["[SPACE]: Select"])
            expect("00800-04000" in lines[24] and "│Vol:100" in lines[24], "loaded as imported", lines)
            code = s.save_and_quit()
            expect(code == 0, f"Esc after F2 ends without asking (exit {code})", s.screen())

        voices = read_voices_with_libxmp(open(os.path.join(tmp, "DEMO.MOD"), "rb").read())
        voice, browsed = voices[0], voices[1]
        expect((browsed["length"], browsed["loop"], browsed["volume"]) == (4000, (800, 4000), 64),
               f"the browsed voice's length, loop and volume: {browsed}")
        expect(browsed["samples"][:4000] == voice["samples"][:4000], "the browsed voice's samples are the imported ones")
        expect(voice["name"] == "tone", f"the voice's name in the module: {voice['name']!r}")
        expect(voice["length"] == 4000, f"the voice's length in the module: {voice['length']}")
        expect(voice["loop"] == (800, 4000), f"the voice's loop in the module: {voice['loop']}")
        expect(voice["volume"] == 64, f"the voice's volume in the module: {voice['volume']}")

        fmt, rate, channels, frames, loop, stored = read_with_libsndfile(os.path.join(tmp, "out.wav"))
        expect(fmt == SF_FORMAT_WAV_PCM_U8, f"8-bit WAV: format {fmt:#x}")
        expect((rate, channels, frames) == (BASE_RATE, 1, 4000), f"mono at the base rate: {rate}, {channels}, {frames}")
        expect(loop == (800, 4000), f"the exported loop: {loop}")
        # The bytes up to the loop's end: libxmp writes guard samples after it.
        expect(stored[:4000] == voice["samples"][:4000], "the exported samples are the voice's")
    as_ordinary_user(binary)
    print("sound files in tmux: ok")


if __name__ == "__main__":
    main()
