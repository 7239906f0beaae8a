"""Track operations in the real binary in tmux, on a copy of a real module:
a user inserts a track before track 2, copies channel 1 of the old track 2
(now track 3) into channel 3 of the new track, types a play order of three
positions, saves with F2 and quits. The file read back holds the new empty
track with the copied channel, every old track one place later, the typed
order and the samples as they were; libxmp and libopenmpt read the same
order and cells. Then the channel preview plays and stops on Esc."""
import ctypes
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from tmux_session import TmuxSession  # noqa: E402

MODULE = "/usr/share/games/bugsquish/music/adventures.mod"
HEADER = 1084
TRACK_BYTES = 1024


def expect(condition, what, lines=()):
    if not condition:
        raise AssertionError(what + ("; screen:\n" + "\n".join(lines) if lines else ""))


def shows(*texts):
    return lambda lines: all(any(t in line for line in lines) for t in texts)


def layout(data):
    """(song length, order table, tracks as 1024-byte blocks, sample bytes)."""
    tracks = max(data[952:1080]) + 1
    end = HEADER + tracks * TRACK_BYTES
    blocks = [data[HEADER + t * TRACK_BYTES:HEADER + (t + 1) * TRACK_BYTES] for t in range(tracks)]
    return data[950], list(data[952:1080]), blocks, data[end:]


def channel(block, number):
    return [block[(step * 4 + number - 1) * 4:(step * 4 + number) * 4] for step in range(64)]


def type_number(session, value):
    session.send_text(str(value))
    session.send("Enter")


class _XmpChannel(ctypes.Structure):
    _fields_ = [("pan", ctypes.c_int), ("vol", ctypes.c_int), ("flg", ctypes.c_int)]


class _XmpModule(ctypes.Structure):
    _fields_ = ([("name", ctypes.c_char * 64), ("type", ctypes.c_char * 64)]
                + [(n, ctypes.c_int) for n in ("pat", "trk", "chn", "ins", "smp", "spd", "bpm", "len", "rst", "gvl")]
                + [("xxp", ctypes.POINTER(ctypes.c_void_p)), ("xxt", ctypes.POINTER(ctypes.c_void_p)),
                   ("xxi", ctypes.c_void_p), ("xxs", ctypes.c_void_p), ("xxc", _XmpChannel * 64),
                   ("xxo", ctypes.c_ubyte * 256)])


class _XmpModuleInfo(ctypes.Structure):
    _fields_ = [("md5", ctypes.c_ubyte * 16), ("vol_base", ctypes.c_int), ("mod", ctypes.POINTER(_XmpModule)),
                ("comment", ctypes.c_char_p), ("num_sequences", ctypes.c_int), ("seq_data", ctypes.c_void_p)]


def _int_at(address):
    return ctypes.c_int.from_address(address).value


def read_with_libxmp(data):
    """(order list, cells[pattern][row][channel] as (note, instrument))."""
    xmp = ctypes.CDLL("libxmp.so.4")
    xmp.xmp_create_context.restype = ctypes.c_void_p
    xmp.xmp_load_module_from_memory.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_long]
    xmp.xmp_get_module_info.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XmpModuleInfo)]
    xmp.xmp_release_module.argtypes = [ctypes.c_void_p]
    xmp.xmp_free_context.argtypes = [ctypes.c_void_p]
    context = xmp.xmp_create_context()
    expect(xmp.xmp_load_module_from_memory(context, data, len(data)) == 0, "libxmp loads the file")
    info = _XmpModuleInfo()
    xmp.xmp_get_module_info(context, ctypes.byref(info))
    mod = info.mod.contents
    cells = []
    for p in range(mod.pat):
        pattern = mod.xxp[p]  # rows, then one track index per channel
        rows = []
        for row in range(_int_at(pattern)):
            cell = []
            for c in range(mod.chn):
                track = mod.xxt[_int_at(pattern + 4 + 4 * c)]  # rows, then 8-byte events
                event = ctypes.string_at(track + 4 + 8 * row, 2)
                cell.append((event[0], event[1]))
            rows.append(cell)
        cells.append(rows)
    order = list(mod.xxo[:mod.len])
    xmp.xmp_release_module(context)
    xmp.xmp_free_context(context)
    return order, cells


