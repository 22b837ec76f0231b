// Trakmere3 against the chain simulator: a triggered recording of the
// realtime log waits for its start condition, keeps the second before it,
// and ends itself on its stop condition; the log window's Search button
// then finds the triggering frame in the recording.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "acquisition/AcquisitionThread.h"
#include "app/LogWindowWiring.h"
#include "app/LoggerApp.h"
#include "dashboard/DashboardDlg.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "formula/RealtimeTrigger.h"
#include "formula/widgets/SearchConditionDlg.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "SimulatedChain.h"

namespace {

// The condition "the channel in slot 1 shows raw code `code`".
std::string CodeCondition(const tq::CChannel& c, int code) {
    char value[64];
    std::snprintf(value, sizeof value, "%.17g", double(c.valueTable[size_t(code)]));
    return "[" + c.name + "] == " + value;
}

void Shoot(QWidget* w, const char* name) {
    const char* dir = std::getenv("TRAKMERE_BINARY_DIR");
    w->grab().save(QString(dir ? dir : ".") + "/" + name);
}

} // namespace

TEST(TriggeredRecordingEndToEnd, RecordingStartsAtTheTriggerWithThePreRecordSecond) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqtrgreg"), settings("tqtrgset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    using tq::dash::TheDashboard;
    // Slot 1 of the simulator counts frames (mod 1024).
    int startCode = -1, stopCode = -1;
    QString waitingText;
    std::vector<int> recorded;
    std::vector<int> selected;
    tqtest::StepRunner run;
    run.steps = {
        {"connected", 15000, [] { return TheDashboard() && tq::Acquisition().chainOnline.load() != 0; }},
        {"realtime log records", 3000,
         [&] {
             tq::CLogGraphDlg* w = tq::OpenRealtimeLogWindow(tq::LiveDocument(), TheDashboard());
             return w && w->RecordingSession() && w->RecordingSession()->count >= 3;
         }},
        {"triggered recording armed", 3000,
         [&] {
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             w->OnStopRecording();
             const tq::SessionRecord* s = w->RecordingSession();
             const int now = (*s->raw[1])[size_t(s->count - 1)];
             const tq::CChannel* c = tq::LiveDocument()->Analog(1);
             if (!c) return false;
             // About three seconds ahead: the one-second ring has filled by then.
             startCode = (now + 36) % 1024;
             stopCode = (startCode + 12) % 1024;
             tq::TriggerConfig config;
             config.settings.preRecord = 1.0f;
             config.startCondition = CodeCondition(*c, startCode);
             config.stopCondition = CodeCondition(*c, stopCode);
             if (!tq::StoreTriggerConfig(config)) return false;
             w->StartRecording(1);
             w->ShowSessionLength();
             waitingText = w->StatusText();
             return tq::Acquisition().trigger.load() != nullptr && tq::Acquisition().recording.load() != 0;
         }},
        {"trigger fired and stopped the recording", 12000,
         [&] {
             if (tq::Acquisition().recording.load() != 0) return false;
             const tq::SessionRecord* s = tq::LogWindows().realtime->RecordingSession();
             for (int i = 0; i < s->count; ++i) recorded.push_back((*s->raw[1])[size_t(i)]);
             tq::LogWindows().realtime->MarkSaved(); // nothing to keep: the close asks nothing
             // The window's Search button opens the search dialog (modal: after this step).
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             QTimer::singleShot(0, w, [w] { w->Action(tq::CLogGraphDlg::kCmdSearch)->trigger(); });
             return true;
         }},
        {"search finds the triggering frame", 3000,
         [&] {
             auto* dlg = dynamic_cast<tq::CSearchConditionDlg*>(QApplication::activeModalWidget());
             if (!dlg) return false;
             dlg->conditionEdit()->setPlainText(
                 QString::fromStdString(CodeCondition(*tq::LiveDocument()->Analog(1), startCode)));
             Shoot(dlg, "e2e-search-dialog.png");
             dlg->Search();
             const tq::SessionRecord* s = tq::LogWindows().realtime->CurrentSession();
             for (int i = 0; i < s->count; ++i)
                 if (s->flags[size_t(i)] & tq::kSampleSelected) selected.push_back(i);
             Shoot(tq::LogWindows().realtime, "e2e-triggered-recording.png");
             return true;
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(waitingText, QStringLiteral("Waiting for Trigger"));
    EXPECT_EQ(tq::Acquisition().trigger.load(), nullptr);

    // 11 pre-record samples ending with the triggering frame, that frame
    // once more, then every frame up to the one meeting the stop condition.
    std::vector<int> want;
    for (int k = 10; k >= 0; --k) want.push_back((startCode - k + 1024) % 1024);
    for (int code = startCode;; code = (code + 1) % 1024) {
        want.push_back(code);
        if (code == stopCode) break;
    }
    EXPECT_EQ(recorded, want);
    // The triggering frame closes the ring and opens the recording.
    EXPECT_EQ(selected, (std::vector<int>{10, 11}));
}
