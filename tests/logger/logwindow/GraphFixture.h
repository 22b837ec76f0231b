#pragma once
// A small log for graph tests: channels with chosen ranges placed in slots
// and one session whose samples a function gives.

#include "document/LogDocument.h"
#include "document/Session.h"

#include <functional>
#include <memory>

namespace tq::test {

struct GraphLog {
    CLogDocument doc;

    CChannel* AddChannel(int slot, float min, float max, int steps = 1024, uint8_t r = 255, uint8_t g = 0,
                         uint8_t b = 0) {
        auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
        c->steps = steps;
        c->BuildLinearTable(min, max);
        c->color[0] = r;
        c->color[1] = g;
        c->color[2] = b;
        c->name = "Ch" + std::to_string(slot);
        c->order = slot;
        CChannel* raw = c.get();
        doc.PlaceAnalog(slot, std::move(c));
        return raw;
    }

    // Appends a session of n samples; code(slot, i) gives the raw codes.
    SessionRecord* AddSession(int n, const std::function<int(int, int)>& code) {
        SessionRecord* s = CreateSession(doc.sessions, doc.AnalogSlots());
        if (!doc.sessions) doc.sessions = s;
        for (int slot = 0; slot < kSessionSlots; ++slot) {
            if (!s->HasSlot(slot)) continue;
            for (int i = 0; i < n; ++i) (*s->raw[size_t(slot)])[size_t(i)] = int16_t(code(slot, i));
        }
        s->count = n;
        s->displayed = n;
        return s;
    }
};

} // namespace tq::test
