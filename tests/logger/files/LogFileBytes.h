#pragma once
// A saved log's bytes as tests change them: where a chunk lies, the file as
// older versions of the program wrote it, and numbers put in place.

#include "files/LogContainer.h"
#include "files/TqFile.h"
#include "platform/ByteCodec.h"

#include "FileTestUtil.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tqtest {

inline uint32_t ChunkAt(const std::string& path, uint32_t tag) {
    tq::TqFile f;
    f.open(path, "rb");
    tq::ContainerReader r(&f);
    return r.FindChunk(tag);
}

// Takes the directory entry at `entryPos` out of the directory: it becomes a
// continuation to the entry behind it, as a walk would go on anyway.
inline void SkipEntry(std::vector<uint8_t>& b, uint64_t entryPos) {
    tq::StoreLE32(b.data() + entryPos, tq::kTagCont);
    tq::StoreLE32(b.data() + entryPos + 4, uint32_t(entryPos + 8));
}

// The file as older versions of the program wrote it: its sessions only in
// the older headers.
inline std::vector<uint8_t> OlderLayoutOf(const std::string& path) {
    std::vector<uint8_t> b = ReadAll(path);
    tq::TqFile f;
    f.open(path, "rb");
    const tq::DirectoryWalk w = tq::WalkDirectory(f, tq::kTagFses);
    if (w.foundWanted) SkipEntry(b, w.entryPos);
    return b;
}

inline void StoreF64(std::vector<uint8_t>& b, size_t at, double v) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    tq::StoreLE32(b.data() + at, uint32_t(u));
    tq::StoreLE32(b.data() + at + 4, uint32_t(u >> 32));
}

} // namespace tqtest
