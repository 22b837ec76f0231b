// Trakmere3 against the chain simulator, an X-Y plot from start to end: a
// recording, a plot opened through the log window's "New X-Y Plot...",
// printed from its toolbar (without a printer: to a PDF the user names, as
// are the histogram's print, cancelled once, and the table's print), zoomed
// with its zoom tool, switched to the table view and copied and printed from
// its own menus, raised through "Bring X-Y Plot to Front", saved as a
// template into the saved log through its Template Manager and opened again
// from the log window's "X-Y from Template", and its layout kept as the last
// X-Y layout when it closes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFrame>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <filesystem>

#include "acquisition/AcquisitionThread.h"
#include "app/LogWindowWiring.h"
#include "charts/xyplot/XYPlotDlg.h"
#include "charts/xyplot/XYPlotWnd.h"
#include "charts/xyplot/XYTableWnd.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "files/LogContainer.h"
#include "files/TemplateStore.h"
#include "logwindow/LogCommands.h"
#include "logwindow/HistogramDlg.h"
#include "logwindow/LogGraphDlg.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "settings/Settings.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/WholeToolbar.h"
#include "MenuBarChoice.h"
#include "SaveQuestion.h"
#include "SimulatedChain.h"

namespace {

using tq::dash::TheDashboard;
using tqtest::Choose;
using tqtest::Click;
using tqtest::PdfText;

// Builds an image path from the folder in TRAKMERE_BINARY_DIR, or /tmp when that variable is
// unset, plus a slash and the name; for example "a.png" with the variable unset gives
// "/tmp/a.png".
QString Shot(const char* name) {
    const char* outDir = std::getenv("TRAKMERE_BINARY_DIR");
    return QString::fromLatin1(outDir ? outDir : "/tmp") + QLatin1Char('/') + QLatin1String(name);
}

// Where the first printed text starts.
size_t FirstInk(const std::string& text) { return text.find_first_not_of(" \t\r\n\f"); }

// The names of the PDF files in a folder, sorted.
std::vector<std::string> PdfNames(const std::string& folder) {
    // The directory_iterator here takes no error_code, so a missing or unreadable folder throws
    // instead of giving an empty list.
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().extension() == ".pdf") out.push_back(e.path().filename().string());
    // Sorting gives a fixed order, so the result can be compared with an expected vector whatever
    // order the folder lists its entries in.
    std::sort(out.begin(), out.end());
    return out;
}

// Clicks every push button whose text is exactly "Print..." and does nothing when there is none;
// the callers queue it with QTimer::singleShot so that the file question it opens comes after
// their step has returned.
void PressPrint(tq::CHistogramDlg& h) {
    for (QPushButton* b : h.findChildren<QPushButton*>())
        if (b->text() == QStringLiteral("Print...")) b->click();
}

// What a plot keeps of one Y channel in a template.
struct KeptChannel {
    // The channel's name plus the five options a template stores for it; the integers are compared
    // as they are and never interpreted here.
    std::string name;
    int showMin, showMax, markersPlaced, firstMarker, secondMarker;
    // Compares all six fields, so comparing two vectors of these checks every channel's name and
    // options in slot order.
    bool operator==(const KeptChannel& o) const {
        return name == o.name && showMin == o.showMin && showMax == o.showMax && markersPlaced == o.markersPlaced &&
               firstMarker == o.firstMarker && secondMarker == o.secondMarker;
    }
};

// Walks the Y slots from 0 to kYSlots - 1 and skips slots that are empty or have no channel, so
// the result follows slot order and not the order in which channels were chosen.
std::vector<KeptChannel> Kept(tq::CXYPlotDlg& plot) {
    std::vector<KeptChannel> out;
    for (int k = 0; k < tq::CXYPlotModel::kYSlots; ++k)
        if (const tq::XYPlotChannel* y = plot.Model().Y(k); y && y->channel)
            out.push_back({y->channel->name, y->showMin, y->showMax, y->markersPlaced, y->firstMarker, y->secondMarker});
    return out;
}

