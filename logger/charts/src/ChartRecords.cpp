#include "charts/ChartRecords.h"

#include "platform/ByteCodec.h"

#include <algorithm>
#include <cstring>

namespace tq {

void InitDefaultChartCamera(ChartCamera* c) {
    if (!c) return;
    std::memset(c, 0, sizeof *c);
    // Looking at the unit cube of the table from the front right, above it.
    const float pos[3] = {2.5f, -3.0f, 2.5f};
    const float focal[3] = {0.5f, 0.5f, 0.5f};
    const float up[3] = {0.0f, 0.0f, 1.0f};
    std::copy(pos, pos + 3, c->position);
    std::copy(focal, focal + 3, c->focalPoint);
    std::copy(up, up + 3, c->viewUp);
    c->viewAngle = 30.0f;
    c->parallelScale = 1.0f;
    c->azimuth = 30.0f;
    c->elevation = 30.0f;
    c->zoom = 1.0f;
}

namespace {

template <size_t N>
void ReadName(ByteReader& r, char (&f)[N]) {
    r.bytes(f, N);
    f[N - 1] = 0;
}

void ReadAxis(ByteReader& r, ChartAxisSettings& a) {
    a.channelIndex = r.i32le();
    ReadName(r, a.channelName);
    a.decimals = r.i32le();
    a.breakCount = std::clamp(r.i32le(), 0, kChartMaxBins);
    for (float& b : a.breaks) b = r.f32le();
}

void WriteAxis(ByteWriter& w, const ChartAxisSettings& a) {
    w.i32le(a.channelIndex);
    w.bytes(a.channelName, sizeof a.channelName);
    w.i32le(a.decimals);
    w.i32le(a.breakCount);
    for (float b : a.breaks) w.f32le(b);
}

void ReadCamera(ByteReader& r, ChartCamera& c) {
    for (float& f : c.position) f = r.f32le();
    for (float& f : c.focalPoint) f = r.f32le();
    for (float& f : c.viewUp) f = r.f32le();
    c.viewAngle = r.f32le();
    c.parallelScale = r.f32le();
    c.azimuth = r.f32le();
    c.elevation = r.f32le();
    c.zoom = r.f32le();
    for (uint32_t& s : c.spare) s = r.u32le();
}

void WriteCamera(ByteWriter& w, const ChartCamera& c) {
    for (float f : c.position) w.f32le(f);
    for (float f : c.focalPoint) w.f32le(f);
    for (float f : c.viewUp) w.f32le(f);
    w.f32le(c.viewAngle);
    w.f32le(c.parallelScale);
    w.f32le(c.azimuth);
    w.f32le(c.elevation);
    w.f32le(c.zoom);
    for (uint32_t s : c.spare) w.u32le(s);
}

} // namespace

ChartSettingsRecord::ChartSettingsRecord() {
    head.headSize = kHeadSize;
    head.totalSize = kHeadSize;
    head.table.horizontal.channelIndex = -1;
    head.table.vertical.channelIndex = -1;
    head.table.value.channelIndex = -1;
    InitDefaultChartCamera(&head.camera);
}

std::unique_ptr<ChartSettingsRecord> ChartSettingsRecord::FromBytes(const void* data, size_t size) {
    if (!data || size < kHeadSize || size > kMaxTotalSize) return nullptr;
    ByteReader r(data, size);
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
    if (!r.ok() || h.headSize != kHeadSize || h.totalSize != size) return nullptr;
    rec->userCharts.assign(static_cast<const uint8_t*>(data) + kHeadSize, static_cast<const uint8_t*>(data) + size);
    return rec;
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
    w.u32le(uint32_t(TotalSize()));
    w.u32le(h.userChartCount);
    WriteCamera(w, h.camera);
    w.u32le(h.lockFlag);
    w.u32le(h.spare);
    w.bytes(userCharts.data(), userCharts.size());
    return std::move(w.buffer());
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
    r.u32le();  // the stored link word means nothing here
    h.yLink = 0;
    if (!r.ok() || h.headSize != kHeadSize || h.yCount > kMaxYChannels || size != kHeadSize + kChannelSize * h.yCount)
        return nullptr;
    rec->channels.resize(h.yCount);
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
