"""The whole song from the real binary in tmux, on a real module. SDL's disk
driver writes what the device plays to a file: after F5 it holds, from a
block boundary on, libopenmpt's own rendering of the module F2 writes (mono,
48000 Hz, the Amiga resampler, no dither). F9 writes SONG.wav beside the
module, which libsndfile reads as 48000 Hz 16-bit stereo, as long as
libopenmpt says the song is (within one block)."""
import ctypes
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/corpses.mod"
RATE = 48000
BLOCK = 1024
SF_FORMAT_WAV_PCM_16 = 0x010002


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def libopenmpt_mono(data, frames):
    """(the first frames of libopenmpt's mono rendering as 16-bit bytes, the song's length in seconds)."""
    mpt = ctypes.CDLL("libopenmpt.so.0")
    mpt.openmpt_module_create_from_memory2.restype = ctypes.c_void_p
    mpt.openmpt_module_create_from_memory2.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + [ctypes.c_void_p] * 7
    mpt.openmpt_module_ctl_set_boolean.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    mpt.openmpt_module_ctl_set_integer.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int64]
    mpt.openmpt_module_read_mono.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_size_t, ctypes.c_void_p]
    mpt.openmpt_module_read_mono.restype = ctypes.c_size_t
    mpt.openmpt_module_get_duration_seconds.argtypes = [ctypes.c_void_p]
    mpt.openmpt_module_get_duration_seconds.restype = ctypes.c_double
    mpt.openmpt_module_destroy.argtypes = [ctypes.c_void_p]
    silent = ctypes.cast(mpt.openmpt_log_func_silent, ctypes.c_void_p)
    mod = mpt.openmpt_module_create_from_memory2(data, len(data), silent, None, None, None, None, None, None)
    expect(bool(mod), "libopenmpt loads the saved module")
    mpt.openmpt_module_ctl_set_boolean(mod, b"render.resampler.emulate_amiga", 1)
    mpt.openmpt_module_ctl_set_integer(mod, b"dither", 0)
    block = (ctypes.c_int16 * BLOCK)()
    out = bytearray()
    while len(out) < 2 * frames:
        got = mpt.openmpt_module_read_mono(mod, RATE, BLOCK, block)
        if got == 0:
            break
        out += bytes(block)[:2 * got]
    seconds = mpt.openmpt_module_get_duration_seconds(mod)
    mpt.openmpt_module_destroy(mod)
    return bytes(out[:2 * frames]), seconds


class _SfInfo(ctypes.Structure):
    _fields_ = [("frames", ctypes.c_int64), ("samplerate", ctypes.c_int), ("channels", ctypes.c_int),
                ("format", ctypes.c_int), ("sections", ctypes.c_int), ("seekable", ctypes.c_int)]


def libsndfile_info(path):
    sf = ctypes.CDLL("libsndfile.so.1")
    sf.sf_open.restype = ctypes.c_void_p
    sf.sf_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(_SfInfo)]
    sf.sf_close.argtypes = [ctypes.c_void_p]
    info = _SfInfo()
    handle = sf.sf_open(path.encode(), 0x10, ctypes.byref(info))  # SFM_READ
    expect(bool(handle), f"libsndfile opens {path}")
    sf.sf_close(handle)
    return info


def main():
    binary = os.path.abspath(sys.argv[1])
    if not os.path.exists(MODULE):
        print(f"{MODULE} not installed: skipped")
        return
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(MODULE, os.path.join(tmp, "SONG.MOD"))
        played = os.path.join(tmp, "played.raw")
        env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": played, "TRACVOX_SB": "none"}
        with TmuxSession([binary, "SONG.MOD", "/SEQ"], cwd=tmp, env=env) as s:
            s.wait_settled(["Channel 1", "To play:"])
            # The loaded song's signal (three tones, 285 ms) may still sound
            # when the screen has settled; a key cuts it short, and its last
            # speaker change, heard up to a block and a half after it was
            # made, would fall into the song's first block.
            time.sleep(0.5)
            s.send("F5")
            s.wait_for(lambda lines: lines[4].startswith("PLAYING"))
            time.sleep(2.5)
            s.send("F8")
            lines = s.wait_for(lambda lines: not lines[4].startswith("PLAYING"))
            # Before any other sound opens the device (and its file) again.
            heard = open(played, "rb").read()

            s.render_song("Sound: Amiga resampling (/IAMIGA)")
            code = s.save_and_quit()
            expect(code == 0, f"Esc ends the program (exit {code})", s.screen())

        saved = open(os.path.join(tmp, "SONG.MOD"), "rb").read()
        expected, seconds = libopenmpt_mono(saved, RATE)
        expect(any(expected[2 * i:2 * i + 2] != b"\0\0" for i in range(RATE)), "the song's first second sounds")
        at = heard.find(expected)
        expect(at >= 0, f"the device played libopenmpt's first second ({len(heard)} bytes played)", lines)
        expect(at % (2 * BLOCK) == 0, f"the song began at a block boundary (byte {at})")

        info = libsndfile_info(os.path.join(tmp, "SONG.wav"))
        expect(info.format == SF_FORMAT_WAV_PCM_16, f"16-bit WAV: format {info.format:#x}")
        expect((info.samplerate, info.channels) == (RATE, 2), f"stereo at 48000 Hz: {info.samplerate}, {info.channels}")
        expect(abs(info.frames - seconds * RATE) <= BLOCK,
               f"the song's length: {info.frames} frames for {seconds} s")
    print("song playback and rendering in tmux: ok")


if __name__ == "__main__":
    main()
