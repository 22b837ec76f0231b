/*
 * Drives a shown CLogGraphPane with synthetic Qt mouse events and checks what each tool leaves in
 * the session: label bits and selection flags in the sample flags, notes in the comments array,
 * and the scroll and zoom state of the pane's model. A FakeOwner stands in for the hosting window
 * and records what the pane reports back: modifications, scroll state, session changes and posted
 * commands. Every test calls Build first, which fills the log, then shows the pane, waits for it
 * to be exposed and renders it. The At helper turns sample indices into the pixel positions that
 * the mouse events need.
 */
#include "logwindow/GraphPens.h"
#include "logwindow/LogGraphPane.h"

#include "GraphFixture.h"
#include "testsupport/Deadline.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

using namespace tq;
using tq::test::GraphLog;

namespace {

// In this test, the low ten bits of a sample flag hold the pixel y of a measurement label placed
// on that sample.
constexpr uint16_t kLabelBits = 0x03FF;

// AddModified ORs flags together, so a nonzero value means at least one change was reported.
// EditComment always marks the edit in bit 1 and returns the same fixed note.
struct FakeOwner : ILogGraphOwner {
    SessionRecord* session = nullptr;
    int modified = 0;
    int scrolledAway = -1;
    int sessionChanged = 0;
    std::vector<int> commands;
    SessionRecord* CurrentSession() const override { return session; }
    void InvalidateChannelPanes(int, int, int) override {}
    void AddModified(int f) override { modified |= f; }
    void SetScrolledAway(int a) override { scrolledAway = a; }
    void OnSessionChanged() override { ++sessionChanged; }
    void PostCommand(int id) override { commands.push_back(id); }
    std::unique_ptr<SampleComment> EditComment(const SampleComment*, int* m) override {
        *m |= 1;
        return SampleComment::Make(1, "typed note");
    }
};

struct PaneTest : ::testing::Test {
    // Creates one 0..5 channel where every sample holds the same code, so the trace is flat.
    // Render runs only after the window is exposed.
    void Build(int samples, int code = 512) {
        log.AddChannel(0, 0.0f, 5.0f, 1024);
        owner.session = log.AddSession(samples, [code](int, int) { return code; });
        pane = std::make_unique<CLogGraphPane>(&owner, &log.doc, nullptr);
        pane->resize(600, 400);
        pane->show();
        pane->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get(), tqtest::kDeadlineMs));
        pane->Render();
    }
    CLogGraphModel& M() { return pane->Model(); }
    SessionRecord* S() { return owner.session; }
    uint16_t Flag(int i) { return uint16_t(S()->flags[size_t(i)]); }
    // Plot point of an array index (the sample's column) at a height above the plot bottom.
    QPoint At(int index, int height) {
        // Inverts the model's column mapping: x = plot left + (index + Origin - firstVisible) *
        // timeZoom. Heights are measured upward from the plot bottom.
        return QPoint(M().plotRect.left + int((index + M().Origin() - M().firstVisible) * M().timeZoom),
                      M().plotRect.bottom - height);
    }
    // Valid only for Build's default code of 512.
    int TraceHeight() { return M().HeightOfCode(0, 512); }

    void Send(QEvent::Type type, QPoint p, Qt::MouseButton button, Qt::MouseButtons buttons,
              Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // The buttons argument is the state after the event, so a move carries LeftButton held and
        // a release carries none.
        QMouseEvent e(type, p, pane->mapToGlobal(p), button, buttons, mods);
        QApplication::sendEvent(pane.get(), &e);
    }
    void Press(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Send(QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
    }
    void Drag(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Send(QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods);
    }
    void Release(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Send(QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    void Click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        Press(p, mods);
        Release(p, mods);
    }

    GraphLog log;
    FakeOwner owner;
    std::unique_ptr<CLogGraphPane> pane;
};

} // namespace

