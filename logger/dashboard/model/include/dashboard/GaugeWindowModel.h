#pragma once
// The state every gauge window keeps apart from drawing: its definition and
// channel, the value decoded from each sample frame (number or status text),
// running minimum and maximum, selection, and its place on the panel. The
// widget classes derive from it and add painting; the gauge set works on it
// alone, so selection, layout and frame routing are testable without a display.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "dashboard/GaugeChannel.h"
#include "dashboard/GaugeDefinition.h"
#include "dashboard/GaugeGeometry.h"
#include "dashboard/GaugeTracker.h"
#include "znx/records.h"

namespace tq::dash {

class CGaugeSet;

enum DisplayMode { kModeNumber = 0, kModeOxygen = 1, kModeStatus = 2 };

class GaugeWindowModel {
public:
    GaugeWindowModel();
    virtual ~GaugeWindowModel();
    GaugeWindowModel(const GaugeWindowModel&) = delete;
    GaugeWindowModel& operator=(const GaugeWindowModel&) = delete;

    // Binds definition and channel and sets the scale; slot -1 keeps the slot.
    virtual void BindChannel(GaugeChannel* channel, int slot, GaugeDefinition* definition);
    virtual void SetTracker(int selected);
    // Decodes the channel's slot of a frame (none: no data).
    virtual void OnSample(const znx::SampleFrame* frame);
    // Places the window from its definition; see the layout rules in the source.
    virtual GRect Layout(bool move, GRect* out, int dx, int dy, int gx, int gy);
    virtual void StoreLayout(const GRect& windowRect);
    virtual int GetMinSize() const { return 0; }
    // Status decoding of one slot; 1 when the display changed.
    virtual int FormatValue(const znx::SampleSlot& slot, int bar);
    virtual bool GetTooltipText(int screenX, int screenY, std::string* out) const;

    void MoveBy(int dx, int dy) { Layout(true, nullptr, dx, dy, 0, 0); }
    void GrowBy(int gx, int gy) { Layout(true, nullptr, 0, 0, gx, gy); }
    void SetPanelRect(const GRect& panel);
    void SetValue(float v);
    void ComputeScaleSteps();
    // Takes over a placeholder channel; it is deleted with the window.
    void AdoptChannel(std::unique_ptr<GaugeChannel> channel);
    void SetBarChannels(const std::vector<GaugeChannel*>& channels);

    // Window hooks; the widgets implement them, the model defaults do nothing.
    virtual void Repaint() {}
    // Blinking starts its cycle again (a lamp counts frames from 0).
    virtual void RestartBlink() {}
    virtual void ApplyWindowRect(const GRect&) {}
    virtual void RaiseToTop() {}
    virtual void ShowInPanel() {}
    // Taken off the panel before it is deleted: what it covered shows again.
    virtual void HideFromPanel() {}
    virtual void UpdateRegion(const GRect*) {}
    virtual void RepaintPanelArea() {}
    // False while nothing of the window can be seen, so no paint will ever
    // build its face (a gauge wholly covered by others).
    virtual bool FaceCanBePainted() const { return true; }

    GRect WindowRect() const { return m_windowRect; }

    // The set that holds this window; told when something else (a parent
    // widget going away) destroys the window first.
    CGaugeSet* m_owner = nullptr;

    int m_selected = 0;
    int m_faceSize = 0;
    float m_aspect = 1.0f;
    int m_faceDirty = 0;
    int m_faceInactive = 0;
    GaugeChannel* m_channel = nullptr;
    std::unique_ptr<CGaugeTracker> m_tracker;
    int m_trackerHit = -1;
    std::array<GaugeChannel*, 64> m_barChannels{};
    int m_barCount = 0;
    GaugeDefinition* m_definition = nullptr;
    int m_barFromZero = 0;
    int m_handleHit = 0;
    int m_resetMinMax = 1;
    int m_showMinMax = 0;
    int m_sizing = 0;
    int m_primarySelected = 0;
    int m_multiSelected = 0;
    float m_low = 0.0f, m_high = 1.0f;
    float m_markStart = -1.0f, m_markEnd = -1.0f;
    float m_tickStep = 0.1f;
    int m_tickDecimals = 1;
    int m_valueDecimals = 1;
    int m_markType = 0;
    std::string m_name;
    std::string m_unit;
    float m_value = 0.0f;
    int m_slot = 0;
    std::string m_valueText;
    std::string m_unitLine;
    int m_displayMode = kModeNumber;
    int m_lastStatus = -1;
    int m_twoLineStatus = 1;
    GRect m_clientRect;
    GRect m_barRect;
    GRect m_ringRect;
    int m_faceValid = 0;
    int m_inactive = 1;
    GRect m_panelRect;
    float m_min = 0.0f, m_max = 0.0f;

protected:
    void AttachDefinition(GaugeDefinition* definition);
    GRect m_windowRect;

private:
    std::vector<std::unique_ptr<GaugeChannel>> m_owned;
};

// A status-9 code the channel cannot have counts as no data.
bool PlainCodeValid(const GaugeChannel& channel, int code);

} // namespace tq::dash
