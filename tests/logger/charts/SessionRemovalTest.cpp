// A session the log window frees (Sessions > Delete current Session, a
// stopped recording that kept nothing) leaves no chart window behind on it:
// a chart locked on that session moves on to the session the log window
// shows instead; one locked on another session keeps it; an unlocked one
// follows the log window. Rebuild, Refresh Chart and printing read the
// chart's session afterwards (under the sanitizer build, a freed one fails).
#include "ChartFixture.h"
#include "charts/window/ChartDlg.h"
#include "charts/table/ChartTable.h"
#include "charts/xyplot/XYPlotDlg.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

#include <QApplication>
#include <QFile>

#include <gtest/gtest.h>

using namespace tq;

namespace {

// The log window as its charts see it; prints go to a PDF file.
class WindowHost : public IChartHost {
public:
    CLogGraphDlg* window = nullptr;
    std::string pdf;
    SessionRecord* CurrentSession() override { return window ? window->CurrentSession() : nullptr; }
    void ChartClosed(CChartDlg* chart) override { chart->deleteLater(); }
    std::string GenericTemplateStore() override { return {}; }
    std::string FormulaLibraryFolder() override { return {}; }
    bool ChoosePrintTarget(QWidget*, const std::string&, std::string* path) override {
        *path = pdf;
        return true;
    }
};

// The log window as its X-Y plots see it.
class PlotHost : public IXYPlotHost {
public:
    CLogGraphDlg* window = nullptr;
    SessionRecord* CurrentSession() override { return window ? window->CurrentSession() : nullptr; }
    void PlotClosed(CXYPlotDlg* plot) override { plot->deleteLater(); }
    std::string GenericTemplateStore() override { return {}; }
    int OriginKind() override { return 2; }
    std::string LogName() override { return "run"; }
    const CLogGraphModel* OwnerGraph() override { return nullptr; }
    QPoint OwnerCorner() override { return {}; }
};

// Samples the chart counts, over every cell of its main table.
int Counted(CChartDlg* chart) {
    const CChartTable& t = chart->Model().Main();
    int n = 0;
    for (int c = 0; c < t.Columns(); ++c)
        for (int r = 0; r < t.Rows(); ++r)
            if (const ChartCell* cell = t.Cell(c, r)) n += cell->count;
    return n;
}

struct SessionRemovalTest : ::testing::Test {
    tqtest::TempDir dir{"sessremoval"};
    ChartSettingsRecord record;
    WindowHost host;
    PlotHost plotHost;
    ScriptedMessageSink sink;
    std::unique_ptr<ScopedMessageSink> scoped;
    std::unique_ptr<CLogDocument> live;
    std::unique_ptr<CLogGraphDlg> window;

    void SetUp() override {
        tqtest::TestApplication();
        scoped = std::make_unique<ScopedMessageSink>(&sink);
        Acquisition().recording = 0;
        Acquisition().chainOnline = 0;
        LogWindowEnv() = LogWindowEnvironment{};
        host.pdf = dir / "chart.pdf";
    }
    void TearDown() override {
        window.reset();
        live.reset();
        QApplication::processEvents();
        Acquisition().recording = 0;
        Acquisition().chainOnline = 0;
        LogWindowEnv() = LogWindowEnvironment{};
    }
    // A log of three channels and sessions of these many samples, all in the chart's cells.
    std::unique_ptr<CLogDocument> MakeLog(std::initializer_list<int> lengths) {
        auto doc = std::make_unique<CLogDocument>();
        record = charttest::PlaceFourByThree(*doc, 0);
        FreeSessionList(doc->sessions);
        doc->sessions = nullptr;
        for (int n : lengths) charttest::AddSamples(*doc, std::vector<charttest::Sample>(size_t(n), {10, 20, 25}), 0);
        return doc;
    }
    CLogGraphDlg* Open(CLogDocument* doc, LogWindowList mode) {
        window = std::make_unique<CLogGraphDlg>(doc, mode, mode == LogWindowList::File ? "/tmp/sr/run.log" : nullptr,
                                                nullptr);
        window->OnInitDialog();
        window->show();
        host.window = plotHost.window = window.get();
        return window.get();
    }
    // A chart of the log window on the session it shows, counting that session only.
    CChartDlg* OpenChart(bool locked, bool allSessions) {
        CChartDlg* c = CChartDlg::Open(*window->Document(), window->CurrentSession(), &record, &host,
                                       window->ChartList(), window.get());
        c->OnCommand(allSessions ? CChartDlg::kCmdAllSessions : CChartDlg::kCmdCurrentSession);
        if (locked) c->OnCommand(CChartDlg::kCmdLock);
        return c;
    }
};

} // namespace