TEST_F(PaneTest, MeasureLabelFollowsTheMouseCtrlClickLeavesNothing) {
    Build(1000);
    pane->SetTool(CLogGraphPane::kMeasure);
    const QPoint p = At(100, 50);

    // With Ctrl held, the label follows the mouse while the button is down and is cleared on
    // release.
    Press(p, Qt::ControlModifier);
    EXPECT_EQ(Flag(100) & kLabelBits, p.y());  // shown while the button is down
    Drag(At(120, 60), Qt::ControlModifier);
    EXPECT_EQ(Flag(100) & kLabelBits, 0);
    EXPECT_EQ(Flag(120) & kLabelBits, At(120, 60).y());
    Release(At(120, 60), Qt::ControlModifier);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(Flag(i) & kLabelBits, 0) << i;
    EXPECT_EQ(owner.modified, 0);  // a measurement that left nothing changes no log

    // A plain click leaves a label; clicking exactly on it removes it.
    Click(p);
    EXPECT_EQ(Flag(100) & kLabelBits, p.y());
    Click(p);
    EXPECT_EQ(Flag(100) & kLabelBits, 0);

    // Dragging away from a label places nothing and keeps the label.
    Click(p);
    Press(p);
    Drag(At(300, 100));
    Release(At(300, 100));
    EXPECT_EQ(Flag(100) & kLabelBits, p.y());
    EXPECT_EQ(Flag(300) & kLabelBits, 0);
    EXPECT_NE(owner.modified, 0);
}

// Dragging from sample 100 to 150 selects 100..149: the end sample is not included. Shift extends
// the run from the original anchor.
TEST_F(PaneTest, SelectionRunsWithShiftAndCtrl) {
    Build(1000);
    pane->SetTool(CLogGraphPane::kSelect);
    auto selected = [&](int i) { return (Flag(i) & kSampleSelected) != 0; };

    Press(At(100, 10));
    Drag(At(150, 10));
    Release(At(150, 10));
    EXPECT_FALSE(selected(99));
    EXPECT_TRUE(selected(100));
    EXPECT_TRUE(selected(149));
    EXPECT_FALSE(selected(150));
    EXPECT_EQ(owner.sessionChanged, 1);

    // Shift extends from the anchor.
    Click(At(200, 10), Qt::ShiftModifier);
    EXPECT_TRUE(selected(199));
    EXPECT_FALSE(selected(200));

    // A second run, then Ctrl-click inside the first removes that run only.
    Press(At(400, 10));
    Drag(At(420, 10));
    Release(At(420, 10));
    EXPECT_FALSE(selected(150));  // the plain press cleared the first run
    Press(At(100, 10));
    Drag(At(150, 10));
    Release(At(150, 10));
    Click(At(500, 10), Qt::ShiftModifier | Qt::ControlModifier);  // shift wins: extends
    EXPECT_TRUE(selected(499));
    Press(At(550, 10));
    Release(At(550, 10));
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(selected(i)) << i;  // a plain click clears all

    Press(At(100, 10));
    Drag(At(150, 10));
    Release(At(150, 10));
    // Clears the selection, so the hand-set runs that follow start from nothing.
    pane->SelectSamples(Qt::NoModifier, 0);
    // Build two runs directly, then Ctrl-click into one.
    for (int i = 10; i < 20; ++i) S()->flags[size_t(i)] = int16_t(kSampleSelected);
    for (int i = 30; i < 40; ++i) S()->flags[size_t(i)] = int16_t(kSampleSelected);
    // Ctrl-click inside run 10..19 deselects that whole run and leaves run 30..39.
    Click(At(15, 10), Qt::ControlModifier);
    EXPECT_FALSE(selected(10));
    EXPECT_FALSE(selected(19));
    EXPECT_TRUE(selected(30));
    EXPECT_TRUE(selected(39));
}

