// A log window with its panes under a real X server, written to the build
// folder as panes-screenshot.png for a look by eye: eight channels, grouped
// scales, the bit strip, min/max markers, a label and a note.
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogWindowPanes.h"
#include "logwindow/panes/PaneWidgets.h"

#include "document/LogDocument.h"
#include "platform/MessageSink.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"
#include "../LayoutSettled.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace tq;

TEST(PanesScreenshot, LogWindowWithScalesStripMarkersLabelAndNote) {
    tqtest::TestApplication();
    ScriptedMessageSink messages;
    ScopedMessageSink scoped(&messages);
    auto* doc = new CLogDocument;  // the window owns its log
    for (int slot = 0; slot < 8; ++slot) {
        auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
        c->order = slot;
        c->name = slot < 3 ? "EGT" + std::to_string(slot + 1) : "Temp" + std::to_string(slot);
        c->unit = slot < 3 ? "V" : "C";
        c->BuildLinearTable(0.0f, slot < 3 ? 5.0f : 100.0f + 20 * slot);
        uint8_t rgb[3];
        CChannel::DefaultColor(slot, rgb);
        c->SetColor(uint32_t(rgb[0]) | uint32_t(rgb[1]) << 8 | uint32_t(rgb[2]) << 16);
        doc->PlaceAnalog(slot, std::move(c));
    }
    for (int bit = 0; bit < 3; ++bit) {
        auto c = std::make_unique<CChannel>(bit, false, false, 1.0f);
        c->name = bit == 0 ? "Launch" : bit == 1 ? "Shift" : "Fan";
        doc->PlaceBit(bit, std::move(c));
    }
    SessionRecord* s = CreateSession(nullptr, doc->AnalogSlots());
    doc->sessions = s;
    const int n = 600;
    for (int i = 0; i < n; ++i) {
        for (int slot = 0; slot < 8; ++slot)
            (*s->raw[size_t(slot)])[size_t(i)] = int16_t(512 + 300 * std::sin(i / (15.0 + slot * 4)) + slot * 30);
        for (int bit = 0; bit < 3; ++bit)
            if ((i / (25 + 15 * bit)) % 2) s->bitMasks[size_t(i)] |= 1u << bit;
    }
    s->count = s->displayed = n;
    s->flags[150] = int16_t(60);
    s->comments[80] = SampleComment::Make(1, "Boost creep");
    doc->Analog(3)->InitQuarterMarks();

    CLogGraphDlg w(doc, LogWindowList::File, "panes.log", nullptr);
    w.OnInitDialog();
    w.resize(1100, 560);
    w.show();
    ASSERT_TRUE(tqtest::WaitUntil([&w] { return tqtest::LayoutSettled(w, QSize(1100, 560)); }));
    w.GraphPane()->Model().minMaxChannel = 3;
    w.SetValueListCursor(150);
    w.RedrawAll();
    // The grab paints every pane itself; only their places must have settled.
    ASSERT_TRUE(tqtest::WaitUntil([&w] { return tqtest::LayoutSettled(w); }));

    const char* dir = std::getenv("TRAKMERE_BINARY_DIR");
    const QString path = QString(dir ? dir : ".") + "/panes-screenshot.png";
    ASSERT_TRUE(w.grab().save(path));
    ASSERT_TRUE(w.Panes() && w.Panes()->ValueList());
    EXPECT_EQ(w.Panes()->ValueList()->Lines().size(), 9u);
    w.MarkSaved();
}
