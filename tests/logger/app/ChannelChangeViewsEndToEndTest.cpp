// Trakmere3 against the chain simulator, on a log built here and dropped on
// the dashboard: the open Channel Statistics windows and the channel menus
// follow a channel changed from the log window's menus: Configure Channel
// (a new name and range on the Configure Input page), the Channel
// Configuration Wizard (a new range) and Smooth Channel (half-width 5).
// Volts_1 holds codes 100, 200, 300, 400 over 0..5 V; Boost, 0..400 kPa,
// one spike of 1023 among eleven zeros.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include "chanconfig/widgets/Chanwizard.h"
#include "chanconfig/widgets/InConfigure.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogWindowPanes.h"
#include "logwindow/panes/PaneHost.h"
#include "logwindow/panes/SessionDialogs.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"
#include "BuiltLog.h"
#include "ChainSteps.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

#include <map>
#include <memory>
#include <string>

namespace {

using tqtest::Choose;
using tqtest::Modal;

constexpr int kSamples = 12;

// Builds the log in memory and writes it to `path`: two linear channels, then one session whose
// raw code arrays the loop fills, so the test opens a file whose exact codes it knows.
void WriteLog(const std::string& path) {
    tq::CLogDocument doc;
    tqtest::PlaceLinearChannels(doc, {{"Volts_1", "Volt", 5.0f}, {"Boost", "kPa", 400.0f}});
    // The session gets as many raw arrays as the document has analog slots; the loop writes only
    // `raw[0]` and `raw[1]`, the two channels in the order they were placed above.
    tq::SessionRecord* s = tq::CreateSession(nullptr, doc.AnalogSlots());
    doc.sessions = s;
    // `i % 4` runs 0, 1, 2, 3, so Volts_1 gets 100, 200, 300, 400 three times over twelve samples
    // and averages 250. Boost is 0 everywhere but `i == 5`.
    for (int i = 0; i < kSamples; ++i) {
        (*s->raw[0])[size_t(i)] = int16_t(100 * (1 + i % 4));
        (*s->raw[1])[size_t(i)] = int16_t(i == 5 ? 1023 : 0);
    }
    // Both the recorded and the displayed count are set to all twelve samples.
    s->count = s->displayed = kSamples;
    tqtest::WriteBuiltLog(doc, path);
}

// Looks through the log window's open statistics windows for the one on `slot`. It gives null
// while none is open, so each step opens the window before dereferencing the result.
tq::CHistogramDlg* HistogramOf(tq::CLogGraphDlg* w, int slot) {
    for (tq::CHistogramDlg* h : w->Histograms())
        if (h->Slot() == slot) return h;
    return nullptr;
}

// Menu items are filled in as their menus open, so every top menu's aboutToShow is emitted first.
// An id not found gives an empty string, which then fails the name check at the end.
QString ItemText(tq::CLogGraphDlg* w, int id) {
    for (QAction* top : w->MenuBar()->actions())
        if (top->menu()) Q_EMIT top->menu()->aboutToShow();
    QAction* a = tqtest::FindItem(w->MenuBar(), id);
    return a ? a->text() : QString();
}

} // namespace

