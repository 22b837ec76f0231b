// Trakmere3 against the chain simulator: a recorded session exported through
// the log window's File menu to CSV (whole log) and MDF (the session), saved
// as DIF through Save As with the writing dialog, printed through "Print..."
// with the current timescale to a PDF the user names (no printer here), and
// a formula listing printed from the Math Trace dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPrinterInfo>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "acquisition/AcquisitionThread.h"
#include "app/LogWindowWiring.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/LogCommands.h"
#include "formula/widgets/MathTraceDlg.h"
#include "fileswidgets/FileDialogs.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/LogGraphPane.h"
#include "logwindow/output/LogWindowOutput.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>

namespace {

using tq::dash::TheDashboard;

using tqtest::Choose;

// Accepts the next modal dialog (MDF header texts, print range) as it stands.
void AcceptNextDialog() {
    // The handler is registered before the menu command runs, because the dialog opens modally
    // inside Choose. It accepts whichever QDialog comes up next with its fields as they stand.
    tqtest::WhenModal<QDialog>([](QDialog& d) { d.accept(); });
}

// Reads in binary mode, so getline splits only on LF and the CR of a CR LF ending stays at the end
// of each line. A missing file gives an empty vector.
std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Returns everything the shell command wrote to standard output. If popen fails, the result is
// empty, the same as for a command that prints nothing.
std::string Shell(const std::string& cmd) {
    std::string out;
    if (FILE* f = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        pclose(f);
    }
    return out;
}

// True only when both poppler tools are on the PATH, since the page counts and the screenshot need
// them.
bool HavePoppler() { return std::system("command -v pdfinfo > /dev/null 2>&1 && command -v pdftoppm > /dev/null 2>&1") == 0; }

// Takes the number after "Pages:", so "Pages:    3" gives 3 because atoi skips the spaces. It
// gives -1 when the field is absent, as for an unreadable file.
int PdfPages(const std::string& pdf) {
    const std::string info = Shell("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find("Pages:");
    return at == std::string::npos ? -1 : std::atoi(info.c_str() + at + 6);
}

// Collects the full paths of the .pdf files directly in the folder, in readdir order. The size
// check over 4 passes over a name that is only ".pdf", and a folder that cannot be opened yields
// none.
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
    const std::string printed = logs.path() + "/pages.pdf", formula = logs.path() + "/formula.pdf";
    std::vector<std::string> suggestedPdfs;
    // Stands in for the save dialog. The first PDF request, the print, gets pages.pdf, and every
    // later one gets formula.pdf. Other filters get run.csv when they mention csv and run.dat
    // otherwise. Each suggested PDF name is kept for the checks on where the print was proposed.
    tq::OutputEnv().chooseSaveFile = [&](QWidget*, const QString&, const QString& filter, const std::string& suggested) {
        if (filter.contains(QStringLiteral("pdf"), Qt::CaseInsensitive)) {
            suggestedPdfs.push_back(suggested);
            return suggestedPdfs.size() == 1 ? printed : formula;
        }
        return filter.contains(QStringLiteral("csv"), Qt::CaseInsensitive) ? csv : mdf;
    };
    tq::CLogGraphDlg* w = nullptr;
    int recorded = 0, shown = 0;
    bool csvChosen = false, mdfChosen = false, printChosen = false, difChosen = false, writingShown = false;
    bool formulaPrinted = false;
    std::string pdfFolder;
    const std::string dif = logs.path() + "/saved.dif";
    std::string longFormula;
    // Builds 120 lines, from "x0 = 0 * 2" to "x119 = 119 * 2", so the printed listing runs past
    // its first page.
    for (int i = 0; i < 120; ++i) longFormula += "x" + std::to_string(i) + " = " + std::to_string(i) + " * 2\n";
    tqtest::StepRunner run;
    // The recording steps come first and set w and recorded before any export step uses them.
    tqtest::AppendRecordingSteps(run, w, recorded, 3000, 20);
    run.steps.insert(run.steps.end(), {
        {"whole log exported to CSV", 3000, [&] { return csvChosen = Choose(w->MenuBar(), tq::kCmdExportLogCsv); }},
        {"session exported to MDF", 3000,
         [&] {
             AcceptNextDialog();
             return mdfChosen = Choose(w->MenuBar(), tq::kCmdExportSessionMdf);
         }},
        {"saved as DIF through Save As, with the writing dialog", 8000,
         [&] {
             // Save As takes its path from this hook. It is cleared right after Choose, so the
             // closing save does not reuse it.
             tq::LogWindowEnv().chooseSavePath = [&](tq::CLogGraphDlg&, const std::string&) { return dif; };
             // The writing dialog must be in saving mode and show Cancel while the DIF is written.
             tqtest::WhenShown<tq::CLoadingLogDlg>([&](tq::CLoadingLogDlg& d) {
                 writingShown = d.saving && d.CancelButton()->isVisible();
             });
             difChosen = Choose(w->MenuBar(), tq::kCmdSaveAs);
             tq::LogWindowEnv().chooseSavePath = nullptr;
             return difChosen;
         }},
        {"printed with the current timescale", 8000,
         [&] {
             pdfFolder = tq::CurrentLogFolder();
             // Zoomed in as far as the time axis goes: the window shows
             // fewer samples than were recorded.
             tq::CLogGraphModel& view = w->GraphPane()->Model();
             // TimeZoomIn returns false once it can zoom no further, so the empty loop stops at
             // the deepest zoom.
             while (view.TimeZoomIn()) {
             }
             // The plot width divided by timeZoom. For example, a width of 600 at a zoom of 4
             // gives 150 samples shown.
             shown = int(view.plotRect.Width() / view.timeZoom);
             // The zero-delay timer fires only once the print dialog's modal loop is running, so
             // the dialog is then the active modal widget. Any other dialog is left alone.
             QTimer::singleShot(0, [] {
                 auto* d = qobject_cast<tq::CLogPrintDlg*>(QApplication::activeModalWidget());
                 if (!d) return;
                 d->currentSession->setChecked(true);
                 d->currentTimescale->setChecked(true);
                 d->accept();
             });
             return printChosen = Choose(w->MenuBar(), tq::kCmdPrint);
         }},
        {"a formula listing printed from Math Trace", 5000,
         [&] {
             // Runs inside the Math Trace dialog's modal loop. The file is checked right after the
             // button is clicked, before reject closes the dialog.
             QTimer::singleShot(0, [&] {
                 auto* d = dynamic_cast<tq::CMathTraceDlg*>(QApplication::activeModalWidget());
                 if (!d) return;
                 d->formulaEdit()->setPlainText(QString::fromStdString(longFormula));
                 if (auto* b = d->findChild<QPushButton*>(QStringLiteral("button1212"))) b->click();
                 formulaPrinted = QFile::exists(QString::fromStdString(formula));
                 d->reject();
             });
             return Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdFormulaCalculator);
         }},
        tqtest::SaveAndCloseLogStep(w, logs.path() + "/run.log"),
    });
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    // Restores the default output hooks, so the save hook that captures this test's locals is not
    // left installed.
    tq::OutputEnv() = tq::LogWindowOutputEnv{};
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    ASSERT_TRUE(csvChosen && mdfChosen && printChosen);
    const std::vector<std::string> lines = Lines(csv);
    // Three header lines (the session, the column names and the units), then one line per recorded
    // sample.
    ASSERT_EQ(int(lines.size()), 3 + recorded);
    EXPECT_EQ(lines[0].rfind("Session: ", 0), 0u);
    EXPECT_EQ(lines[1].rfind("time,", 0), 0u);
    EXPECT_EQ(lines[2].rfind("(sec),", 0), 0u);
    EXPECT_EQ(lines[3].rfind("0.00000,", 0), 0u);
    // The CR survives only because Lines reads in binary mode.
    EXPECT_EQ(lines.back().back(), '\r');  // CR LF line ends

