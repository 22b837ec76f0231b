#pragma once
// Logs that end-to-end tests build themselves, with channels of known
// linear ranges, written as ".log" files and dropped on the dashboard.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "files/LogFile.h"
#include "logwindow/LogGraphDlg.h"
#include "SimulatedChain.h"

namespace tqtest {

struct LinearChannel {
    const char* name;
    const char* unit;
    float top;  // the range is 0..top over 1024 codes
};

// The channels in slots 0, 1, ... in the order given.
inline void PlaceLinearChannels(tq::CLogDocument& doc, std::initializer_list<LinearChannel> channels) {
    int slot = 0;
    for (const LinearChannel& l : channels) {
        auto c = std::make_unique<tq::CChannel>(slot, false, false, 1.0f);
        c->name = l.name;
        c->unit = l.unit;
        c->order = slot;
        c->BuildLinearTable(0.0f, l.top);
        doc.PlaceAnalog(slot++, std::move(c));
    }
}

// Sessions "Run 1" .. "Run <runs>", an hour apart, of `samples` samples
// each; code(run, slot, i) is the raw code of every placed slot at sample i.
inline void AddRuns(tq::CLogDocument& doc, int runs, int samples, const std::function<int(int, int, int)>& code) {
    for (int run = 1; run <= runs; ++run) {
        tq::SessionRecord* s = tq::CreateSession(doc.sessions, doc.AnalogSlots());
        if (!doc.sessions) doc.sessions = s;
        s->name = "Run " + std::to_string(run);
        s->startTime = 1700000000 + run * 3600;
        for (int slot = 0; slot < tq::kSessionSlots; ++slot)
            if (s->HasSlot(slot))
                for (int i = 0; i < samples; ++i) (*s->raw[size_t(slot)])[size_t(i)] = int16_t(code(run, slot, i));
        s->count = s->displayed = samples;
    }
}

// Use with ASSERT_NO_FATAL_FAILURE.
inline void WriteBuiltLog(tq::CLogDocument& doc, const std::string& path) {
    ASSERT_EQ(tq::SaveLogFile(doc, nullptr, path, false, {}), 0);
}

// The log on `path` dropped on the dashboard: its file window, once shown.
inline StepRunner::Step DroppedLogStep(tq::CLogGraphDlg*& window, const std::string& path) {
    return {"the log dropped on the dashboard", 5000, [&window, path] {
                if (!tq::LogWindows().fileHead) DropOnDashboard({path});
                window = tq::LogWindows().fileHead;
                return window && window->isVisible();
            }};
}

} // namespace tqtest
