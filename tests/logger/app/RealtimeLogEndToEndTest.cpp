// Trakmere3 against the chain simulator: about ten seconds recorded into the
// realtime log window hold the simulator's values, and the saved log opens
// again with the same samples.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "acquisition/AcquisitionThread.h"
#include "app/LogWindowWiring.h"
#include "app/LoggerApp.h"
#include "settings/Settings.h"
#include "dashboard/DashboardDlg.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogFile.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/RegistryKey.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "SimulatedChain.h"

namespace {

using Samples = std::vector<std::vector<int16_t>>;  // per analog slot with data

Samples SamplesOf(const tq::SessionRecord& s) {
    Samples out;
    for (const auto& a : s.raw)
        if (a) out.emplace_back(a->begin(), a->begin() + s.count);
    return out;
}

// The first steps of every run here: the chain is online, then the realtime
// log window opens and records; `recordClock` starts with the recording.
std::vector<tqtest::StepRunner::Step> ConnectAndRecord(QElapsedTimer& recordClock) {
    using tq::dash::TheDashboard;
    return {
        tqtest::ConnectedStep(),
        {"realtime log opens and records", 3000,
         [&recordClock] {
             if (!tq::OpenRealtimeLogWindow(tq::LiveDocument(), TheDashboard())) return false;
             recordClock.start();
             return tq::Acquisition().recording.load() != 0;
         }},
    };
}

} // namespace

TEST(RealtimeLogEndToEnd, TenSecondsRecordedSavedAndReopened) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqrtreg"), settings("tqrtset"), logs("tqrtlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    const std::string path = logs.path() + "/realtime.log";
    QElapsedTimer recordClock;
    Samples recorded;
    bool saved = false;
    tqtest::StepRunner run;
    run.steps = ConnectAndRecord(recordClock);
    run.steps.insert(run.steps.end(), {
        {"ten seconds recorded", 12000,
         [&] {
             if (recordClock.elapsed() < 10000) return false;
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             w->OnStopRecording();
             recorded = SamplesOf(*w->RecordingSession());
             w->Document()->SetFilePath(path);
             saved = tq::LogWindowEnv().save(*w);
             return true;
         }},
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(tq::LogWindows().realtime, nullptr);

    // 10 s at 81.92 ms per frame is about 122 samples. A loaded machine may
    // stop the recording late, so the count only has to show that recording
    // ran the whole time; the unbroken sequence below shows nothing was lost.
    ASSERT_GE(recorded.size(), 3u);
    const size_t n = recorded[1].size();
    std::fprintf(stderr, "e2e: %zu samples recorded\n", n);
    EXPECT_GE(n, 100u);
    // Slot 1 carries the frame sequence; the other inputs follow from it.
    for (size_t j = 0; j < n; ++j) {
        const int seq = recorded[1][j];
        if (j > 0) {
            ASSERT_EQ(seq, (recorded[1][j - 1] + 1) % 1024) << "sample " << j;
        }
        for (size_t k = 2; k < recorded.size() && k <= 5; ++k)
            ASSERT_EQ(recorded[k][j], (seq + 97 * int(k - 1)) % 1024) << "slot " << k << " sample " << j;
    }

    ASSERT_TRUE(saved);
    std::unique_ptr<tq::CLogDocument> reopened;
    tq::CLogFileReader reader;
    ASSERT_EQ(reader.ReadLog(path, reopened), 0);
    ASSERT_TRUE(reopened && reopened->sessions);
    EXPECT_EQ(SamplesOf(*reopened->sessions), recorded);
    EXPECT_EQ(reopened->sessions->next, nullptr);
}

// A termination signal during a recording runs the normal exit: the settings
// are written and the recording is saved beside the other logs under a name
// of its own, which the next start names.
TEST(RealtimeLogEndToEnd, TerminationSignalKeepsSettingsAndTheRecording) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqsigreg"), settings("tqsigset"), logs("tqsiglog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    ASSERT_TRUE(tq::WriteSettingText("logfiledir", logs.path()));

    QElapsedTimer recordClock;
    tqtest::StepRunner run;
    run.steps = ConnectAndRecord(recordClock);
    run.steps.insert(run.steps.end(), {
        {"terminated during the recording", 5000,
         [&] {
             if (recordClock.elapsed() < 2000) return false;
             std::raise(SIGTERM);
             return true;
         }},
        // Never done: the signal ends the program before this times out.
        {"program ended by the signal", 15000, [] { return false; }},
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(tq::LogWindows().realtime, nullptr);

    EXPECT_TRUE(tq::ReadSettingBytes("mainWndPos", 64).has_value());
    const std::string saved = tq::ReadSettingText("unattendedlogs", 8192);
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.rfind(logs.path() + "/", 0), 0u) << saved;
    std::unique_ptr<tq::CLogDocument> reopened;
    ASSERT_EQ(tq::CLogFileReader().ReadLog(saved, reopened), 0);
    ASSERT_TRUE(reopened && reopened->sessions);
    EXPECT_GT(reopened->sessions->count, 10);

    EXPECT_NE(tq::TakeUnattendedSavesNotice().find(saved), std::string::npos);
    EXPECT_EQ(tq::TakeUnattendedSavesNotice(), "");  // named once
}

// Line noise every two seconds for a minute: no lost connection, so the
// recording is one unbroken session.
TEST(RealtimeLogEndToEnd, LineNoiseKeepsOneSession) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqnoisereg"), settings("tqnoiseset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    QElapsedTimer recordClock, noiseClock;
    int sessions = 0, samples = 0;
    tqtest::StepRunner run;
    run.steps = ConnectAndRecord(recordClock);
    run.steps.insert(run.steps.end(), {
        {"a minute with noise every two seconds", 65000,
         [&] {
             if (!noiseClock.isValid()) noiseClock.start();
             if (noiseClock.elapsed() >= 2000) {
                 sim.write("garbage 2\n");
                 noiseClock.restart();
             }
             if (!tq::Acquisition().recording.load()) return true;  // a loss ended it: checked below
             if (recordClock.elapsed() < 60000) return false;
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             w->OnStopRecording();
             sessions = tq::CountSessions(w->Document()->sessions);
             samples = w->RecordingSession() ? int(w->RecordingSession()->count) : 0;
             w->MarkSaved();
             return true;
         }},
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(sessions, 1);
    EXPECT_GT(samples, 600);  // 60 s is 732 frames; each burst may cost a few
}
