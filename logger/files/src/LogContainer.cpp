/*
 * Reads and extends a chunked container file: a little-endian header holds the first directory
 * entry, and each 8-byte entry pairs a tag with an offset. WalkDirectory follows entries one after
 * another and jumps at cont entries, stopping at the end entry, a wanted tag or the first
 * inconsistency. ContainerReader uses it to seek to a chunk's content and measures NUL-terminated
 * texts. ContainerWriter needs WriteHeader first, then BeginChunk before each chunk's content and
 * MarkEnd after it.
 */
#include "files/LogContainer.h"

#include "platform/ByteCodec.h"

#include <cmath>
#include <climits>
#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace tq {

// Fills bytes 0 to 27: eight magic bytes, then five 32-bit words, the last two being the first
// directory entry's tag and offset.
void LogFileHeader::Encode(uint8_t out[kSize]) const {
    std::memcpy(out, magic, 8);
    StoreLE32(out + 8, headerSize);
    StoreLE32(out + 12, samplePeriod);
    StoreLE32(out + 16, reserved);
    StoreLE32(out + 20, first.tag);
    StoreLE32(out + 24, first.offset);
}

LogFileHeader LogFileHeader::Decode(const uint8_t in[kSize]) {
    LogFileHeader h;
    std::memcpy(h.magic, in, 8);
    h.headerSize = LoadLE32(in + 8);
    h.samplePeriod = LoadLE32(in + 12);
    h.reserved = LoadLE32(in + 16);
    h.first.tag = LoadLE32(in + 20);
    h.first.offset = LoadLE32(in + 24);
    return h;
}

bool IsKnownTag(uint32_t tag) {
    switch (tag) {
    case kTagInpt: case kTagInpx: case kTagIbit: case kTagFses: case kTagSess: case kTagClct: case kTagSrch:
    case kTagChrt: case kTagWndi: case kTagMetr: case kTagCont: case kTagEnd: case kTagFrpc: case kTagFrpx:
    case kTagRpc3:
        return true;
    default:
        return false;
    }
}

// Only the first six bytes are compared, so the last two may hold anything.
bool IsTq20Magic(const uint8_t magic[8]) { return std::memcmp(magic, "TQ2.0\0", 6) == 0; }

double SamplesToSeconds(int64_t n) { return double(n) * 0.08192; }

// Truncates toward zero: 1.0 s gives 12.207, so 12 samples. Values past the int range saturate,
// and a non-finite input gives 0.
int SecondsToSamples(double s) {
    if (!std::isfinite(s)) return 0;
    // 12.20703125 is exactly 1/0.08192; the tiny addition keeps a product landing just under a
    // whole number from truncating one sample low.
    double v = s * 12.20703125 + 0.0000001;
    if (v >= double(INT_MAX)) return INT_MAX;
    if (v <= double(INT_MIN)) return INT_MIN;
    return int(v);
}

// out is left untouched on failure; a huge finite input saturates to INT_MAX and passes only when
// maxCount is INT_MAX.
bool SecondsToSampleCount(double s, int maxCount, int& out) {
    if (!std::isfinite(s)) return false;
    int n = SecondsToSamples(s);
    if (n < 0 || n > maxCount) return false;
    out = n;
    return true;
}

// ok stays false when the header cannot be read, an entry points past the file, or a cont target
// repeats or leaves no room for an entry; entryPos is where the end or wanted entry itself sits.
DirectoryWalk WalkDirectory(TqFile& file, uint32_t wantedTag) {
    DirectoryWalk walk;
    const uint64_t size = file.size();
    uint8_t head[LogFileHeader::kSize];
    if (!file.readAt(0, head, sizeof head)) return walk;
    ChunkEntry cur{LoadLE32(head + 20), LoadLE32(head + 24)};
    uint64_t pos = LogFileHeader::kFirstEntryOffset;
    // Runs between `cont` entries are read sequentially and end at the file's
    // end; a cycle must come back to a `cont` target already taken.
    std::unordered_set<uint32_t> contTargets;
    // Where the content of the chunk whose entry came last begins.
    uint64_t lastContent = LogFileHeader::kFirstEntryOffset + 8;
    for (;;) {
        // The end entry stands right behind the last chunk's entry, just
        // before that chunk's content, and is the only entry whose offset is
        // 0: one there with a damaged tag still ends the directory, and
        // nothing lies behind it.
        const bool damagedEnd = !IsKnownTag(cur.tag) && cur.offset == 0 && pos + 8 == lastContent;
        if (cur.tag == kTagEnd || damagedEnd) {
            walk.ok = true;
            walk.entryPos = pos;
            return walk;
        }
        // A chunk can begin at the very end (an empty last chunk), never beyond.
        if (cur.tag != kTagCont && cur.offset > size) return walk;
        if (wantedTag != 0 && cur.tag == wantedTag) {
            walk.ok = true;
            walk.foundWanted = true;
            walk.found = cur;
            walk.entryPos = pos;
            return walk;
        }
        if (!IsKnownTag(cur.tag)) ++walk.unknownEntries;
        if (cur.tag != kTagCont) lastContent = cur.offset;
        uint64_t next = pos + 8;
        if (cur.tag == kTagCont) {
            // A cont target is where the next entry sits, so 8 bytes must fit there; a target seen
            // before means a loop.
            if (uint64_t(cur.offset) + 8 > size || !contTargets.insert(cur.offset).second) return walk;
            next = cur.offset;
        }
        uint8_t e[8];
        if (next + 8 > size || !file.readAt(next, e, 8)) return walk;
        pos = next;
        cur = ChunkEntry{LoadLE32(e), LoadLE32(e + 4)};
    }
}

