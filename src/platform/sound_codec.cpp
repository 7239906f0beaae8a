/*
 * Reads sound files, changes sample rates and writes 8-bit mono WAV data. libsndfile reaches
 * memory blocks and file-layer handles through two tables of callbacks, whose user pointer leads
 * back to a MemoryFile or a FileHandle; paths are opened by libsndfile itself. The three Open
 * calls of the reader fill a fresh Source and meet in OpenSource, which gathers the facts before
 * Read delivers frames. The resampler and the stream writer keep their library state behind a void
 * pointer, and null there means that they do nothing.
 */
#include "platform/sound_codec.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <cstring>

namespace {

// Bytes in memory as libsndfile's virtual file: read from a fixed block, or
// written into a growing one.
struct MemoryFile {
    // One of these two pointers is set, depending on the direction; the callback for the other
    // direction then transfers nothing.
    const uint8_t* readBytes = nullptr;
    std::vector<uint8_t>* written = nullptr;
    // Fixed while reading; while writing it follows the length of the vector.
    sf_count_t size = 0;
    sf_count_t position = 0;
};

MemoryFile& AsMemory(void* user) { return *static_cast<MemoryFile*>(user); }

sf_count_t MemoryLength(void* user) { return AsMemory(user).size; }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
    MemoryFile& m = AsMemory(user);
    sf_count_t base = whence == SEEK_CUR ? m.position : whence == SEEK_END ? m.size : 0;
    // A target before the start fails and leaves the position alone. With size 100, SEEK_END and
    // -40 gives 60, while -101 gives -1. A target past the end is accepted: a read there returns
    // 0, a write fills the gap with zeros.
    if (offset < -base) return -1;
    m.position = base + offset;
    return m.position;
}

sf_count_t MemoryRead(void* ptr, sf_count_t count, void* user) {
    MemoryFile& m = AsMemory(user);
    if (m.readBytes == nullptr || count <= 0 || m.position >= m.size) return 0;
    sf_count_t n = std::min(count, m.size - m.position);
    std::memcpy(ptr, m.readBytes + m.position, static_cast<size_t>(n));
    m.position += n;
    return n;
}

sf_count_t MemoryWrite(const void* ptr, sf_count_t count, void* user) {
    MemoryFile& m = AsMemory(user);
    if (m.written == nullptr || count <= 0) return 0;
    auto end = static_cast<size_t>(m.position + count);
    // The block only grows, so going back to rewrite a header keeps the samples behind it. This
    // must precede the copy, which needs the room and the vector's current address.
    if (m.written->size() < end) m.written->resize(end);
    std::memcpy(m.written->data() + m.position, ptr, static_cast<size_t>(count));
    m.position += count;
    m.size = static_cast<sf_count_t>(m.written->size());
    return count;
}

sf_count_t MemoryTell(void* user) { return AsMemory(user).position; }

SF_VIRTUAL_IO memoryIo{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};

// A file of the file layer as libsndfile's virtual file. The layer's 32-bit
// positions bound what can be reached; errors stay pending in the layer.
FileHandle AsHandle(void* user) { return *static_cast<FileHandle*>(user); }

sf_count_t HandleLength(void* user) { return FileSize(AsHandle(user)); }

sf_count_t HandleSeek(sf_count_t offset, int whence, void* user) {
    FileHandle file = AsHandle(user);
    sf_count_t base = whence == SEEK_CUR   ? sf_count_t{FilePosition(file)}
                      : whence == SEEK_END ? sf_count_t{FileSize(file)}
                                           : 0;
    sf_count_t target = base + offset;
    // Checked before the cast below, which would otherwise wrap a large target to a wrong
    // position.
    if (target < 0 || target > sf_count_t{UINT32_MAX}) return -1;
    FileSeek(file, static_cast<uint32_t>(target));
    return target;
}

sf_count_t HandleRead(void* ptr, sf_count_t count, void* user) {
    if (count <= 0) return 0;
    // Limited before narrowing: a count of exactly 4 GiB would become 0 and look like the end of
    // the file.
    return FileRead(AsHandle(user), ptr, static_cast<uint32_t>(std::min<sf_count_t>(count, UINT32_MAX)));
}

