"""Saved modules read back by two independent players, libxmp and
libopenmpt, through ctypes: what they read is what another program would
play. The libxmp structures are laid out as in its 4.x header."""
import ctypes
from contextlib import contextmanager


def _check(condition, what):
    if not condition:
        raise AssertionError(what)


class _XmpChannel(ctypes.Structure):
    _fields_ = [("pan", ctypes.c_int), ("vol", ctypes.c_int), ("flg", ctypes.c_int)]


class _XmpSubInstrument(ctypes.Structure):
    _fields_ = [(n, ctypes.c_int) for n in ("vol", "gvl", "pan", "xpo", "fin", "vwf", "vde", "vra", "vsw",
                                            "rvv", "sid", "nna", "dct", "dca", "ifc", "ifr")]


class _XmpEnvelope(ctypes.Structure):
    _fields_ = ([(n, ctypes.c_int) for n in ("flg", "npt", "scl", "sus", "sue", "lps", "lpe")]
                + [("data", ctypes.c_short * 64)])


class _XmpInstrument(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * 32), ("vol", ctypes.c_int), ("nsm", ctypes.c_int), ("rls", ctypes.c_int),
                ("aei", _XmpEnvelope), ("pei", _XmpEnvelope), ("fei", _XmpEnvelope),
                ("map", ctypes.c_ubyte * (2 * 121)), ("sub", ctypes.POINTER(_XmpSubInstrument)),
                ("extra", ctypes.c_void_p)]


class _XmpSample(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char * 32), ("len", ctypes.c_int), ("lps", ctypes.c_int), ("lpe", ctypes.c_int),
                ("flg", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_ubyte))]


XMP_SAMPLE_LOOP = 1 << 1


class _XmpModule(ctypes.Structure):
    _fields_ = ([("name", ctypes.c_char * 64), ("type", ctypes.c_char * 64)]
                + [(n, ctypes.c_int) for n in ("pat", "trk", "chn", "ins", "smp", "spd", "bpm", "len", "rst", "gvl")]
                + [("xxp", ctypes.POINTER(ctypes.c_void_p)), ("xxt", ctypes.POINTER(ctypes.c_void_p)),
                   ("xxi", ctypes.POINTER(_XmpInstrument)), ("xxs", ctypes.POINTER(_XmpSample)),
                   ("xxc", _XmpChannel * 64), ("xxo", ctypes.c_ubyte * 256)])


class _XmpModuleInfo(ctypes.Structure):
    _fields_ = [("md5", ctypes.c_ubyte * 16), ("vol_base", ctypes.c_int), ("mod", ctypes.POINTER(_XmpModule)),
                ("comment", ctypes.c_char_p), ("num_sequences", ctypes.c_int), ("seq_data", ctypes.c_void_p)]


def _int_at(address):
    return ctypes.c_int.from_address(address).value


@contextmanager
def libxmp_module(data):
    """The module libxmp loads from the bytes, valid inside the with block."""
    xmp = ctypes.CDLL("libxmp.so.4")
    xmp.xmp_create_context.restype = ctypes.c_void_p
    xmp.xmp_load_module_from_memory.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_long]
    xmp.xmp_get_module_info.argtypes = [ctypes.c_void_p, ctypes.POINTER(_XmpModuleInfo)]
    xmp.xmp_release_module.argtypes = [ctypes.c_void_p]
    xmp.xmp_free_context.argtypes = [ctypes.c_void_p]
    context = xmp.xmp_create_context()
    try:
        _check(xmp.xmp_load_module_from_memory(context, data, len(data)) == 0, "libxmp loads the file")
        try:
            info = _XmpModuleInfo()
            xmp.xmp_get_module_info(context, ctypes.byref(info))
            yield info.mod.contents
        finally:
            xmp.xmp_release_module(context)
    finally:
        xmp.xmp_free_context(context)


def read_with_libxmp(data):
    """(order list, cells[pattern][row][channel] as (note, instrument))."""
    with libxmp_module(data) as mod:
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
        return list(mod.xxo[:mod.len]), cells


