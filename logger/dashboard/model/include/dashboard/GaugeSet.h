#pragma once
// The gauges of one document: up to 128 definitions and up to 32 live gauge
// windows built from them. The set is the gauge factory's client, keeper of
// stacking order, editor of selection, alignment and distribution, router of
// sample frames, and source and sink of the stored gauge block.

#include <array>
#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dashboard/GaugeChannel.h"
#include "dashboard/GaugeDefinition.h"
#include "dashboard/GaugeWindowModel.h"

namespace tq::dash {

// What a new gauge window is made from.
struct GaugeWindowSpec {
    int kind = kGaugeDial;
    GaugeChannel* channel = nullptr;
    GaugeChannel* second = nullptr;        // polar gauge's horizontal channel
    std::vector<GaugeChannel*> bars;       // multi-bar's further channels
    GRect panel;
    int controlId = 0;
    GaugeDefinition* definition = nullptr;
    int minMax = 0;
    bool applyMinMax = false;
};

class GaugeWindowFactory {
public:
    virtual ~GaugeWindowFactory() = default;
    virtual std::unique_ptr<GaugeWindowModel> Create(const GaugeWindowSpec& spec) = 0;
};

// What loading a stored block does with gauges whose channel the document lacks.
enum class MissingChannelGauges {
    Remove, // they go (groups dissolved)
    Keep    // they stay, shown on placeholders until their channel comes
};

class CGaugeSet {
public:
    explicit CGaugeSet(GaugeChannelSource* document);
    virtual ~CGaugeSet();

    // Clock for gauge ids (seconds); tests fix it.
    void SetClock(std::function<int32_t()> clock) { m_clock = std::move(clock); }

    void BuildFromChannels();
    // false when the block was refused (the table is then empty).
    bool LoadDefinitions(const uint8_t* block, size_t size,
                         MissingChannelGauges missing = MissingChannelGauges::Remove);
    void CopyFrom(const CGaugeSet& other);
    std::vector<uint8_t> Serialize() const;

    int CreateGaugeWindows(GaugeWindowFactory& factory, const GRect& panel, int firstId);
    void DestroyGaugeWindows();
    int RecreateGaugeWindows(GaugeWindowFactory& factory, const GRect& panel, int firstId) {
        DestroyGaugeWindows();
        return CreateGaugeWindows(factory, panel, firstId);
    }

    void AddDefinition(GaugeDefinition& record);
    void InitDefinition(GaugeDefinition& record);
    int AutoDefine();

    void DeleteSelected();
    // The gauge of that id and kind: its records (emptied, keeping their z
    // order) and its window.
    void DeleteGauge(int32_t id, int32_t kind);
    void ChangeZOrder(int raiseSelected);
    void Align(int type);
    void Distribute(int type);

    void RemoveChannel(int slot);
    void RemoveChannel(GaugeChannel* channel);
    void RemoveChannelByName(const char* name, int dissolve);
    // Every gauge whose channel the document lacks is removed (groups dissolved).
    void RemoveMissingChannels();
    void RebindChannel(int slot);
    void StoreToChannel(GaugeChannel* channel);
    void StorePlacement(const std::string& channelName, znx::GaugeBlock& block) const;
    void StoreToAllChannels();

    // The live channels a gauge window shows, its own channel first, as
    // (slot 0-95, name) pairs; a placeholder has no slot and is left out.
    std::vector<std::pair<int, std::string>> ChannelsShownBy(const GaugeWindowModel& window) const;

    GaugeDefinition* FindDefinition(const char* name, const char* partner);
    GaugeDefinition* FirstSelectedDefinition();
    void GetZRange(int* low, int* high) const;

    void PushSample(const znx::SampleFrame* frame);
    // A face waits for its paint: frames pushed now are not shown.
    bool FramesHeldBack() const;
    void InvalidateAll(int keepFaces);
    void SetPanelRect(const GRect& panel);
    void SetMinMaxEnabled(int on);
    void SetSizing(int on);

    // Mouse, in the parent's client coordinates: 1 body hit, 2 resize handle hit, 3 rubber band.
    int OnButtonDown(int x, int y, bool ctrl);
    // phase 0 start, 1 follow the mouse, 2 finish.
    void TrackRubberBand(int x, int y, int phase);
    void OnClickSelect(int x, int y, bool ctrl);
    GRect RubberBand() const { return m_band; }
    bool RubberBandActive() const { return m_banding; }

    // A window destroyed by someone else leaves its slot without being deleted again.
    void ForgetWindow(GaugeWindowModel* window);

    // Normalisation: duplicates emptied, records in use first, heads by z order, z renumbered.
    void Normalise();

    int Count() const { return m_count; }
    GaugeDefinition* Definitions() { return m_defs.data(); }
    const GaugeDefinition* Definitions() const { return m_defs.data(); }
    int WindowCount() const { return m_windowCount; }
    GaugeWindowModel* Window(int i) const { return i >= 0 && i < kMaxGaugeWindows ? m_windows[size_t(i)].get() : nullptr; }
    int MatchedCount() const { return m_matched; }
    int MinMax() const { return m_minMax; }
    bool Busy() const { return m_busy; }
    GaugeChannelSource* Document() const { return m_doc; }
    GRect PanelRect() const { return m_panel; }
    // The gauges selected now.
    int SelectedCount() const;
    // `seconds`, or the first later second no gauge holds as its id: two
    // gauges made within one second must not share an id (a delete or an
    // edit of one would take the other along).
    int32_t FreeId(int32_t seconds) const;

private:
    bool InUse(int i) const { return m_defs[size_t(i)].kind != kGaugeEmpty; }
    void Empty(int i) { m_defs[size_t(i)] = EmptyDefinition(); }
    int SlotOf(const GaugeChannel* channel) const;
    bool HasChannel(const GaugeDefinition& d);
    void Deselect(GaugeWindowModel* w);
    GaugeWindowModel* Primary() const;
    void UpdateMultiMarker();
    void SortWindowsByZ();

    GaugeChannelSource* m_doc;
    std::array<std::unique_ptr<GaugeWindowModel>, kMaxGaugeWindows> m_windows;
    int m_windowCount = 0;
    std::array<GaugeDefinition, kMaxDefinitions> m_defs;
    int m_count = 0;
    int m_minMax = 0;
    GRect m_band;
    bool m_banding = false;
    int m_bandStartX = 0, m_bandStartY = 0;
    int m_pressX = 0, m_pressY = 0;
    bool m_busy = false;
    int m_matched = 0;
    int m_ctrlClickIndex = -1;
    GRect m_panel;
    std::function<int32_t()> m_clock;
};

} // namespace tq::dash
