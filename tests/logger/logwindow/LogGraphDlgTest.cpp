#include "logwindow/GraphPens.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogWindowPanes.h"
#include "logwindow/panes/PaneWidgets.h"
#include "logwindow/panes/SessionDialogs.h"
#include "../charts/FakeChartWindow.h"
#include "LayoutSettled.h"

#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "platform/MessageSink.h"
#include "platform/RegistryKey.h"
#include "platform/WindowPlacement.h"
#include "settings/Settings.h"
#include "testsupport/Deadline.h"
#include "testsupport/TempDir.h"
#include "testsupport/WholeToolbar.h"

#include <QAction>
#include <QApplication>
#include <QToolBar>
#include <QTabBar>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace tq;
namespace fs = std::filesystem;

namespace {

std::unique_ptr<CLogDocument> MakeDoc(int channels) {
    auto doc = std::make_unique<CLogDocument>();
    for (int i = 0; i < channels; ++i) {
        auto c = std::make_unique<CChannel>(i, false, false, 1.0f);
        c->order = i;
        doc->PlaceAnalog(i, std::move(c));
    }
    return doc;
}

SessionRecord* AddSamples(CLogDocument& doc, int n) {
    SessionRecord* s = CreateSession(doc.sessions, doc.AnalogSlots());
    if (!doc.sessions) doc.sessions = s;
    for (int i = 0; i < n; ++i)
        for (int slot = 0; slot < 2; ++slot)
            if (s->HasSlot(slot)) (*s->raw[size_t(slot)])[size_t(i)] = int16_t(100 + i % 800);
    s->count = s->displayed = n;
    return s;
}

// A frame every slot of which carries a plain value.
znx::SampleFrame Frame(int value) {
    znx::SampleFrame f{};
    for (int i = 0; i < znx::kAnalogSlots; ++i) {
        f.slots[i].status = 0;  // plain
        f.slots[i].value = int16_t(value);
    }
    return f;
}

struct WindowTest : ::testing::Test {
    void SetUp() override {
        Acquisition().chainOnline = 1;
        Acquisition().recording = 0;
        Acquisition().displayHold = 0;
        LogWindowEnv() = LogWindowEnvironment{};
        LogWindowEnv().waitForAppendIdle = [this] { ++appendWaits; };
        sink = std::make_unique<ScopedMessageSink>(&messages);
    }
    void TearDown() override {
        windows.clear();
        live.reset();
        Acquisition().recording = 0;
        Acquisition().chainOnline = 0;
        LogWindowEnv() = LogWindowEnvironment{};
    }
    CLogGraphDlg* Open(CLogDocument* doc, LogWindowList list, const char* file) {
        windows.push_back(std::make_unique<CLogGraphDlg>(doc, list, file, nullptr));
        CLogGraphDlg* w = windows.back().get();
        w->OnInitDialog();
        w->show();
        return w;
    }
    // The realtime window on a live document of two channels.
    CLogGraphDlg* OpenLive() {
        live = MakeDoc(2);
        LogWindowEnv().liveDocument = live.get();
        return Open(live.get(), LogWindowList::Realtime, nullptr);
    }
    // The acquisition thread's part for one frame, then the window's.
    void Feed(CLogGraphDlg* w, int frames, int value = 300) {
        for (int k = 0; k < frames; ++k) {
            const znx::SampleFrame f = Frame(value + k % 50);
            SessionRecord* s = w->RecordingSession();
            RecordFrame(*w->Document(), s, f);
            if (!Acquisition().displayHold.load()) s->displayed = s->count;
            w->OnRealTimeData(f);
        }
    }

    ScriptedMessageSink messages;
    std::unique_ptr<ScopedMessageSink> sink;
    std::unique_ptr<CLogDocument> live;
    std::vector<std::unique_ptr<CLogGraphDlg>> windows;
    int appendWaits = 0;
};

} // namespace

