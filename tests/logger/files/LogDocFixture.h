/*
 * Builds small log documents for the file tests. It provides a gauge set whose serialized bytes
 * are exactly the block it last loaded, and a factory that registers itself as the document's
 * gauge source while it lives. It also builds a synthetic gauge block, bit and voltage channels,
 * and sessions filled with repeatable ramps. AddSession sizes its slots from the document's analog
 * slots, so channels must be placed before a session is added.
 */
#pragma once
// Small documents for the log file and DIF tests, and a gauge set that
// keeps the stored gauge block as it came.

#include "document/LogDocument.h"
#include "platform/ByteCodec.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace tqtest {

class BlockGaugeSet : public tq::IGaugeSet {
public:
    // A set built from channels holds an empty block until LoadFromBlock fills it.
    void BuildFromChannels(const tq::CLogDocument&) override { block.clear(); }
    bool LoadFromBlock(const tq::CLogDocument&, const std::vector<uint8_t>& b) override {
        block = b;
        return true;
    }
    std::unique_ptr<tq::IGaugeSet> Clone() const override { return std::make_unique<BlockGaugeSet>(*this); }
    void DropChannel(int) override {}
    std::vector<uint8_t> Serialize() const override { return block; }
    std::vector<uint8_t> block;
};

class BlockGaugeFactory : public tq::IGaugeSetFactory {
public:
    BlockGaugeFactory() { tq::Services().gauges = this; }
    // Leaves no gauge factory registered, whatever was registered before.
    ~BlockGaugeFactory() override { tq::Services().gauges = nullptr; }
    std::unique_ptr<tq::IGaugeSet> Create() override { return std::make_unique<BlockGaugeSet>(); }
};

inline std::vector<uint8_t> GaugeBlockOf(int count) {
    // A 4-byte count, then a 200-byte record per gauge; count 2 gives 404 bytes.
    std::vector<uint8_t> b(4 + 200 * size_t(count), 0);
    tq::StoreLE32(b.data(), uint32_t(count));
    for (int i = 0; i < count; ++i) {
        tq::StoreLE32(b.data() + 4 + 200 * i, 200);
        tq::StoreLE32(b.data() + 8 + 200 * i, 1);
        // Byte 44 is 40 bytes into the first record, after its two leading words.
        std::memcpy(b.data() + 44 + 200 * i, "AFR", 3);
    }
    return b;
}

inline std::unique_ptr<tq::CChannel> BitChannel(int slot, const std::string& name) {
    tq::ChannelDescription d;
    d.record.configured = 1;
    d.record.sourceTag = -1;
    d.record.id = slot;
    znx::SetFixedText(d.record.name, name.c_str());
    d.record.kind = znx::kKindBit;
    d.record.steps = 1;
    d.record.rangeMax = 1.0f;
    d.record.voltsHigh = 5.0f;
    return tq::CChannel::FromInputDescription(d);
}

// A voltage channel over min..max with the given steps.
inline std::unique_ptr<tq::CChannel> Voltage(int slot, const std::string& name, float min, float max, int steps = 1024) {
    auto c = std::make_unique<tq::CChannel>(slot, steps > 1024, false, 1.0f);
    c->name = name;
    c->unit = "Volt";
    c->steps = steps;
    c->BuildLinearTable(min, max);
    return c;
}

// A session of n samples with a ramp in every analog slot of the document.
inline tq::SessionRecord* AddSession(tq::CLogDocument& doc, int n, int seed) {
    tq::SessionRecord* s = tq::CreateSession(doc.sessions, doc.AnalogSlots());
    if (!doc.sessions) doc.sessions = s;
    for (int i = 0; i < tq::kSessionSlots; ++i) {
        if (!s->HasSlot(i)) continue;
        const int steps = doc.Analog(i)->steps;
        // The modulo keeps each code below the channel's steps: slot 1, seed 0, k 600, 1024 steps
        // gives 1200 mod 1024 = 176.
        for (int k = 0; k < n; ++k) (*s->raw[size_t(i)])[size_t(k)] = int16_t((k * (i + 1) + seed) % steps);
    }
    // The multiply wraps in 32 bits, giving varied bit patterns per sample.
    for (int k = 0; k < n; ++k) s->bitMasks[size_t(k)] = uint32_t(k * 2654435761u + seed);
    s->count = n;
    s->displayed = n;
    tq::TrimSessionArrays(s);
    return s;
}

} // namespace tqtest
