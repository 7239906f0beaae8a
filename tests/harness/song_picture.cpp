/*
 * Copies the global Song and the heap's free figure into a plain value, and names the fields in
 * which two such values differ. The values are copied out, so a picture taken before an operation
 * can be held against one taken after it. Taking a picture also checks the track chain, and the
 * outcome is kept in two flags of the picture.
 */
#include "harness/song_picture.h"

#include "platform/heap.h"

SongPicture TakeSongPicture() {
    SongPicture p;
    p.title = Song.title;
    p.longFormat = Song.longFormat;
    p.maxVoice = Song.maxVoice;
    p.usedVoices = Song.usedVoices;
    for (const VoiceSlot& s : Song.voices)
        p.voices.push_back({s.name, s.volume, s.length, s.loopStart, s.loopLength, s.finetune, s.data});
    p.trackCount = Song.trackCount;
    p.linksAgree = true;
    int position = 0;
    // The head block holds no track of its own: the loop steps to the next block before it copies
    // cells, so a chain of the head alone gives no tracks.
    for (const TrackBlock* b = Song.chain.chainHead; b->next != nullptr;) {
        p.linksAgree = p.linksAgree && b->next->prev == b;
        b = b->next;
        ++position;
        // Tracks count from 1 here. If the walk never meets currentTrack, the flag stays false.
        if (b == Song.chain.currentTrack) p.currentTrackAgrees = position == Song.chain.currentTrackNo;
        p.tracks.emplace_back(b->cells, b->cells + kCellsPerTrack);
    }
    p.sequence.assign(Song.sequence, Song.sequence + kSequenceLength);
    p.songLength = Song.songLength;
    p.restartByte = Song.restartByte;
    p.heapFree = HeapLargestFree();
    return p;
}

std::string PictureDifferences(const SongPicture& a, const SongPicture& b) {
    std::string text;
    auto note = [&](bool same, const std::string& what) {
        if (!same) text += " " + what;
    };
    note(a.title == b.title, "title");
    note(a.longFormat == b.longFormat && a.maxVoice == b.maxVoice, "format");
    note(a.usedVoices == b.usedVoices, "usedVoices");
    for (size_t v = 0; v < a.voices.size() && v < b.voices.size(); ++v)
        note(a.voices[v] == b.voices[v], "voice" + std::to_string(v));
    note(a.trackCount == b.trackCount, "trackCount");
    note(a.tracks.size() == b.tracks.size(), "chain length");
    for (size_t t = 0; t < a.tracks.size() && t < b.tracks.size(); ++t)
        note(a.tracks[t] == b.tracks[t], "track" + std::to_string(t + 1));
    // Broken links are reported even when both pictures have them, which == would take as equal.
    note(a.linksAgree && b.linksAgree, "links");
    note(a.currentTrackAgrees && b.currentTrackAgrees, "current track");
    note(a.sequence == b.sequence && a.songLength == b.songLength && a.restartByte == b.restartByte, "order");
    note(a.heapFree == b.heapFree, "heap " + std::to_string(a.heapFree) + "/" + std::to_string(b.heapFree));
    return text.empty() ? "(none)" : text;
}

void PrintTo(const SongPicture& p, std::ostream* out) {
    *out << "{title \"" << p.title << "\", " << int(p.trackCount) << " tracks, " << int(p.usedVoices)
         << " voices used, song length " << int(p.songLength) << ", heap free " << p.heapFree << "}";
}
