/*
 * Decides which analog channel slots the channel configuration sheet offers, and holds the
 * selection state of the chain picture. The free functions read and write a per-sheet registry
 * flag, test the document for chain channels and pick the meter's slots. ChainDevicesModel lists
 * the document's source devices and marks those named in a comma-separated preset list, or all of
 * them when the list is empty. It also keeps the scroll offset, maps an x coordinate to a device
 * cell and lists the slots of the selected devices.
 */
#include "chanconfig/WizardModel.h"

#include "platform/AsciiText.h"
#include "platform/RegistryKey.h"
#include "settings/Settings.h"

#include <algorithm>

namespace tq {

bool ReadWizardDontShow(const char* setting) {
    RegistryKey key;
    // A key that cannot be opened, or a missing value, reads as false.
    if (!key.Open(SettingsKeyName())) return false;
    const std::optional<uint32_t> v = key.ReadDword(setting);
    return v && *v != 0;
}

void WriteWizardDontShow(const char* setting, bool value) {
    RegistryKey key;
    if (key.Create(SettingsKeyName())) key.WriteDword(setting, value ? 1 : 0);
}

bool HasChainChannels(const CLogDocument& doc) {
    for (int i = 0; i < kAnalogChannelSlots; ++i)
        if (const CChannel* c = doc.Analog(i); c && !c->IsComputed() && c->deviceType != 0) return true;
    return false;
}

std::vector<int> MeterChannelSlots(const CLogDocument& doc) {
    std::vector<int> out;
    // Computed channels are not excluded here, and the scan stops once kMeterPages slots are
    // found.
    for (int i = 0; i < kAnalogChannelSlots && int(out.size()) < kMeterPages; ++i)
        if (const CChannel* c = doc.Analog(i); c && c->deviceType == 0) out.push_back(i);
    return out;
}

int MeterChannelSlot(const CLogDocument& doc) {
    int fallback = -1;
    for (int i = 0; i < kAnalogChannelSlots; ++i) {
        const CChannel* c = doc.Analog(i);
        if (!c) continue;
        // The first non-mixture meter slot wins; otherwise the last slot holding any channel. For
        // example, a mixture meter channel in slot 0 and a chain channel in slot 1 give 1. With no
        // channels the result is -1.
        if (c->deviceType == 0 && !c->IsMixture()) return i;
        fallback = i;
    }
    return fallback;
}

// ------------------------------------------------------------ chain picture

ChainDevicesModel::ChainDevicesModel(const CLogDocument& doc, const std::string& presetList)
    : m_preset(!presetList.empty()) {
    for (const SourceDevice& d : doc.ListSourceDevices()) m_devices.push_back({d.type, d.name, false, true});
    if (m_preset) {
        std::vector<bool> named(m_devices.size(), false);
        size_t pos = 0;
        // The <= also reads the piece after the last comma: for "A,B" the pieces are "A" at 0 and
        // then "B", after which pos passes the size. Matching ignores case, and a name marks every
        // device that equals it.
        while (pos <= presetList.size()) {
            const size_t comma = std::min(presetList.find(',', pos), presetList.size());
            const std::string part = presetList.substr(pos, comma - pos);
            for (size_t i = 0; i < m_devices.size(); ++i)
                if (EqualsNoCase(m_devices[i].name, part)) named[i] = true;
            pos = comma + 1;
        }
        for (size_t i = 0; i < m_devices.size(); ++i) {
            m_devices[i].needsConfiguration = named[i];
            m_devices[i].selected = named[i];
            if (named[i]) ++m_toConfigure;
        }
    } else {
        m_toConfigure = int(m_devices.size());
        // A lone device starts out selected; with several devices none is selected until a click.
        if (m_devices.size() == 1) m_devices[0].selected = true;
    }
}

int ChainDevicesModel::Selected() const {
    for (size_t i = 0; i < m_devices.size(); ++i)
        if (m_devices[i].selected) return int(i);
    return -1;
}

int ChainDevicesModel::ScrollMax() const { return std::max(0, int(m_devices.size()) - kVisibleCells); }

void ChainDevicesModel::ScrollTo(int position) { m_first = std::clamp(position, 0, ScrollMax()); }

int ChainDevicesModel::DeviceAt(int x) const {
    for (int j = 0; j < int(m_devices.size()); ++j) {
        // Cells start 16 pixels in and shift left by the first visible index; the borders are
        // exclusive, so a click exactly on one hits no cell.
        const int left = (j - m_first) * kCellWidth + 16;
        if (x > left && x < left + kCellWidth) return j;
    }
    return -1;
}

bool ChainDevicesModel::Click(int x) {
    if (m_preset) return false;
    const int j = DeviceAt(x);
    if (j < 0) return false;
    const int before = Selected();
    for (Device& d : m_devices) d.selected = false;
    m_devices[size_t(j)].selected = true;
    // A repeated click on the device that is already selected reports no change.
    return j != before;
}

std::vector<int> ChainDevicesModel::ChannelSlots(const CLogDocument& doc) const {
    std::vector<int> out;
    for (const Device& d : m_devices) {
        if (!d.selected) continue;
        for (int i = 0; i < kAnalogChannelSlots; ++i)
            if (const CChannel* c = doc.Analog(i);
                c && !c->IsComputed() && c->deviceType == d.type && c->deviceName.substr(0, 15) == d.name)
                out.push_back(i);
    }
    return out;
}

} // namespace tq