TEST_F(WindowTest, ThreeModesAndTheirTitles) {
    CLogGraphDlg* rt = OpenLive();
    EXPECT_EQ(rt->Mode(), LogWindowList::Realtime);
    EXPECT_EQ(rt->windowTitle(), "Real-Time Log - Session 1");
    EXPECT_EQ(LogWindows().realtime, rt);

    auto mem = MakeDoc(2).release();
    AddSamples(*mem, 10);
    CLogGraphDlg* dm = Open(mem, LogWindowList::DeviceMemory, nullptr);
    EXPECT_EQ(dm->Mode(), LogWindowList::DeviceMemory);
    EXPECT_EQ(dm->windowTitle(), "VQ-1 Log - Session 1");
    EXPECT_EQ(dm->SavedSampleTotal(), 0);

    auto file = MakeDoc(3).release();
    AddSamples(*file, 10)->name = "Boost run";
    AddSamples(*file, 20);
    CLogGraphDlg* f = Open(file, LogWindowList::File, "/tmp/logs/run.log");
    EXPECT_EQ(f->Mode(), LogWindowList::File);
    EXPECT_EQ(f->windowTitle(), "/tmp/logs/run.log - Boost run");
    f->SelectSession(1);
    EXPECT_EQ(f->windowTitle(), "/tmp/logs/run.log - Session 2");
    EXPECT_EQ(f->SessionTabs()->count(), 2);
    EXPECT_EQ(f->SessionTabs()->tabText(0), "Boost run");
    EXPECT_EQ(f->SessionTabs()->currentIndex(), 1);
    EXPECT_EQ(LogWindows().fileHead, f);
    EXPECT_GE(f->minimumWidth(), 360);
    EXPECT_GE(f->minimumHeight(), 300);
    EXPECT_TRUE(f->SessionTabToolTip(0).contains("No Session comment"));
}

TEST_F(WindowTest, FileWindowWithTheLiveChannelsBecomesTheRealtimeWindow) {
    live = MakeDoc(2);
    LogWindowEnv().liveDocument = live.get();
    auto same = MakeDoc(2).release();
    AddSamples(*same, 10);
    CLogGraphDlg* w = Open(same, LogWindowList::File, "/tmp/logs/same.log");
    EXPECT_EQ(w->Mode(), LogWindowList::Realtime);
    EXPECT_EQ(LogWindows().realtime, w);
    EXPECT_EQ(w->Document()->filePath, "/tmp/logs/same.log");
    EXPECT_EQ(w->windowTitle(), "/tmp/logs/same.log - Session 1");

    // With the realtime window taken, another file stays a file window.
    auto other = MakeDoc(2).release();
    AddSamples(*other, 10);
    CLogGraphDlg* w2 = Open(other, LogWindowList::File, "/tmp/logs/other.log");
    EXPECT_EQ(w2->Mode(), LogWindowList::File);
    // Different channels never promote.
    windows.clear();
    auto different = MakeDoc(3).release();
    CLogGraphDlg* w3 = Open(different, LogWindowList::File, "/tmp/logs/diff.log");
    EXPECT_EQ(w3->Mode(), LogWindowList::File);
}

TEST_F(WindowTest, RecordPauseStopAndShortSessionsPadToFive) {
    int pauses = 0;
    LogWindowEnv().pauseToggled = [&pauses] { ++pauses; };
    CLogGraphDlg* w = OpenLive();
    w->StartRecording(0);
    ASSERT_EQ(Acquisition().recording.load(), 1);
    SessionRecord* s = w->RecordingSession();
    Feed(w, 100);
    EXPECT_EQ(s->count, 100);
    EXPECT_EQ(s->displayed, 100);
    EXPECT_TRUE(w->StatusText().startsWith("Session length:  8.19 sec"));

    w->TogglePause();
    Feed(w, 20);
    EXPECT_EQ(s->count, 120);
    EXPECT_EQ(s->displayed, 100);  // held: the view stands still
    w->TogglePause();
    EXPECT_EQ(s->displayed, 120);
    EXPECT_EQ(pauses, 2);  // the dashboard hears of both

    // A new recording goes into a new session; stopping after 2 samples leaves 5.
    w->OnStopRecording();
    EXPECT_EQ(appendWaits, 1);
    w->StartRecording(0);
    SessionRecord* s2 = w->RecordingSession();
    ASSERT_NE(s2, s);
    EXPECT_EQ(w->SessionTabs()->count(), 2);
    Feed(w, 2, 400);
    w->OnStopRecording();
    EXPECT_EQ(Acquisition().recording.load(), 0);
    EXPECT_EQ(s2->count, 5);
    EXPECT_EQ(s2->displayed, 5);
    EXPECT_EQ(s2->raw[0]->size(), 5u);
    EXPECT_EQ((*s2->raw[0])[4], (*s2->raw[0])[1]);
    EXPECT_EQ(s->raw[0]->size(), 120u);
}

