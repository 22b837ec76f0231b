/*
 * Presents the document's CChannel objects to the gauges as GaugeChannel views, found by slot
 * through two caller-supplied look-ups. Each Analog or Bit call runs the look-up again. The view
 * cached for that slot is kept while the look-up returns the same CChannel, replaced when it
 * returns another, and dropped when it returns none. A view handed out lasts only until a later
 * call for its slot changes the channel.
 */
#pragma once
// The document's channels as the gauges see them: a view over each CChannel,
// kept for as long as the slot holds the same channel.

#include <array>
#include <functional>
#include <memory>

#include "dashboard/GaugeChannel.h"
#include "document/Channel.h"

namespace tq::dash {

class ChannelView final : public GaugeChannel {
public:
    // Does not own the channel, and every accessor reads it live, so the channel must outlive the
    // view.
    explicit ChannelView(tq::CChannel* channel) : m_ch(channel) {}
    const std::string& Name() const override { return m_ch->name; }
    const std::string& Unit() const override { return m_ch->unit; }
    int Kind() const override { return m_ch->kind; }
    int Id() const override { return m_ch->id; }
    float RangeMin() const override { return m_ch->rangeMin; }
    float RangeMax() const override { return m_ch->rangeMax; }
    float StoichRatio() const override { return m_ch->stoichRatio; }
    int Steps() const override { return m_ch->steps; }
    float ValueOf(int code) const override { return m_ch->CodeToValue(code); }
    znx::GaugeBlock* Gauge() override { return &m_ch->gauge; }
    tq::CChannel* Channel() const { return m_ch; }

private:
    tq::CChannel* m_ch;
};

// Channels found through two slot look-ups (analog 0-63, bit 0-31).
class DocumentChannels final : public GaugeChannelSource {
public:
    using Lookup = std::function<tq::CChannel*(int slot)>;
    DocumentChannels(Lookup analog, Lookup bit) : m_analog(std::move(analog)), m_bit(std::move(bit)) {}
    GaugeChannel* Analog(int slot) override { return View(m_analogViews, m_analog, slot, znx::kAnalogSlots); }
    GaugeChannel* Bit(int slot) override { return View(m_bitViews, m_bit, slot, znx::kBitSlots); }

private:
    template <size_t N>
    GaugeChannel* View(std::array<std::unique_ptr<ChannelView>, N>& views, const Lookup& lookup, int slot, int n) {
        // An out-of-range slot or an empty look-up returns null and leaves the cache as it is.
        if (slot < 0 || slot >= n || !lookup) return nullptr;
        tq::CChannel* c = lookup(slot);
        auto& v = views[size_t(slot)];
        if (!c) {
            v.reset();
            return nullptr;
        }
        // Compares channel addresses, so a different CChannel in the same slot gets a fresh view
        // and the previous view is destroyed.
        if (!v || v->Channel() != c) v = std::make_unique<ChannelView>(c);
        return v.get();
    }

    Lookup m_analog, m_bit;
    std::array<std::unique_ptr<ChannelView>, znx::kAnalogSlots> m_analogViews;
    std::array<std::unique_ptr<ChannelView>, znx::kBitSlots> m_bitViews;
};

} // namespace tq::dash
