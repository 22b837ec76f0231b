// Trakmere3 against the chain simulator for a user whose files have names in
// any script: every place that takes a path (Save As, Save current session
// only, each export, the chart's export, each print to PDF, Open File Log)
// answered through its own dialog with a folder "Läufe" and the names
// "Prüfstand 1", "Тест" and "日本", the file written under exactly that name;
// "Киев" beside "Тест" leaves both; a file that cannot be written is named as
// typed. Then, with the home folder "jürgen": Save As proposes the log folder
// and the log's name, and the log comes back from the recent list after a
// restart, beside a recent file the older version stored in Windows-1252.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include "charts/window/ChartDlg.h"
#include "charts/xyplot/XYPlotDlg.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDlg.h"
#include "files/LogFile.h"
#include "formula/widgets/MathTraceDlg.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/output/LogWindowOutput.h"
#include "platform/MessageSink.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"
#include "ChartSteps.h"
#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;
using tqtest::ChooseIn;
using tqtest::ShownFileDialog;

const std::string kJuergen = "j\xC3\xBCrgen";
const std::string kLaeufe = "L\xC3\xA4ufe";
// The first name is split into two literals so that its hex escape ends before the "f"; a hex
// escape would otherwise take the following hex digits into itself.
const char* const kNames[] = {"Pr\xC3\xBC" "fstand 1", "\xD0\xA2\xD0\xB5\xD1\x81\xD1\x82", "\xE6\x97\xA5\xE6\x9C\xAC"};
const std::string kKiev = "\xD0\x9A\xD0\xB8\xD0\xB5\xD0\xB2";

// Every UTF-8 path or name handed to Qt goes through this conversion, so bytes are never read as
// Latin-1.
QString U(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()); }

// Once a file dialog shows: the name it proposes (if asked for), then `path`
// typed with its folder, as a user may, and accepted.
bool TypeIntoFileDialog(const std::string& path, std::string* proposed = nullptr) {
    // Returns false while no file dialog shows, so the step polls again. The name box is found by
    // its object name "fileNameEdit". Its text is read before the full path replaces it, and the
    // accept is queued so this poll returns before the dialog closes.
    QFileDialog* dlg = ShownFileDialog();
    auto* edit = dlg ? dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!edit) return false;
    if (proposed) *proposed = edit->text().toStdString();
    edit->setText(U(path));
    QMetaObject::invokeMethod(dlg, "accept", Qt::QueuedConnection);
    return true;
}

std::string Shot(const std::string& name) { return tqtest::ScreenshotFolder() + "/" + name; }

// The window with its title drawn above it: offscreen windows have no frame
// to show the title in.
bool SaveTitledShot(QWidget* w, const std::string& file) {
    // The image is 28 pixels taller than the window. The title is drawn in that band at the top,
    // and the window's grab below it from y = 28.
    const QPixmap body = w->grab();
    QImage out(body.width(), body.height() + 28, QImage::Format_RGB32);
    out.fill(QColor(210, 220, 235));
    QPainter p(&out);
    p.setPen(Qt::black);
    p.drawText(QRect(8, 0, out.width() - 16, 28), Qt::AlignVCenter | Qt::AlignLeft, w->windowTitle());
    p.drawPixmap(0, 28, body);
    p.end();
    return out.save(QString::fromStdString(file));
}

// The log window showing the file at `path`, if any.
tq::CLogGraphDlg* WindowOf(const std::string& path) {
    // Paths are compared exactly: first the realtime window, then each file window in its Next
    // chain.
    const tq::LogWindowLists& l = tq::LogWindows();
    if (l.realtime && l.realtime->Document()->filePath == path) return l.realtime;
    for (tq::CLogGraphDlg* w = l.fileHead; w; w = w->Next())
        if (w->Document()->filePath == path) return w;
    return nullptr;
}