// A stop that recorded nothing (a trigger whose start never came) keeps no
// session: five invented zero samples would be saved as data. One that
// recorded 1-4 samples is still padded to five with its last sample.
TEST_F(WindowTest, StopKeepsNoEmptySessionAndPadsShortOnesWithTheLastSample) {
    struct Case {
        const char* name;
        int before;       // samples of a recorded, saved session before this one
        int recorded;     // samples this recording keeps
        bool viewBefore;  // the earlier session is shown while this one records
        int sessions, current, count;
    };
    const Case cases[] = {
        {"nothing after a recorded session", 7, 0, false, 1, 0, 7},
        {"nothing while the earlier session is shown", 7, 0, true, 1, 0, 7},
        {"nothing into the only session", 0, 0, false, 1, 0, 0},
        {"one sample", 7, 1, false, 2, 1, 5},
        {"four samples into the only session", 0, 4, false, 1, 0, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.clear();
        CLogGraphDlg* w = OpenLive();
        if (c.before > 0) {
            w->StartRecording(0);
            Feed(w, c.before, 200);
            w->OnStopRecording();
            w->MarkSaved();
        }
        w->StartRecording(0);
        SessionRecord* s = w->RecordingSession();
        if (c.viewBefore) w->SelectSession(0);
        // A waiting trigger writes its ring into the session and leaves its count at 0.
        for (int i = 0; i < 3; ++i) (*s->raw[0])[size_t(i)] = 777;
        Feed(w, c.recorded, 410);
        const int last = c.recorded > 0 ? (*s->raw[0])[size_t(c.recorded - 1)] : 0;
        w->OnStopRecording();

        ASSERT_EQ(CountSessions(live->sessions), c.sessions);
        EXPECT_EQ(w->SessionTabs()->count(), c.sessions);
        EXPECT_EQ(w->SessionTabs()->currentIndex(), c.current);
        EXPECT_EQ(GetSessionIndex(w->CurrentSession()), c.current);
        EXPECT_EQ(w->RecordingSession(), w->CurrentSession());
        EXPECT_EQ(w->CurrentSession()->count, c.count);
        EXPECT_EQ(w->CurrentSession()->displayed, c.count);
        EXPECT_EQ(w->windowTitle(), QString("Real-Time Log - Session %1").arg(c.current + 1));
        if (c.recorded == 0) {
            // Nothing changed: closing asks nothing.
            EXPECT_EQ(GetTotalSampleCount(live->sessions), w->SavedSampleTotal());
            EXPECT_EQ(w->Modified(), 0);
        } else {
            const RawArray& a = *w->CurrentSession()->raw[0];
            ASSERT_EQ(a.size(), 5u);
            for (int i = c.recorded; i < 5; ++i) EXPECT_EQ(a[size_t(i)], last) << i;
        }
        if (c.count == 0) {
            // The only session stays whole: the next recording starts at its first sample.
            w->StartRecording(0);
            EXPECT_EQ(w->RecordingSession(), w->CurrentSession());
            Feed(w, 2, 500);
            w->OnStopRecording();
            ASSERT_EQ(CountSessions(live->sessions), 1);
            EXPECT_EQ(w->CurrentSession()->count, 5);
            EXPECT_EQ((*w->CurrentSession()->raw[0])[0], (*w->CurrentSession()->raw[0])[4] - 1);
        }
    }
    EXPECT_TRUE(messages.ShownTexts().empty());

    // Frames back after a loss end an empty session too; the next one records.
    windows.clear();
    CLogGraphDlg* w = OpenLive();
    w->StartRecording(0);
    Feed(w, 6);
    w->OnStopRecording();
    w->StartRecording(0);
    w->OnSessionBreak(1);
    ASSERT_EQ(CountSessions(live->sessions), 2);
    EXPECT_EQ(live->sessions->comments[5], nullptr);  // the earlier session is not the one cut
    EXPECT_EQ(Acquisition().recording.load(), 1);
    EXPECT_EQ(GetSessionIndex(w->RecordingSession()), 1);
    EXPECT_EQ(w->RecordingSession()->count, 0);
    w->OnStopRecording();
    EXPECT_EQ(CountSessions(live->sessions), 1);
    EXPECT_EQ(w->SessionTabs()->count(), 1);
}

// The smoothing dialog's slider works on the shown session: left open, it
// would smooth the session the acquisition thread is appending to.
TEST_F(WindowTest, StartingARecordingClosesTheSmoothingDialog) {
    CLogGraphDlg* w = OpenLive();
    // Into the empty first session, then (it now holds samples) into a new one.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        w->OpenSmoothDialog(0);
        ASSERT_TRUE(w->Panes()->SmoothDialog());
        w->StartRecording(0);
        EXPECT_EQ(Acquisition().recording.load(), 1);
        EXPECT_FALSE(w->Panes()->SmoothDialog());
        Feed(w, 3);
        w->OnStopRecording();
    }
    // The command itself closes a dialog when asked for no channel.
    w->OpenSmoothDialog(1);
    ASSERT_TRUE(w->Panes()->SmoothDialog());
    w->OpenSmoothDialog(-1);
    EXPECT_FALSE(w->Panes()->SmoothDialog());
}