// A click in the time-label band with the zoom-in tool doubles the time zoom. The sample under the
// click stays in that column within one sample.
TEST_F(PaneTest, TimeBandZoomKeepsTheClickedSampleAndZoomOutReturnsToTheStart) {
    Build(5000);
    pane->SetTool(CLogGraphPane::kZoomIn);
    pane->ScrollToIndex(1000);
    const int y = (M().timeLabelBand.top + M().timeLabelBand.bottom) / 2;
    const int x = 300;
    int before = 0;
    pane->SampleAtX(x, &before);
    Click(QPoint(x, y));
    EXPECT_EQ(M().timeZoom, 2.0f);
    int after = 0;
    pane->SampleAtX(x, &after);
    EXPECT_NEAR(after, before, 1);
    Click(QPoint(x, y));
    pane->SampleAtX(x, &after);
    EXPECT_EQ(M().timeZoom, 4.0f);
    EXPECT_NEAR(after, before, 1);

    // Ctrl swaps the zoom tools; zoom out until the session fits scrolls back to the start.
    for (int k = 0; k < 10; ++k) Click(QPoint(x, y), Qt::ControlModifier);
    EXPECT_LT(M().timeZoom, 1.0f);
    EXPECT_EQ(M().firstVisible, 0);
    EXPECT_FALSE(pane->ScrollBar()->isEnabled());
}

TEST_F(PaneTest, ZoomToolsNeedATraceWithinFivePixels) {
    Build(1000);
    pane->SetTool(CLogGraphPane::kZoomIn);
    // Twenty pixels from the trace is outside the 5-pixel tolerance, so this click changes
    // nothing; the click 3 pixels away zooms.
    Click(At(100, TraceHeight() + 20));
    EXPECT_EQ(M().views[0].zoom, 1.0f);
    Click(At(100, TraceHeight() + 3));
    EXPECT_EQ(M().views[0].zoom, 2.0f);
    Click(At(100, TraceHeight()), Qt::ControlModifier);
    EXPECT_EQ(M().views[0].zoom, 1.0f);
}

TEST_F(PaneTest, NotesDragOutDeleteAndDropOnOwnSampleKeeps) {
    Build(1000);
    S()->comments[200] = SampleComment::Make(1, "boost check");
    const int bandY = (M().commentBand.top + M().commentBand.bottom) / 2;
    const QPoint note = QPoint(At(200, 0).x(), bandY);

    // Pressing a note takes it out of the comments array for as long as the drag lasts. Dropping
    // it back on its own sample restores it and reports no modification.
    Press(note);
    EXPECT_FALSE(S()->comments[200]);  // taken out while dragged
    Drag(note + QPoint(2, 0));
    Release(note);
    ASSERT_TRUE(S()->comments[200]);
    EXPECT_EQ(owner.modified, 0);

    Press(note);
    Drag(QPoint(note.x() + 100, bandY));
    Release(QPoint(note.x() + 100, bandY));
    EXPECT_FALSE(S()->comments[200]);
    int moved = 0;
    for (int i = 0; i < 1000; ++i) moved += S()->comments[size_t(i)] != nullptr;
    EXPECT_EQ(moved, 1);
    EXPECT_NE(owner.modified, 0);

    int at = -1;
    for (int i = 0; i < 1000; ++i)
        if (S()->comments[size_t(i)]) at = i;
    const QPoint moved2(At(at, 0).x(), bandY);
    Press(moved2);
    // Releasing below the pane deletes the note instead of moving it.
    Drag(QPoint(moved2.x(), pane->height() + 50));
    Release(QPoint(moved2.x(), pane->height() + 50));
    for (int i = 0; i < 1000; ++i) ASSERT_FALSE(S()->comments[size_t(i)]) << i;

    // The note tool places a note 7 samples before the click and goes back to the hand tool.
    pane->SetTool(CLogGraphPane::kNote);
    // The note is placed at sample 300 - 7 = 293. Its text comes from FakeOwner::EditComment, and
    // the test checks the command id the pane posts afterwards.
    Click(At(300, 40));
    ASSERT_TRUE(S()->comments[293]);
    EXPECT_EQ(S()->comments[293]->Text(), "typed note");
    EXPECT_EQ(owner.commands.back(), 32876);
}

