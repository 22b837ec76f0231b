// Trakmere3 against the chain simulator, across restarts: the folder a log
// is saved into through Save As becomes the log folder at once (Print, the
// exports and the chart's export start there) and after a restart (Save As
// and Open File Log start there); a logger file imported from another
// folder makes that the logger files' folder, for the next import after a
// restart, and leaves the log folder alone.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QProcess>
#include <QTimer>
#include <QToolButton>

#include "charts/window/ChartDlg.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/output/LogWindowOutput.h"
#include "app/FileOpening.h"
#include "platform/MessageSink.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"
#include "ChartSteps.h"
#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"

#include <filesystem>
#include <functional>
#include <map>

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;
using tqtest::StepRunner;

const std::string kLaeufe = "L\xC3\xA4ufe";
const std::string kTestLauf = "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82-Lauf 1.log";
const std::string kLoggerFiles = "GK-32 \xC3\x9C" "bertragungen";

std::string Canonical(const std::string& folder) { return std::filesystem::canonical(folder).string(); }

// A file question of the program: `choose` asks it (from the event loop,
// since it is modal); a print's options are taken as they stand; the file
// question is photographed as it opens and answered with `typed` (a whole
// path), or cancelled when `typed` is empty. Where it started goes to
// `seen[what]`.
void AppendQuestionSteps(StepRunner& run, const std::string& what, std::function<void()> choose,
                         const std::string& typed, std::map<std::string, tqtest::SaveQuestion>& seen) {
    run.steps.push_back({what + ": chosen", 3000, [choose] {
                             QTimer::singleShot(0, choose);
                             return true;
                         }});
    run.steps.push_back({what + ": answered", 8000, [what, typed, &seen] {
                             if (auto* d = dynamic_cast<tq::CLogPrintDlg*>(QApplication::activeModalWidget())) {
                                 d->accept();
                                 return false;
                             }
                             QFileDialog* d = tqtest::ShownFileDialog();
                             if (!d) return false;
                             QApplication::processEvents();
                             std::string shot = "folders-" + what + ".png";
                             for (char& c : shot)
                                 if (c == ' ' || c == '>' || c == '/') c = '-';
                             d->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/" + shot));
                             return tqtest::AnswerSaveQuestion(typed.empty() ? nullptr : typed.c_str(), !typed.empty(),
                                                               &seen[what]);
                         }});
    run.steps.push_back({what + ": closed", 8000, [] {
                             return tqtest::NoDialogRunning() && !tqtest::ShownFileDialog();
                         }});
}

} // namespace