TEST_F(WindowTest, FullSessionBreaksIntoANewOne) {
    CLogGraphDlg* w = OpenLive();
    w->StartRecording(0);
    SessionRecord* s = w->RecordingSession();
    s->count = s->displayed = CLogGraphDlg::kFullSession - 1;
    const RecordOutcome out = RecordFrame(*live, s, Frame(10));
    ASSERT_TRUE(out.becameFull);
    w->OnSessionBreak(0);
    EXPECT_EQ(s->count, CLogGraphDlg::kFullSession);
    EXPECT_EQ(s->comments[size_t(s->count - 1)], nullptr);  // no comment for a full session
    EXPECT_NE(w->RecordingSession(), s);
    EXPECT_EQ(Acquisition().recording.load(), 1);
    Feed(w, 3);
    EXPECT_EQ(w->RecordingSession()->count, 3);
    EXPECT_EQ(w->CurrentSession(), w->RecordingSession());
}

TEST_F(WindowTest, DisconnectEndsTheSessionWithACommentAndGoesOnAfterReconnect) {
    CLogGraphDlg* w = OpenLive();
    w->StartRecording(0);
    SessionRecord* s = w->RecordingSession();
    Feed(w, 10);
    Acquisition().chainOnline = 0;
    w->OnRealTimeData(Frame(0));
    EXPECT_EQ(Acquisition().recording.load(), 0);
    EXPECT_EQ(s->count, 10);
    Acquisition().chainOnline = 1;
    w->OnSessionBreak(1);
    ASSERT_NE(s->comments[9], nullptr);
    EXPECT_EQ(s->comments[9]->Text(), "Session terminated because of disconnect");
    EXPECT_EQ(Acquisition().recording.load(), 1);
    EXPECT_NE(w->RecordingSession(), s);

    // Four samples or fewer: no comment.
    SessionRecord* s2 = w->RecordingSession();
    Feed(w, 4);
    w->OnSessionBreak(1);
    for (const auto& c : s2->comments) EXPECT_EQ(c, nullptr);
}