// Handles are opened for reading only, but the table still needs an entry for writing.
sf_count_t HandleWrite(const void*, sf_count_t, void*) { return 0; }

sf_count_t HandleTell(void* user) { return FilePosition(AsHandle(user)); }

SF_VIRTUAL_IO handleIo{HandleLength, HandleSeek, HandleRead, HandleWrite, HandleTell};

bool IsEightBit(int format) {
    int subtype = format & SF_FORMAT_SUBMASK;
    return subtype == SF_FORMAT_PCM_S8 || subtype == SF_FORMAT_PCM_U8;
}

}  // namespace

// What one open sound depends on. libsndfile keeps the address of file or memory while the sound
// is open, so a Source lives on the heap and stays in place. The destructor closes the sound while
// those members still exist.
struct SoundFileReader::Source {
    const char* path = nullptr;
    FileHandle file = kNoFile;
    MemoryFile memory;
    SNDFILE* sound = nullptr;
    ~Source() {
        if (sound != nullptr) sf_close(sound);
    }
};

// Defined here because the unique_ptr needs the complete Source to destroy it.
SoundFileReader::SoundFileReader() = default;
SoundFileReader::~SoundFileReader() = default;

bool SoundFileReader::Open(FileHandle file) {
    // Replacing the Source closes the sound opened before. The handle itself is not closed here;
    // it remains the caller's and must stay open while frames are read.
    source_ = std::make_unique<Source>();
    source_->file = file;
    return OpenSource();
}

bool SoundFileReader::Open(const uint8_t* bytes, size_t size) {
    source_ = std::make_unique<Source>();
    // The bytes are not copied, so they must outlive the reading.
    source_->memory.readBytes = bytes;
    source_->memory.size = static_cast<sf_count_t>(size);
    return OpenSource();
}

bool SoundFileReader::OpenPath(const char* path) {
    source_ = std::make_unique<Source>();
    source_->path = path;
    return OpenSource();
}