std::vector<std::string> NamesIn(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    // Passing an error code makes a missing folder give an empty list instead of throwing. The
    // names are sorted so the comparison with the sorted expected list does not depend on
    // directory order.
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

std::string Head(const std::string& path, size_t n) {
    std::ifstream in(path, std::ios::binary);
    // Reads at most n bytes and cuts the string to what was read: a shorter file gives a shorter
    // string, and a missing file gives an empty one.
    std::string s(n, '\0');
    in.read(&s[0], std::streamsize(n));
    s.resize(size_t(in.gcount()));
    return s;
}

void PressPrint(tq::CHistogramDlg& h) {
    // Every push button whose text is exactly "Print..." is clicked.
    for (QPushButton* b : h.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Print...")) b->click();
}

// HOME and XDG_DATA_HOME inside a folder "jürgen" for one test.
class JuergensHome {
public:
    // Creates the home folder and its .local/share, remembers the two variables only where they
    // were set, then points both into the new folder.
    explicit JuergensHome(const tqtest::TempDir& root) : m_home(root / kJuergen) {
        std::filesystem::create_directories(m_home + "/.local/share");
        for (const char* v : {"HOME", "XDG_DATA_HOME"})
            if (const char* was = std::getenv(v)) m_saved[v] = was;
        setenv("HOME", m_home.c_str(), 1);
        setenv("XDG_DATA_HOME", (m_home + "/.local/share").c_str(), 1);
    }
    ~JuergensHome() {
        // A variable that was unset before the test is unset again; any other is set back to its
        // saved value.
        for (const char* v : {"HOME", "XDG_DATA_HOME"}) {
            auto it = m_saved.find(v);
            if (it == m_saved.end()) unsetenv(v);
            else setenv(v, it->second.c_str(), 1);
        }
    }
    const std::string& path() const { return m_home; }
    // Joins a name under the home folder with "/", as TempDir's operator/ does for the root.
    std::string operator/(const std::string& name) const { return m_home + "/" + name; }

private:
    std::string m_home;
    std::map<std::string, std::string> m_saved;
};

// A place that takes a path: the command that asks (its question is modal,
// so it is chosen from the event loop) and what lands after the typed name.
struct Place {
    // The folder for each place is root/<tag>/<log folder name>, so each place writes into a
    // folder of its own.
    std::string tag;  // the place's own folder, above "Läufe"
    std::function<void()> choose;
    // Checked as "name + written" after each answer and again in the final listing.
    std::string written;  // after the typed name
};

} // namespace

TEST(NonAsciiPathsEndToEnd, EveryPlaceThatTakesAPathWritesAndReadsTheNameAsTyped) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir root("tqnapath");
    JuergensHome home(root);
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, home / "registry", home / "settings"));
    tq::WriteSettingText("logfiledir", home / kLaeufe);
    std::filesystem::create_directories(home / kLaeufe);
    // No printer: every print asks for its PDF.
    tq::OutputEnv().printers = [] { return std::vector<std::string>{}; };
    // The sink keeps each message the program shows. The scope installs it until the end of the
    // test, so the Save As error below can be read from Shown().
    tq::ScriptedMessageSink sink;
    tq::ScopedMessageSink scope(&sink);

    tq::CLogGraphDlg* w = nullptr;
    tq::CChartDlg* chart = nullptr;
    tq::CXYPlotDlg* plot = nullptr;
    tq::CHistogramDlg* histogram = nullptr;
    int recorded = 0, chartCells = 0;
    // Captures w by reference because it is still null here; the recording steps set it before any
    // of these runs.
    auto onLog = [&w](int id) { return [&w, id] { Choose(w->MenuBar(), id); }; };
    auto onPlot = [&plot] { Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdPrint); };
    bool formulaClicked = false;
    // Fifteen places, each answered once for every name in kNames.
    const std::vector<Place> places = {
        {"save as", onLog(tq::kCmdSaveAs), ".log"},
        {"session only", onLog(tq::kCmdSaveSession), ".log"},
        {"log csv", onLog(tq::kCmdExportLogCsv), ".csv"},
        {"log dif", onLog(tq::kCmdExportLogDif), ".dif"},
        {"log mdf", onLog(tq::kCmdExportLogMdf), "-Session 1.dat"},
        {"session text", onLog(tq::kCmdExportSessionText), ".txt"},
        {"session csv", onLog(tq::kCmdExportSessionCsv), ".csv"},
        {"session dif", onLog(tq::kCmdExportSessionDif), ".dif"},
        {"session mdf", onLog(tq::kCmdExportSessionMdf), ".dat"},
        {"print", onLog(tq::kCmdPrint), ".pdf"},
        {"histogram print", [&histogram] { PressPrint(*histogram); }, ".pdf"},
        {"xy plot print", onPlot, ".pdf"},
        {"chart export", [&chart] { ChooseIn(chart, tq::CChartDlg::kCmdExportDif); }, ".dif"},
        {"chart print", [&chart] { ChooseIn(chart, tq::CChartDlg::kCmdPrint); }, ".pdf"},
        {"formula print",
         [&formulaClicked] {
             // Cleared on each choice so that the answered step types the formula and clicks once
             // per round, not on every poll.
             formulaClicked = false;
             Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdFormulaCalculator);
         },
         ".pdf"},
    };
    // The X-Y table prints from the same command once the plot shows its table.
    const Place xyTable{"xy table print", onPlot, ".pdf"};

    // The key is the step's `what`, "<tag> as <name>", so the print's proposal is read back as
    // "print as <name>".
    std::map<std::string, std::string> proposed;  // "<tag>/<name>": the name the question proposed
    std::vector<QString> titles;                  // the log window's title after each Save As
    tqtest::StepRunner run;
    tqtest::AppendRecordingSteps(run, w, recorded, 2000, 10);
    // The plot is opened once, then its table-less window is kept. The histogram is chosen from
    // the statistics menu at kStatisticsMenuBase + 1 + the plot's X index, and the step polls
    // until it appears in Histograms().
    run.steps.push_back({"plot, histogram and chart opened", 5000, [&] {
                             if (!plot) {
                                 if (!Choose(w->MenuBar(), tq::kCmdNewXYPlotMenu)) return false;
                                 plot = dynamic_cast<tq::CXYPlotDlg*>(w->XYPlots());
                             }
                             if (!plot) return false;
                             if (!histogram) {
                                 Choose(w->MenuBar(), tq::kStatisticsMenuBase + 1 + plot->Model().XIndex());
                                 if (w->Histograms().empty()) return false;
                                 histogram = w->Histograms().back();
                             }
                             return true;
                         }});
    run.steps.push_back(tqtest::NewChartStep(w, chart, chartCells));
    // Appends the three steps of one answer. place is captured by reference, so the places vector
    // and xyTable must outlive the run, which they do. The folder is created in advance so that
    // only the typed name is new.
    auto answerSteps = [&](const Place& place, const std::string& name) {
        const std::string folder = root / (place.tag + "/" + kLaeufe);
        std::filesystem::create_directories(folder);
        const std::string what = place.tag + " as " + name;
        run.steps.push_back({what + ": chosen", 3000, [&place] {
                                 // Queued, because the question each command asks is modal and
                                 // would block this poll.
                                 QTimer::singleShot(0, place.choose);
                                 return true;
                             }});
        run.steps.push_back({what + ": answered", 8000, [&, folder, what, name] {
                                 QWidget* modal = QApplication::activeModalWidget();
                                 // A print dialog is accepted first, and false is returned so the
                                 // next poll finds the file dialog it leads to.
                                 if (auto* d = dynamic_cast<tq::CLogPrintDlg*>(modal)) {
                                     d->accept();
                                     return false;
                                 }
                                 // The formula calculator needs a formula and its button before it
                                 // prints. The flag stops a later poll from typing again while the
                                 // dialog stays open.
                                 if (auto* d = dynamic_cast<tq::CMathTraceDlg*>(modal); d && !formulaClicked) {
                                     formulaClicked = true;
                                     d->formulaEdit()->setPlainText(QStringLiteral("x = 2 * 3"));
                                     if (auto* b = d->findChild<QPushButton*>(QStringLiteral("button1212")))
                                         QTimer::singleShot(0, b, &QPushButton::click);
                                     return false;
                                 }
                                 return TypeIntoFileDialog(folder + "/" + name, &proposed[what]);
                             }});
        run.steps.push_back({what + ": written", 10000, [&, folder, name] {
                                 QWidget* modal = QApplication::activeModalWidget();
                                 // An MDF properties dialog that follows the file dialog is
                                 // accepted, and the formula dialog is rejected. The step ends
                                 // only once no modal is left and the file exists under the typed
                                 // name plus the place's suffix.
                                 if (auto* d = dynamic_cast<tq::CMdfPropertiesDlg*>(modal)) d->accept();
                                 if (auto* d = dynamic_cast<tq::CMathTraceDlg*>(modal)) d->reject();
                                 if (modal || !std::filesystem::exists(folder + "/" + name + place.written)) return false;
                                 // One title per Save As: three names plus the extra name below,
                                 // which gives the size + 1 checked after the run.
                                 if (place.tag == "save as") titles.push_back(w->windowTitle());
                                 return true;
                             }});
    };
    // Names run in the outer loop, so within a round every place follows the Save As of the same
    // name; the print's proposal is checked against that name.
    for (const char* name : kNames)
        for (const Place& place : places) answerSteps(place, name);
    // The table print reuses the plot's print command once the table is shown, so it runs after
    // every other place.
    run.steps.push_back({"the plot shows its table", 3000, [&] {
                             return Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdViewTable) && plot->TableWnd();
                         }});
    for (const char* name : kNames) answerSteps(xyTable, name);
    // A second name beside "Тест": both stay.
    answerSteps(places[0], kKiev);
    // A folder that cannot be written ("Läufe" is not there): the message names the file as typed.
    const std::string unwritable = root / ("gone/" + kLaeufe + "/" + kNames[1] + ".log");
    size_t shownBefore = 0;
    run.steps.push_back({"Save As into a folder that cannot be written", 3000, [&] {
                             // The count is taken when the command is chosen, so only messages
                             // shown after this count.
                             shownBefore = sink.Shown().size();
                             QTimer::singleShot(0, [&w] { Choose(w->MenuBar(), tq::kCmdSaveAs); });
                             return true;
                         }});
    run.steps.push_back({"the unwritable name typed", 5000, [&] {
                             return TypeIntoFileDialog(unwritable);
                         }});
    run.steps.push_back({"told, naming the file", 5000, [&] {
                             // The message must have been shown and no dialog may still be running
                             // before the open steps begin.
                             return sink.Shown().size() > shownBefore && tqtest::NoDialogRunning();
                         }});
    // Open File Log from the dashboard.
    const std::string opened = root / ("save as/" + kLaeufe + "/" + kNames[0] + ".log");
    QString openedTitle;
    run.steps.push_back({"Open File Log chosen", 3000, [&] {
                             QTimer::singleShot(0, [] {
                                 Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdOpenFileLog);
                             });
                             return true;
                         }});
    run.steps.push_back({"the log picked", 5000, [&] {
                             return TypeIntoFileDialog(opened);
                         }});
    run.steps.push_back({"the log opened", 8000, [&] {
                             tq::CLogGraphDlg* f = WindowOf(opened);
                             if (!f || !tqtest::NoDialogRunning()) return false;
                             openedTitle = f->windowTitle();
                             return SaveTitledShot(f, Shot("nonascii-opened-title.png"));
                         }});
    tqtest::TempDir rescue("tqnarescue");
    // On a failure, dialogs are cancelled and the program closed, with its log saved into a
    // scratch folder.
    run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "r.log"); };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    // Output and the save-path chooser are set back to their defaults so later tests in the same
    // process start clean.
    tq::OutputEnv() = tq::LogWindowOutputEnv{};
    tq::LogWindowEnv().chooseSavePath = nullptr;
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    std::vector<Place> all = places;
    all.push_back(xyTable);
    // Each place's folder must hold exactly the typed names with the place's suffix, with nothing
    // cut or replaced.
    for (const Place& place : all) {
        const std::string folder = root / (place.tag + "/" + kLaeufe);
        // Exactly the names typed, nothing else (no "????" and no cut name).
        std::vector<std::string> expected;
        for (const char* name : kNames) expected.push_back(name + place.written);
        if (place.tag == "save as") expected.push_back(kKiev + ".log");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(NamesIn(folder), expected) << place.tag;
        for (const std::string& file : expected) {
            const std::string path = folder + "/" + file;
            // A log must read back with at least one sample, a PDF must start with "%PDF-", a DIF
            // with "TABLE", and any other file with at least one byte.
            if (place.written == ".log") {
                std::unique_ptr<tq::CLogDocument> back;
                EXPECT_EQ(tq::CLogFileReader().ReadLog(path, back), 0) << path;
                EXPECT_TRUE(back && back->sessions && back->sessions->count > 0) << path;
            } else if (place.written == ".pdf") {
                EXPECT_EQ(Head(path, 5), "%PDF-") << path;
            } else if (place.written == ".dif") {
                EXPECT_EQ(Head(path, 5), "TABLE") << path;
            } else {
                EXPECT_FALSE(Head(path, 8).empty()) << path;
            }
        }
    }
    // The print proposed the log's name as saved last, spelled right.
    for (const char* name : kNames) EXPECT_EQ(proposed[std::string("print as ") + name], name + std::string(".pdf"));
    // Four titles are expected, one per name in kNames and one for the extra name.
    ASSERT_EQ(titles.size(), std::size(kNames) + 1);
    for (size_t k = 0; k < std::size(kNames); ++k)
        EXPECT_TRUE(titles[k].contains(U(std::string("/") + kNames[k] + ".log - "))) << titles[k].toStdString();
    EXPECT_TRUE(openedTitle.contains(U(std::string(kNames[0]) + ".log - "))) << openedTitle.toStdString();
    // The unwritable file, named as typed, with the system's reason.
    ASSERT_GT(sink.Shown().size(), shownBefore);
    // The first message after the count must be in UTF-8 and give the reason from strerror(ENOENT)
    // and then the full typed path.
    const tq::MessageRequest told = sink.Shown()[shownBefore];
    EXPECT_EQ(told.coding, tq::TextCoding::Utf8);
    EXPECT_EQ(told.text, "Can't open file: " + std::string(std::strerror(ENOENT)) + "\n" + unwritable);
}