def read_with_libopenmpt(data):
    mpt = ctypes.CDLL("libopenmpt.so.0")
    mpt.openmpt_module_create_from_memory2.restype = ctypes.c_void_p
    mpt.openmpt_module_create_from_memory2.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + [ctypes.c_void_p] * 7
    for name in ("get_num_orders", "get_num_patterns", "destroy"):
        getattr(mpt, "openmpt_module_" + name).argtypes = [ctypes.c_void_p]
    mpt.openmpt_module_get_order_pattern.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    mpt.openmpt_module_get_pattern_num_rows.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    command = mpt.openmpt_module_get_pattern_row_channel_command
    command.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int]
    command.restype = ctypes.c_uint8
    silent = ctypes.cast(mpt.openmpt_log_func_silent, ctypes.c_void_p)
    mod = mpt.openmpt_module_create_from_memory2(data, len(data), silent, None, None, None, None, None, None)
    expect(bool(mod), "libopenmpt loads the file")
    order = [mpt.openmpt_module_get_order_pattern(mod, o) for o in range(mpt.openmpt_module_get_num_orders(mod))]
    cells = [[[(command(mod, p, row, c, 0), command(mod, p, row, c, 1)) for c in range(4)]
              for row in range(mpt.openmpt_module_get_pattern_num_rows(mod, p))]
             for p in range(mpt.openmpt_module_get_num_patterns(mod))]
    mpt.openmpt_module_destroy(mod)
    return order, cells


def main():
    binary = os.path.realpath(sys.argv[1])
    with tempfile.TemporaryDirectory() as tmp:
        copy = os.path.join(tmp, "COPY.MOD")
        shutil.copy(MODULE, copy)
        original = open(MODULE, "rb").read()
        _, _, old_tracks, old_samples = layout(original)
        count = len(old_tracks)
        with TmuxSession([binary, "COPY.MOD", "/SEQ"], cwd=tmp, env={"TRACVOX_SB": "none"}) as s:
            s.wait_for(shows("Channel 1", f"/{count}"))
            s.send("C-NPage")
            s.wait_for(shows("Nr.  2"))
            s.send("M-i")
            s.wait_for(shows("PROCEDURE: INSERT TRACK"))
            s.send_text("y")
            inserted = s.wait_for(shows(f"/{count + 1}"))
            expect("Nr.  2" in inserted[24], "the new track is track 2", inserted)

            s.send("C-NPage")
            s.wait_for(shows("Nr.  3"))
            s.send("M-c")
            s.wait_for(shows("Copy: Track 3, channel 1"))
            type_number(s, 2)
            type_number(s, 3)
            s.wait_for(lambda lines: not shows("C o p y")(lines))

            s.send("C-p")
            s.wait_for(shows("MODIFY  SEQUENCE", " 1. Position ==> Track No."))
            for value in (2, 1, count + 1, 0):
                type_number(s, value)
            ordered = s.wait_for(shows("To play: 2- 1-" + str(count + 1) + "-END"))
            expect(" 3/" in ordered[1], "song length 3 in the panel", ordered)

            s.send("F2")
            s.wait_for(lambda lines: lines[24].rstrip().endswith("√"))

            # The preview: the playing banner, then Esc stops the walk.
            s.send("M-p")
            s.wait_for(shows("Delay for each note (10-999 ms)"))
            type_number(s, 500)
            playing = s.wait_for(shows("***  P L A Y I N G  ***"))
            time.sleep(0.8)
            s.send("Escape")
            after = s.wait_for(lambda lines: not shows("P L A Y I N G")(lines), timeout=8)
            expect(after[6].startswith("│ 0│"), "back on step 0 after the preview", after)
            expect(any("Delay for each" in line for line in playing), "delay prompt under the banner", playing)

            time.sleep(0.3)
            s.send("Escape")
            code = s.wait_exit()
            lines = s.screen()
        expect(code == 0, f"Esc after F2 ends without asking (exit {code})", lines)

        length, order, tracks, samples = layout(open(copy, "rb").read())
        expect(length == 3 and order[:3] == [1, 0, count], f"typed play order, got {length} {order[:4]}")
        expect(len(tracks) == count + 1, f"{count + 1} tracks, got {len(tracks)}")
        expect(tracks[0] == old_tracks[0], "track 1 kept")
        expect(tracks[2:] == old_tracks[1:], "old tracks 2.. one place later")
        new = tracks[1]
        expect(channel(new, 3) == channel(old_tracks[1], 1), "channel 1 of the old track 2 copied into channel 3")
        empty = [bytes(4)] * 64
        expect(all(channel(new, c) == empty for c in (1, 2, 4)), "the rest of the new track empty")
        expect(any(cell != bytes(4) for cell in channel(new, 3)), "the copied channel holds notes")
        expect(samples == old_samples, "sample data kept")

        saved = open(copy, "rb").read()
        for reader in (read_with_libxmp, read_with_libopenmpt):
            order, cells = reader(saved)
            name = reader.__name__
            expect(order == [1, 0, count], f"{name}: the typed order, got {order}")
            expect(len(cells) == count + 1, f"{name}: {count + 1} patterns, got {len(cells)}")
            copied = [cells[1][row][2] for row in range(64)]
            expect(copied == [cells[2][row][0] for row in range(64)], f"{name}: the copied channel")
            expect(any(note for note, _ in copied), f"{name}: the copied channel holds notes")
            expect(all(cells[1][row][c] == (0, 0) for row in range(64) for c in (0, 1, 3)),
                   f"{name}: the rest of the new track empty")
    print("track operations in tmux: ok")


if __name__ == "__main__":
    main()
