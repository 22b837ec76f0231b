/*
 * Builds legacy log images in memory for the reader tests. LegacyFile holds the header fields, one
 * LegacyChannel per slot and the LegacySession generators. Bytes lays these out as a 52-byte
 * header, one record per channel and every lookup table after the last record. Each session
 * follows as a 56-byte header, one flag word per sample and one code word per sample for each
 * filled slot. MeterLog gives the six-channel, two-session file the tests start from, and
 * SessionStarts follows the written session links back out of an image.
 */
#pragma once
// Older single-meter logs ("VQ1V1.0") built byte by byte: channel records,
// lookup tables, chart axes and sessions of flags and codes.

#include "platform/ByteCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tqtest {

using tq::StoreLE16;
using tq::StoreLE32;
using tq::LoadLE32;

// Size of the record Bytes builds for every channel; only min(recordSize, kRecord) bytes of it are
// copied into the file, so a recordSize of 8417 leaves one zero byte after each record.
constexpr size_t kRecord = 8416;

struct LegacyChannel {
    int32_t inputNumber = 0;
    std::string name;
    bool inUse = true;
    bool skipped = false;  // offset 140 set: the reader leaves the slot empty
    bool mixture = false;
    // Written as one byte at record offset 153; MeterLog's 147 is read back as a ratio of 14.7.
    uint8_t afrTimes10 = 0;
    // Stored as raw float bits at record offsets 160 and 164; the tests read hi back as rangeMax
    // unless a lookup table sets the range.
    float lo = 0, hi = 5;
    std::vector<std::pair<float, float>> table;  // {value, volts}
    // Written at record offset 8388; MeterLog gives 1 to slot 0, 2 to slot 1 and 4 to slot 2,
    // which the reader turns into the chart's value, horizontal and vertical channels.
    int32_t axisRoles = 0;
};

struct LegacySession {
    uint32_t startTime = 0;
    // Written unchanged to the session header, but Bytes clamps the number of words it emits to
    // 0..70000, so -1 yields no words and 65537 yields all of them.
    int32_t count = 0;
    uint8_t smoothing[8] = {};
    // Default code is slot*100 + k, so slot 4, sample 17 gives 417.
    std::function<uint16_t(int slot, int k)> code = [](int slot, int k) { return uint16_t(slot * 100 + k); };
    std::function<uint16_t(int k)> flag = [](int) { return uint16_t(0); };
};

struct LegacyFile {
    std::string magic = "VQ1V1.0";
    uint32_t headerBytes = 52;
    uint32_t recordSize = kRecord;
    uint32_t highestSlot = 5;
    uint32_t inputMask = 0xFF;
    std::vector<LegacyChannel> channels;
    std::vector<LegacySession> sessions;
    // Which session each session's next link points at (-1: last); default: the following one.
    std::vector<int> nextOf;