bool SoundFileReader::OpenSource() {
    // Cleared first, so a failed open does not leave the facts of the previous sound.
    facts_ = SoundFileFacts{};
    SF_INFO info{};
    Source& s = *source_;
    if (s.path != nullptr)
        s.sound = sf_open(s.path, SFM_READ, &info);
    else if (s.file != kNoFile)
        s.sound = sf_open_virtual(&handleIo, SFM_READ, &info, &s.file);
    else
        s.sound = sf_open_virtual(&memoryIo, SFM_READ, &info, &s.memory);
    // A sound may open and still have unusable facts; dropping the Source closes it, and Read then
    // returns 0.
    if (s.sound == nullptr || info.channels < 1 || info.samplerate < 1 || info.frames < 0) {
        source_.reset();
        return false;
    }
    facts_.channels = info.channels;
    facts_.rateHz = info.samplerate;
    facts_.frames = info.frames;
    facts_.lengthKnown = info.frames != SF_COUNT_MAX;
    facts_.eightBit = IsEightBit(info.format);
    SF_INSTRUMENT instrument{};
    if (sf_command(s.sound, SFC_GET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE) {
        // Samplers store forward, backward and ping-pong loops; a MOD voice
        // loops forward only, over the same stretch.
        for (int i = 0; i < std::min(instrument.loop_count, 16); ++i) {
            // The first entry with a real loop wins; later ones are ignored.
            if (instrument.loops[i].mode == SF_LOOP_NONE) continue;
            facts_.looped = true;
            facts_.loopStartFrame = instrument.loops[i].start;
            facts_.loopEndFrame = instrument.loops[i].end;
            break;
        }
    }
    return true;
}

size_t SoundFileReader::Read(float* interleaved, size_t frames) {
    if (!source_) return 0;
    // Counts are in frames, so the buffer needs frames times channels floats: 512 stereo frames
    // fill 1024.
    sf_count_t got = sf_readf_float(source_->sound, interleaved, static_cast<sf_count_t>(frames));
    return got > 0 ? static_cast<size_t>(got) : 0;
}

SoundResampler::SoundResampler(double fromHz, double toHz) {
    soxr_error_t error = nullptr;
    soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
    soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    soxr_t state = soxr_create(fromHz, toHz, 1, &error, &io, &quality, nullptr);
    // On an error state_ stays null, which Ready reports and Process answers with 0.
    if (error == nullptr) state_ = state;
}

SoundResampler::~SoundResampler() {
    if (state_ != nullptr) soxr_delete(static_cast<soxr_t>(state_));
}

size_t SoundResampler::Process(const float* in, size_t n, size_t& taken, float* out, size_t capacity) {
    // Set at once, so the caller gets 0 on the early return and when draining, where soxr is given
    // no place to report input.
    taken = 0;
    size_t written = 0;
    if (state_ == nullptr) return 0;
    // Null input tells soxr that the sound has ended. If capacity is smaller than what the filter
    // holds, further calls with n = 0 bring out the rest until one returns 0.
    soxr_error_t error = n > 0
                             ? soxr_process(static_cast<soxr_t>(state_), in, n, &taken, out, capacity, &written)
                             : soxr_process(static_cast<soxr_t>(state_), nullptr, 0, nullptr, out, capacity, &written);
    return error == nullptr ? written : 0;
}

std::vector<uint8_t> EncodeWav8(const uint8_t* samples, size_t n, int rateHz, bool looped, uint32_t loopStart,
                                uint32_t loopEnd) {
    std::vector<uint8_t> bytes;
    MemoryFile memory;
    memory.written = &bytes;
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    SNDFILE* sound = sf_open_virtual(&memoryIo, SFM_WRITE, &info, &memory);
    if (sound == nullptr) return {};
    bool written = true;
    // The loop is set before the samples because it belongs to the header in front of them. Frames
    // 100 to 199 are passed as start 100 and end 200.
    if (looped) {
        SF_INSTRUMENT instrument{};
        instrument.basenote = 60;  // middle C: the voice plays at its own pitch there
        instrument.velocity_lo = 1;
        instrument.velocity_hi = 127;
        instrument.key_hi = 127;
        instrument.loop_count = 1;
        instrument.loops[0].mode = SF_LOOP_FORWARD;
        instrument.loops[0].start = loopStart;
        instrument.loops[0].end = loopEnd;
        written = sf_command(sound, SFC_SET_INSTRUMENT, &instrument, sizeof instrument) == SF_TRUE;
    }
    // Unsigned 8-bit PCM is exactly the voice's own form.
    if (written) written = sf_write_raw(sound, samples, static_cast<sf_count_t>(n)) == static_cast<sf_count_t>(n);
    // Closing completes the header through memoryIo, so bytes and memory must still exist, and a
    // failure here counts like a failed write.
    if (sf_close(sound) != 0) written = false;
    // A partly written file is never returned; empty is the sign of failure.
    if (!written) bytes.clear();
    return bytes;
}

WavStreamWriter::~WavStreamWriter() { Close(); }

// May be called repeatedly: the pointer is cleared, so the destructor does not close the file
// twice.
void WavStreamWriter::Close() {
    if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
    file_ = nullptr;
}

bool WavStreamWriter::Open(const char* path, int rateHz) {
    Close();
    SF_INFO info{};
    info.samplerate = rateHz;
    info.channels = 1;
    info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
    file_ = sf_open(path, SFM_WRITE, &info);
    return file_ != nullptr;
}

void WavStreamWriter::Write(const uint8_t* samples, size_t n) {
    if (file_ != nullptr) sf_write_raw(static_cast<SNDFILE*>(file_), samples, static_cast<sf_count_t>(n));
}

void WavStreamWriter::Sync() {
    if (file_ == nullptr) return;
    // The header is updated first, so that the sync also carries the new length to the disk.
    sf_command(static_cast<SNDFILE*>(file_), SFC_UPDATE_HEADER_NOW, nullptr, 0);
    sf_write_sync(static_cast<SNDFILE*>(file_));
}
