#pragma once
// Small logs for the chart tests: linear channels whose codes are easy to
// reckon with, and sessions written sample by sample.

#include "document/LogDocument.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace charttest {

// A channel of `steps` codes from lo to hi: value(code) = lo + code (hi - lo) / (steps - 1).
inline std::unique_ptr<tq::CChannel> Linear(int slot, const std::string& name, const std::string& unit, float lo,
                                            float hi, int steps) {
    auto c = std::make_unique<tq::CChannel>(slot, false, false, 1.0f);
    c->name = name;
    c->unit = unit;
    c->steps = steps;
    c->BuildLinearTable(lo, hi);
    return c;
}

// Value "AFR" -10..10 in 0.1 (slot 0), "RPM" 10..20 in 0.1 (slot 1),
// "MAP" 0..8000 in 100 (slot 2).
inline void PlaceThree(tq::CLogDocument& doc) {
    doc.PlaceAnalog(0, Linear(0, "AFR", "AFR", -10, 10, 201));
    doc.PlaceAnalog(1, Linear(1, "RPM", "rpm", 10, 20, 101));
    doc.PlaceAnalog(2, Linear(2, "MAP", "kPa", 0, 8000, 81));
}

struct Sample {
    int h, v, value;        // codes of slots 1, 2 and 0
    bool selected = true;
};

// Appends a session with the samples; the mask is its chart membership.
inline tq::SessionRecord* AddSamples(tq::CLogDocument& doc, const std::vector<Sample>& samples, uint32_t mask) {
    tq::SessionRecord* s = tq::CreateSession(doc.sessions, doc.AnalogSlots());
    if (!doc.sessions) doc.sessions = s;
    for (size_t k = 0; k < samples.size(); ++k) {
        (*s->raw[1])[k] = int16_t(samples[k].h);
        (*s->raw[2])[k] = int16_t(samples[k].v);
        (*s->raw[0])[k] = int16_t(samples[k].value);
        s->flags[k] = samples[k].selected ? int16_t(tq::kSampleSelected) : 0;
    }
    s->count = int(samples.size());
    s->displayed = s->count;
    s->unused = mask;
    return s;
}

// Adds samples to a session that is being recorded.
inline void Record(tq::SessionRecord* s, const std::vector<Sample>& samples) {
    for (const Sample& x : samples) {
        const size_t k = size_t(s->count);
        (*s->raw[1])[k] = int16_t(x.h);
        (*s->raw[2])[k] = int16_t(x.v);
        (*s->raw[0])[k] = int16_t(x.value);
        s->flags[k] = x.selected ? int16_t(tq::kSampleSelected) : 0;
        ++s->count;
    }
    s->displayed = s->count;
}

// The 4 x 3 table of the DIF tests: AFR 10..20 (slot 0) over RPM 1000..4000
// (slot 1) by MAP 20..60 (slot 2); two samples in the first cell, one in the last.
inline tq::ChartSettingsRecord PlaceFourByThree(tq::CLogDocument& doc, uint32_t mask) {
    doc.PlaceAnalog(0, Linear(0, "AFR", "AFR", 10, 20, 101));
    doc.PlaceAnalog(1, Linear(1, "RPM", "rpm", 0, 8000, 81));
    doc.PlaceAnalog(2, Linear(2, "MAP", "kPa", 0, 100, 101));
    doc.filePath = "/logs/run.log";
    AddSamples(doc, {{10, 20, 25}, {10, 20, 35}, {40, 60, 47}}, mask);
    tq::ChartSettingsRecord r;
    std::strcpy(r.head.table.horizontal.channelName, "RPM");
    std::strcpy(r.head.table.vertical.channelName, "MAP");
    std::strcpy(r.head.table.value.channelName, "AFR");
    r.head.table.horizontal.binCount = 4;
    for (int i = 0; i < 4; ++i) r.head.table.horizontal.centres[i] = 1000.0f * float(i + 1);
    r.head.table.vertical.binCount = 3;
    for (int i = 0; i < 3; ++i) r.head.table.vertical.centres[i] = 20.0f * float(i + 1);
    return r;
}

} // namespace charttest
