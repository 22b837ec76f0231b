// The scale pane, bit strip, splitters, value list and session dialogs, offscreen.
#include "logwindow/panes/PaneWidgets.h"
#include "logwindow/panes/SessionDialogs.h"

#include "document/LogDocument.h"
#include "logwindow/LogGraphModel.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"

#include "PaneHostFixture.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTextCursor>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

using namespace tq;
using tq::test::FakeHost;

namespace {

// The event goes through sendEvent, so the widget has handled it before Click returns. The button
// that caused it is Left for a press, release or double-click and none for a move, while buttons
// gives the ones still held.
void Click(QWidget* w, QEvent::Type type, QPoint at, Qt::MouseButtons buttons = Qt::LeftButton) {
    QMouseEvent e(type, at, w->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                  Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

} // namespace

class PaneWidgets : public ::testing::Test {
protected:
    void SetUp() override { tqtest::TestApplication(); }
};

// Slots 0 to 2 share unit and range and form one group; slots 3 to 7 each get their own scale.
TEST_F(PaneWidgets, ScalePaneGroupsPaintsAndHidesGroups) {
    FakeHost host;
    CScalePane pane(&host, nullptr);
    pane.resize(60, 300);
    EXPECT_EQ(pane.Groups().Label(0), "EGT1..3");
    EXPECT_EQ(pane.Groups().Members(2), (std::vector<int>{0, 1, 2}));
    // Before the first paint the width is 26, and Render changes it.
    EXPECT_EQ(pane.ScaleWidth(), 26);
    pane.Render();
    const int width = pane.ScaleWidth();
    EXPECT_NE(width, 26);  // twice the label height from the first paint on
    // One group and five single scales, each one scale width wide.
    EXPECT_EQ(pane.CountVisibleScales(), 6 * width);  // one group and five single scales

    // The first channel in display order has the rightmost scale.
    EXPECT_EQ(pane.ScaleAt(59, 10), 0);
    EXPECT_EQ(pane.ScaleAt(59 - width, 10), 3);

    Click(&pane, QEvent::MouseButtonDblClick, QPoint(58, 100));
    EXPECT_EQ(host.toggled, (std::vector<int>{0, 1, 2}));

    // More scales than fit: the pane scrolls, never past content - width.
    EXPECT_TRUE(pane.UpdateScrollBar());
    // The drag runs through phases 0, 1 and 2 in that order; a 5000 pixel move is far more than
    // the content, so the offset stops at content width minus the 60 pixel pane.
    pane.OnScaleDrag(10, 100, 0, -1);
    pane.OnScaleDrag(10 + 5000, 100, 1, -1);
    EXPECT_FLOAT_EQ(pane.ScrollOffset(), float(pane.CountVisibleScales() - 60));
    pane.OnScaleDrag(0, 100, 2, -1);

    // Zooming one member splits the group at the next regroup.
    host.model->views[1].zoom = 2.0f;
    pane.RegroupAndRefresh();
    EXPECT_EQ(pane.Groups().Label(0), "EGT1,3");
    EXPECT_FALSE(pane.Groups().IsGrouped(1));

    // Zoom clicks on a group zoom every member.
    pane.SetTool(4);
    pane.ZoomGroupIn(0, 100);
    EXPECT_EQ(host.zooms, (std::vector<std::pair<int, bool>>{{0, true}, {2, true}}));
    // y = 400 lies below the 300 pixel plot, so no zoom is recorded.
    pane.ZoomGroupIn(0, 400);  // below the plot: nothing
    EXPECT_EQ(host.zooms.size(), 2u);

    const auto menu = pane.MenuFor(0);
    ASSERT_EQ(menu.size(), 6u);
    EXPECT_EQ(menu[0].text, "Move EGT1 scale to graph...");
    // Item 4 is disabled because slot 0 is already in a group.
    EXPECT_FALSE(menu[4].enabled);  // already grouped
    pane.OnMenuCommand(CScalePane::kGroupWithKind, 1);
    pane.Render();
    EXPECT_TRUE(pane.Groups().IsGrouped(1));
}

// All three EGT slots are zoomed by 4, so they can be moved. The press names slot 1, and slots 1
// and 2 must then share the new offset while slot 0, earlier in the chain, keeps its old one.
TEST_F(PaneWidgets, DraggingAGroupMovesTheGrabbedSlotAndItsFollowers) {
    FakeHost host;
    for (int s : {0, 1, 2}) {
        host.model->views[size_t(s)].zoom = 4.0f;
        host.model->UpdateChannelRange(s);
    }
    CScalePane pane(&host, nullptr);
    pane.resize(400, 300);
    pane.Render();
    const float before = host.model->views[1].offset;
    pane.OnScaleDrag(390, 100, 0, 1);
    pane.OnScaleDrag(390, 160, 1, -1);
    pane.OnScaleDrag(390, 160, 2, -1);
    EXPECT_NE(host.model->views[1].offset, before);
    EXPECT_EQ(host.model->views[2].offset, host.model->views[1].offset);
    EXPECT_EQ(host.model->views[0].offset, before);  // before the grabbed slot in the chain
}

// With no bit channels there is nothing to scroll and the bar stays hidden at offset 0.
TEST_F(PaneWidgets, BitStripWithoutVisibleChannelsHasNoScrollBar) {
    FakeHost host;
    CBitChannelPane strip(&host, nullptr);
    strip.resize(300, 30);
    strip.UpdateScrollBar();
    EXPECT_FALSE(strip.Bar()->isVisibleTo(&strip));
    EXPECT_EQ(strip.ScrollOffset(), 0);
    for (int bit = 0; bit < 6; ++bit) {
        auto c = std::make_unique<CChannel>(bit, false, false, 1.0f);
        host.log.doc.PlaceBit(bit, std::move(c));
    }
    strip.UpdateScrollBar();
    EXPECT_TRUE(strip.Bar()->isVisibleTo(&strip));
    strip.ScrollTo(-100);
    // Six rows of 13 pixels make 78 pixels in a 30 pixel strip: -100 gives the largest offset, 78
    // - 30 = 48, and 1000 gives 0.
    EXPECT_EQ(strip.ScrollOffset(), 6 * 13 - 30);
    strip.ScrollTo(1000);
    EXPECT_EQ(strip.ScrollOffset(), 0);
}

TEST_F(PaneWidgets, SplittersFollowTheMouseUnlessStartedAtZero) {
    FakeHost host;
    CSplitterBar list(&host, 1, nullptr);
    list.resize(2, 100);
    // A 30 pixel move to the right narrows the 50 pixel list below 40, so the host's clamp leaves
    // 40.
    Click(&list, QEvent::MouseButtonPress, QPoint(1, 10));
    Click(&list, QEvent::MouseMove, QPoint(31, 10), Qt::LeftButton);
    EXPECT_EQ(host.listWidth, 40);  // narrowed to the window's minimum
    Click(&list, QEvent::MouseButtonRelease, QPoint(31, 10), Qt::NoButton);

    // A scale pane that starts at zero width stays at zero, whatever the mouse does.
    host.scaleWidth = 0;
    CSplitterBar scale(&host, 0, nullptr);
    scale.resize(2, 100);
    Click(&scale, QEvent::MouseButtonPress, QPoint(1, 10));
    Click(&scale, QEvent::MouseMove, QPoint(41, 10), Qt::LeftButton);
    EXPECT_EQ(host.scaleWidth, 0);
    Click(&scale, QEvent::MouseButtonRelease, QPoint(41, 10), Qt::NoButton);
}

TEST_F(PaneWidgets, ValueListShowsEveryChannelAndPicksTheMarkerChannel) {
    FakeHost host;
    // Slot 5 is hidden and slot 2 is the marker channel, which the list marks with a leading
    // bracket on its line.
    host.log.doc.Analog(5)->visible = 0;
    host.model->minMaxChannel = 2;
    CChannelValueList list(&host, nullptr);
    list.resize(200, 300);
    list.SetGraphCursor(10);
    list.Render();
    const auto& lines = list.Lines();
    ASSERT_EQ(lines.size(), 9u);  // header and all eight channels, hidden ones too
    EXPECT_EQ(lines[3].front(), '[');
    EXPECT_EQ(lines[1].substr(0, 1), " ");
    // After Render the list asks the host for its content width plus 18.
    EXPECT_EQ(host.listWidth, list.ContentWidth() + 18);

    // Finds the first pixel row that LineAt maps to 4, so the click lands on that line whatever
    // the line height is.
    const int y = [&] {
        for (int yy = 0; yy < 300; ++yy)
            if (list.LineAt(yy) == 4) return yy;
        return -1;
    }();
    ASSERT_GE(y, 0);
    Click(&list, QEvent::MouseButtonPress, QPoint(20, y));
    Click(&list, QEvent::MouseButtonRelease, QPoint(20, y), Qt::NoButton);
    EXPECT_EQ(host.model->minMaxChannel, 4);
    // y = 290 lies below the nine lines, and a click there clears the marker channel to -1.
    Click(&list, QEvent::MouseButtonPress, QPoint(20, 290));
    Click(&list, QEvent::MouseButtonRelease, QPoint(20, 290), Qt::NoButton);
    EXPECT_EQ(host.model->minMaxChannel, -1);
    Click(&list, QEvent::MouseMove, QPoint(20, y), Qt::NoButton);
    EXPECT_EQ(host.model->hoverChannel, 4);
}

TEST_F(PaneWidgets, ValueListFollowsTheWheelByLines) {
    FakeHost host;
    CChannelValueList list(&host, nullptr);
    // A 40 pixel list cannot show its nine lines, so the vertical bar is enabled with a range of
    // at least five lines.
    list.resize(200, 40);  // far fewer lines than its nine
    list.Render();
    QScrollBar* bar = nullptr;
    for (QScrollBar* b : list.findChildren<QScrollBar*>())
        if (b->orientation() == Qt::Vertical) bar = b;
    ASSERT_TRUE(bar && bar->isEnabled());
    const int line = list.LineHeight();
    ASSERT_GE(bar->maximum(), 5 * line);
    auto turn = [](QWidget* w, int angle) {
        QWheelEvent e(QPointF(5, 5), w->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, angle), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(w, &e);
    };
    const int lines = QApplication::wheelScrollLines();
    turn(&list, -120);  // a notch toward the user: down
    // One notch scrolls by the system's wheel lines times the line height, capped at the bar's
    // maximum.
    EXPECT_EQ(bar->value(), std::min(bar->maximum(), lines * line));
    turn(bar, 120);  // over the bar itself, back up
    EXPECT_EQ(bar->value(), 0);
}

namespace {
// Stands in for the window behind the smoothing dialog. It hands out the session and a busy flag
// by reference, and records each posted change and each close.
struct SmoothOwner : ISmoothOwner {
    SessionRecord* session = nullptr;
    bool busy = false;
    std::vector<std::pair<int, int>> posted;
    int closed = 0;
    SessionRecord* SmoothingSession() override { return session; }
    bool& SmoothingBusy() override { return busy; }
    void PostSmoothingChanged(int slot, int w) override { posted.push_back({slot, w}); }
    void SmoothDialogClosed() override { ++closed; }
};
} // namespace

TEST_F(PaneWidgets, SmoothDialog) {
    FakeHost host;
    SmoothOwner owner;
    owner.session = host.session;
    // The dialog reads its starting slider value from the session's smoothing for slot 3.
    host.session->smoothing[3] = 3;
    CSmoothDlg one(&owner, 3, "Temp3", nullptr);
    EXPECT_EQ(one.Slider()->value(), 3);
    EXPECT_EQ(one.TimeText(), "0.57 sec");
    EXPECT_EQ(one.windowTitle(), "Smooth Temp3");

    std::unique_ptr<CSmoothDlg> group(CSmoothDlg::CreateForXYPlot(&owner, {0, 1, 2}, "EGT1...", nullptr));
    // The dialog writes smoothing for slots 0 and 1 itself, and posts only the last slot, 2, to
    // the owner.
    group->Slider()->setValue(5);
    EXPECT_EQ(host.session->smoothing[0], 5);
    EXPECT_EQ(host.session->smoothing[1], 5);
    EXPECT_EQ(owner.posted, (std::vector<std::pair<int, int>>{{2, 5}}));
    // The busy flag is still set from the first change, since this owner never clears it.
    group->Slider()->setValue(6);  // the owner has not finished: ignored
    EXPECT_EQ(owner.posted.size(), 1u);
    EXPECT_EQ(host.session->smoothing[0], 5);
    group->close();
    EXPECT_EQ(owner.closed, 1);
}

TEST_F(PaneWidgets, CommentDialogFreesAnEmptiedComment) {
    CCommentDlg dlg(SampleComment::Make(1, "Knock"), nullptr);
    EXPECT_EQ(dlg.Edit()->toPlainText(), "Knock");
    dlg.Edit()->setPlainText("");
    dlg.close();
    EXPECT_EQ(dlg.Modified(), 1);
    EXPECT_FALSE(dlg.Take());

    CCommentDlg fresh(nullptr, nullptr);
    fresh.Edit()->setPlainText("Boost spike");
    fresh.close();
    auto rec = fresh.Take();
    ASSERT_TRUE(rec);
    EXPECT_EQ(rec->Text(), "Boost spike");
}

TEST_F(PaneWidgets, SessionInfoRefusesADuplicateNameAndStaysOpen) {
    FakeHost host;
    // Chained after the host's session, it gets the default name "Session 2" and, with no samples,
    // a duration of 0.00 sec.
    SessionRecord* second = CreateSession(host.log.doc.sessions, host.log.doc.AnalogSlots());
    host.session->name = "Dyno";
    ScriptedMessageSink sink;
    ScopedMessageSink scoped(&sink);
    CSessionInfoDlg dlg(second, nullptr);
    EXPECT_EQ(dlg.NameEdit()->text(), "Session 2");
    EXPECT_EQ(dlg.DurationText(), "0.00 sec");
    dlg.show();
    // Names are compared regardless of case, so "dYNO" clashes with "Dyno". Close is refused, the
    // dialog stays up, one message is shown and nothing is marked modified.
    dlg.NameEdit()->setText("dYNO");
    EXPECT_FALSE(dlg.close());
    EXPECT_TRUE(dlg.isVisible());
    ASSERT_EQ(sink.ShownTexts().size(), 1u);
    EXPECT_EQ(sink.ShownTexts()[0], "Session name already used");
    EXPECT_EQ(dlg.Modified(), 0);

    dlg.NameEdit()->setText("Street");
    dlg.CommentEdit()->setPlainText("3rd gear");
    EXPECT_TRUE(dlg.close());
    EXPECT_EQ(second->name, "Street");
    EXPECT_EQ(second->comment, "3rd gear");
    // The session's start time is written only if edited, so it stays 0.
    EXPECT_EQ(second->startTime, 0u);  // the shown "now" was left alone
    EXPECT_EQ(dlg.Modified(), 1);
    EXPECT_EQ(dlg.NameChanged(), 1);
}

// A comment with CR LF line ends, closed without an edit, is no change; an
// edited one keeps its line ends.
TEST_F(PaneWidgets, CommentDialogKeepsTheLineEndsItWasGiven) {
    CCommentDlg untouched(SampleComment::Make(1, "Knock\r\nat 6000"), nullptr);
    untouched.show();
    EXPECT_TRUE(untouched.close());
    // An unedited comment reports no change and hands back its CR LF text as given.
    EXPECT_EQ(untouched.Modified(), 0);
    EXPECT_EQ(untouched.Take()->Text(), "Knock\r\nat 6000");

    CCommentDlg edited(SampleComment::Make(1, "Knock\r\nat 6000"), nullptr);
    edited.show();
    edited.Edit()->moveCursor(QTextCursor::End);
    // The typed "\n" comes back as "\r\n", matching the line ends the comment came with.
    edited.Edit()->insertPlainText("\nrpm");
    EXPECT_TRUE(edited.close());
    EXPECT_EQ(edited.Modified(), 1);
    EXPECT_EQ(edited.Take()->Text(), "Knock\r\nat 6000\r\nrpm");
}

TEST_F(PaneWidgets, FuelPropertiesExchangesTheRatioText) {
    // The dialog only passes text in and out; the ratio text is not parsed here.
    CFuelPropertiesDlg dlg(nullptr);
    dlg.SetRatioText("14.7");
    EXPECT_EQ(dlg.Edit()->text(), "14.7");
    dlg.Edit()->setText("9.8");
    EXPECT_EQ(dlg.RatioText(), "9.8");
    EXPECT_EQ(dlg.windowTitle(), "Fuel properties");
}
