#pragma once
// The TQ2.0 chunked container that every record-based file of the logger
// uses (logs, channel-configuration files, template stores). A 28-byte
// header is followed by chunks; a chained directory of 8-byte entries
// (tag, absolute offset) says where each chunk's content begins. Chunks are
// only ever appended, so a file is written in one pass without knowing any
// size in advance.

#include "files/TqFile.h"

#include <cstdint>

namespace tq {

// Tags are written as four-character constants with the first character in
// the most significant byte, then stored little-endian.
constexpr uint32_t MakeTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

constexpr uint32_t kTagInpt = MakeTag('i', 'n', 'p', 't');
constexpr uint32_t kTagInpx = MakeTag('i', 'n', 'p', 'x');
constexpr uint32_t kTagIbit = MakeTag('i', 'b', 'i', 't');
constexpr uint32_t kTagFses = MakeTag('f', 's', 'e', 's');
constexpr uint32_t kTagSess = MakeTag('s', 'e', 's', 's');
constexpr uint32_t kTagClct = MakeTag('t', 'c', 'l', 'c');   // stored bytes read "clct"
constexpr uint32_t kTagSrch = MakeTag('s', 'r', 'c', 'h');
constexpr uint32_t kTagChrt = MakeTag('c', 'h', 'r', 't');
constexpr uint32_t kTagWndi = MakeTag('w', 'n', 'd', 'i');
constexpr uint32_t kTagMetr = MakeTag('m', 'e', 't', 'r');
constexpr uint32_t kTagCont = MakeTag('c', 'o', 'n', 't');
constexpr uint32_t kTagEnd = MakeTag('e', 'n', 'd', ' ');
// Template kinds; each also serves as the directory tag of its template chain.
constexpr uint32_t kTagFrpc = MakeTag('c', 'p', 'r', 'f');   // stored bytes read "frpc"
constexpr uint32_t kTagFrpx = MakeTag('x', 'p', 'r', 'f');   // "frpx"
constexpr uint32_t kTagRpc3 = MakeTag('3', 'c', 'p', 'r');   // "rpc3"
static_assert(kTagClct == 0x74636C63 && kTagEnd == 0x656E6420 && kTagFrpc == 0x63707266 &&
              kTagFrpx == 0x78707266 && kTagRpc3 == 0x33637072, "tag values");

// Whether the format has the tag: the chunk tags, the continuation and end
// tags, and the template kinds. An entry with any other tag is damage: what
// it points at cannot be told.
bool IsKnownTag(uint32_t tag);

constexpr uint32_t kSamplePeriodMicros = 81920;

struct ChunkEntry {
    uint32_t tag = 0;
    uint32_t offset = 0;
};
static_assert(sizeof(ChunkEntry) == 8, "ChunkEntry is 8 bytes in files");

struct LogFileHeader {
    char magic[8] = {'T', 'Q', '2', '.', '0', 0, 0, 0};
    uint32_t headerSize = 28;
    uint32_t samplePeriod = kSamplePeriodMicros;
    uint32_t reserved = 0;
    ChunkEntry first{kTagEnd, 0};

    static constexpr size_t kSize = 28;
    static constexpr size_t kFirstEntryOffset = 20;
    void Encode(uint8_t out[kSize]) const;
    static LogFileHeader Decode(const uint8_t in[kSize]);
};
static_assert(sizeof(LogFileHeader) == 28, "LogFileHeader is 28 bytes in files");

// True when the 8 bytes begin with "TQ2.0" and a NUL; bytes 6 and 7 are ignored.
bool IsTq20Magic(const uint8_t magic[8]);

// Seconds stored in files <-> sample counts (81.92 ms per sample).
double SamplesToSeconds(int64_t n);
// Truncates toward zero; values that are not finite give 0 and values beyond
// the int range saturate, so a damaged file can never cause an overflow.
int SecondsToSamples(double s);
// The checked form readers use: s must be finite and give 0..maxCount samples.
bool SecondsToSampleCount(double s, int maxCount, int& out);

// Directory operations over an open container. The file is not owned.
class ContainerReader {
public:
    explicit ContainerReader(TqFile* file = nullptr) : m_file(file) {}
    virtual ~ContainerReader() = default;
    void SetFile(TqFile* file) { m_file = file; }
    TqFile* File() const { return m_file; }

    // Offset of the first chunk with the tag, the file positioned there;
    // 0 when the tag is missing or the directory is damaged (cycles, entries
    // beyond the end of the file, offsets outside it).
    uint32_t FindChunk(uint32_t tag);
    // Bytes from the offset up to and including the first NUL (or to the
    // end of the file, or `most` bytes when they come first); the file is left
    // positioned at the offset.
    uint32_t GetTextLength(uint32_t offset, uint32_t most = UINT32_MAX);

protected:
    TqFile* m_file;
};

class ContainerWriter {
public:
    explicit ContainerWriter(TqFile* file = nullptr) : m_file(file) {}
    virtual ~ContainerWriter() = default;
    void SetFile(TqFile* file) { m_file = file; }
    TqFile* File() const { return m_file; }

    // Writes a new header (end entry at 20) at the current position; 0 / 1.
    int WriteHeader();
    // Appends a directory entry for a chunk whose content begins where the
    // call leaves the file; 0 / 1 (no header, or no end entry to extend).
    int BeginChunk(uint32_t tag);

    uint32_t EndPosition() const { return m_end; }
    void SetEndPosition(uint32_t end) { m_end = end; }
    // Sets the end position to the current file position; false beyond 4 GiB.
    bool MarkEnd();

protected:
    TqFile* m_file;
    uint32_t m_end = 0;
};

// Walks the directory. Returns true when the end entry was reached (its file
// position in endEntryPos) or the wanted tag was found (its entry in found,
// foundAt true). wantedTag 0 walks to the end.
struct DirectoryWalk {
    bool ok = false;          // end entry or wanted tag reached
    bool foundWanted = false;
    ChunkEntry found;
    uint64_t entryPos = 0;    // file position of the end entry or of the found entry
    // Entries passed whose tag the format does not have (see IsKnownTag).
    int unknownEntries = 0;
};
DirectoryWalk WalkDirectory(TqFile& file, uint32_t wantedTag);

} // namespace tq
