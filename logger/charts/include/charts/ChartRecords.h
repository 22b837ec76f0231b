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

// The 3-D view of a chart in the unit cube of the table; copied as a whole.
struct ChartCamera {
    double clippingRange[2];  // near, far
    double focalPoint[3];
    double position[3];
    double viewUp[3];
    double viewAngle;         // degrees
};
static_assert(sizeof(ChartCamera) == 96, "ChartCamera is 96 bytes");
static_assert(offsetof(ChartCamera, focalPoint) == 16 && offsetof(ChartCamera, position) == 40 &&
              offsetof(ChartCamera, viewUp) == 64 && offsetof(ChartCamera, viewAngle) == 88,
              "chart camera layout");

// Fills a camera with the view of a new chart window ("Reset Camera Position").
void InitDefaultChartCamera(ChartCamera* camera);

constexpr int kChartMaxBins = 128;   // bins of one axis
constexpr int kMaxUserCharts = 16;   // user charts of one chart window

// One axis of a chart table: its channel and the centres of its bins.
struct ChartAxisSettings {
    int32_t channelIndex;   // analog slot, -1 = none
    char channelName[64];
    uint8_t reserved[20];
    int32_t decimals;
    int32_t binCount;       // 0..128
    float centres[kChartMaxBins];  // ascending; entries from binCount on are not used
};
static_assert(sizeof(ChartAxisSettings) == 608, "chart axis settings are 608 bytes");
static_assert(offsetof(ChartAxisSettings, channelName) == 4 && offsetof(ChartAxisSettings, reserved) == 68 &&
              offsetof(ChartAxisSettings, decimals) == 88 && offsetof(ChartAxisSettings, binCount) == 92 &&
              offsetof(ChartAxisSettings, centres) == 96,
              "chart axis layout");

struct ChartValueSettings {
    char channelName[64];
    int32_t decimals;
    int32_t channelIndex;   // -1 = none
    uint32_t spare;
};
static_assert(sizeof(ChartValueSettings) == 76, "chart value settings are 76 bytes");

// The settings block of a chart's main table.
struct ChartMainTable {
    ChartAxisSettings horizontal;  // columns
    ChartAxisSettings vertical;    // rows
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

// One filled cell of a user chart.
struct UserChartEntry {
    uint16_t column;  // low 15 bits
    uint16_t row;     // low 15 bits
    float value;
};

// A user chart as stored after the head: a 64-byte name, n, n entries and
// 8 reserved bytes.
struct UserChartRecord {
    static constexpr size_t kFixedSize = 76;
    static constexpr size_t kNameSize = 64;

    std::string name;  // at most 63 characters reach the bytes
    std::vector<UserChartEntry> entries;

    size_t Size() const { return kFixedSize + 8 * entries.size(); }
    void AppendTo(std::vector<uint8_t>& out) const;
    // Reads one record from the front of the bytes; false when it does not
    // fit in them. `used` gets its size.
    static bool Read(const uint8_t* data, size_t size, UserChartRecord* out, size_t* used);
};

// One user chart window's saved state: the head and the user chart records
// that follow it up to the total size.
class ChartSettingsRecord {
public:
    static constexpr uint32_t kHeadSize = 1456;
    static constexpr uint32_t kOlderHeadSize = 1448;
    // Chart records in files are small; a total size beyond this is corrupt.
    static constexpr size_t kMaxTotalSize = 16u << 20;

    ChartSettingsRecord();  // an empty table: no channels, default camera

    // A record of the current layout, taken when the head size is 1456, the
    // total size lies within the bytes given (bytes beyond it are not part
    // of the record), at most 16 user charts are announced and each lies
    // inside the total. Names are cut at their field's end, bin counts
    // clamped to 0..128.
    static std::unique_ptr<ChartSettingsRecord> FromBytes(const void* data, size_t size);
    // A record of the older layout (no head size word, total at 1340 of at
    // least 1448), converted to the current one; checked as above.
    static std::unique_ptr<ChartSettingsRecord> FromOlderBytes(const void* data, size_t size);
    std::vector<uint8_t> ToBytes() const;
    size_t TotalSize() const { return kHeadSize + userCharts.size(); }

    // The user chart records that follow the head (all of them lie inside
    // the record once it was read), and their replacement.
    std::vector<UserChartRecord> UserCharts() const;
    void SetUserCharts(const std::vector<UserChartRecord>& charts);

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

    // Accepts the bytes when the entries offset is at least 100, n is at
    // most 64 and the n entries from that offset lie inside the bytes. The
    // record read back is written with its entries at 100.
    static std::unique_ptr<XYPlotRecord> FromBytes(const void* data, size_t size);
    std::vector<uint8_t> ToBytes() const;
    size_t TotalSize() const { return kHeadSize + kChannelSize * channels.size(); }

    XYPlotHead head{};
    std::vector<XYPlotChannelRecord> channels;
};

} // namespace tq
