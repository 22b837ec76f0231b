/*
 * Drives the main dashboard through its life on the shared fixture: gauges defined automatically
 * when none can be shown, the timing of the "No gauges defined" question, frames feeding gauges, a
 * lost connection and its dialog, a refused and an accepted close, dragging, resizing, covered
 * gauges and ring styles. DashFixture scripts the lost-connection dialog and paints the gauges;
 * StaleGaugesFixture seeds definitions whose channels the document lacks. Several steps are posted
 * to the event loop, so tests run sendPostedEvents or processEvents before they check.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <set>

#include "DashboardFixture.h"
#include "settings/Settings.h"
#include "widgetlayout/WidgetLayout.h"
#include "dashboard/DashboardDialogs.h"
#include "dashboard/DashboardDlg.h"
#include "platform/MessageSink.h"
#include "platform/WindowPlacement.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

using namespace tq::dash;
using namespace tq::dash::test;

namespace {

struct DashFixture : DashboardFixture<CDashboardDlg> {
    int lostDialogs = 0;
    bool framesComeBack = true;

    void Prepare() override {
        // Counts each lost-connection dialog; returning true stands for frames coming back, and
        // false for the user choosing "Disconnect Now".
        dash->runLostConnection = [this] { ++lostDialogs; return framesComeBack; };
    }
    // Fills all eight slots with a valid status and the value code + i, so gauge 0 on the first
    // input reads code itself, for example 100 for Frame(100).
    znx::SampleFrame Frame(int code) {
        znx::SampleFrame f{};
        for (int i = 0; i < 8; ++i) f.slots[i].status = 9, f.slots[i].value = int16_t(code + i);
        return f;
    }
    // Gauges are painted before any frame is sent, because a gauge that has not painted yet holds
    // frames back.
    void PaintAll() {
        for (int i = 0; i < set.WindowCount(); ++i)
            if (auto* w = dynamic_cast<CGaugeWnd*>(set.Window(i))) w->Render();
    }
};

} // namespace

// The fixture answers the question with an empty name, which auto-defines six gauges, registers
// the dashboard and shows their min/max marks.
TEST_F(DashFixture, EmptyGaugeSetIsAutoDefined) {
    EXPECT_EQ(set.WindowCount(), 6);
    EXPECT_EQ(TheDashboard(), dash.get());
    EXPECT_EQ(set.Window(0)->m_showMinMax, 1);
}

// A set whose gauges all name channels the document lacks, as a set made
// for another chain; "No gauges defined" may wait until the channels are known.
struct StaleGaugesFixture : DashFixture {
    int questions = 0;
    bool held = false;
    void Prepare() override {
        // The document only has In0 to In7, so none of these three definitions finds its channel.
        for (const char* name : {"Gone1", "Gone2", "Gone3"}) {
            GaugeDefinition d = EmptyDefinition();
            set.InitDefinition(d);
            SetName(d.channel, name);
            d.zOrder = -1;
            // questions numbers the ids 100 to 102 and is then reset to 0, so it is free to count
            // the questions.
            d.id = 100 + questions++;
            set.AddDefinition(d);
        }
        questions = 0;
        dash->askNoGauges = [this](std::string* name) {
            ++questions;
            name->clear();
            return true;
        };
        // Held before OnInitDialog runs, so setup's posted question cannot fire.
        if (held) dash->HoldNoGaugesQuestion();
    }
    // One window per definition in use, each on a channel of the document, and no two ids alike.
    void ExpectOneLiveWindowPerDefinition() {
        // A duplicate id would leave the set smaller than the count of definitions.
        std::set<int32_t> ids;
        int defined = 0;
        for (int i = 0; i < set.Count(); ++i)
            if (set.Definitions()[i].kind != kGaugeEmpty) ++defined, ids.insert(set.Definitions()[i].id);
        EXPECT_EQ(int(ids.size()), defined);
        EXPECT_EQ(set.WindowCount(), defined);
        // Counting the panel's children catches gauge windows that a rebuild left behind.
        EXPECT_EQ(int(dash->Panel()->findChildren<CGaugeWnd*>().size()), defined);
        for (int i = 0; i < set.WindowCount(); ++i) {
            ASSERT_TRUE(set.Window(i)->m_channel);
            EXPECT_EQ(doc.FindAnalog(set.Window(i)->m_channel->Name().c_str()), set.Window(i)->m_channel);
        }
    }
};

TEST_F(StaleGaugesFixture, AutoDefineReplacesTheGaugesThatFindNoChannel) {
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(set.WindowCount(), 6);
    ExpectOneLiveWindowPerDefinition();
}

struct HeldQuestionFixture : StaleGaugesFixture {
    // Set in the constructor, which runs before SetUp calls Prepare.
    HeldQuestionFixture() { held = true; }
};

TEST_F(HeldQuestionFixture, TheQuestionWaitsUntilTheChannelsAreKnown) {
    EXPECT_EQ(questions, 0);
    QApplication::sendPostedEvents();
    // While the question is held, running posted events does not ask it.
    EXPECT_EQ(questions, 0);
    dash->ReleaseNoGaugesQuestion();
    QApplication::sendPostedEvents();
    EXPECT_EQ(questions, 1);
    ExpectOneLiveWindowPerDefinition();
    // Released again once gauges show: nothing is asked.
    dash->HoldNoGaugesQuestion();
    dash->ReleaseNoGaugesQuestion();
    QApplication::sendPostedEvents();
    EXPECT_EQ(questions, 1);
}

TEST_F(DashFixture, FramesFeedTheGaugesAndALossWaitsForThem) {
    PaintAll();
    znx::SampleFrame f = Frame(100);
    dash->OnNewFrame(3, &f);
    EXPECT_TRUE(dash->DataShown());
    EXPECT_EQ(set.Window(0)->m_inactive, 0);
    EXPECT_FLOAT_EQ(set.Window(0)->m_value, 100.0f);

    // Frames stop: the gauges show no data and the loss dialog runs; frames came back.
    link.online = false;
    // An offline link makes this frame count as lost; the dialog reports frames came back, and the
    // link is online again.
    dash->OnNewFrame(3, &f);
    EXPECT_EQ(lostDialogs, 1);
    EXPECT_FALSE(dash->DataShown());
    EXPECT_EQ(set.Window(0)->m_inactive, 1);
    EXPECT_TRUE(link.online);

    // "Disconnect Now": acquisition is stopped after the handler returned.
    link.online = false;
    framesComeBack = false;
    dash->OnNewFrame(3, &f);
    // The stop is posted, so it has not happened until the event loop runs.
    EXPECT_EQ(link.stops, 0);
    QApplication::processEvents();
    EXPECT_EQ(link.stops, 1);
    EXPECT_FALSE(link.online);

    // A disconnect by the user is no lost connection.
    link.userDisconnected = true;
    dash->OnNewFrame(3, &f);
    // Still two: only the earlier two losses opened the dialog.
    EXPECT_EQ(lostDialogs, 2);
}

TEST_F(DashFixture, ARefusedCloseLeavesAWorkingDashboard) {
    ASSERT_TRUE(tq::SaveSettings(tq::SettingsSnapshot{}));  // the key exists from here on
    link.logWindowsClose = false;
    // The log windows refuse to close, so nothing is stopped and the dashboard remains registered
    // and still feeds frames to its gauges.
    EXPECT_FALSE(dash->CloseSequence());
    EXPECT_EQ(link.stops, 0);
    EXPECT_FALSE(dash->Closing());
    EXPECT_EQ(TheDashboard(), dash.get());
    EXPECT_EQ(set.WindowCount(), 6);
    PaintAll();
    znx::SampleFrame f = Frame(50);
    dash->OnNewFrame(2, &f);
    EXPECT_FLOAT_EQ(set.Window(0)->m_value, 50.0f);

    link.logWindowsClose = true;
    // Moved just before the close, so the value read from the channel afterwards can only have
    // come from the close.
    set.Window(0)->m_definition->centreX = 0.25f;
    EXPECT_TRUE(dash->CloseSequence());
    EXPECT_EQ(link.stops, 1);
    EXPECT_EQ(TheDashboard(), nullptr);
    EXPECT_EQ(set.WindowCount(), 0);
    EXPECT_EQ(link.hidden.size(), 4u + 6 * 200);
    EXPECT_FLOAT_EQ(doc.analog[0]->gauge.centreX, 0.25f);  // stored into its channel
    auto pos = tq::ReadSettingBytes("mainWndPos", 44);
    ASSERT_TRUE(pos);
    tq::WindowPlacement wp;
    // The placement written on close must decode.
    EXPECT_TRUE(tq::DecodeWindowPlacement(pos->data(), pos->size(), &wp));
}

TEST_F(DashFixture, DraggingAGaugeMovesItsDefinition) {
    GaugeWindowModel* w = set.Window(0);
    const GRect r = w->WindowRect();
    const float before = w->m_definition->centreX;
    const QPoint start(r.centreX(), r.centreY());
    dash->PanelPress(start, Qt::LeftButton, false);
    // A press on the gauge's centre enters mode 1, and the release returns to 0.
    EXPECT_EQ(dash->PressMode(), 1);
    dash->PanelMove(start + QPoint(30, 0), true);
    EXPECT_EQ(w->WindowRect().left, r.left + 30);
    dash->PanelRelease(start + QPoint(30, 0), false);
    EXPECT_EQ(dash->PressMode(), 0);
    // The centre coordinate spans 2 units over the panel width less 4 pixels: on a 304-pixel
    // panel, a 30-pixel drag moves centreX by 2 * 30 / 300 = 0.2.
    EXPECT_NEAR(w->m_definition->centreX - before, 2.0 * 30 / (dash->Panel()->width() - 4), 0.005);
    EXPECT_EQ(w->m_faceDirty, 1);
}

TEST(LostConnectionDialog, ClosesWhenFramesComeBackOrOnDisconnect) {
    tqtest::TestApplication();
    int polls = 0;
    // The first poll already reports frames back (0), so the dialog accepts after exactly one
    // poll.
    CLostConnectionDlg back(nullptr, [&](znx::SampleFrame*) { return ++polls >= 1 ? 0 : 1; });
    EXPECT_EQ(back.exec(), QDialog::Accepted);
    EXPECT_EQ(polls, 1);

    // Frames never come back here, so only clicking control 2 can end the dialog, which it does
    // with a rejection.
    CLostConnectionDlg gone(nullptr, [](znx::SampleFrame*) { return 1; });
    QTimer::singleShot(10, &gone, [&] {
        auto* b = static_cast<QPushButton*>(tq::FindControl(&gone, 2));
        ASSERT_TRUE(b);
        EXPECT_EQ(b->text(), "Disconnect Now");
        b->click();
    });
    EXPECT_EQ(gone.exec(), QDialog::Rejected);
}

TEST_F(DashFixture, FacesAreRedrawnOnceAResizeHasEnded) {
    dash->show();
    PaintAll();
    dash->resize(dash->width() + 40, dash->height() + 20);
    // The wait allows up to 2 seconds for the post-resize redraw, so a slow machine does not fail.
    EXPECT_EQ(set.Window(0)->m_sizing, 1);  // stretched while the frame is dragged
    QElapsedTimer t;
    t.start();
    while (set.Window(0)->m_sizing && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(set.Window(0)->m_sizing, 0);
}

TEST_F(DashFixture, GaugesCoveredWholeByOthersDoNotHoldFramesBack) {
    // A horizontal bar laid over the first dial, hiding it whole: a bar
    // fills its rectangle (a round gauge lets what is under its corners show).
    dash->show();
    // A copy of gauge 0 with a new id, made a full-width bar 1.2 times as tall, so that it covers
    // the dial.
    GaugeDefinition d = set.Definitions()[0];
    d.id += 1000;
    d.zOrder = -1;
    d.kind = kGaugeHorzBar;
    d.height *= 1.2f;
    d.width = 1.0f;
    set.AddDefinition(d);
    dash->RebuildGauges();
    QApplication::sendPostedEvents();
    ASSERT_EQ(set.WindowCount(), 7);
    const GRect bar = set.Window(6)->WindowRect(), dial = set.Window(0)->WindowRect();
    ASSERT_TRUE(bar.left <= dial.left && bar.top <= dial.top && bar.right >= dial.right && bar.bottom >= dial.bottom);
    QElapsedTimer t;
    t.start();
    while (set.Window(6)->m_faceDirty && t.elapsed() < 2000) QApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(set.Window(6)->m_faceDirty, 0);
    EXPECT_EQ(set.Window(0)->m_faceDirty, 1);  // covered: never painted

    znx::SampleFrame f = Frame(100);
    // The covered dial never painted, yet the frame still reaches the bar.
    dash->OnNewFrame(3, &f);
    EXPECT_EQ(set.Window(6)->m_inactive, 0);
    EXPECT_FLOAT_EQ(set.Window(6)->m_value, 100.0f);
}

// A gauge window's outline is cut for the ring style: choosing another style
// builds the windows again, so a ring's rounded corners show at once.
TEST_F(DashFixture, RingStyleCommandsReshapeTheGaugeWindows) {
    // Draws nothing, so only each window's mask decides which pixels are shown.
    struct FlatBezel final : BezelRenderer {
        void Render(QPainter&, const QRect&, const BezelLook&) override {}
    };
    InstallBezelRenderer(std::make_unique<FlatBezel>());
    // All gauges become bars, which fill their rectangles, so any corner cut can only come from
    // the ring style.
    for (int i = 0; i < set.Count(); ++i)
        if (set.Definitions()[i].kind != kGaugeEmpty) set.Definitions()[i].kind = kGaugeHorzBar;
    dash->RebuildGauges();
    dash->show();
    const int before = set.WindowCount();
    struct Case {
        int command;
        bool cornerCut;
    };
    // Ring style kCmdRingNone + 2 and the rounded background both cut the corners; kCmdRingNone
    // does not.
    for (const Case& c : {Case{kCmdRingNone + 2, true}, Case{kCmdRingNone, false}, Case{kCmdRingRoundedBackground, true}}) {
        dash->OnCommand(c.command);
        ASSERT_EQ(set.WindowCount(), before) << c.command;
        for (int i = 0; i < set.WindowCount(); ++i) {
            auto* w = dynamic_cast<CGaugeWnd*>(set.Window(i));
            ASSERT_TRUE(w);
            // Pixel (0, 0) lies outside the mask exactly when the corner is cut.
            EXPECT_EQ(!w->mask().contains(QPoint(0, 0)), c.cornerCut) << c.command << " gauge " << i;
        }
    }
    // Puts the default renderer back for the tests that follow.
    InstallBezelRenderer(nullptr);
}
