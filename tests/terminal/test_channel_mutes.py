"""Mutes, meters and the tempo from the real binary in tmux, on a real
module. While F5 plays, row 5 shows the speed and tempo right of "Channel 1"
and the channel titles light up as level bars; Alt+M on channel 1 colours
its title (underlines it with NO_COLOR); F9 says in its box that channel 1 is muted and writes exactly
libopenmpt's own stereo rendering with channel 1 muted."""
import ctypes
import os
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession, styled_rows  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/corpses.mod"
RATE = 48000
TITLE_COLUMNS = [9 + 19 * c for c in range(4)]  # 1-based, nine cells each
INTERACTIVE_POINTERS = 16  # the functions of libopenmpt's interactive interface
SET_CHANNEL_MUTE_STATUS = 10


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def libopenmpt_stereo_muted(data, muted_channel):
    """libopenmpt's rendering of the whole song once, 16-bit stereo at 48000 Hz,
    with the Amiga resampler, no dither and one channel (0-based) muted."""
    mpt = ctypes.CDLL("libopenmpt.so.0")
    mpt.openmpt_module_ext_create_from_memory.restype = ctypes.c_void_p
    mpt.openmpt_module_ext_create_from_memory.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + [ctypes.c_void_p] * 7
    mpt.openmpt_module_ext_get_module.restype = ctypes.c_void_p
    mpt.openmpt_module_ext_get_module.argtypes = [ctypes.c_void_p]
    mpt.openmpt_module_ext_get_interface.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p, ctypes.c_size_t]
    mpt.openmpt_module_ext_destroy.argtypes = [ctypes.c_void_p]
    mpt.openmpt_module_ctl_set_boolean.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    mpt.openmpt_module_ctl_set_integer.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int64]
    mpt.openmpt_module_ctl_set_text.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    mpt.openmpt_module_set_repeat_count.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    mpt.openmpt_module_read_interleaved_stereo.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_size_t,
                                                           ctypes.c_void_p]
    mpt.openmpt_module_read_interleaved_stereo.restype = ctypes.c_size_t
    silent = ctypes.cast(mpt.openmpt_log_func_silent, ctypes.c_void_p)
    ext = mpt.openmpt_module_ext_create_from_memory(data, len(data), silent, None, None, None, None, None, None)
    expect(bool(ext), "libopenmpt loads the saved module")
    mod = mpt.openmpt_module_ext_get_module(ext)
    interface = (ctypes.c_void_p * INTERACTIVE_POINTERS)()
    got = mpt.openmpt_module_ext_get_interface(ext, b"interactive", interface, ctypes.sizeof(interface))
    expect(got != 0, "libopenmpt has its interactive interface")
    mute = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_int32, ctypes.c_int)(
        interface[SET_CHANNEL_MUTE_STATUS])
    mute(ext, muted_channel, 1)
    mpt.openmpt_module_ctl_set_boolean(mod, b"render.resampler.emulate_amiga", 1)
    mpt.openmpt_module_ctl_set_integer(mod, b"dither", 0)
    mpt.openmpt_module_ctl_set_text(mod, b"play.at_end", b"stop")
    mpt.openmpt_module_set_repeat_count(mod, 0)
    piece = (ctypes.c_int16 * (2 * RATE))()
    out = bytearray()
    while True:
        got = mpt.openmpt_module_read_interleaved_stereo(mod, RATE, RATE, piece)
        if got == 0:
            break
        out += bytes(piece)[:4 * got]
    mpt.openmpt_module_ext_destroy(ext)
    return bytes(out)


def title_renditions(session):
    """The renditions of the four channel titles' cells on row 5."""
    row = styled_rows("\n".join(session._tmux("capture-pane", "-p", "-e").split("\n")[:-1]))[4]
    return [[row[c - 1 + i][1] for i in range(9)] for c in TITLE_COLUMNS]


def check_muted_without_colour(binary, tmp):
    """With NO_COLOR the muted title is underlined, the others are not."""
    with TmuxSession([binary, "SONG.MOD", "/SEQ"], cwd=tmp, env={"TRACVOX_SB": "none", "NO_COLOR": "1"}) as s:
        s.wait_settled(["Channel 1", "To play:"])
        at_rest = title_renditions(s)
        expect(not any(cell[5] for title in at_rest for cell in title), "no title underlined at first", s.screen())
        s.send("M-m")
        s.wait_for(lambda lines: title_renditions(s)[0] != at_rest[0])
        titles = title_renditions(s)
        expect(all(cell[5] for cell in titles[0]), f"the muted title underlined: {titles[0]}", s.screen())
        expect(titles[1:] == at_rest[1:], "the other titles as they were", s.screen())
        s.send("M-m")
        s.wait_for(lambda lines: title_renditions(s) == at_rest)


def main():
    binary = os.path.abspath(sys.argv[1])
    if not os.path.exists(MODULE):
        print(f"{MODULE} not installed: skipped")
        return
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copy(MODULE, os.path.join(tmp, "SONG.MOD"))
        check_muted_without_colour(binary, tmp)
        env = {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.path.join(tmp, "played.raw"),
               "TRACVOX_SB": "none"}
        with TmuxSession([binary, "SONG.MOD", "/SEQ"], cwd=tmp, env=env) as s:
            s.wait_settled(["Channel 1", "To play:"])
            at_rest = title_renditions(s)
            s.send("F5")
            tempo = re.compile(r"^PLAYING.Channel 1.\d+/\d+")
            lines = s.wait_for(lambda lines: tempo.match(lines[4]))
            # Some title lights up as a bar (the song's first rows are quiet).
            lit = []
            for _ in range(100):
                lit = [c for c, title in enumerate(title_renditions(s)) if title[0][1] != at_rest[c][0][1]]
                if lit:
                    break
                s.wait_for(lambda lines: True, timeout=0.05)
            expect(lit, "a channel's title shows its level while the song plays", s.screen())
            s.send("F8")
            s.wait_for(lambda lines: not lines[4].startswith("PLAYING"))
            s.wait_settled(["To play:"])
            expect(title_renditions(s) == at_rest, "the bars are gone once the song stops", s.screen())

            s.send("M-m")
            s.wait_for(lambda lines: title_renditions(s)[0][0][0] != at_rest[0][0][0])
            expect(title_renditions(s)[1:] == at_rest[1:], "only channel 1's title changed", s.screen())
            s.render_song("Muted: channel 1")
            code = s.save_and_quit()
            expect(code == 0, f"Esc ends the program (exit {code})", s.screen())

        saved = open(os.path.join(tmp, "SONG.MOD"), "rb").read()
        written = open(os.path.join(tmp, "SONG.wav"), "rb").read()[44:]
        expected = libopenmpt_stereo_muted(saved, 0)
        expect(len(written) == len(expected), f"as long as libopenmpt's: {len(written)} and {len(expected)} bytes")
        expect(written == expected, "the render is libopenmpt's with channel 1 muted")
    print("mutes, meters and tempo in tmux: ok")


if __name__ == "__main__":
    main()
