#pragma once
// A small stored log for calculator tests: channels MAP (slot 1, value =
// code), Engine RPM (slot 0), Speed (slot 2, always 10), Input_3 (a voltage
// input) and the bit channel Brake (on at even samples); two sessions of 100
// samples with MAP = i in the first and 100 + i in the second.

#include "document/LogDocument.h"
#include "formula/FormulaCalculator.h"
#include "platform/MessageSink.h"

#include <gtest/gtest.h>

namespace tq::test {

inline std::unique_ptr<CChannel> Analog(int slot, const char* name, const char* unit, float lo, float hi) {
    auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
    c->name = name;
    c->unit = unit;
    c->BuildLinearTable(lo, hi);
    return c;
}

struct CalculatorTest : ::testing::Test {
    void SetUp() override {
        doc.PlaceAnalog(0, Analog(0, "Engine RPM", "rpm", 0, 8000));
        doc.PlaceAnalog(1, Analog(1, "MAP", "kPa", 0, 1023));
        doc.PlaceAnalog(2, Analog(2, "Speed", "km/h", 0, 1023));
        doc.PlaceAnalog(3, std::make_unique<CChannel>(3, false, false, 1.0f));
        ComputedChannelSpec bit;
        bit.name = "Brake";
        bit.isBit = true;
        auto brake = CChannel::CreateComputed(0, bit, false);
        brake->stoichRatio = 0; // a device input, not a formula channel
        brake->hasFormula = false;
        brake->formula.clear();
        doc.PlaceBit(0, std::move(brake));

        s1 = CreateSession(nullptr, doc.AnalogSlots());
        doc.sessions = s1;
        s2 = CreateSession(s1, doc.AnalogSlots());
        for (SessionRecord* s : {s1, s2}) {
            s->count = s->displayed = 100;
            for (int i = 0; i < 100; ++i) {
                (*s->raw[1])[size_t(i)] = int16_t((s == s1 ? 0 : 100) + i);
                (*s->raw[2])[size_t(i)] = 10;
                (*s->raw[0])[size_t(i)] = int16_t(i * 10);
                s->bitMasks[size_t(i)] = (i % 2 == 0) ? 1u : 0u;
            }
        }
    }

    std::unique_ptr<CFormulaCalculator> Calculator(const std::string& formula, int realtime = 0) {
        auto c = std::make_unique<CFormulaCalculator>(0, realtime);
        c->document = &doc;
        c->SetFormula(formula);
        return c;
    }
    int Code(SessionRecord* s, int slot, int i) const { return (*s->raw[size_t(slot)])[size_t(i)]; }
    std::string Selected(const CFormulaCalculator& c) const {
        return c.formula().substr(size_t(c.statementBegin()), size_t(c.errorEnd() - c.statementBegin()));
    }
    int CountSelected(const SessionRecord* s) const {
        int n = 0;
        for (int i = 0; i < s->count; ++i) n += (s->flags[size_t(i)] & kSampleSelected) ? 1 : 0;
        return n;
    }

    CLogDocument doc;
    SessionRecord* s1 = nullptr;
    SessionRecord* s2 = nullptr;
    ScriptedMessageSink sink;
    ScopedMessageSink scoped{&sink};
};

} // namespace tq::test