TEST_F(PaneTest, AutoScrollMovesByTheDistanceBeyondTheEdgeAndStopsAtTheEnd) {
    Build(2000);
    const int w = pane->width();
    const int visible = int(M().plotRect.Width() / M().timeZoom);
    int edge = -1;
    // The scroll distance equals the distance past the edge: 9 pixels past the last column (w - 1)
    // scroll by 10. The edge returned is firstVisible + visible on the right and firstVisible on
    // the left. The view is clamped to 0..2000 - visible.
    EXPECT_EQ(pane->AutoScroll(w / 2, 10, &edge, 0), 0);
    EXPECT_EQ(pane->AutoScroll(w + 9, 10, &edge, 0), 1);  // 10 pixels beyond
    EXPECT_EQ(M().firstVisible, 10);
    EXPECT_EQ(edge, 10 + visible);
    EXPECT_TRUE(pane->AutoScrollRunning());
    EXPECT_EQ(pane->AutoScroll(w + 5000, 10, &edge, 0), 1);
    EXPECT_EQ(M().firstVisible, 2000 - visible);
    EXPECT_EQ(edge, 2000);
    EXPECT_EQ(pane->AutoScroll(-30, 10, &edge, 0), 1);
    EXPECT_EQ(M().firstVisible, 2000 - visible - 30);
    EXPECT_EQ(edge, 0);
    EXPECT_EQ(pane->AutoScroll(-5000, 10, &edge, 0), 1);
    EXPECT_EQ(M().firstVisible, 0);
    // Inverted (hand drag): beyond the left edge moves on into the data.
    EXPECT_EQ(pane->AutoScroll(-20, 10, &edge, 1), 1);
    EXPECT_EQ(M().firstVisible, 20);
}

// Fifty samples fit the plot, so the scroll bar is disabled. ScrollToIndex leaves firstVisible at
// 0 and returns the number of samples that fit.
TEST_F(PaneTest, ShortSessionDisablesTheScrollBar) {
    Build(50);
    EXPECT_FALSE(pane->ScrollBar()->isEnabled());
    EXPECT_EQ(pane->UpdateScrollBar(), 0);
    EXPECT_EQ(M().firstVisible, 0);
    EXPECT_EQ(pane->ScrollToIndex(30), int(M().plotRect.Width() / M().timeZoom));
    EXPECT_EQ(M().firstVisible, 0);
}

TEST_F(PaneTest, HoverNamesTheTraceAndHandDragScrolls) {
    Build(3000);
    // Hovering over the trace sets hoverChannel and shows the channel name as the tool tip. Forty
    // pixels away it clears to -1.
    QTest::mouseMove(pane.get(), At(100, TraceHeight()));
    EXPECT_EQ(M().hoverChannel, 0);
    EXPECT_EQ(pane->toolTip(), QString("Ch0"));
    QTest::mouseMove(pane.get(), At(100, TraceHeight() + 40));
    EXPECT_EQ(M().hoverChannel, -1);

    // Dragging 100 pixels left with the hand tool moves the view 99 samples on. That moves the
    // scroll bar too and tells the owner the view has scrolled away.
    pane->SetTool(CLogGraphPane::kHand);
    Press(At(300, 100));
    Drag(At(200, 100));
    Release(At(200, 100));
    // trunc(trunc(dx + zoom / 2) / zoom): 100 pixels to the left move on 99 samples.
    EXPECT_EQ(M().firstVisible, 99);
    EXPECT_EQ(pane->ScrollBar()->value(), 99);
    EXPECT_EQ(owner.scrolledAway, 1);
}

TEST_F(PaneTest, TraceMenuFollowsTheWindowState) {
    Build(100);
    // The second channel is added after the pane is built but before the menu is. The test expects
    // the last entry to be enabled.
    log.AddChannel(1, 0.0f, 5.0f);
    std::unique_ptr<QMenu> menu = pane->BuildTraceMenu(0);
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator()) texts << a->text();
    EXPECT_EQ(texts, QStringList({"Hide Ch0", "Zoom in Ch0", "Zoom out Ch0", "Smooth Ch0...", "Set Grid to Ch0",
                                  "Configure Ch0...", "Delete Ch0"}));
    EXPECT_EQ(menu->actions()[0]->data().toInt(), 35101);
    EXPECT_TRUE(menu->actions().back()->isEnabled());
}

int main(int argc, char** argv) {
    // QApplication must exist before CreateGraphPens and before any widget is created.
    QApplication app(argc, argv);
    CreateGraphPens();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