    std::vector<uint8_t> Bytes() const {
        std::vector<uint8_t> f(52, 0);
        std::memcpy(f.data(), magic.data(), std::min<size_t>(magic.size(), 8));
        StoreLE32(&f[8], headerBytes);
        StoreLE32(&f[16], uint32_t(channels.size()));
        StoreLE32(&f[24], 52);
        StoreLE32(&f[28], recordSize);
        StoreLE32(&f[32], highestSlot);
        StoreLE32(&f[48], inputMask);
        f.resize(52 + channels.size() * recordSize, 0);
        for (size_t i = 0; i < channels.size(); ++i) {
            const LegacyChannel& c = channels[i];
            std::vector<uint8_t> r(kRecord, 0);
            StoreLE32(&r[0], uint32_t(c.inputNumber));
            std::memcpy(&r[8], c.name.data(), c.name.size());
            StoreLE32(&r[136], c.inUse);
            StoreLE32(&r[140], c.skipped);
            r[152] = 1;
            r[153] = c.afrTimes10;
            StoreLE32(&r[156], c.mixture);
            std::memcpy(&r[160], &c.lo, 4);
            std::memcpy(&r[164], &c.hi, 4);
            if (!c.table.empty()) {
                // The table's file offset is the current end, so MeterLog's slot 3 table starts at
                // 52 + 6*8416 = 50548; each table holds a count word, four zero bytes and 8 bytes
                // per {value, volts} pair.
                StoreLE32(&r[8372], uint32_t(f.size()));
                std::vector<uint8_t> t(8 + c.table.size() * 8, 0);
                StoreLE32(&t[0], uint32_t(c.table.size()));
                for (size_t p = 0; p < c.table.size(); ++p) {
                    std::memcpy(&t[8 + p * 8], &c.table[p].first, 4);
                    std::memcpy(&t[12 + p * 8], &c.table[p].second, 4);
                }
                f.insert(f.end(), t.begin(), t.end());
            }
            StoreLE32(&r[8384 + 4], uint32_t(c.axisRoles));
            const float step = 500, first = 1000;
            std::memcpy(&r[8384 + 8], &step, 4);
            std::memcpy(&r[8384 + 12], &first, 4);
            // Fixed axis words written into every record; the 8 at offset 8412 comes back as the
            // chart's binCount.
            StoreLE32(&r[8384 + 28], 8);
            std::memcpy(&f[52 + i * recordSize], r.data(), std::min<size_t>(recordSize, kRecord));
        }
        std::vector<size_t> at;
        for (const LegacySession& s : sessions) {
            at.push_back(f.size());
            std::vector<uint8_t> h(56, 0);
            StoreLE32(&h[12], s.startTime);
            StoreLE32(&h[16], uint32_t(s.count));
            std::memcpy(&h[24], s.smoothing, 8);
            f.insert(f.end(), h.begin(), h.end());
            const int n = std::max(0, std::min(s.count, 70000));
            for (int k = 0; k < n; ++k) f.push_back(0), f.push_back(0), StoreLE16(&f[f.size() - 2], s.flag(k));
            // Codes go slot by slot in ascending order and only for slots Holds accepts, so a
            // skipped slot leaves no gap between the blocks.
            for (uint32_t slot = 0; slot <= highestSlot; ++slot) {
                if (!Holds(int(slot))) continue;
                for (int k = 0; k < n; ++k)
                    f.push_back(0), f.push_back(0), StoreLE16(&f[f.size() - 2], s.code(int(slot), k));
            }
        }
        // With no sessions offset 40 stays 0, which the reader reports as a file without sessions.
        if (!at.empty()) StoreLE32(&f[40], uint32_t(at[0]));
        for (size_t i = 0; i < at.size(); ++i) {
            // nextOf overrides the default chain from i to i+1; -1, like the last session by
            // default, is written as link 0, where SessionStarts stops.
            int next = i < nextOf.size() ? nextOf[i] : (i + 1 < at.size() ? int(i + 1) : -1);
            StoreLE32(&f[at[i] + 8], next < 0 ? 0 : uint32_t(at[size_t(next)]));
        }
        return f;
    }

    // The slots the reader fills: channels in use without offset 140.
    bool Holds(int slot) const {
        return slot < int(channels.size()) && channels[size_t(slot)].inUse && !channels[size_t(slot)].skipped;
    }
};

inline LegacyFile MeterLog() {
    LegacyFile f;
    LegacyChannel afr;
    afr.mixture = true;
    afr.afrTimes10 = 147;
    afr.axisRoles = 1;  // the chart's value
    f.channels.push_back(afr);
    for (int i = 1; i < 6; ++i) {
        LegacyChannel in;
        in.inputNumber = i;
        in.name = "In" + std::to_string(i);
        in.lo = 0;
        in.hi = float(i) * 10;
        if (i == 1) in.axisRoles = 2;
        if (i == 2) in.axisRoles = 4;
        if (i == 3) in.table = {{-40, 0.5f}, {20, 2.5f}, {120, 4.5f}};
        f.channels.push_back(in);
    }
    LegacySession a;
    a.startTime = 1600000000;
    a.count = 40;
    // Sample 3 carries 0x8001 and sample 4 carries 0x8000; the reader keeps 1 and 0.
    a.flag = [](int k) { return uint16_t(k == 3 ? 0x8001 : k == 4 ? 0x8000 : 0); };
    LegacySession b;
    b.startTime = 1600000100;
    b.count = 25;
    b.smoothing[2] = 3;  // input 2 smoothed over +-3 samples
    // Slot 2 alternates 100 on even and 900 on odd samples; slot 5, sample 10 still gives 510.
    b.code = [](int slot, int k) { return uint16_t(slot == 2 ? (k % 2 ? 900 : 100) : slot * 100 + k); };
    f.sessions = {a, b};
    return f;
}

// Where each session of the file begins, along the chain.
inline std::vector<size_t> SessionStarts(const std::vector<uint8_t>& b) {
    std::vector<size_t> at;
    // Starts at the first-session offset in byte 40 and follows the link at each header's offset 8
    // until it reads 0.
    for (uint32_t s = LoadLE32(&b[40]); s != 0; s = LoadLE32(&b[s + 8])) at.push_back(s);
    return at;
}

} // namespace tqtest
