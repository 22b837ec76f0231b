// Trakmere3 against the chain simulator: a recorded session exported through
// the log window's File menu to CSV (whole log) and MDF (the session), and
// printed through "Print..." to a PDF in the log folder (no printer here).
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QProcess>
#include <QTimer>

#include "acquisition/AcquisitionThread.h"
#include "app/LogWindowWiring.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/output/LogWindowOutput.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

using tq::dash::TheDashboard;

using tqtest::Choose;

// Accepts the next modal dialog (MDF header texts, print range) as it stands.
void AcceptNextDialog() {
    QTimer::singleShot(0, [] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->accept();
        else AcceptNextDialog();
    });
}

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::vector<std::string> PdfsIn(const std::string& folder) {
    std::vector<std::string> out;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".pdf") == 0) out.push_back(folder + "/" + name);
        }
        closedir(d);
    }
    return out;
}

} // namespace

TEST(ExportsEndToEnd, RecordedSessionExportedAndPrintedThroughTheMenus) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqexreg"), settings("tqexset"), logs("tqexlog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    // The log folder, where prints land as PDF files.
    tq::WriteSettingText("logfiledir", logs.path());

    const std::string csv = logs.path() + "/run.csv", mdf = logs.path() + "/run.dat";
    tq::OutputEnv().chooseSaveFile = [&](QWidget*, const QString&, const QString& filter, const std::string&) {
        return filter.contains(QStringLiteral("csv"), Qt::CaseInsensitive) ? csv : mdf;
    };
    tq::CLogGraphDlg* w = nullptr;
    int recorded = 0;
    bool csvChosen = false, mdfChosen = false, printChosen = false;
    std::string pdfFolder;
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 2000, 10);
    run.steps.insert(run.steps.end(), {
        {"whole log exported to CSV", 3000, [&] { return csvChosen = Choose(w->MenuBar(), tq::kCmdExportLogCsv); }},
        {"session exported to MDF", 3000,
         [&] {
             AcceptNextDialog();
             return mdfChosen = Choose(w->MenuBar(), tq::kCmdExportSessionMdf);
         }},
        {"printed", 8000,
         [&] {
             pdfFolder = tq::OutputEnv().pdfFolder;
             AcceptNextDialog();
             return printChosen = Choose(w->MenuBar(), tq::kCmdPrint);
         }},
        tqtest::SaveAndCloseLogStep(w, logs.path() + "/run.log"),
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    tq::OutputEnv() = tq::LogWindowOutputEnv{};
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    ASSERT_TRUE(csvChosen && mdfChosen && printChosen);
    const std::vector<std::string> lines = Lines(csv);
    ASSERT_EQ(int(lines.size()), 3 + recorded);
    EXPECT_EQ(lines[0].rfind("Session: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("time,", 0), 0u);
    EXPECT_EQ(lines[2].rfind("(sec),", 0), 0u);
    EXPECT_EQ(lines[3].rfind("0.00000,", 0), 0u);
    EXPECT_EQ(lines.back().back(), '\r');  // CR LF line ends

    std::ifstream dat(mdf, std::ios::binary);
    ASSERT_TRUE(dat.good());
    char id[8] = {};
    dat.read(id, 8);
    EXPECT_EQ(std::string(id, 8), "MDF     ");

    EXPECT_EQ(pdfFolder, logs.path());
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_EQ(PdfsIn(logs.path()).size(), 1u);
    }
}