TEST_F(SessionRemovalTest, DeletedSessionLeavesNoChartOnIt) {
    // Sessions of 3, 5 and 2 samples. The chart opens on `chartOn`, the log
    // window then shows `shown` and deletes it; the one after it is shown
    // instead (the one before when it was the last).
    struct Case {
        const char* name;
        int chartOn, shown;
        bool locked, allSessions;
        int expectIndex;  // the chart's session after the delete, as the log now counts them
        int expectCount;  // samples the chart counts, by hand
    };
    const Case cases[] = {
        {"locked on the deleted session", 1, 1, true, false, 1, 2},
        {"locked on the deleted last session", 2, 2, true, false, 1, 5},
        {"locked on another session", 0, 1, true, false, 0, 3},
        {"locked over all sessions on the deleted one", 1, 1, true, true, 1, 3 + 2},
        {"unlocked on the deleted session", 1, 1, false, false, 1, 2},
        {"unlocked, left on another session", 0, 1, false, false, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CLogGraphDlg* w = Open(MakeLog({3, 5, 2}).release(), LogWindowList::File);
        w->SelectSession(c.chartOn);
        CChartDlg* chart = OpenChart(c.locked, c.allSessions);
        w->SelectSession(c.shown);
        // A plot and a histogram show the session the log window shows.
        CXYPlotDlg* plot = CXYPlotDlg::CreateForChannels(*w->Document(), w->CurrentSession(), 1, 0, &plotHost,
                                                         w->XYPlotList(), w);
        CHistogramDlg* histogram = w->OpenHistogram(0);
        ASSERT_TRUE(plot && histogram);
        sink.Answer(MsgResult::Yes);  // "Delete the current session?"
        w->OnCommand(kCmdDeleteSession);
        ASSERT_EQ(CountSessions(w->Document()->sessions), 2);

        EXPECT_EQ(GetSessionIndex(chart->Session()), c.expectIndex);
        EXPECT_EQ(Counted(chart), c.expectCount);
        EXPECT_EQ(chart->IsLocked(), c.locked);
        EXPECT_EQ(plot->Model().Session(), w->CurrentSession());
        EXPECT_EQ(histogram->Session(), w->CurrentSession());
        plot->Rebuild();
        // Each reads the chart's session: none may read a freed one.
        chart->Rebuild();
        chart->OnCommand(CChartDlg::kCmdPrint);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(host.pdf)));
        QFile::remove(QString::fromStdString(host.pdf));
        chart->OnCommand(CChartDlg::kCmdRefresh);
        EXPECT_EQ(chart->Session(), w->CurrentSession());
        EXPECT_EQ(GetSessionIndex(w->CurrentSession()), std::min(c.shown, 1));
        window.reset();
        QApplication::processEvents();
    }
}

// A stop that kept no sample frees the session it recorded into: a chart
// locked on it moves on to the session shown instead, whether the recording
// was shown at the stop or the earlier session was.
TEST_F(SessionRemovalTest, EmptyRecordingLeavesNoLockedChartOnIt) {
    for (const bool earlierShown : {false, true}) {
        SCOPED_TRACE(earlierShown ? "the earlier session shown" : "the recording shown");
        live = MakeLog({});
        LogWindowEnv().liveDocument = live.get();
        Acquisition().chainOnline = 1;
        CLogGraphDlg* w = Open(live.get(), LogWindowList::Realtime);
        w->StartRecording(0);
        znx::SampleFrame f{};
        for (int i = 0; i < znx::kAnalogSlots; ++i) f.slots[i].value = int16_t(i == 0 ? 25 : i == 1 ? 10 : 20);
        for (int k = 0; k < 7; ++k) {
            RecordFrame(*live, w->RecordingSession(), f);
            w->RecordingSession()->displayed = w->RecordingSession()->count;
            w->OnRealTimeData(f);
        }
        w->OnStopRecording();
        w->StartRecording(0);
        ASSERT_EQ(CountSessions(live->sessions), 2);
        CChartDlg* locked = OpenChart(true, false);
        ASSERT_EQ(GetSessionIndex(locked->Session()), 1);
        if (earlierShown) w->SelectSession(0);
        w->OnStopRecording();

        ASSERT_EQ(CountSessions(live->sessions), 1);
        EXPECT_EQ(locked->Session(), live->sessions);
        locked->OnCommand(CChartDlg::kCmdRefresh);
        EXPECT_EQ(locked->Session(), live->sessions);
        EXPECT_EQ(Counted(locked), 7);
        locked->OnCommand(CChartDlg::kCmdPrint);
        EXPECT_TRUE(QFile::exists(QString::fromStdString(host.pdf)));
        QFile::remove(QString::fromStdString(host.pdf));
        window.reset();
        QApplication::processEvents();
        Acquisition().recording = 0;
    }
}
