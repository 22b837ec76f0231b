#pragma once
// One log: 64 analog and 32 bit channel slots, the recorded sessions, the
// file it came from, its stoichiometric ratio, up to four saved user-chart
// states, the gauges that show it and one lock. The live document is fed
// by the acquisition thread (IngestFrame under the lock; AppendFrame and
// RecordFrame without it, while windows read below a session's `displayed`).

#include "charts/ChartRecords.h"
#include "document/Channel.h"
#include "document/Services.h"
#include "document/Session.h"
#include "znx/records.h"

#include <array>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tq {

constexpr int kAnalogChannelSlots = 64;
constexpr int kBitChannelSlots = 32;
constexpr int kAllChannelSlots = kAnalogChannelSlots + kBitChannelSlots;
constexpr int kDocumentChartSlots = 4;

// Which channels a lookup or list covers.
enum ChannelSet : int { kAnalogChannels = 0, kBitChannels = 1, kAnalogThenBit = 2 };

struct DisplayOrderEntry {
    int32_t order;
    int32_t slot;
};

struct SourceDevice {
    uint8_t type;
    std::string name;  // at most 15 characters
};

// What one recording step did.
struct RecordOutcome {
    bool stored = false;      // a sample was appended and counted
    bool becameFull = false;  // this sample filled the session: WM_RT_NEXT_RECORDING (0) is due
};

class CLogDocument {
public:
    static constexpr size_t kWindowInfoBytes = 56;

    CLogDocument();
    virtual ~CLogDocument();
    CLogDocument(const CLogDocument&) = delete;
    CLogDocument& operator=(const CLogDocument&) = delete;

    // Channels, window records, chart records and gauges of another log; not its sessions.
    static std::unique_ptr<CLogDocument> CopyConstruct(const CLogDocument& other);

    // ---- channel slots (analog 0-63, then bit 0-31 as 64-95)
    CChannel* Analog(int slot) const;
    CChannel* Bit(int slot) const;
    CChannel* SlotAt(int index) const;  // 0-95
    // Puts a channel into an empty slot; false (the channel is dropped) when
    // the slot is out of range or taken, or a bit channel goes to an analog slot.
    bool PlaceAnalog(int slot, std::unique_ptr<CChannel> channel);
    bool PlaceBit(int slot, std::unique_ptr<CChannel> channel);
    // Replaces what a slot holds (0-95); returns the old channel.
    std::unique_ptr<CChannel> ReplaceSlot(int index, std::unique_ptr<CChannel> channel);
    void ClearChannels();
    AnalogChannelSlots AnalogSlots() const;

    CChannel* FindChannelByName(const std::string& name, int which) const;
    int FindChannelIndexByName(const std::string& name, int which) const;
    void CopyChannelsFrom(const CLogDocument& other);
    void RemoveChannelData(int index);
    int CountBitChannels(bool visibleOnly) const;
    int CountChannels(bool withoutBit) const;
    int CountComputedChannels() const;
    std::vector<SourceDevice> ListSourceDevices() const;
    void RecalculateMathChannel(int index, double parameter);

    // ---- stoichiometric ratio
    float GetStoichRatio();
    void SetStoichRatio(float x);
    // The ratio mixture channels shown as AFR take: the document's, or the
    // usual petrol ratio while none is set.
    float AfrRatio() const { return stoichRatio > 1.0f ? stoichRatio : kDefaultStoichRatio; }

    // ---- display order
    void GetDisplayOrder();
    void InsertDisplayOrder(int slot, int n);
    int MoveChannelUp(int slot);
    int MoveChannelDown(int slot);

    // ---- file and names
    void SetFilePath(const std::string& path);
    void BuildShortName();
    int GetChunkLength(int64_t offset) const;
    int CopyChunkTo(int64_t offset, std::FILE* out) const;

    // ---- chart settings
    void LoadChartSettings();
    void SetChartSettings(const ChartSettingsRecord& record);
    void MergeChartAxis(const uint8_t axisRecord[32], const std::string& channelName,
                        ChartSettingsRecord& chart) const;
    std::string FormatChartChannels(int k) const;
    uint32_t AllocateFlagBit();

    // ---- start-up and chain
    int LoadStartupChannels();
    int LoadLegacyRegistryChannels();
    // The chain's channels into the emptied slots; 1 when the chain was
    // there to read. Nothing is stored: the caller stores the whole set.
    int RebuildFromChain();
    void ResetGaugeSet(const std::vector<uint8_t>* block);
    // The same for the live dashboard's gauges from the hidden template the
    // exit wrote: gauges whose channel is missing stay, on placeholders.
    void ResetDashboardGauges(const std::vector<uint8_t>* hiddenTemplate);

    // ---- frames
    void IngestFrame(znx::SampleFrame& frame);
    // Writes sample `count` of the session; true when a sample was stored.
    bool AppendFrame(SessionRecord* session, const znx::SampleFrame& frame, int force);

    bool WindowInfoValid(int k) const;

    std::array<DisplayOrderEntry, kAnalogChannelSlots> displayOrder{};
    uint32_t bitExportMask = 0;
    int32_t origin = 0;
    SessionRecord* sessions = nullptr;  // owned list
    std::string fileName;
    std::string filePath;
    // The file this log was opened from when reading it left sessions out:
    // that file holds more than the log, so a save that replaces it keeps
    // it as a copy. Empty when the log holds all its file does.
    std::string partlyReadFrom;
    std::string shortName;
    std::string folder;
    float stoichRatio = kDefaultStoichRatio;
    std::array<std::unique_ptr<ChartSettingsRecord>, kDocumentChartSlots> chartSettings;
    std::unique_ptr<IGaugeSet> gaugeSet;
    std::recursive_mutex lock;
    std::array<std::array<uint8_t, kWindowInfoBytes>, 2> windowInfo{};
    uint32_t flagBits = 0;

private:
    IFrameCalculator* LiveCalculator(CChannel& channel);
    void PlaceDescribed(std::unique_ptr<CChannel> channel, int& analogCount, int& bitCount);
    void PutDefaultChannelSet();
    // Ends the set handed to the chain library, which stores it at once.
    static void CommitStoredSet();
    // The hidden template into the gauge set; built from the channels without one.
    void LoadDashboardGauges(const std::vector<uint8_t>* hiddenTemplate);

    std::array<std::unique_ptr<CChannel>, kAllChannelSlots> m_slots;
};

// One recording step: asks the trigger, appends, counts, stamps the start time.
RecordOutcome RecordFrame(CLogDocument& doc, SessionRecord* session, const znx::SampleFrame& frame);

// The code a math channel's value becomes; 0 for NaN or a range without span.
int MathValueToCode(const CChannel& channel, double value);

// "Folder" and "file name" of a path, split at its last separator ('\' or '/').
void SplitPath(const std::string& path, std::string* folder, std::string* fileName);

} // namespace tq