TEST(LogFoldersEndToEnd, TheFolderChosenInSaveAsAndTheLoggerFilesFolderAreKeptAcrossRestarts) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir root("tqfolders");
    const std::string registry = root / "registry", settings = root / "settings";
    const std::string logFiles = root / "Log Files", laeufe = logFiles + "/" + kLaeufe;
    const std::string loggerFiles = root / kLoggerFiles;
    for (const std::string& f : {logFiles, loggerFiles}) std::filesystem::create_directories(f);
    const std::string saved = laeufe + "/" + kTestLauf;
    const std::string q32 = loggerFiles + "/strecke.q32";
    ASSERT_EQ(QProcess::execute(QString::fromStdString(tqtest::Bin("tools/znxsim/znxsim")),
                                {"--write-q32", QString::fromStdString(q32), "--frames", "40", "--sessions", "1"}),
              0);
    // No printer: the print asks for its PDF's name.
    tq::OutputEnv().printers = [] { return std::vector<std::string>{}; };
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scope(&sink);
    std::map<std::string, tqtest::SaveQuestion> seen;
    tqtest::TempDir rescue("tqfoldersrescue");

    // First run: saved into "Läufe", then the questions that start in the log folder.
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry, settings));
    ASSERT_TRUE(tq::WriteSettingText("logfiledir", logFiles));
    {
        tq::CLogGraphDlg* w = nullptr;
        tq::CChartDlg* chart = nullptr;
        int recorded = 0, chartCells = 0;
        StepRunner run;
        tqtest::AppendRecordingSteps(run, w, recorded, 2000, 10);
        run.steps.push_back(tqtest::NewChartStep(w, chart, chartCells));
        // "Läufe" is made in the question, as a user makes a new folder there.
        run.steps.push_back({"1 save as: chosen", 3000, [&w] {
                                 QTimer::singleShot(0, [&w] { Choose(w->MenuBar(), tq::kCmdSaveAs); });
                                 return true;
                             }});
        run.steps.push_back({"1 save as: a new folder made", 8000, [&] {
                                 QFileDialog* d = tqtest::ShownFileDialog();
                                 auto* make = d ? d->findChild<QToolButton*>(QStringLiteral("newFolderButton")) : nullptr;
                                 if (!make || !make->isEnabled()) return false;
                                 QApplication::processEvents();
                                 seen["1 save as"].folder = QDir(d->directory()).canonicalPath().toStdString();
                                 d->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/folders-1-save-as.png"));
                                 make->click();
                                 return true;
                             }});
        run.steps.push_back({"1 save as: the new folder named", 5000, [&] {
                                 QFileDialog* d = tqtest::ShownFileDialog();
                                 if (!d) return false;
                                 for (QLineEdit* e : d->findChildren<QLineEdit*>())
                                     if (e->isVisible() && e->objectName() != QStringLiteral("fileNameEdit") &&
                                         e->text() != d->directory().path() && !e->parent()->inherits("QComboBox")) {
                                         e->setText(QString::fromStdString(kLaeufe));
                                         QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
                                         QApplication::sendEvent(e, &enter);
                                         break;
                                     }
                                 if (!std::filesystem::is_directory(laeufe)) return false;
                                 d->grab().save(
                                     QString::fromStdString(tqtest::ScreenshotFolder() + "/folders-1-save-as-new-folder.png"));
                                 return true;
                             }});
        run.steps.push_back({"1 save as: into the new folder", 5000, [&] {
                                 QFileDialog* d = tqtest::ShownFileDialog();
                                 if (!d || QApplication::activeModalWidget() != d) return false;
                                 if (QDir(d->directory()).canonicalPath().toStdString() == Canonical(laeufe)) return true;
                                 // "Open" with the new folder selected goes into it. The dialog
                                 // lists a new folder a while after it is on disk: it is clicked
                                 // in the list until the selection is that folder, and "Open"
                                 // pressed until the dialog is in it.
                                 auto* list = d->findChild<QListView*>(QStringLiteral("listView"));
                                 QAbstractItemModel* shown = list ? list->model() : nullptr;
                                 for (int r = 0; shown && r < shown->rowCount(list->rootIndex()); ++r) {
                                     const QModelIndex i = shown->index(r, 0, list->rootIndex());
                                     if (i.data().toString() == QString::fromStdString(kLaeufe))
                                         list->selectionModel()->select(
                                             i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
                                 }
                                 const QStringList picked = d->selectedFiles();
                                 if (picked.size() == 1 && QFileInfo(picked[0]).isDir() &&
                                     QFileInfo(picked[0]).canonicalFilePath().toStdString() == Canonical(laeufe))
                                     QMetaObject::invokeMethod(d, "accept", Qt::QueuedConnection);
                                 return false;
                             }});
        run.steps.push_back({"1 save as: the name typed in the new folder", 5000, [&] {
                                 QFileDialog* d = tqtest::ShownFileDialog();
                                 if (!d || QDir(d->directory()).canonicalPath().toStdString() != Canonical(laeufe))
                                     return false;
                                 QApplication::processEvents();
                                 d->grab().save(
                                     QString::fromStdString(tqtest::ScreenshotFolder() + "/folders-1-save-as-in-laeufe.png"));
                                 return tqtest::AnswerSaveQuestion(kTestLauf.c_str(), true);
                             }});
        run.steps.push_back({"saved", 8000, [&] { return std::filesystem::exists(saved) && !w->Modified(); }});
        AppendQuestionSteps(run, "1 print", [&w] { Choose(w->MenuBar(), tq::kCmdPrint); }, "", seen);
        AppendQuestionSteps(run, "1 export csv", [&w] { Choose(w->MenuBar(), tq::kCmdExportLogCsv); }, "", seen);
        AppendQuestionSteps(run, "1 export session text", [&w] { Choose(w->MenuBar(), tq::kCmdExportSessionText); },
                            "", seen);
        AppendQuestionSteps(run, "1 chart export", [&chart] { tqtest::ChooseIn(chart, tq::CChartDlg::kCmdExportDif); },
                            "", seen);
        run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "r.log"); };
        const int rc = tqtest::RunTrakmere3(*app, run, sim);
        ASSERT_EQ(run.failed, "");
        EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(seen["1 save as"].folder, Canonical(logFiles));
    for (const char* what : {"1 print", "1 export csv", "1 export session text", "1 chart export"})
        EXPECT_EQ(seen[what].folder, Canonical(laeufe)) << what;
    // Stored at exit: the folder and the log, each as chosen.
    EXPECT_EQ(tq::ReadSettingText("logfiledir"), laeufe);
    EXPECT_EQ(tq::ReadSettingText("lastlog1"), saved);
    EXPECT_EQ(tq::ReadSettingText("gk32dir"), "");

    // Second run: the log from the recent list, Save As and Open File Log
    // start in "Läufe"; a logger file is imported from its own folder.
    QProcess sim2;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim2, registry, settings));
    {
        tq::CLogGraphDlg* w = nullptr;
        StepRunner run;
        run.steps.push_back(tqtest::ConnectedStep());
        run.steps.push_back({"reopened from the recent list", 8000, [&] {
                                 return (w = tqtest::ReopenedFromRecentFiles(saved)) != nullptr;
                             }});
        AppendQuestionSteps(run, "2 save as", [&w] { Choose(w->MenuBar(), tq::kCmdSaveAs); }, "", seen);
        AppendQuestionSteps(run, "2 open file log",
                            [] { Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdOpenFileLog); }, q32, seen);
        run.steps.push_back({"the logger file imported", 10000, [&] {
                                 for (tq::CLogGraphDlg* f = tq::LogWindows().fileHead; f; f = f->Next())
                                     if (f->Document()->filePath == tq::TwinLogPath(q32)) return true;
                                 return false;
                             }});
        run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "r.log"); };
        const int rc = tqtest::RunTrakmere3(*app, run, sim2);
        ASSERT_EQ(run.failed, "");
        EXPECT_EQ(rc, 0);
    }
    EXPECT_EQ(seen["2 save as"].folder, Canonical(laeufe));
    EXPECT_EQ(seen["2 open file log"].folder, Canonical(laeufe));
    EXPECT_EQ(tq::ReadSettingText("gk32dir"), loggerFiles);
    EXPECT_EQ(tq::ReadSettingText("logfiledir"), laeufe);

    // Third run: the next import starts in the logger files' folder, Open
    // File Log still in "Läufe".
    QProcess sim3;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim3, registry, settings));
    {
        StepRunner run;
        run.steps.push_back(tqtest::ConnectedStep());
        AppendQuestionSteps(run, "3 import",
                            [] { Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdImportLoggerLog); }, "", seen);
        AppendQuestionSteps(run, "3 open file log",
                            [] { Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdOpenFileLog); }, "", seen);
        run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "r.log"); };
        const int rc = tqtest::RunTrakmere3(*app, run, sim3);
        ASSERT_EQ(run.failed, "");
        EXPECT_EQ(rc, 0);
    }
    tq::OutputEnv() = tq::LogWindowOutputEnv{};
    EXPECT_EQ(seen["3 import"].folder, Canonical(loggerFiles));
    EXPECT_EQ(seen["3 open file log"].folder, Canonical(laeufe));
    EXPECT_EQ(tq::ReadSettingText("logfiledir"), laeufe);
    EXPECT_EQ(tq::ReadSettingText("gk32dir"), loggerFiles);
    for (const tq::MessageRequest& m : sink.Shown()) EXPECT_EQ(m.text.find("Can't open"), std::string::npos) << m.text;
}