TEST(NonAsciiPathsEndToEnd, SaveAsStartsInTheLogFolderAndTheLogComesBackFromTheRecentListAfterARestart) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir root("tqnahome");
    JuergensHome home(root);
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, home / "registry", home / "settings"));
    // No log folder stored: the one in the user's data folder.
    const std::string logFolder = home / ".local/share/quellarczivizididev/Log Files";
    const std::string saved = logFolder + "/Realtimelog.log";
    tqtest::SaveQuestion question;
    tq::CLogGraphDlg* w = nullptr;
    int recorded = 0;
    QString savedTitle;
    {
        tqtest::StepRunner run;
        tqtest::AppendRecordingSteps(run, w, recorded, 2000, 10);
        run.steps.push_back({"File > Save As chosen", 3000, [&] {
                                 QTimer::singleShot(0, [&w] { Choose(w->MenuBar(), tq::kCmdSaveAs); });
                                 return true;
                             }});
        run.steps.push_back({"the question as it opens", 5000, [&] {
                                 QFileDialog* d = ShownFileDialog();
                                 if (!d || !d->isVisible()) return false;
                                 // Pending events are processed so the dialog is laid out before
                                 // it is grabbed.
                                 QApplication::processEvents();
                                 d->grab().save(QString::fromStdString(Shot("nonascii-saveas-dialog.png")));
                                 // Wide enough to show the whole folder in its box.
                                 const QSize size = d->size();
                                 // Widened to 1100 pixels for the second picture only, then set
                                 // back to its own size.
                                 d->resize(1100, size.height());
                                 d->grab().save(QString::fromStdString(Shot("nonascii-saveas-dialog-wide.png")));
                                 d->resize(size);
                                 // Saved on the proposed name.
                                 return tqtest::AnswerSaveQuestion(nullptr, true, &question);
                             }});
        run.steps.push_back({"saved, the title looked at", 5000, [&] {
                                 // Saved means the file exists and the window no longer reports
                                 // changes.
                                 if (!std::filesystem::exists(saved) || w->Modified()) return false;
                                 savedTitle = w->windowTitle();
                                 return SaveTitledShot(w, Shot("nonascii-saved-title.png"));
                             }});
        tqtest::TempDir rescue("tqnarescue");
        run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "r.log"); };
        const int rc = tqtest::RunTrakmere3(*app, run, sim);
        ASSERT_EQ(run.failed, "");
        EXPECT_EQ(rc, 0);
    }
    // The folder the question showed is compared with the log folder as QDir resolves it, links
    // included.
    EXPECT_EQ(question.folder, QDir(U(logFolder)).canonicalPath().toStdString());
    EXPECT_EQ(question.proposed, "Realtimelog.log");
    // The log's short path: its folder and name.
    EXPECT_TRUE(savedTitle.startsWith(QStringLiteral("/.../Log Files/Realtimelog.log - "))) << savedTitle.toStdString();

    // What an older version left in the recent list: the Windows-1252 bytes
    // of "Prüfstand 1.log", the name it wrote the file under.
    const std::string oldBytes = home / "Pr\xFC" "fstand 1.log";
    // A copy of the saved log, so the old entry opens a readable file.
    std::filesystem::copy_file(saved, oldBytes);
    // Stored as the second recent entry.
    ASSERT_TRUE(tq::WriteSettingText("lastlog2", oldBytes));

    // A new simulator, but on the same registry and settings folders, so the settings of the first
    // run carry over.
    QProcess sim2;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim2, home / "registry", home / "settings"));
    QString recentTexts, reopenedTitle, oldTitle;
    {
        tqtest::StepRunner run;
        run.steps.push_back(tqtest::ConnectedStep());
        run.steps.push_back({"the recent list read", 3000, [&] {
                                 QMenuBar* bar = TheDashboard()->Menus()->MenuBar();
                                 // As the user opens the menus: they are filled then.
                                 for (QAction* top : bar->actions())
                                     if (top->menu()) Q_EMIT top->menu()->aboutToShow();
                                 // Both of the first two recent items must exist. While one is
                                 // missing, lastlog1 is printed to stderr and the step polls
                                 // again.
                                 for (int k = 0; k < 2; ++k) {
                                     QAction* a = tqtest::FindItem(bar, tq::dash::kCmdRecentFileFirst + k);
                                     if (!a) {
                                         std::fprintf(stderr, "e2e: recent files: %s\n",
                                                      tq::ReadSettingText("lastlog1").c_str());
                                         return false;
                                     }
                                     recentTexts += a->text() + QStringLiteral("|");
                                 }
                                 return true;
                             }});
        run.steps.push_back({"reopened from the recent list", 8000, [&] {
                                 tq::CLogGraphDlg* f = tqtest::ReopenedFromRecentFiles(saved);
                                 if (!f) return false;
                                 reopenedTitle = f->windowTitle();
                                 return SaveTitledShot(f, Shot("nonascii-reopened-title.png"));
                             }});
        run.steps.push_back({"the old entry opens the file the old version wrote", 8000, [&] {
                                 // The item is chosen only while no window shows the file, so
                                 // repeated polls open it only once.
                                 if (!WindowOf(oldBytes)) Choose(TheDashboard()->Menus()->MenuBar(),
                                                                 tq::dash::kCmdRecentFileFirst + 1);
                                 tq::CLogGraphDlg* f = WindowOf(oldBytes);
                                 if (!f) return false;
                                 oldTitle = f->windowTitle();
                                 return SaveTitledShot(f, Shot("nonascii-old-entry-title.png"));
                             }});
        tqtest::TempDir rescue("tqnarescue");
        run.onFail = [&rescue] { tqtest::CancelDialogsAndClose(rescue / "r.log"); };
        const int rc = tqtest::RunTrakmere3(*app, run, sim2);
        ASSERT_EQ(run.failed, "");
        EXPECT_EQ(rc, 0);
    }
    // Both entries are shortened to ".../" plus the file name, and the older entry's name is shown
    // in UTF-8.
    EXPECT_EQ(recentTexts.toStdString(), ".../Realtimelog.log|.../Pr\xC3\xBC" "fstand 1.log|");
    EXPECT_TRUE(reopenedTitle.startsWith(QStringLiteral("/.../Log Files/Realtimelog.log - "))) << reopenedTitle.toStdString();
    EXPECT_TRUE(oldTitle.contains(U("Pr\xC3\xBC" "fstand 1.log"))) << oldTitle.toStdString();
}
