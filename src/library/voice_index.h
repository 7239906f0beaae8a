// The voice-info index "#VCEINFO.TVX": one 43-byte record per voice file of
// a directory behind a header record and a totals record, so that the
// browser need not open every file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "library/voice_files.h"

constexpr const char* IndexFileName = "#VCEINFO.TVX";
constexpr uint32_t kIndexRecordBytes = 43;
// What one list entry costs on the heap: the record and two far links.
constexpr uint32_t kVoiceListEntryBytes = kIndexRecordBytes + 8;

// The bytes of an index, as read from its file or as just built.
using IndexImage = std::vector<uint8_t>;

// The browser's list, sorted by voice name; every entry is counted against
// the heap while the list holds it.
using VoiceListEntry = VoiceInfoRecord;
struct VoiceList {
    std::vector<VoiceListEntry> entries;
};
void ReleaseVoiceList(VoiceList& list);

// The extension rule: none of the excluded extensions (anywhere in their text).
bool HasVoiceExtension(const std::string& name);
// The rule of name and size. A sound file the import reads (IsSoundFile) is
// a voice file too, whatever its size, if its extension passes.
bool IsVoiceFileCandidate(const std::string& name, uint32_t sizeBytes);
// Counts the voice files of dir (ending with "/") and adds up their sizes;
// DosResult tells whether the directory could be searched.
void CountVoiceFiles(const std::string& dir, uint16_t& count, uint32_t& total);
// What records 0 and 1 of an index are: the header and totals of an index
// (count and total filled in), another header, or totals that are no numbers.
enum HeaderCheck : uint8_t { kHeaderOk, kHeaderCorrupt, kTotalsUnreadable };
HeaderCheck ReadIndexHeader(const IndexImage& image, uint16_t& count, uint32_t& total);
// The index file of dir as far as its totals promise records; false when
// dir holds none (nothing of its name that may be read, or a symbolic link).
bool ReadIndexFile(const std::string& dir, IndexImage& image);
// Builds the index of dir into image and writes it through a replacement
// file; where the directory may not be written, the index stays in memory.
void BuildVoiceIndex(const std::string& dir, IndexImage& image);
// The records behind the totals, at most count of them, into the list in
// its order. kListCorrupt when one is corrupt (a name that could leave the
// directory) or missing; kListNoMemory when the heap refused an entry (the
// entries before it stay, sorted). Shows nothing.
enum VoiceListRead : uint8_t { kListRead, kListCorrupt, kListNoMemory };
VoiceListRead ReadVoiceList(const IndexImage& image, uint16_t count, VoiceList& list);
void LoadVoiceIndex(const std::string& dir, bool rebuild, VoiceList& list);