TEST_F(WindowTest, DeviceStatusErrorStopsTheRecordingWithItsText) {
    CLogGraphDlg* w = OpenLive();
    w->StartRecording(0);
    Feed(w, 5);
    znx::SampleFrame f = Frame(3);
    f.reserved = 1;
    f.slots[0].status = 6;
    w->OnRealTimeData(f);
    EXPECT_EQ(Acquisition().recording.load(), 0);
    ASSERT_EQ(messages.ShownTexts().size(), 1u);
    EXPECT_EQ(messages.ShownTexts()[0], "Recording stopped due to error 3\nPump short");

    w->StartRecording(0);
    f.slots[0].status = 3;
    w->OnRealTimeData(f);
    EXPECT_EQ(messages.ShownTexts().back(), "Recording stopped\nVQ-1 Status error change");
}

TEST_F(WindowTest, ClosingAsksToSaveThroughTheMessageSink) {
    auto file = MakeDoc(2).release();
    AddSamples(*file, 50);
    CLogGraphDlg* w = Open(file, LogWindowList::File, "/tmp/logs/close.log");
    // Unchanged: closes without a question.
    EXPECT_EQ(w->QueryClose(), 1);
    EXPECT_TRUE(messages.ShownTexts().empty());

    w->AddModified(1);
    messages.Answer(MsgResult::Cancel);
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(messages.ShownTexts().back(), "This log has been modified\nSave modified version?");

    // Yes with a save that fails keeps the window.
    int saves = 0;
    LogWindowEnv().save = [&](CLogGraphDlg&) { return ++saves > 1; };
    messages.Answer(MsgResult::Yes);
    EXPECT_EQ(w->QueryClose(), 0);
    messages.Answer(MsgResult::Yes);
    EXPECT_EQ(w->QueryClose(), 1);
    EXPECT_EQ(saves, 2);
    EXPECT_EQ(w->Modified(), 0);

    // A device-memory log asks even when nothing changed; a log never saved asks 1155.
    auto mem = MakeDoc(2).release();
    AddSamples(*mem, 3);
    CLogGraphDlg* dm = Open(mem, LogWindowList::DeviceMemory, nullptr);
    messages.Answer(MsgResult::No);
    EXPECT_EQ(dm->QueryClose(), 1);
    EXPECT_EQ(messages.ShownTexts().back(), "This log has not been saved.\nSave now?");

    // A recording realtime window stops first, then asks.
    CLogGraphDlg* rt = OpenLive();
    rt->StartRecording(0);
    Feed(rt, 3);
    messages.Answer(MsgResult::No);
    EXPECT_EQ(rt->QueryClose(), 1);
    EXPECT_EQ(Acquisition().recording.load(), 0);
    EXPECT_EQ(rt->RecordingSession()->count, 5);
}

TEST_F(WindowTest, RaiseIfOpenComparesCanonicalPathsExactly) {
    const fs::path dir = fs::temp_directory_path() / "tq-logwindow-raise";
    fs::create_directories(dir);
    const std::string path = (dir / "a.log").string();
    auto file = MakeDoc(2).release();
    Open(file, LogWindowList::File, path.c_str());
    EXPECT_EQ(CLogGraphDlg::RaiseIfOpen((dir / ".." / dir.filename() / "a.log").string(), 0, 0), 1);
    EXPECT_EQ(CLogGraphDlg::RaiseIfOpen((dir / "A.log").string(), 0, 0), 0);
    EXPECT_EQ(CLogGraphDlg::RaiseIfOpen(file->shortName, 1, 1), 1);
    windows.clear();
    EXPECT_EQ(CLogGraphDlg::RaiseIfOpen(path, 0, 0), 0);
    fs::remove_all(dir);
}

TEST_F(WindowTest, PanesKeepTheirPlacesAndLimits) {
    auto file = MakeDoc(2).release();
    AddSamples(*file, 500);
    CLogGraphDlg* w = Open(file, LogWindowList::File, "/tmp/logs/layout.log");
    w->resize(800, 500);
    QApplication::processEvents();
    const QRect scale = w->PanePlace(1285);
    const QRect graph = w->PanePlace(CLogGraphPane::kControlId);
    const QRect list = w->PanePlace(1305);
    EXPECT_EQ(scale.left(), 0);
    EXPECT_EQ(graph.left(), scale.right() + 1 + 2);
    EXPECT_EQ(list.width(), 50 - 2);
    EXPECT_EQ(graph.right() + 1, list.left() - 2);
    EXPECT_EQ(w->GraphPane()->geometry(), graph);
    EXPECT_TRUE(w->PanePlace(1389).isEmpty());  // no bit channels: no strip
    w->resize(360, 300);
    QApplication::processEvents();
    EXPECT_GE(w->PanePlace(CLogGraphPane::kControlId).width(), 50);
}

