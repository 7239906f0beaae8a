// Voice files: one voice outside the song, a 33-byte header (tag, name,
// loop, volume) and the unsigned samples; a file without the tag is raw
// samples. The keys S, L and Ctrl+L of the voice editor end up here.
#pragma once
#include <cstdint>
#include <string>

#include "platform/files.h"
#include "platform/sound_codec.h"

constexpr uint32_t kVoiceHeaderBytes = 33;
// A voice file's name and extension as the index holds it: bytes as on disk.
constexpr size_t kVoiceFileNameBytes = 12;
constexpr const char* VoiceFileTag = "TvX:";

// One voice file described: while a file is read, and as a record of the
// voice-info index.
struct VoiceInfoRecord {
    std::string fileName;     // capacity kVoiceFileNameBytes, without directory
    std::string voiceName;    // capacity 22
    uint16_t fileLength = 0;  // bytes, header included (low 16 bits)
    uint16_t loopStart = 0;   // words
    uint16_t loopLength = 1;  // words
    uint8_t volume = 64;
};

// Fills name, loop and volume from a file's first 33 bytes (fileName and
// fileLength already set); true when the header carries the tag.
bool ParseVoiceHeader(const uint8_t* header, VoiceInfoRecord& record);
// A name the program made up (save all's NAME.Vnn) replaces a symbolic link
// of that name instead of writing through it.
// A file the sound-file import reads, by its content (WAV, AIFF, FLAC, ...):
// libsndfile knows a sound in it, and it is no tagged voice file. Such a
// file is listed, played and loaded as the import converts it. The reader
// is opened on the file from its start.
bool OpenAsSound(FileHandle file, SoundFileReader& reader);
// The same for a file by its path; facts are the sound's. No file result
// stays pending.
bool IsSoundFile(const std::string& path, SoundFileFacts& facts);
void WriteVoiceFile(const std::string& path, int voiceNo, Links links = Links::kFollowed);
// How reading a voice file ended: read, or its first failure.
struct VoiceFileResult {
    enum Failure : uint8_t { kRead, kIo, kNoMemory, kTooLong };
    Failure failure = kRead;
    uint16_t ioCode = 0;     // kIo: the file layer's code (or DosResult)
    int32_t bytes = 0;       // kNoMemory: the bytes asked of the heap
    bool slotTaken = false;  // the slot holds the file's fields (its memory refused or not)
};
// Loads the file into the slot and shows nothing; on a failure before the
// slot's memory is asked for, the slot stays as it was.
VoiceFileResult ReadVoiceFile(const std::string& path, const std::string& fileName, int voiceNo);
// The box of a failed read (ErrorFlag set) and the memory figure when the
// slot changed.
void ReportVoiceFileResult(const VoiceFileResult& result);
// "Save" or "Load": true for only the current voice; Esc sets ErrorFlag.
bool ChooseVoiceScope(const std::string& verb);
void SaveVoices(int currentVoice);
// True when the caller must redraw its voice list (every slot may have changed).
bool LoadVoices(bool rebuildIndex, int currentVoice);
