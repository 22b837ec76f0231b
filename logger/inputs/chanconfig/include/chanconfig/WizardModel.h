#pragma once
// What the channel configuration wizard decides without widgets: whether a
// document is configured by chain devices or as a single meter, which
// devices the chain picture holds and which need configuring, the picture's
// cells and scrolling, which slots get a page, and the "don't show again"
// settings.

#include "document/LogDocument.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tq {

// Settings values (Dword) of the "Don't show this wizard again" check box.
constexpr char kChainWizardSetting[] = "chandlwizard";
constexpr char kMeterWizardSetting[] = "VQ1dlwizard";

bool ReadWizardDontShow(const char* setting);
// Creates the settings key when it is missing.
void WriteWizardDontShow(const char* setting, bool value);

// True when some analog channel that is not computed comes from a chain
// device (a nonzero device type): the chain picture leads the wizard.
bool HasChainChannels(const CLogDocument& doc);

// Single-meter mode: the analog slots of device type 0 (in slot order, at
// most six) and the meter channel whose device the first page shows: the
// first of those that is not a mixture channel, else the last channel that
// has a device type or is a mixture channel; -1 when there is none.
constexpr int kMeterPages = 6;
std::vector<int> MeterChannelSlots(const CLogDocument& doc);
int MeterChannelSlot(const CLogDocument& doc);

// The chain picture: every source device of the document, in order.
class ChainDevicesModel {
public:
    static constexpr int kCellWidth = 48;
    static constexpr int kVisibleCells = 6;

    struct Device {
        uint8_t type = 0;
        std::string name;
        bool selected = false;
        bool needsConfiguration = true;
    };

    // presetList: names joined with ","; empty means none (the picture can be clicked).
    ChainDevicesModel(const CLogDocument& doc, const std::string& presetList);

    const std::vector<Device>& devices() const { return m_devices; }
    int DevicesToConfigure() const { return m_toConfigure; }
    bool preset() const { return m_preset; }
    // Index of the selected device, -1 when none.
    int Selected() const;

    // Scrolling: the position is the leftmost cell, from 0 to ScrollMax().
    int ScrollMax() const;
    int firstVisible() const { return m_first; }
    void ScrollTo(int position);
    void ScrollBy(int delta) { ScrollTo(m_first + delta); }

    // The device whose cell holds x (picture coordinates, left edge 0), or -1.
    int DeviceAt(int x) const;
    // A click at x: true when it selected another device than before
    // (ignored with a preset list).
    bool Click(int x);

    // Analog slots whose channel comes from the selected devices, device by device.
    std::vector<int> ChannelSlots(const CLogDocument& doc) const;

private:
    std::vector<Device> m_devices;
    int m_toConfigure = 0;
    int m_first = 0;
    bool m_preset = false;
};

} // namespace tq