TEST_F(WindowTest, NotePlacedThroughTheWindowSwitchesBackToTheHandTool) {
    auto file = MakeDoc(2).release();
    AddSamples(*file, 500);
    LogWindowEnv().editComment = [](const SampleComment*, int* m) {
        *m = 1;
        return SampleComment::Make(1, "cold start");
    };
    CLogGraphDlg* w = Open(file, LogWindowList::File, "/tmp/logs/note.log");
    w->OnCommand(CLogGraphDlg::kCmdAddNote);
    EXPECT_EQ(w->GraphPane()->ToolCode(), CLogGraphPane::kNote);
    const QPoint p(100, 40);
    QTest::mouseClick(w->GraphPane(), Qt::LeftButton, Qt::NoModifier, p);
    QApplication::processEvents();
    EXPECT_EQ(w->GraphPane()->ToolCode(), CLogGraphPane::kHand);
    EXPECT_EQ(w->Modified(), 1);
    int notes = 0;
    for (const auto& c : w->CurrentSession()->comments) notes += c != nullptr;
    EXPECT_EQ(notes, 1);
}

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    CreateGraphPens();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The scale pane is as wide as its scales: at least one, never blank space
// beside them; a math channel that joins a group shares its scale at once.
TEST_F(WindowTest, ScalePaneFitsItsScales) {
    auto file = MakeDoc(3).release();
    const char* units[] = {"kPa", "rpm", "V"};
    for (int i = 0; i < 3; ++i) {
        file->Analog(i)->name = "In" + std::to_string(i + 1);
        file->Analog(i)->unit = units[i];
    }
    AddSamples(*file, 500);
    CLogGraphDlg* w = Open(file, LogWindowList::File, "/tmp/logs/scales.log");
    w->resize(900, 500);
    CScalePane* scale = w->Panes()->ScalePane();
    ASSERT_TRUE(scale);
    // A paint measures the scales; the window lays out again after it.
    auto paintAndSettle = [](CScalePane* pane) {
        pane->Render();
        QApplication::processEvents();
    };
    paintAndSettle(scale);
    const int one = scale->ScaleWidth();
    auto widthAfterDrag = [&](int wanted) {
        w->Panes()->SetScalePaneWidth(wanted);
        paintAndSettle(scale);
        return w->PanePlace(CScalePane::kControlId).width();
    };
    // The first paint measures the scales; the initial 60 pixels fit within.
    ASSERT_GT(3 * one, 60);
    EXPECT_EQ(w->PanePlace(CScalePane::kControlId).width(), 60);
    EXPECT_EQ(widthAfterDrag(600), 3 * one);
    EXPECT_EQ(widthAfterDrag(1), one);
    EXPECT_EQ(widthAfterDrag(2 * one), 2 * one);

    // A math channel of the same unit and range as In3 joins its scale.
    auto math = std::make_unique<CChannel>(3, false, false, 1.0f);
    math->name = "In4";
    math->unit = "V";
    math->order = 3;
    file->PlaceAnalog(3, std::move(math));
    w->OnMathChannelChanged(3, false);
    EXPECT_EQ(scale->Groups().Label(2), "In3..4");
    EXPECT_EQ(widthAfterDrag(600), 3 * one);

    // One scale: the pane shrinks to it as soon as it has painted.
    auto single = MakeDoc(1).release();
    AddSamples(*single, 500);
    CLogGraphDlg* w1 = Open(single, LogWindowList::File, "/tmp/logs/one.log");
    w1->resize(900, 500);
    paintAndSettle(w1->Panes()->ScalePane());
    EXPECT_EQ(w1->PanePlace(CScalePane::kControlId).width(), w1->Panes()->ScalePane()->ScaleWidth());
}

