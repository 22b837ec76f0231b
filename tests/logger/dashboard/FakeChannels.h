/*
 * Test doubles for the gauge code. FakeChannel maps integer codes linearly onto a fixed range.
 * FakeDocument serves channels from 64 analog and 32 bit slots. FakeFactory builds lightweight
 * window models and records each spec it was given. Dial() makes a square dial definition for a
 * named channel, to be added to a set.
 */
#pragma once
// Channels and a document for gauge tests: linear channels with a code table.

#include <array>
#include <memory>
#include <string>

#include "dashboard/GaugeChannel.h"
#include "dashboard/GaugeSet.h"

namespace tq::dash::test {

class FakeChannel : public GaugeChannel {
public:
    FakeChannel(int id, std::string name, std::string unit, float low, float high, int kind = znx::kKindVoltage,
                int steps = 1024)
        : id(id), name(std::move(name)), unit(std::move(unit)), low(low), high(high), kind(kind), steps(steps) {}
    const std::string& Name() const override { return name; }
    const std::string& Unit() const override { return unit; }
    int Kind() const override { return kind; }
    int Id() const override { return id; }
    float RangeMin() const override { return low; }
    float RangeMax() const override { return high; }
    float StoichRatio() const override { return ratio; }
    int Steps() const override { return steps; }
    // Code 0 gives low and code steps-1 gives high. For example, 0..8000 over 1024 steps maps code
    // 300 to about 2346.
    float ValueOf(int code) const override { return low + (high - low) * float(code) / float(steps - 1); }
    znx::GaugeBlock* Gauge() override { return &gauge; }

    int id;
    std::string name, unit;
    float low, high;
    int kind;
    int steps;
    float ratio = 14.7f;
    // The block is zero-initialised and lives inside the channel, so Gauge() returns the same
    // pointer for the channel's whole life.
    znx::GaugeBlock gauge{};
};

class FakeDocument : public GaugeChannelSource {
public:
    // The slot must be 0..63. A second Add on the same slot replaces and destroys the earlier
    // channel.
    FakeChannel* Add(int slot, const std::string& name, const std::string& unit = "V", float low = 0,
                     float high = 5) {
        analog[size_t(slot)] = std::make_unique<FakeChannel>(slot, name, unit, low, high);
        return analog[size_t(slot)].get();
    }
    // Slots that are out of range or still empty return null. This is how a document reports a
    // missing channel.
    GaugeChannel* Analog(int slot) override {
        return slot >= 0 && slot < 64 ? analog[size_t(slot)].get() : nullptr;
    }
    // Bit slots are filled by tests writing bits[] directly.
    GaugeChannel* Bit(int slot) override { return slot >= 0 && slot < 32 ? bits[size_t(slot)].get() : nullptr; }

    std::array<std::unique_ptr<FakeChannel>, 64> analog;
    std::array<std::unique_ptr<FakeChannel>, 32> bits;
};

// A window with the dial's minimum size that records what the set asked of it.
class FakeWindow : public GaugeWindowModel {
public:
    int GetMinSize() const override { return 77; }
    void RaiseToTop() override { ++raised; }
    int raised = 0;
};

class FakeFactory : public GaugeWindowFactory {
public:
    // spec.channel must not be null, since its frame slot is read here. The spec is stored by copy
    // after the window is laid out.
    std::unique_ptr<GaugeWindowModel> Create(const GaugeWindowSpec& spec) override {
        auto w = std::make_unique<FakeWindow>();
        w->m_aspect = 1.0f;
        w->m_panelRect = spec.panel;
        w->BindChannel(spec.channel, spec.channel->FrameSlot(), spec.definition);
        // A polar gauge's second channel or a multi-bar's further ones, as the widgets keep them.
        if (spec.second) w->SetBarChannels({spec.second});
        else if (!spec.bars.empty()) w->SetBarChannels(spec.bars);
        w->Layout(true, nullptr, 0, 0, 0, 0);
        specs.push_back(spec);
        return w;
    }
    std::vector<GaugeWindowSpec> specs;
};

inline GaugeDefinition Dial(const char* channel, int id, float cx = 0, float cy = 0, float size = 0.3f) {
    GaugeDefinition d = EmptyDefinition();
    // 200 matches the record length that an encoded gauge block stores in each record's first
    // field.
    d.size = 200;
    d.kind = kGaugeDial;
    d.id = id;
    d.width = d.height = size;
    d.centreX = cx;
    d.centreY = cy;
    SetName(d.channel, channel);
    return d;
}

} // namespace tq::dash::test