// The toolbar's button of a command (the menu bar has none for it).
QAction* ToolbarItem(QWidget& w, int id) {
    // Returns the first action in any of the window's toolbars whose data equals the command id,
    // or nullptr, which makes the print step return false and run again.
    for (QToolBar* bar : w.findChildren<QToolBar*>())
        for (QAction* a : bar->actions())
            if (a->data().toInt() == id) return a;
    return nullptr;
}

// The id of a menu item of a window, found by its text less the indent.
int ItemId(QWidget& w, const QString& text) {
    // Searches every QAction of the window, menu items included, and compares the trimmed text;
    // actions without data are skipped, and the first match's id is returned, or -1 when nothing
    // matches.
    for (QAction* a : w.findChildren<QAction*>())
        if (a->text().trimmed() == text && a->data().isValid()) return a->data().toInt();
    return -1;
}

} // namespace

TEST(XYPlotEndToEnd, RecordedLogPlottedZoomedAndTabled) {
    QApplication* app = tqtest::TestApplication();
    // The registry and settings folders go to the simulator's start, and logs becomes the log
    // folder, which is also where the PDFs are written.
    tqtest::TempDir registry("tqxyreg"), settings("tqxyset"), logs("tqxylog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));
    // The log folder, where prints land as PDF files without a printer.
    tq::WriteSettingText("logfiledir", logs.path());
    // Every message the program shows goes to this scripted sink while scope lives, so no box
    // waits for a real answer.
    tq::ScriptedMessageSink user;
    tq::ScopedMessageSink scope(&user);

    // The steps below capture these by reference; they are filled while the program runs and
    // checked only after RunTrakmere3 returns.
    tq::CLogGraphDlg* w = nullptr;
    tq::CXYPlotDlg* plot = nullptr;
    int recorded = 0, rows = 0, plotted = 0;
    float zoomBefore = 0, zoomAfter = 0;
    QPoint cascadedTo;
    bool plotShot = false, tableShot = false, copied = false, raised = false, hiddenStored = false;
    bool firstShot = false, legendClosed = false, legendBack = false, toolbarShot = false;
    const QRect movedTo(90, 70, 720, 520);
    QRect reopenedAt;
    tq::CLogGraphDlg* again = nullptr;
    std::string xName, yName;
    QRect caption, scrollBar;
    int captionBand = 0;
    std::string printedText, histogramText, tableText, plotPrintTitle;
    tqtest::SaveQuestion plotQuestion, histogramQuestion, tableQuestion;
    std::vector<std::string> pdfsAfterCancel;
    std::string histogramPdf;
    tq::CHistogramDlg* histogram = nullptr;
    std::string templateX, reopenedX;
    std::vector<KeptChannel> templateYs, reopenedYs;
    bool fromLogFile = false;
    tqtest::StepRunner run;
    // Adds the steps that open the log window and record; they set w and recorded, which every
    // later step relies on.
    tqtest::AppendRecordingSteps(run, w, recorded, 3000, 20);
    run.steps.insert(run.steps.end(), {
        {"log window toolbar at the default size", 3000,
         [&] {
             // toolbarShot is true only when the window is 640 by 480, every toolbar button is
             // shown whole, and the screenshot saved; the step returns true either way, so a
             // failure shows only in the check after the run.
             const auto* bar = w->findChild<QToolBar*>();
             toolbarShot = w->size() == QSize(640, 480) &&
                           tqtest::ButtonsShownWhole(*bar).size() == size_t(tqtest::ButtonCount(*bar)) &&
                           w->grab().save(Shot("logwindow_e2e_default.png"));
             return true;
         }},
        {"plot opened through New X-Y Plot...", 3000,
         [&] {
             // Choose returns false until the menu command can be used, and the step is run again
             // until it succeeds or its time runs out.
             if (!Choose(w->MenuBar(), tq::kCmdNewXYPlotMenu)) return false;
             // The new plot is taken from the head of the log window's plot list; its plotted
             // count and its X and first Y names are kept for the checks after the run.
             plot = dynamic_cast<tq::CXYPlotDlg*>(w->XYPlots());
             if (!plot) return false;
             plotted = plot->Model().PlottedCount();
             xName = plot->Model().XChannel()->name;
             yName = plot->Model().Y(0)->channel->name;
             return plot->isVisible();
         }},
        {"the new plot fills its window as it first shows", 3000,
         [&] {
             // Not resized: the drawing window must reach the frame's right and bottom.
             const QFrame* frame = plot->findChild<QFrame*>(QStringLiteral("frame1382"));
             const QRect inner = frame->contentsRect(), drawn = plot->PlotWnd()->geometry();
             // The drawn window must end at the frame's right edge, be exactly as tall as the
             // frame's contents, and the frame must be at least 300 wide; otherwise the step waits
             // for the layout to settle.
             if (drawn.right() != inner.right() || drawn.height() != inner.height() || inner.width() < 300) return false;
             firstShot = plot->grab().save(Shot("xyplot_e2e_first_show.png"));
             // The grab painted it: the caption as drawn, against the scroll bar.
             caption = plot->PlotWnd()->CaptionRect();
             scrollBar = plot->PlotWnd()->ScrollBarWidget()->geometry();
             // The height below the plot area, printed only if the caption and scroll bar checks
             // fail.
             captionBand = plot->PlotWnd()->height() - plot->PlotWnd()->Layout().plot.bottom;
             // The plot is resized only after the first-show geometry has been captured, so those
             // measurements come from the size it first opened at.
             plot->resize(720, 480);
             return true;
         }},
        // Without a printer every print asks for its PDF's name and folder.
        {"Print from the plot's toolbar", 3000,
         [&] {
             QAction* print = ToolbarItem(*plot, tq::CXYPlotDlg::kCmdPrint);
             if (!print) return false;
             plotPrintTitle = plot->PrintTitle();
             // Triggering later rather than now lets this step return before the modal PDF
             // question blocks the event loop, so the next step can answer it.
             QTimer::singleShot(0, print, &QAction::trigger);
             return true;
         }},
        {"the plot's PDF named", 5000, [&] { return tqtest::AnswerSaveQuestion("xy page", true, &plotQuestion); }},
        {"the plot page printed", 8000,
         [&] {
             // PdfText stays empty until the file exists and has text, so the step polls until the
             // print has been written.
             printedText = PdfText(logs / "xy page.pdf");
             return !printedText.empty();
         }},
        {"a histogram's Print... pressed", 3000,
         [&] {
             const int slot = plot->Model().XIndex();
             // The statistics item for the plot's X channel is the menu base plus one plus its
             // slot; the newest histogram is the last in the list.
             if (!Choose(w->MenuBar(), tq::kStatisticsMenuBase + 1 + slot) || w->Histograms().empty()) return false;
             histogram = w->Histograms().back();
             QTimer::singleShot(0, histogram, [&] { PressPrint(*histogram); });
             return true;
         }},
        {"its PDF question cancelled", 5000, [&] { return tqtest::AnswerSaveQuestion(nullptr, false); }},
        {"nothing written; Print... pressed again", 3000,
         [&] {
             // Waits until the cancelled file question has closed before it lists the folder, so
             // the list shows what the cancel left behind.
             if (tqtest::ShownFileDialog()) return false;
             pdfsAfterCancel = PdfNames(logs.path());
             QTimer::singleShot(0, histogram, [&] { PressPrint(*histogram); });
             return true;
         }},
        {"saved under the proposed name", 5000,
         [&] {
             if (QWidget* d = tqtest::ShownFileDialog()) d->grab().save(Shot("histogram_print_question.png"));
             return tqtest::AnswerSaveQuestion(nullptr, true, &histogramQuestion);
         }},
        {"the histogram printed", 8000,
         [&] {
             // The histogram's PDF is whichever PDF is not the plot's; if there were several, the
             // last in sorted order is kept.
             for (const std::string& name : PdfNames(logs.path()))
                 if (name != "xy page.pdf") histogramPdf = name;
             const std::string pdf = logs / histogramPdf;
             histogramText = PdfText(pdf);
             if (histogramText.empty()) return false;
             // Renders the page to a PNG at 50 dpi; the command's result is not checked, so a
             // missing pdftoppm does not fail the test.
             std::system(("pdftoppm -r 50 -png -singlefile '" + pdf + "' '" + Shot("histogram_print").toStdString() + "' 2>/dev/null").c_str());
             histogram->close();
             return true;
         }},
        {"a closed legend comes back through Show Legend...", 3000,
         [&] {
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdShowLegend) || !plot->Legend()) return false;
             plot->Legend()->close();
             // Processing events lets the close take effect, after which Legend() is expected to
             // be null.
             QApplication::processEvents();
             legendClosed = plot->Legend() == nullptr;
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdShowLegend) || !plot->Legend()) return false;
             // The reopened legend must be visible and list exactly one entry, the plot's single Y
             // channel at this point.
             legendBack = plot->Legend()->isVisible() && plot->Legend()->List()->count() == 1;
             return true;
         }},
        {"zoomed in with the zoom tool", 3000,
         [&] {
             zoomBefore = plot->Model().XZoom();
             for (QAction* a : plot->findChildren<QAction*>())
                 if (a->data().toInt() == tq::CXYPlotDlg::kCmdZoomInTool && a->parent() != plot->menuBar()) {
                     a->trigger();
                     break;
                 }
             tq::CXYPlotWnd* pw = plot->PlotWnd();
             const tq::GraphRect& r = pw->Layout().plot;
             // Clicks one third of the way across the plot area at its vertical middle.
             Click(pw, QPoint(r.left + r.Width() / 3, (r.top + r.bottom) / 2));
             zoomAfter = plot->Model().XZoom();
             QApplication::processEvents();
             plotShot = plot->grab().save(Shot("xyplot_e2e_plot.png"));
             // The step also ends when the zoom already stood at 32 or more; the check after the
             // run still compares zoomAfter with zoomBefore.
             return zoomAfter > zoomBefore || zoomBefore >= 32.0f;
         }},
        {"table view from the plot's menu, copied and printed", 3000,
         [&] {
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdViewTable) || !plot->TableWnd()) return false;
             rows = int(plot->TableWnd()->Rows().size());
             QApplication::processEvents();
             tableShot = plot->grab().save(Shot("xyplot_e2e_table.png"));
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdCopyTable)) return false;
             // The copied table must begin with the X channel's name, converted from Windows-1252
             // so it can be compared with the clipboard's QString.
             copied = QApplication::clipboard()->text().startsWith(tq::FromCp1252(xName));
             QTimer::singleShot(0, plot, [&] { Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdPrint); });
             return true;
         }},
        {"the table's PDF named", 5000, [&] { return tqtest::AnswerSaveQuestion("xy table.2026", true, &tableQuestion); }},
        {"the table printed", 8000,
         [&] {
             tableText = PdfText(logs / "xy table.2026.pdf");
             return !tableText.empty();
         }},
        {"raised through Bring X-Y Plot to Front", 3000,
         [&] {
             // The menu item that brings a plot forward has the id kXYPlotFrontBase plus that
             // plot's number.
             raised = Choose(w->MenuBar(), tq::kXYPlotFrontBase + plot->PlotNumber());
             return raised;
         }},
        {"placed by Cascade Windows", 3000,
         [&] {
             // Moving the plot away first means the check at 20,20 can only pass if Cascade really
             // moves it.
             plot->move(300, 300);
             if (!Choose(w->MenuBar(), tq::kCmdCascade)) return false;
             cascadedTo = plot->pos();
             return true;
         }},
        {"log saved through Save As", 8000,
         [&] {
             const std::string saved = logs.path() + "/xy.log";
             // Save As is chosen only while the log is not yet at this path, so a repeat of the
             // step does not save again.
             if (w->Document()->filePath != saved) {
                 // The hook supplies the path in place of a file question, and it is cleared right
                 // after so that later saves ask as usual.
                 tq::LogWindowEnv().chooseSavePath = [saved](tq::CLogGraphDlg&, const std::string&) { return saved; };
                 Choose(w->MenuBar(), tq::kCmdSaveAs);
                 tq::LogWindowEnv().chooseSavePath = nullptr;
             }
             return w->Document()->filePath == saved && std::filesystem::exists(saved);
         }},
        {"set up as in a template and saved through its Template Manager (into the log's file)", 5000,
         [&] {
             // X the last channel of the log, Y the first and the third, "Show Min Values" of the first.
             const tq::CLogDocument& doc = *w->Document();
             std::vector<int> slots;
             for (int k = 0; k < tq::kAnalogChannelSlots; ++k)
                 if (doc.Analog(k)) slots.push_back(k);
             // At least four channel slots must hold analog channels, because X takes the last one
             // and the Y channels the first and third.
             if (slots.size() < 4) return false;
             const int x = slots.back(), y1 = slots[0], y3 = slots[2];
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kXAxisBase + x)) return false;
             if (plot->Model().YSlotOf(y3) < 0 && !Choose(plot->menuBar(), tq::CXYPlotDlg::kYAxisBase + y3)) return false;
             if (plot->Model().YSlotOf(y1) < 0 && !Choose(plot->menuBar(), tq::CXYPlotDlg::kYAxisBase + y1)) return false;
             // Choosing the Y item of any other channel still plotted is what takes it off,
             // leaving only y1 and y3.
             for (int k = 0; k < tq::CXYPlotModel::kYSlots; ++k)
                 if (const tq::XYPlotChannel* y = plot->Model().Y(k); y && y->channelIndex != y1 && y->channelIndex != y3)
                     Choose(plot->menuBar(), tq::CXYPlotDlg::kYAxisBase + y->channelIndex);
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdViewScatter)) return false;
             if (!Choose(plot->menuBar(), tq::CXYPlotDlg::kShowMinBase + y1)) return false;
             QApplication::processEvents();
             // The grab forces a paint, and the markers settle during painting, so the values read
             // next are the ones a template stores.
             plot->grab();  // the marker lines take their places as the plot draws
             templateX = plot->Model().XChannel()->name;
             templateYs = Kept(*plot);
             // Runs once the Template Manager's modal dialog is up; it types the name, presses the
             // button and accepts, and does nothing if no modal dialog is shown.
             QTimer::singleShot(0, [] {
                 QWidget* d = QApplication::activeModalWidget();
                 if (!d) return;
                 d->findChild<QLineEdit*>(QStringLiteral("edit1371"))->setText(QStringLiteral("lambda sweep"));
                 d->findChild<QPushButton*>(QStringLiteral("button1212"))->click();
                 static_cast<QDialog*>(d)->accept();
             });
             return Choose(plot->menuBar(), tq::CXYPlotDlg::kCmdTemplateManager);
         }},
        {"opened from the template through X-Y from Template", 5000,
         [&] {
             // The template menus fill as the View menu opens.
             for (QAction* top : w->MenuBar()->actions())
                 if (top->menu()) Q_EMIT top->menu()->aboutToShow();
             const int id = ItemId(*w, QStringLiteral("lambda sweep"));
             if (id < tq::kXYTemplateFirst || !Choose(w->MenuBar(), id)) return false;
             // Template ids at 100 or more past the first are counted as templates held in the
             // log's file.
             fromLogFile = id >= tq::kXYTemplateFirst + 100;
             // The plot opened from the template is the last one in the list, and it must be a
             // different plot from the first.
             tq::CXYPlotWindow* last = w->XYPlots();
             while (last && last->next) last = last->next;
             auto* reopened = dynamic_cast<tq::CXYPlotDlg*>(last);
             if (!reopened || reopened == plot) return false;
             QApplication::processEvents();
             reopened->grab();
             reopenedX = reopened->Model().XChannel()->name;
             reopenedYs = Kept(*reopened);
             reopened->grab().save(Shot("xyplot_e2e_from_template.png"));
             reopened->close();
             QApplication::processEvents();
             return true;
         }},
        {"plot closed, its layout kept", 3000,
         [&] {
             plot->close();
             QApplication::processEvents();
             // Where the log window's button reads it: the log's own file, as it has one.
             hiddenStored = tq::TemplateStore(w->Document()->filePath, tq::kTagFrpx)
                                .FindTemplate(tq::kHiddenTemplateName) != 0;
             return w->XYPlots() == nullptr;
         }},
        {"log window moved", 3000,
         [&] {
             // The geometry set here is expected back on the next realtime log window.
             w->setGeometry(movedTo);
             return true;
         }},
        tqtest::SaveAndCloseLogStep(w, logs.path() + "/run.log"),
        {"the next realtime log opens where the last one closed", 3000,
         [&] {
             if (!Choose(TheDashboard()->Menus()->MenuBar(), tq::dash::kCmdNewRealtimeLog)) return false;
             again = tq::LogWindows().realtime;
             if (!again) return false;
             reopenedAt = again->geometry();
             return true;
         }},
        tqtest::SaveAndCloseLogStep(again, logs.path() + "/again.log"),
    });
    // If a step fails, dialogs are cancelled and the log is closed into rescued.log so that the
    // program can still end.
    run.onFail = [&logs] { tqtest::CancelDialogsAndClose(logs / "rescued.log"); };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    // Cleared again in case a failure came between setting the hook and clearing it.
    tq::LogWindowEnv().chooseSavePath = nullptr;
    ASSERT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);

    EXPECT_EQ(plotted, recorded);
    EXPECT_NE(xName, yName);
    EXPECT_GT(zoomAfter, zoomBefore);
    // The table has one row for each recorded sample, just as the plot plotted one point for each.
    EXPECT_EQ(rows, recorded);
    EXPECT_TRUE(plotShot && tableShot);
    EXPECT_TRUE(copied);
    EXPECT_TRUE(raised);
    EXPECT_EQ(cascadedTo, QPoint(20, 20));
    EXPECT_TRUE(hiddenStored);
    EXPECT_TRUE(firstShot);
    // The X caption stands whole above the scroll bar at the default size.
    EXPECT_FALSE(caption.isEmpty());
    EXPECT_FALSE(caption.intersects(scrollBar)) << captionBand;
    EXPECT_LT(caption.bottom(), scrollBar.top());
    // The second printed line names the session, by its display name when it has none of its own.
    EXPECT_NE(printedText.find(" - Session 1"), std::string::npos) << printedText;
    EXPECT_NE(histogramText.find(" - Session 1"), std::string::npos) << histogramText;
    // The histogram's print is headed by its channel's statistics.
    EXPECT_EQ(histogramText.find("Statistics of " + xName), FirstInk(histogramText)) << histogramText;
    EXPECT_EQ(histogramText.find("Stats "), std::string::npos) << histogramText;
    EXPECT_NE(tableText.find(xName), std::string::npos) << tableText;
    // Every print asked, starting in the log folder with a proposed name;
    // the cancelled one wrote nothing.
    const std::string logFolder = std::filesystem::canonical(logs.path()).string();
    for (const tqtest::SaveQuestion* q : {&plotQuestion, &histogramQuestion, &tableQuestion})
        EXPECT_EQ(q->folder, logFolder);
    EXPECT_EQ(plotQuestion.proposed, plotPrintTitle + ".pdf");
    EXPECT_EQ(histogramQuestion.proposed, "Statistics of " + xName + ".pdf");
    EXPECT_EQ(histogramPdf, histogramQuestion.proposed);
    EXPECT_EQ(tableQuestion.proposed, plotPrintTitle + ".pdf");
    EXPECT_EQ(pdfsAfterCancel, std::vector<std::string>{"xy page.pdf"});
    // The template brings back its X channel and its Y channels with their options and markers.
    EXPECT_TRUE(fromLogFile);
    EXPECT_EQ(reopenedX, templateX);
    ASSERT_EQ(templateYs.size(), 2u);
    // Exactly one of the two Y channels, y1, had Show Min turned on.
    EXPECT_EQ(templateYs[1].showMin + templateYs[0].showMin, 1);
    EXPECT_TRUE(reopenedYs == templateYs);
    // Comparing name by name makes a failure say which channel differs, which the single vector
    // comparison does not.
    for (size_t k = 0; k < reopenedYs.size() && k < templateYs.size(); ++k)
        EXPECT_EQ(reopenedYs[k].name, templateYs[k].name);
    EXPECT_TRUE(legendClosed);
    EXPECT_TRUE(legendBack);
    EXPECT_TRUE(toolbarShot);
    EXPECT_EQ(reopenedAt, movedTo);
}