// A formula that replaced a channel's samples: its open histogram counts them again.
TEST_F(WindowTest, MathChannelChangeRecountsItsHistogram) {
    auto file = MakeDoc(2).release();
    SessionRecord* s = AddSamples(*file, 500);
    CLogGraphDlg* w = Open(file, LogWindowList::File, "/tmp/logs/recount.log");
    CHistogramDlg* h = w->OpenHistogram(1);
    ASSERT_TRUE(h);
    const float before = h->Stats().maxValue;
    ASSERT_GT(before, h->Stats().minValue);
    for (int i = 0; i < 500; ++i) (*s->raw[1])[size_t(i)] = 50;
    w->OnMathChannelChanged(1, false);
    EXPECT_EQ(h->Stats().count, 500);
    EXPECT_FLOAT_EQ(h->Stats().maxValue, h->Stats().minValue);
    EXPECT_LT(h->Stats().maxValue, before);
}

// Playback's position reaches every user chart as its trace point; a stop
// takes the point away; a full redraw has them read their sessions again.
TEST_F(WindowTest, UserChartsFollowThePlaybackPositionAndTheFullRedraw) {
    auto file = MakeDoc(3).release();
    SessionRecord* s = AddSamples(*file, 2000);
    CLogGraphDlg* w = Open(file, LogWindowList::File, "/tmp/logs/traced.log");
    FakeChart a("a", 0, false, w->ChartList()), b("b", 1, true, w->ChartList());
    *w->ChartList() = &a;
    a.next = &b;
    w->ScrollToSample(1500);
    w->RefreshCharts();
    const int before = a.reread;
    w->RedrawAll();
    for (const FakeChart* c : {&a, &b}) {
        EXPECT_EQ(c->traced.size(), 2u);
        if (c->traced.size() != 2) continue;
        EXPECT_EQ(c->traced[0].session, s);
        EXPECT_EQ(c->traced[0].sample, 1500);
        EXPECT_EQ(c->traced[0].flag, 1);
        EXPECT_EQ(c->traced[1].sample, -1);
        EXPECT_EQ(c->traced[1].flag, 0);
        EXPECT_EQ(c->reread, before + 1);  // locked or not
    }
    *w->ChartList() = nullptr;
}