def read_voices_with_libxmp(data):
    """One dict per instrument: name, volume, length, loop (start, end) in
    bytes or None, and the samples as unsigned bytes centred on 128."""
    voices = []
    with libxmp_module(data) as mod:
        for i in range(mod.ins):
            instrument = mod.xxi[i]
            sub = instrument.sub[0]
            sample = mod.xxs[sub.sid]
            # libxmp holds 8-bit samples signed; the editor thinks of them centred on 128.
            samples = bytes(b ^ 0x80 for b in sample.data[:sample.len]) if sample.len else b""
            looped = bool(sample.flg & XMP_SAMPLE_LOOP)
            voices.append({"name": instrument.name.decode("latin-1"), "volume": sub.vol, "length": sample.len,
                           "loop": (sample.lps, sample.lpe) if looped else None, "samples": samples})
    return voices


def read_with_libopenmpt(data):
    """(order list, cells[pattern][row][channel] as (note, instrument))."""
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
    _check(bool(mod), "libopenmpt loads the file")
    order = [mpt.openmpt_module_get_order_pattern(mod, o) for o in range(mpt.openmpt_module_get_num_orders(mod))]
    cells = [[[(command(mod, p, row, c, 0), command(mod, p, row, c, 1)) for c in range(4)]
              for row in range(mpt.openmpt_module_get_pattern_num_rows(mod, p))]
             for p in range(mpt.openmpt_module_get_num_patterns(mod))]
    mpt.openmpt_module_destroy(mod)
    return order, cells


def read_effects_with_libxmp(data):
    """cells[pattern][row][channel] as the effect written as in a tracker
    ("C40"), "" for none."""
    with libxmp_module(data) as mod:
        cells = []
        for p in range(mod.pat):
            pattern = mod.xxp[p]
            rows = []
            for row in range(_int_at(pattern)):
                cell = []
                for c in range(mod.chn):
                    track = mod.xxt[_int_at(pattern + 4 + 4 * c)]
                    event = ctypes.string_at(track + 4 + 8 * row, 5)  # note, instrument, volume, effect, parameter
                    cell.append(f"{event[3]:X}{event[4]:02X}" if event[3] or event[4] else "")
                rows.append(cell)
            cells.append(rows)
        return cells


def read_effects_with_libopenmpt(data):
    """cells[pattern][row][channel] as libopenmpt writes the effect ("C40"),
    "" for none."""
    mpt = ctypes.CDLL("libopenmpt.so.0")
    mpt.openmpt_module_create_from_memory2.restype = ctypes.c_void_p
    mpt.openmpt_module_create_from_memory2.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + [ctypes.c_void_p] * 7
    for name in ("get_num_patterns", "destroy"):
        getattr(mpt, "openmpt_module_" + name).argtypes = [ctypes.c_void_p]
    mpt.openmpt_module_get_pattern_num_rows.argtypes = [ctypes.c_void_p, ctypes.c_int32]
    text = mpt.openmpt_module_format_pattern_row_channel_command
    text.argtypes = [ctypes.c_void_p, ctypes.c_int32, ctypes.c_int32, ctypes.c_int32, ctypes.c_int]
    text.restype = ctypes.c_void_p
    mpt.openmpt_free_string.argtypes = [ctypes.c_void_p]

    def command(mod, p, row, c, which):
        pointer = text(mod, p, row, c, which)
        value = ctypes.string_at(pointer).decode()
        mpt.openmpt_free_string(pointer)
        return value

    silent = ctypes.cast(mpt.openmpt_log_func_silent, ctypes.c_void_p)
    mod = mpt.openmpt_module_create_from_memory2(data, len(data), silent, None, None, None, None, None, None)
    _check(bool(mod), "libopenmpt loads the file")
    cells = []
    for p in range(mpt.openmpt_module_get_num_patterns(mod)):
        rows = []
        for row in range(mpt.openmpt_module_get_pattern_num_rows(mod, p)):
            effects = [(command(mod, p, row, c, 3), command(mod, p, row, c, 5)) for c in range(4)]
            rows.append(["" if effect == "." else effect + parameter for effect, parameter in effects])
        cells.append(rows)
    mpt.openmpt_module_destroy(mod)
    return cells
