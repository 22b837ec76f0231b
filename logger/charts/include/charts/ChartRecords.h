#pragma once
// Saved states of the user chart window and of the X-Y plot window. The log
// file ('chrt', 'rpc3', 'frpx'), the templates and the settings values
// ("chart3D_%d") keep them byte for byte, so the layouts below are fixed.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tq {

// The 3-D view of a chart; copied as a whole.
struct ChartCamera {
    float position[3];
    float focalPoint[3];
    float viewUp[3];
    float viewAngle;      // degrees
    float parallelScale;
    float azimuth;        // degrees
    float elevation;      // degrees
    float zoom;
    uint32_t spare[10];
};
static_assert(sizeof(ChartCamera) == 96, "ChartCamera is 96 bytes");

// Fills a camera with the default 3-D view.
void InitDefaultChartCamera(ChartCamera* camera);

constexpr int kChartAxisBreakRoom = 133;  // breakpoints the record has room for
constexpr int kChartMaxBins = 128;        // break counts beyond this are clamped

struct ChartAxisSettings {
    int32_t channelIndex;   // -1 = none
    char channelName[64];
    int32_t decimals;
    int32_t breakCount;
    float breaks[kChartAxisBreakRoom];
};
static_assert(sizeof(ChartAxisSettings) == 608, "chart axis settings are 608 bytes");

struct ChartValueSettings {
    char channelName[64];
    int32_t decimals;
    int32_t channelIndex;   // -1 = none
    uint32_t spare;
};
static_assert(sizeof(ChartValueSettings) == 76, "chart value settings are 76 bytes");

struct ChartMainTable {
    ChartAxisSettings horizontal;
    ChartAxisSettings vertical;
    ChartValueSettings value;
};
static_assert(sizeof(ChartMainTable) == 1292, "main table settings are 1292 bytes");

struct ChartSettingsHead {
    uint32_t headSize;          // 1456
    uint8_t placement[44];      // the window's placement record
    uint32_t placementValid;
    ChartMainTable table;
    uint32_t totalSize;         // head plus user chart records
    uint32_t userChartCount;
    ChartCamera camera;
    uint32_t lockFlag;
    uint32_t spare;
};
static_assert(sizeof(ChartSettingsHead) == 1456, "chart settings head is 1456 bytes");
static_assert(offsetof(ChartSettingsHead, placement) == 4 && offsetof(ChartSettingsHead, placementValid) == 48 &&
              offsetof(ChartSettingsHead, table) == 52 && offsetof(ChartSettingsHead, totalSize) == 1344 &&
              offsetof(ChartSettingsHead, userChartCount) == 1348 && offsetof(ChartSettingsHead, camera) == 1352 &&
              offsetof(ChartSettingsHead, lockFlag) == 1448 && offsetof(ChartSettingsHead, spare) == 1452,
              "chart settings head layout");
static_assert(offsetof(ChartSettingsHead, table.horizontal.channelName) == 56 &&
              offsetof(ChartSettingsHead, table.vertical.channelName) == 664 &&
              offsetof(ChartSettingsHead, table.value.channelName) == 1268,
              "chart channel names");

// One user chart window's saved state: the head and the user chart records
// that follow it up to the total size.
class ChartSettingsRecord {
public:
    static constexpr uint32_t kHeadSize = 1456;
    // Chart records in files are small; a total size beyond this is corrupt.
    static constexpr size_t kMaxTotalSize = 16u << 20;

    ChartSettingsRecord();  // an empty table: no channels, default camera

    // Accepts the bytes only when the head size is 1456 and the total size
    // equals the bytes given. Names are cut at their field's end, break counts
    // clamped to 0..128.
    static std::unique_ptr<ChartSettingsRecord> FromBytes(const void* data, size_t size);
    std::vector<uint8_t> ToBytes() const;
    size_t TotalSize() const { return kHeadSize + userCharts.size(); }

    std::string HorizontalName() const;
    std::string VerticalName() const;
    std::string ValueName() const;
    // "%s,%s,%s" of the three channel names.
    std::string FormatChannels() const;

    ChartSettingsHead head{};
    std::vector<uint8_t> userCharts;  // bytes from 1456 to the total size
};

// One Y channel of an X-Y plot record: five display words and the channel name.
struct XYPlotChannelRecord {
    int32_t display[5];
    char channelName[64];
};
static_assert(sizeof(XYPlotChannelRecord) == 84, "X-Y plot channel record is 84 bytes");

struct XYPlotHead {
    uint32_t headSize;     // 100
    uint32_t yCount;
    int32_t scatter;
    int32_t table;
    int32_t polar;
    int32_t viewWords[3];
    char xChannelName[64];
    uint32_t yLink;        // in memory a link to the Y records; 0 in stored form
};
static_assert(sizeof(XYPlotHead) == 100, "X-Y plot head is 100 bytes");
static_assert(offsetof(XYPlotHead, xChannelName) == 32 && offsetof(XYPlotHead, yLink) == 96, "X-Y plot head layout");

// An X-Y plot window's saved state: 100 + 84 n bytes.
class XYPlotRecord {
public:
    static constexpr uint32_t kHeadSize = 100;
    static constexpr size_t kChannelSize = 84;
    static constexpr uint32_t kMaxYChannels = 64;

    // Accepts the bytes when the head size is 100, n is at most 64 and the
    // size is exactly 100 + 84 n.
    static std::unique_ptr<XYPlotRecord> FromBytes(const void* data, size_t size);
    std::vector<uint8_t> ToBytes() const;
    size_t TotalSize() const { return kHeadSize + kChannelSize * channels.size(); }

    XYPlotHead head{};
    std::vector<XYPlotChannelRecord> channels;
};

} // namespace tq