    std::ifstream dat(mdf, std::ios::binary);
    ASSERT_TRUE(dat.good());
    char id[8] = {};
    dat.read(id, 8);
    // The file's first eight bytes must be "MDF" padded with spaces.
    EXPECT_EQ(std::string(id, 8), "MDF     ");

    EXPECT_TRUE(difChosen);
    EXPECT_TRUE(writingShown);
    EXPECT_EQ(Lines(dif).front().rfind("TABLE", 0), 0u);

    EXPECT_EQ(pdfFolder, logs.path());
    // With no printer, both prints become PDF files in the log folder, and they are the only PDFs
    // there.
    if (QPrinterInfo::availablePrinters().isEmpty()) {
        EXPECT_EQ(PdfsIn(logs.path()).size(), 2u);
        ASSERT_FALSE(suggestedPdfs.empty());
        // Suggested in the log folder, after the log's own name.
        EXPECT_EQ(suggestedPdfs[0].rfind(logs.path() + "/", 0), 0u);
        // No slash after the folder prefix, so the suggested file lies directly in the log folder
        // and not in a subfolder.
        EXPECT_EQ(suggestedPdfs[0].find('/', logs.path().size() + 1), std::string::npos);
        EXPECT_TRUE(formulaPrinted);
        if (HavePoppler()) {
            // A page holds as many samples as the window showed.
            ASSERT_GT(shown, 0);
            ASSERT_LT(shown, recorded);
            // Pages are the recorded samples divided by the samples per page, rounded up. For
            // example, 1000 recorded at 150 shown give (1000 + 149) / 150 = 7.
            EXPECT_EQ(PdfPages(printed), (recorded + shown - 1) / shown);
            EXPECT_GE(PdfPages(formula), 2);  // the listing runs over its first page
            // When the variable is set, page 1 is also saved as a PNG at 60 dpi in that folder.
            if (const char* shots = std::getenv("TRAKMERE_BINARY_DIR"))
                Shell("pdftoppm -r 60 -f 1 -l 1 -png '" + printed + "' '" + std::string(shots) + "/log-print-e2e'");
        }
    }
}