TEST(ChannelChangeViewsEndToEnd, StatisticsAndMenusFollowConfigureWizardAndSmoothing) {
    QApplication* app = tqtest::TestApplication();
    // The registry and settings folders go to the simulator run; the log folder holds only the
    // written log.
    tqtest::TempDir registry("tqccreg"), settings("tqccset"), logs("tqcclog");
    const std::string path = logs.path() + "/volts.log";
    // Stops the test if WriteLog hit a fatal assertion, before the simulator is started.
    ASSERT_NO_FATAL_FAILURE(WriteLog(path));
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    // Set by DroppedLogStep; every later lambda captures it by reference, so it reads the window
    // that step found.
    tq::CLogGraphDlg* w = nullptr;
    // Filled inside the steps and checked only after the run. boostMinSmoothed starts at -1, so if
    // its step never ran the near-zero check fails.
    double voltsBefore = 0, voltsAfter = 0, boostMaxBefore = 0, boostMaxWizard = 0, boostMaxSmoothed = 0;
    double boostMinSmoothed = -1;
    std::string voltsTitle, boostTitle;
    std::map<int, QString> items;
    bool shot = false;
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        tqtest::DroppedLogStep(w, path),
        {"View > Channel Statistics > Volts_1", 3000,
         [&] {
             // Opens Volts_1's statistics (menu id base + 1 + slot 0) only when not already open,
             // so a retried poll opens no second window.
             if (!HistogramOf(w, 0) && !Choose(w->MenuBar(), tq::kStatisticsMenuBase + 1 + 0)) return false;
             voltsBefore = HistogramOf(w, 0)->Stats().average;
             return true;
         }},
        {"Channels > Configure Channel > Volts_1", 3000,
         [&] { return !Modal<QWidget>() && tqtest::ChooseLater(w->MenuBar(), tq::kCmdConfigureChannel + 0); }},
        {"its Configure Input page: name Spannung_2, high value 10, OK", 5000,
         [&] {
             // The step keeps polling until ChooseLater's command has put the Configure Input page
             // up as the modal widget.
             auto* page = Modal<tq::InConfigure>();
             if (!page) return false;
             page->nameEdit()->setText(QStringLiteral("Spannung_2"));
             page->highValue()->setText(QStringLiteral("10"));
             // OK is clicked from the next turn of the event loop, after this step has returned to
             // the runner.
             QTimer::singleShot(0, page, [page] { page->okButton()->click(); });
             return true;
         }},
        {"the statistics and the menus show the configured channel", 5000,
         [&] {
             // Waits for the page to close before reading the statistics and menus that follow the
             // change.
             if (Modal<QWidget>()) return false;
             voltsTitle = HistogramOf(w, 0)->windowTitle().toStdString();
             voltsAfter = HistogramOf(w, 0)->Stats().average;
             // The Configure, Smooth, Statistics and Delete items for slot 0 are read; each must
             // now carry the new name.
             for (int id : {tq::kCmdConfigureChannel + 0, tq::kCmdSmoothChannel + 0, tq::kStatisticsMenuBase + 1,
                            tq::kCmdDeleteChannel + 0})
                 items[id] = ItemText(w, id);
             return true;
         }},
        {"Edit > Select whole Session, View > Channel Statistics > Boost", 3000,
         [&] {
             // The whole session is selected before Boost's statistics open. This puts the spike
             // at sample 5 among the counted samples, giving the maximum of 400 kPa on the 0..400
             // range.
             if (!Choose(w->MenuBar(), tq::kCmdSelectSession)) return false;
             if (!HistogramOf(w, 1) && !Choose(w->MenuBar(), tq::kStatisticsMenuBase + 1 + 1)) return false;
             boostMaxBefore = HistogramOf(w, 1)->Stats().maxValue;
             return true;
         }},
        {"Channels > Channel Configuration Wizard...", 3000,
         [&] { return !Modal<QWidget>() && tqtest::ChooseLater(w->MenuBar(), tq::kCmdChannelWizard); }},
        {"Boost's page: high value 200, Finish", 5000,
         [&] {
             auto* wizard = Modal<tq::CChanwizard>();
             if (!wizard) return false;
             // Turned to Boost's page, the value typed as a user types it.
             for (int i = 0; i < wizard->PageTotal(); ++i) {
                 // Turns the wizard page by page until an Configure Input page whose name field
                 // reads Boost. Pages of other types are skipped by the cast.
                 wizard->SetCurrentPage(i);
                 auto* page = dynamic_cast<tq::InConfigure*>(wizard->CurrentPage());
                 if (page && page->nameEdit()->text() == QStringLiteral("Boost")) {
                     // SetText selects the old text and types through key clicks, so the field
                     // gets the same events as from a keyboard.
                     tqtest::SetText(page->highValue(), "200");
                     break;
                 }
             }
             // The wizard shows Finish or OK; the visible Finish is preferred, otherwise OK is
             // used.
             QPushButton* finish = wizard->finishButton()->isVisible() ? wizard->finishButton() : wizard->okButton();
             QTimer::singleShot(0, finish, [finish] { finish->click(); });
             return true;
         }},
        {"Boost's statistics on the new range", 5000,
         [&] {
             if (Modal<QWidget>()) return false;
             // Code 1023 on the new 0..200 range now reads 200.
             boostMaxWizard = HistogramOf(w, 1)->Stats().maxValue;
             boostTitle = HistogramOf(w, 1)->windowTitle().toStdString();
             return true;
         }},
        {"Channels > Smooth Channel > Boost, the slider to 5", 3000,
         [&] {
             // Opens Smooth Channel for slot 1 (Boost). The step retries until the panes hold the
             // smoothing dialog.
             if (!Choose(w->MenuBar(), tq::kCmdSmoothChannel + 1)) return false;
             tq::CSmoothDlg* smooth = w->Panes()->SmoothDialog();
             if (!smooth) return false;
             smooth->Slider()->setValue(5);
             return true;
         }},
        {"the statistics count the smoothed samples", 3000,
         [&] {
             // Polls until the session's smoothing for slot 1 reads 5, that is, until the slider's
             // value has reached the session.
             if (w->CurrentSession()->smoothing[1] != 5) return false;
             boostMaxSmoothed = HistogramOf(w, 1)->Stats().maxValue;
             boostMinSmoothed = HistogramOf(w, 1)->Stats().minValue;
             // `shot` is true only if the histogram's picture was saved.
             shot = HistogramOf(w, 1)->grab().save(
                 QString::fromStdString(tqtest::ScreenshotFolder() + "/channel-change-statistics-e2e.png"));
             return true;
         }},
        {"the log closed", 5000,
         [&] {
             // The smoothing dialog is closed first, and the window is marked saved so closing it
             // raises no save question. The step passes once no log file window is left.
             if (tq::CSmoothDlg* smooth = w->Panes()->SmoothDialog()) smooth->close();
             w->MarkSaved();
             w->close();
             return tq::LogWindows().fileHead == nullptr;
         }},
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    // ASSERT, so no value a failed step never set is compared below.
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    // Volts_1 averages code 250: 250 x 5 / 1023 V, on the new range 250 x 10 / 1023.
    EXPECT_NEAR(voltsBefore, 250.0 * 5.0 / 1023.0, 1e-4);
    EXPECT_EQ(voltsTitle, "LogFile Stats (Spannung_2)");
    EXPECT_NEAR(voltsAfter, 250.0 * 10.0 / 1023.0, 1e-4);
    for (const auto& [id, text] : items) EXPECT_EQ(text.toStdString(), "Spannung_2") << id;
    // Boost's spike: 400 kPa, then 200 on the wizard's range; smoothed with
    // a half-width of 5 every sample but the last is 1023 / 11 = 93 (truncated).
    EXPECT_FLOAT_EQ(float(boostMaxBefore), 400.0f);
    EXPECT_FLOAT_EQ(float(boostMaxWizard), 200.0f);
    EXPECT_EQ(boostTitle, "LogFile Stats (Boost)");
    EXPECT_NEAR(boostMaxSmoothed, 93.0 * 200.0 / 1023.0, 1e-3);
    EXPECT_NEAR(boostMinSmoothed, 0.0, 1e-4);
    EXPECT_TRUE(shot);
}
