// The panes inside a real log window: built in their places, grouped scales,
// the value list following the graph's cursor, smoothing from the scale menu.
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogWindowPanes.h"
#include "logwindow/panes/PaneWidgets.h"

#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "platform/MessageSink.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"
#include "../LayoutSettled.h"

#include <QSlider>

#include <gtest/gtest.h>

using namespace tq;

TEST(LogWindowPanes, PanesLiveInTheWindowAndAnswerIt) {
    tqtest::TestApplication();
    ScriptedMessageSink messages;
    ScopedMessageSink scoped(&messages);
    // The acquisition state belongs to the whole process; it is set to not recording before the
    // window is built.
    Acquisition().recording = 0;
    // A file window owns its log.
    auto* owned = new CLogDocument;
    CLogDocument& doc = *owned;
    // Four channels of the same construction, named EGT1 to EGT4, so the scale pane later joins
    // them into one group labelled "EGT1..4".
    for (int i = 0; i < 4; ++i) {
        auto c = std::make_unique<CChannel>(i, false, false, 1.0f);
        c->order = i;
        c->name = "EGT" + std::to_string(i + 1);
        doc.PlaceAnalog(i, std::move(c));
    }
    doc.PlaceBit(0, std::make_unique<CChannel>(0, false, false, 1.0f));
    // The first session in the chain, since no earlier session is passed, with one raw buffer per
    // analog slot.
    SessionRecord* s = CreateSession(nullptr, doc.AnalogSlots());
    doc.sessions = s;
    for (int i = 0; i < 300; ++i)
        for (int slot = 0; slot < 4; ++slot) (*s->raw[size_t(slot)])[size_t(i)] = int16_t(100 + (i * 3 + slot) % 800);
    // Count and displayed are equal, so all 300 samples are shown.
    s->count = s->displayed = 300;

    CLogGraphDlg w(owned, LogWindowList::File, "panes.log", nullptr);
    w.OnInitDialog();
    w.resize(900, 500);
    w.show();
    // The panes get their sizes only from a settled layout, so the checks below wait for it.
    ASSERT_TRUE(tqtest::WaitUntil([&w] { return tqtest::LayoutSettled(w, QSize(900, 500)); }));
    CLogWindowPanes* panes = w.Panes();
    ASSERT_TRUE(panes);
    ASSERT_TRUE(panes->ScalePane());
    ASSERT_TRUE(panes->ValueList());
    ASSERT_TRUE(panes->BitStrip());
    panes->ScalePane()->Render();
    EXPECT_EQ(panes->ScalePane()->Groups().Label(0), "EGT1..4");

    w.SetValueListCursor(42);
    panes->ValueList()->Render();
    EXPECT_EQ(panes->ValueList()->Cursor(), 42);
    // One header line plus the four analog channels; the bit channel adds no line.
    EXPECT_EQ(panes->ValueList()->Lines().size(), 5u);

    // The smoothing command on group 0 opens one dialog that covers all four members.
    panes->ScalePane()->OnMenuCommand(CScalePane::kSmooth, 0);
    ASSERT_TRUE(panes->SmoothDialog());
    EXPECT_EQ(panes->SmoothDialog()->Slots(), (std::vector<int>{0, 1, 2, 3}));
    panes->SmoothDialog()->Slider()->setValue(2);
    // The window smooths once the slider has returned, from the event loop.
    const auto smoothed = [&w] {
        for (int slot = 0; slot < 4; ++slot)
            if (w.CurrentSession()->smoothing[size_t(slot)] != 2) return false;
        return true;
    };
    EXPECT_TRUE(tqtest::WaitUntil(smoothed));
    for (int slot = 0; slot < 4; ++slot) EXPECT_EQ(w.CurrentSession()->smoothing[size_t(slot)], 2) << slot;
    panes->SmoothDialog()->close();
    // The dialog goes away through the event loop, so the pointer is polled until it reads null.
    EXPECT_TRUE(tqtest::WaitUntil([panes] { return !panes->SmoothDialog(); }));
    // The window is marked saved before it is destroyed at the end of the test.
    w.MarkSaved();
}