// The Templates menu's update takes the trace point off the user charts
// only when nothing records and this window's playback is closed: a
// playback's point stays until its Stop clears it.
TEST_F(WindowTest, TemplatesMenuUpdateRefreshesTheChartsOnlyWhenIdle) {
    auto file = MakeDoc(3).release();
    SessionRecord* s = AddSamples(*file, 200);
    CLogGraphDlg* w = Open(file, LogWindowList::File, "/tmp/logs/templates.log");
    FakeChart chart("a", 0, false, w->ChartList());
    *w->ChartList() = &chart;
    const struct {
        const char* what;
        bool recording, playback, refreshed;
    } cases[] = {{"nothing running", false, false, true},
                 {"playback open", false, true, false},
                 {"recording", true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Acquisition().recording = c.recording ? 1 : 0;
        LogWindowEnv().playbackOpen = [&c](const CLogGraphDlg&) { return c.playback; };
        chart.traced.clear();
        w->UpdateTemplatesMenu();
        ASSERT_EQ(chart.traced.size(), c.refreshed ? 1u : 0u);
        if (c.refreshed) {
            EXPECT_EQ(chart.traced[0].session, s);
            EXPECT_EQ(chart.traced[0].sample, -1);
            EXPECT_EQ(chart.traced[0].flag, 0);
        }
    }
    Acquisition().recording = 0;
    *w->ChartList() = nullptr;
}

// The value list's splitter keeps the list within reach and the graph 55
// pixels wide, however far it is dragged or the window narrowed.
TEST_F(WindowTest, ValueListWidthStaysWithinItsLimits) {
    auto file = MakeDoc(2).release();
    AddSamples(*file, 500);
    CLogGraphDlg* w = Open(file, LogWindowList::File, "/tmp/logs/list.log");
    w->resize(800, 500);
    // The list's first paint sizes it to its content and queues a relayout:
    // the client width is read once the panes stand in their places.
    ASSERT_TRUE(tqtest::WaitUntil([w] { return tqtest::LayoutSettled(*w, QSize(800, 500)); }));
    const int client = w->PanePlace(CLogGraphPane::kControlId).right() + 1 + w->Panes()->ValueListWidth();
    const int scale = w->Panes()->ScalePaneWidth();
    struct Case {
        int dragged, kept;
    };
    const Case cases[] = {{0, 5}, {-40, 5}, {120, 120}, {5000, client - scale - 55}};
    for (const Case& c : cases) {
        w->Panes()->SetValueListWidth(c.dragged);
        EXPECT_TRUE(tqtest::WaitUntil([w] { return tqtest::LayoutSettled(*w); })) << c.dragged;
        EXPECT_EQ(w->Panes()->ValueListWidth(), c.kept) << c.dragged;
        EXPECT_EQ(w->PanePlace(CChannelValueList::kControlId).width(), c.kept - 2) << c.dragged;
    }
    w->Panes()->SetValueListWidth(0);
    w->resize(CLogGraphDlg::kMinWidth, CLogGraphDlg::kMinHeight);
    const QSize smallest = QSize(CLogGraphDlg::kMinWidth, CLogGraphDlg::kMinHeight).expandedTo(w->minimumSize());
    ASSERT_TRUE(tqtest::WaitUntil([w, smallest] { return tqtest::LayoutSettled(*w, smallest); }));
    EXPECT_GE(w->Panes()->ValueListWidth(), CLogGraphDlg::kMinValueListWidth);
}

TEST_F(WindowTest, ToolbarShowsEveryButtonAtTheDefaultSize) {
    CLogGraphDlg* w = OpenLive();
    QApplication::processEvents();
    ASSERT_EQ(w->size(), QSize(640, 480));
    auto* bar = w->findChild<QToolBar*>();
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(tqtest::ButtonCount(*bar), 14);
    EXPECT_EQ(tqtest::ButtonsShownWhole(*bar).size(), 14u);
    EXPECT_EQ(w->Action(CLogGraphDlg::kCmdStop)->toolTip(), QStringLiteral("Stop Recording   Ctrl+space"));
    if (const char* out = std::getenv("TRAKMERE_BINARY_DIR"))
        w->grab().save(QString::fromLatin1(out) + QStringLiteral("/logwindow_default_size.png"));
}

TEST_F(WindowTest, RealtimeAndDeviceWindowsOpenWhereTheyClosed) {
    tqtest::TempDir registry("tqlogpos");
    setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
    {
        RegistryKey key;
        ASSERT_TRUE(key.Create(SettingsKeyName()));
    }
    struct Case {
        LogWindowList mode;
        const char* value;
    };
    for (const Case& c : {Case{LogWindowList::Realtime, "rtdlgPos"}, Case{LogWindowList::DeviceMemory, "vq1logPos"}}) {
        auto open = [&] {
            if (c.mode == LogWindowList::Realtime) return live ? Open(live.get(), LogWindowList::Realtime, nullptr) : OpenLive();
            auto mem = MakeDoc(2).release();
            AddSamples(*mem, 3);
            return Open(mem, LogWindowList::DeviceMemory, nullptr);
        };
        CLogGraphDlg* first = open();
        EXPECT_EQ(first->size(), QSize(640, 480)) << c.value;
        first->setGeometry(120, 90, 760, 540);
        if (c.mode == LogWindowList::DeviceMemory) messages.Answer(MsgResult::No);  // keep it unsaved
        ASSERT_TRUE(first->close()) << c.value;
        EXPECT_TRUE(ReadSettingBytes(c.value, kWindowPlacementSize).has_value()) << c.value;
        CLogGraphDlg* again = open();
        EXPECT_EQ(again->geometry(), QRect(120, 90, 760, 540)) << c.value;
    }
    unsetenv("TRAKMERE_REGISTRY_DIR");
}
