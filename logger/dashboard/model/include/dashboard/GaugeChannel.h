#pragma once
// A channel as the gauges see it. The document's channels reach the gauges
// through an adapter; a placeholder stands for a channel that a stored gauge
// names but the document lacks, so the gauge can still be shown (inactive,
// with its name struck through).

#include <string>

#include "znx/records.h"

namespace tq::dash {

class GaugeChannel {
public:
    virtual ~GaugeChannel() = default;
    virtual const std::string& Name() const = 0;
    virtual const std::string& Unit() const = 0;
    virtual int Kind() const = 0;
    virtual int Id() const = 0;
    virtual float RangeMin() const = 0;
    virtual float RangeMax() const = 0;
    virtual float StoichRatio() const = 0;
    virtual int Steps() const = 0;
    // Physical value of a raw code 0 .. Steps() - 1.
    virtual float ValueOf(int code) const = 0;
    // The channel's own gauge block; none on a placeholder.
    virtual znx::GaugeBlock* Gauge() = 0;

    bool IsPlaceholder() const { return Kind() == znx::kKindUnused; }
    bool IsBit() const { return Kind() == znx::kKindBit; }
    // The frame slot the channel's samples arrive in: a bit channel's id
    // numbers the bit inputs, which follow the analog slots in the frame.
    int FrameSlot() const { return IsBit() ? znx::kBitSlotBase + Id() : Id(); }
};

class PlaceholderChannel final : public GaugeChannel {
public:
    PlaceholderChannel(int id, std::string name, std::string unit, float low, float high)
        : m_id(id), m_name(std::move(name)), m_unit(std::move(unit)), m_low(low), m_high(high) {}
    const std::string& Name() const override { return m_name; }
    const std::string& Unit() const override { return m_unit; }
    int Kind() const override { return znx::kKindUnused; }
    int Id() const override { return m_id; }
    float RangeMin() const override { return m_low; }
    float RangeMax() const override { return m_high; }
    float StoichRatio() const override { return 1.0f; }
    int Steps() const override { return 1; }
    float ValueOf(int) const override { return m_low; }
    znx::GaugeBlock* Gauge() override { return nullptr; }

private:
    int m_id;
    std::string m_name, m_unit;
    float m_low, m_high;
};

// The channels of one document: 64 analog slots and 32 bit slots.
class GaugeChannelSource {
public:
    virtual ~GaugeChannelSource() = default;
    virtual GaugeChannel* Analog(int slot) = 0;  // none when the slot is empty
    virtual GaugeChannel* Bit(int slot) = 0;

    GaugeChannel* FindAnalog(const char* name);
    GaugeChannel* FindBit(const char* name);
};

bool SameText(const char* a, const char* b);  // without regard to case (ASCII letters)

} // namespace tq::dash
