/*
 * Reads and writes the chart settings record, its packed user chart records and the XY plot record
 * as little-endian bytes. FromBytes checks the head size, the total size, the user chart count and
 * that every user chart fits before it reads anything, and it keeps the user chart bytes raw.
 * UserCharts decodes those raw bytes on demand, while SetUserCharts re-encodes them and updates
 * the count and total size in the head. FromOlderBytes rewrites an older layout into the current
 * one and passes it through the same checks.
 */
#include "charts/ChartRecords.h"

#include "platform/ByteCodec.h"

#include <algorithm>
#include <cstring>

namespace tq {

// A null camera is ignored; otherwise every field is replaced.
void InitDefaultChartCamera(ChartCamera* c) {
    if (!c) return;
    // Looking at the unit cube of the table from the front right, above it.
    *c = ChartCamera{{0.274, 13.72}, {0.4, 0.4, 0.45}, {2.829729, -1.486227, 1.501046}, {0.0, 0.0, 0.158107}, 30.0};
}

namespace {

template <size_t N>
void ReadName(ByteReader& r, char (&f)[N]) {
    // The whole fixed field is consumed to keep the stream aligned, and the last byte is forced to
    // zero so a name filling the field still ends.
    r.bytes(f, N);
    f[N - 1] = 0;
}

void ReadAxis(ByteReader& r, ChartAxisSettings& a) {
    a.channelIndex = r.i32le();
    ReadName(r, a.channelName);
    r.bytes(a.reserved, sizeof a.reserved);
    a.decimals = r.i32le();
    // The bin count is clamped, but every centre is still read so the reader stays on the record
    // layout.
    a.binCount = std::clamp(r.i32le(), 0, kChartMaxBins);
    for (float& b : a.centres) b = r.f32le();
}

void WriteAxis(ByteWriter& w, const ChartAxisSettings& a) {
    w.i32le(a.channelIndex);
    w.bytes(a.channelName, sizeof a.channelName);
    w.bytes(a.reserved, sizeof a.reserved);
    w.i32le(a.decimals);
    // The bin count is written as stored, without the clamp ReadAxis applies.
    w.i32le(a.binCount);
    for (float b : a.centres) w.f32le(b);
}

void ReadCamera(ByteReader& r, ChartCamera& c) {
    for (double& d : c.clippingRange) d = r.f64le();
    for (double& d : c.focalPoint) d = r.f64le();
    for (double& d : c.position) d = r.f64le();
    for (double& d : c.viewUp) d = r.f64le();
    c.viewAngle = r.f64le();
}

void WriteCamera(ByteWriter& w, const ChartCamera& c) {
    for (double d : c.clippingRange) w.f64le(d);
    for (double d : c.focalPoint) w.f64le(d);
    for (double d : c.position) w.f64le(d);
    for (double d : c.viewUp) w.f64le(d);
    w.f64le(c.viewAngle);
}

// Walks `count` user chart records in the bytes; false when one runs past them.
bool UserChartsFit(const uint8_t* p, size_t size, uint32_t count) {
    size_t at = 0;
    for (uint32_t k = 0; k < count; ++k) {
        // Since at never passes size, size - at cannot underflow; the entry count is widened to 64
        // bits so 8 * n cannot overflow.
        if (size - at < UserChartRecord::kFixedSize) return false;
        const uint64_t n = LoadLE32(p + at + UserChartRecord::kNameSize);
        const uint64_t len = UserChartRecord::kFixedSize + 8 * n;
        if (len > size - at) return false;
        at += size_t(len);
    }
    return true;
}

} // namespace

void UserChartRecord::AppendTo(std::vector<uint8_t>& out) const {
    ByteWriter w;
    // The name is cut to one byte short of the field so a zero always ends it.
    w.fixedString(name.substr(0, kNameSize - 1), kNameSize);
    w.u32le(uint32_t(entries.size()));
    for (const UserChartEntry& e : entries) {
        // Column and row are kept to 15 bits, the same mask Read applies.
        w.u16le(e.column & 0x7fff);
        w.u16le(e.row & 0x7fff);
        w.f32le(e.value);
    }
    // Eight zero bytes close each record; they are part of the fixed size that Read and
    // UserChartsFit count.
    w.zeros(8);
    out.insert(out.end(), w.buffer().begin(), w.buffer().end());
}

bool UserChartRecord::Read(const uint8_t* data, size_t size, UserChartRecord* out, size_t* used) {
    if (!data || size < kFixedSize) return false;
    const uint64_t n = LoadLE32(data + kNameSize);
    // Comparing n against the remaining bytes divided by 8 avoids multiplying a large count.
    if (n > (size - kFixedSize) / 8) return false;
    if (out) {
        out->name = FixedFieldText(reinterpret_cast<const char*>(data), kNameSize);
        out->entries.resize(size_t(n));
        const uint8_t* e = data + kNameSize + 4;
        for (UserChartEntry& x : out->entries) {
            x.column = LoadLE16(e) & 0x7fff;
            x.row = LoadLE16(e + 2) & 0x7fff;
            const uint32_t u = LoadLE32(e + 4);
            // The value's bits are copied as they are, turning the little-endian word into a
            // float.
            std::memcpy(&x.value, &u, 4);
            e += 8;
        }
    }
    if (used) *used = kFixedSize + 8 * size_t(n);
    return true;
}

ChartSettingsRecord::ChartSettingsRecord() {
    head.headSize = kHeadSize;
    head.totalSize = kHeadSize;
    // All three channel indices start at -1 rather than 0.
    head.table.horizontal.channelIndex = -1;
    head.table.vertical.channelIndex = -1;
    head.table.value.channelIndex = -1;
    InitDefaultChartCamera(&head.camera);
}

std::unique_ptr<ChartSettingsRecord> ChartSettingsRecord::FromBytes(const void* data, size_t size) {
    if (!data || size < kHeadSize) return nullptr;
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint32_t total = LoadLE32(p + offsetof(ChartSettingsHead, totalSize));
    const uint32_t count = LoadLE32(p + offsetof(ChartSettingsHead, userChartCount));
    // The stored head size must equal kHeadSize exactly. The total must lie between the head size
    // and both the given size and kMaxTotalSize, and the user chart count must be within limits
    // and all its records must fit before total.
    if (LoadLE32(p) != kHeadSize || total < kHeadSize || total > size || total > kMaxTotalSize ||
        count > uint32_t(kMaxUserCharts) || !UserChartsFit(p + kHeadSize, total - kHeadSize, count))
        return nullptr;
    // The reader is limited to total, so bytes after the record are ignored.
    ByteReader r(p, total);
    auto rec = std::make_unique<ChartSettingsRecord>();
    ChartSettingsHead& h = rec->head;
    h.headSize = r.u32le();
    r.bytes(h.placement, sizeof h.placement);
    h.placementValid = r.u32le();
    ReadAxis(r, h.table.horizontal);
    ReadAxis(r, h.table.vertical);
    ReadName(r, h.table.value.channelName);
    h.table.value.decimals = r.i32le();
    h.table.value.channelIndex = r.i32le();
    h.table.value.spare = r.u32le();
    h.totalSize = r.u32le();
    h.userChartCount = r.u32le();
    ReadCamera(r, h.camera);
    h.lockFlag = r.u32le();
    h.spare = r.u32le();
    if (!r.ok()) return nullptr;
    // The user charts stay as raw bytes; UserCharts decodes them later.
    rec->userCharts.assign(p + kHeadSize, p + total);
    return rec;
}

std::unique_ptr<ChartSettingsRecord> ChartSettingsRecord::FromOlderBytes(const void* data, size_t size) {
    if (!data || size < kOlderHeadSize) return nullptr;
    const uint8_t* old = static_cast<const uint8_t*>(data);
    const uint32_t total = LoadLE32(old + 1340);
    // The rebuilt record is 8 bytes longer, so the limit is lowered by 8 for the enlarged total to
    // still pass FromBytes.
    if (total < kOlderHeadSize || total > size || total > kMaxTotalSize - 8) return nullptr;
    // The buffer is zero-filled, so every field of the current layout that the older one lacks
    // reads as zero.
    std::vector<uint8_t> rec(size_t(total) + 8, 0);
    StoreLE32(rec.data(), kHeadSize);
    std::memcpy(rec.data() + 4, old, 48);              // placement and its flag
    std::memcpy(rec.data() + 52, old + 48, 1292);      // main table
    // The total grows by the same 8 bytes the buffer gained.
    StoreLE32(rec.data() + 1344, total + 8);
    std::memcpy(rec.data() + 1348, old + 1344, 4);     // user chart count
    std::memcpy(rec.data() + 1352, old + 1352, 96);    // camera; lock flag stays 0
    std::memcpy(rec.data() + kHeadSize, old + kOlderHeadSize, total - kOlderHeadSize);
    // Reparsing through FromBytes applies the same size and user chart checks to the converted
    // record.
    return FromBytes(rec.data(), rec.size());
}

std::vector<uint8_t> ChartSettingsRecord::ToBytes() const {
    ByteWriter w;
    const ChartSettingsHead& h = head;
    w.u32le(kHeadSize);
    w.bytes(h.placement, sizeof h.placement);
    w.u32le(h.placementValid);
    WriteAxis(w, h.table.horizontal);
    WriteAxis(w, h.table.vertical);
    w.bytes(h.table.value.channelName, sizeof h.table.value.channelName);
    w.i32le(h.table.value.decimals);
    w.i32le(h.table.value.channelIndex);
    w.u32le(h.table.value.spare);
    // The total is recomputed from the current contents instead of trusting head.totalSize.
    w.u32le(uint32_t(TotalSize()));
    // The count comes from the head, so it must match userCharts; SetUserCharts keeps the two in
    // step.
    w.u32le(h.userChartCount);
    WriteCamera(w, h.camera);
    w.u32le(h.lockFlag);
    w.u32le(h.spare);
    w.bytes(userCharts.data(), userCharts.size());
    return std::move(w.buffer());
}

std::vector<UserChartRecord> ChartSettingsRecord::UserCharts() const {
    std::vector<UserChartRecord> out;
    size_t at = 0;
    for (uint32_t k = 0; k < head.userChartCount; ++k) {
        UserChartRecord u;
        size_t used = 0;
        // Decoding stops at the first record that does not fit; the charts before it are still
        // returned.
        if (!UserChartRecord::Read(userCharts.data() + at, userCharts.size() - at, &u, &used)) break;
        out.push_back(std::move(u));
        at += used;
    }
    return out;
}

void ChartSettingsRecord::SetUserCharts(const std::vector<UserChartRecord>& charts) {
    userCharts.clear();
    for (const UserChartRecord& u : charts) u.AppendTo(userCharts);
    head.userChartCount = uint32_t(charts.size());
    // Total size is refreshed after the new bytes are in place, so it includes them.
    head.totalSize = uint32_t(TotalSize());
}

std::string ChartSettingsRecord::HorizontalName() const { return FixedFieldText(head.table.horizontal.channelName); }
std::string ChartSettingsRecord::VerticalName() const { return FixedFieldText(head.table.vertical.channelName); }
std::string ChartSettingsRecord::ValueName() const { return FixedFieldText(head.table.value.channelName); }
std::string ChartSettingsRecord::FormatChannels() const {
    return HorizontalName() + "," + VerticalName() + "," + ValueName();
}

std::unique_ptr<XYPlotRecord> XYPlotRecord::FromBytes(const void* data, size_t size) {
    if (!data || size < kHeadSize) return nullptr;
    ByteReader r(data, size);
    auto rec = std::make_unique<XYPlotRecord>();
    XYPlotHead& h = rec->head;
    h.headSize = r.u32le();
    h.yCount = r.u32le();
    h.scatter = r.i32le();
    h.table = r.i32le();
    h.polar = r.i32le();
    for (int32_t& v : h.viewWords) v = r.i32le();
    ReadName(r, h.xChannelName);
    // The word is still read to keep the reader on the layout.
    r.u32le();  // the stored link word means nothing here
    h.yLink = 0;
    // The entries start where the record says, inside the bytes, and all of them fit.
    if (!r.ok() || h.headSize < kHeadSize || h.headSize > size || h.yCount > kMaxYChannels ||
        (size - h.headSize) / kChannelSize < h.yCount)
        return nullptr;
    rec->channels.resize(h.yCount);
    r = ByteReader(static_cast<const uint8_t*>(data) + h.headSize, size - h.headSize);
    for (XYPlotChannelRecord& c : rec->channels) {
        for (int32_t& v : c.display) v = r.i32le();
        ReadName(r, c.channelName);
    }
    if (!r.ok()) return nullptr;
    return rec;
}

std::vector<uint8_t> XYPlotRecord::ToBytes() const {
    ByteWriter w;
    w.u32le(kHeadSize);
    // The count is written from the channel list rather than head.yCount, and the link word is
    // always written as 0.
    w.u32le(uint32_t(channels.size()));
    w.i32le(head.scatter);
    w.i32le(head.table);
    w.i32le(head.polar);
    for (int32_t v : head.viewWords) w.i32le(v);
    w.bytes(head.xChannelName, sizeof head.xChannelName);
    w.u32le(0);
    for (const XYPlotChannelRecord& c : channels) {
        for (int32_t v : c.display) w.i32le(v);
        w.bytes(c.channelName, sizeof c.channelName);
    }
    return std::move(w.buffer());
}

} // namespace tq