// A result of 0 means not found, including an entry whose offset is 0; on success the file is left
// positioned at the chunk's content.
uint32_t ContainerReader::FindChunk(uint32_t tag) {
    if (!m_file || tag == kTagEnd || tag == kTagCont || tag == 0) return 0;
    DirectoryWalk w = WalkDirectory(*m_file, tag);
    if (!w.foundWanted || w.found.offset == 0) return 0;
    if (!m_file->seek(w.found.offset)) return 0;
    return w.found.offset;
}

// Counts bytes up to and including the first NUL, e.g. 3 for "ab\0"; with no NUL before the cap it
// returns the bytes scanned. The position is restored to offset on every path.
uint32_t ContainerReader::GetTextLength(uint32_t offset, uint32_t most) {
    if (!m_file) return 0;
    const uint64_t size = m_file->size();
    if (offset >= size) {
        m_file->seek(offset);
        return 0;
    }
    const uint64_t limit = std::min<uint64_t>(size - offset, most);
    uint32_t len = 0;
    uint8_t buf[4096];
    m_file->seek(offset);
    while (len < limit) {
        size_t want = size_t(std::min<uint64_t>(sizeof buf, limit - len));
        size_t got = m_file->read(buf, want);
        if (got == 0) break;
        const void* nul = std::memchr(buf, 0, got);
        if (nul) {
            len += uint32_t(static_cast<const uint8_t*>(nul) - buf) + 1;
            break;
        }
        len += uint32_t(got);
    }
    m_file->seek(offset);
    return len;
}

int ContainerWriter::WriteHeader() {
    if (!m_file) return 1;
    uint8_t out[LogFileHeader::kSize];
    LogFileHeader().Encode(out);
    if (!m_file->write(out, sizeof out)) return 1;
    m_end = LogFileHeader::kSize;
    return 0;
}

// Without this after a chunk's content, m_end still points just behind the end entry and the next
// BeginChunk writes entries over that content.
bool ContainerWriter::MarkEnd() {
    uint64_t p = m_file ? m_file->tell() : 0;
    if (!m_file || p > UINT32_MAX) return false;
    m_end = uint32_t(p);
    return true;
}

int ContainerWriter::BeginChunk(uint32_t tag) {
    if (!m_file) return 1;
    // Flush buffered content so the walk sees the file as written.
    if (!m_file->flush()) return 1;
    DirectoryWalk w = WalkDirectory(*m_file, 0);
    if (!w.ok) return 1;
    const uint64_t endEntry = w.entryPos;
    const uint64_t p = endEntry + 8;
    const uint64_t e = m_end;
    uint8_t entries[16];
    // Example: end entry at 100, m_end 108: the chunk's entry goes to 100 with offset 116, the end
    // entry to 108.
    if (p == e) {
        // Nothing behind the end entry: the chunk's entry takes its place.
        if (e + 8 > UINT32_MAX) return 1;
        StoreLE32(entries, tag);
        StoreLE32(entries + 4, uint32_t(e + 8));
        StoreLE32(entries + 8, kTagEnd);
        StoreLE32(entries + 12, 0);
        if (!m_file->writeAt(endEntry, entries, 16)) return 1;
        m_end = uint32_t(e + 8);
    } else {
        // Example: m_end 500: a cont entry to 500 replaces the end entry at 100, the chunk's entry
        // sits at 500 with offset 516, the end entry at 508.
        if (e + 16 > UINT32_MAX || e < LogFileHeader::kSize) return 1;
        uint8_t cont[8];
        StoreLE32(cont, kTagCont);
        StoreLE32(cont + 4, uint32_t(e));
        if (!m_file->writeAt(endEntry, cont, 8)) return 1;
        StoreLE32(entries, tag);
        StoreLE32(entries + 4, uint32_t(e + 16));
        StoreLE32(entries + 8, kTagEnd);
        StoreLE32(entries + 12, 0);
        if (!m_file->writeAt(e, entries, 16)) return 1;
        m_end = uint32_t(e + 16);
    }
    return 0;
}

} // namespace tq
