/*
 * Reads and renders MOD bytes with libxmp and libopenmpt, so that tests have independent results
 * to compare with. Each reader copies what its library found into a ReferenceModule, and each
 * renderer returns mono 16-bit samples at one common rate. Failure is reported by value: loaded
 * stays or becomes false, or the returned vector or name is empty. Built without
 * TRACVOX_HAVE_REFERENCE_READERS, the same functions exist but give just such empty results, so
 * callers ask ReferenceReadersAvailable first.
 */
#include "harness/reference_readers.h"

#include <cmath>

int NoteOfPeriod(uint16_t period) {
    if (period == 0) return 0;
    // Halving the period raises the note by 12: period 856 gives 49 and 428 gives 61. Rounding
    // absorbs the error of whole-number periods, and 0 is caught above because it would divide by
    // zero.
    return static_cast<int>(std::lround(12.0 * std::log2(13696.0 / period))) + 1;
}

#ifdef TRACVOX_HAVE_REFERENCE_READERS
#include <xmp.h>

#include <algorithm>
#include <libopenmpt/libopenmpt.hpp>
#include <sstream>

bool ReferenceReadersAvailable() { return true; }

ReferenceModule ReadWithLibxmp(const std::string& bytes) {
    ReferenceModule result;
    xmp_context context = xmp_create_context();
    // Nonzero means the load failed; then only the context is freed, as there is no module to
    // release.
    if (xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) != 0) {
        xmp_free_context(context);
        return result;
    }
    xmp_module_info info{};
    xmp_get_module_info(context, &info);
    const xmp_module& mod = *info.mod;
    result.loaded = true;
    result.title = mod.name;
    result.channels = mod.chn;
    for (int i = 0; i < mod.len; ++i) result.orders.push_back(mod.xxo[i]);
    for (int i = 0; i < mod.ins; ++i) {
        ReferenceSample sample;
        const xmp_instrument& instrument = mod.xxi[i];
        // An instrument without a sample still gets its entry below, so the indices in samples
        // match the file's voices.
        if (instrument.nsm > 0) {
            sample.volume = instrument.sub[0].vol;
            sample.finetune = instrument.sub[0].fin;
            const xmp_sample& s = mod.xxs[instrument.sub[0].sid];
            if (s.data != nullptr) sample.data.assign(s.data, s.data + s.len);
            sample.looped = (s.flg & XMP_SAMPLE_LOOP) != 0;
            sample.loopStartBytes = s.lps;
            sample.loopEndBytes = s.lpe;
        }
        result.samples.push_back(sample);
    }
    for (int p = 0; p < mod.pat; ++p) {
        const xmp_pattern& pattern = *mod.xxp[p];
        // Cells lie row by row, at r * channels + c, and start out empty, so rows that a shorter
        // track lacks stay empty.
        std::vector<ReferenceCell> cells(static_cast<size_t>(pattern.rows * mod.chn));
        for (int c = 0; c < mod.chn; ++c) {
            const xmp_track& track = *mod.xxt[pattern.index[c]];
            for (int r = 0; r < pattern.rows && r < track.rows; ++r) {
                const xmp_event& e = track.event[r];
                cells[static_cast<size_t>(r * mod.chn + c)] = {e.note, e.ins, e.fxt, e.fxp};
            }
        }
        result.patterns.push_back(cells);
    }
    // The strings and vectors in result are copies, so they outlive the module's release.
    xmp_release_module(context);
    xmp_free_context(context);
    return result;
}

ReferenceModule ReadWithLibopenmpt(const std::string& bytes) {
    ReferenceModule result;
    // Takes the library's log messages, which would otherwise go to the test's output.
    std::ostringstream quiet;
    try {
        openmpt::module module(bytes.data(), bytes.size(), quiet);
        result.loaded = true;
        result.title = module.get_metadata("title");
        result.channels = module.get_num_channels();
        for (int o = 0; o < module.get_num_orders(); ++o) result.orders.push_back(module.get_order_pattern(o));
        for (int p = 0; p < module.get_num_patterns(); ++p) {
            int rows = module.get_pattern_num_rows(p);
            std::vector<ReferenceCell> cells(static_cast<size_t>(rows * result.channels));
            for (int r = 0; r < rows; ++r)
                for (int c = 0; c < result.channels; ++c) {
                    auto get = [&](int command) { return module.get_pattern_row_channel_command(p, r, c, command); };
                    cells[static_cast<size_t>(r * result.channels + c)] = {
                        get(openmpt::module::command_note), get(openmpt::module::command_instrument),
                        get(openmpt::module::command_effect), get(openmpt::module::command_parameter)};
                }
            result.patterns.push_back(cells);
        }
    } catch (const openmpt::exception&) {
        // An exception may come after loaded was set, so it is taken back here; fields already
        // filled in stay.
        result.loaded = false;
    }
    return result;
}

constexpr int kRenderRate = 48000;

std::vector<int16_t> RenderWithLibxmp(const std::string& bytes, int seconds) {
    xmp_context context = xmp_create_context();
    std::vector<int16_t> out;
    if (xmp_load_module_from_memory(context, bytes.data(), static_cast<long>(bytes.size())) == 0) {
        out.resize(size_t(kRenderRate) * size_t(seconds));
        // The player's rate and format must match the buffer, which was sized as one int16_t per
        // frame.
        xmp_start_player(context, kRenderRate, XMP_FORMAT_MONO);
        // A song that ends earlier stays silent: no loop.
        xmp_play_buffer(context, out.data(), static_cast<int>(out.size() * sizeof(int16_t)), 1);
        xmp_end_player(context);
        xmp_release_module(context);
    }
    xmp_free_context(context);
    return out;
}

std::vector<int16_t> RenderWithLibopenmpt(const std::string& bytes, int seconds) {
    std::ostringstream quiet;
    std::vector<int16_t> out;
    try {
        openmpt::module module(bytes.data(), bytes.size(), quiet);
        // Dither would add noise to the output; without it the samples depend on the module alone.
        module.ctl_set_integer("dither", 0);
        out.assign(size_t(kRenderRate) * size_t(seconds), 0);
        for (size_t done = 0; done < out.size();) {
            size_t got = module.read(kRenderRate, std::min<size_t>(4096, out.size() - done), out.data() + done);
            // Zero frames mean the song has ended; the rest of out keeps the zeros from assign, so
            // the length is still the seconds asked for.
            if (got == 0) break;
            done += got;
        }
    } catch (const openmpt::exception&) {
        // An error halfway leaves no partial rendering: the caller gets an empty vector, as for a
        // failed load.
        out.clear();
    }
    return out;
}

std::string LibxmpFormatName(const std::string& bytes) {
    xmp_test_info info{};
    if (xmp_test_module_from_memory(bytes.data(), static_cast<long>(bytes.size()), &info) != 0) return {};
    return info.type;
}

#else

bool ReferenceReadersAvailable() { return false; }
std::string LibxmpFormatName(const std::string&) { return {}; }
std::vector<int16_t> RenderWithLibxmp(const std::string&, int) { return {}; }
std::vector<int16_t> RenderWithLibopenmpt(const std::string&, int) { return {}; }
ReferenceModule ReadWithLibxmp(const std::string&) { return {}; }
ReferenceModule ReadWithLibopenmpt(const std::string&) { return {}; }

#endif
