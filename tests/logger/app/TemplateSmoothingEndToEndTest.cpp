// Trakmere3 against the chain simulator, a log built here dropped on the
// dashboard and driven through its window's menus: Sessions > Edit Session
// Info closed with OK changes nothing; Channels > Smooth Channel sets two
// widths; Templates > Template Manager saves them into the log's own file as
// half-widths in seconds; the template chosen from the Templates menu after
// other widths brings them back for the current session. Screenshots of the
// two dialogs as they first show go to the screenshot folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

#include <cstring>
#include <fstream>
#include <iterator>

#include "../files/LogDocFixture.h"
#include "dashboard/DashboardDlg.h"
#include "files/LogFile.h"
#include "fileswidgets/TemplateManagerDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/panes/PaneHost.h"
#include "logwindow/panes/SessionDialogs.h"
#include "logwindow/panes/SessionEdits.h"
#include "platform/ByteCodec.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"
#include "testsupport/WhenShown.h"
#include "MenuBarChoice.h"
#include "SimulatedChain.h"

namespace {

const char* const kComment = "Dyno run\r\n3rd gear";
const char* const kTemplate = "Pr\xfc" "f Layout";

void Shot(QWidget& w, const char* name) {
    EXPECT_TRUE(w.grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/" + name)));
}

// A slot smoothed through Channels > Smooth Channel and its slider.
bool SmoothThroughTheMenu(tq::CLogGraphDlg* w, int slot, int width) {
    if (!tqtest::Choose(w->MenuBar(), tq::kCmdSmoothChannel + slot)) return false;
    auto* dlg = w->findChild<tq::CSmoothDlg*>();
    if (!dlg) return false;
    dlg->Slider()->setValue(width);
    dlg->close();
    // Gone before the next one opens, so that findChild finds that one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

// The smoothing times of the named frpc template of a TQ2.0 file, read from
// its bytes: the directory from offset 20, the chain of templates, the entries.
std::vector<double> TemplateSeconds(const std::string& path, const std::string& name) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b(std::istreambuf_iterator<char>(in), {});
    auto word = [&](size_t at) { return at + 4 <= b.size() ? tq::LoadLE32(b.data() + at) : 0u; };
    size_t template_ = 0;
    for (size_t at = 20, guard = 0; at + 8 <= b.size() && guard < 1000; ++guard) {
        const uint32_t tag = word(at);
        if (tag == 0x656E6420u) break;  // the end entry
        if (tag == 0x636F6E74u) {       // "cont": the directory goes on there
            at = word(at + 4);
            continue;
        }
        if (tag == 0x63707266u) template_ = word(at + 4);
        at += 8;
    }
    for (int guard = 0; template_ && template_ + 96 <= b.size() && guard < 100; ++guard) {
        if (std::string(reinterpret_cast<const char*>(b.data() + template_ + 8)) == name) break;
        template_ = word(template_ + 4);
    }
    std::vector<double> seconds;
    if (!template_ || template_ + 96 > b.size()) return seconds;
    size_t e = word(template_ + 72);
    for (uint32_t i = 0; i < word(template_ + 80) && e && e + 112 <= b.size(); ++i, e = word(e + 4)) {
        double s = 0;
        std::memcpy(&s, b.data() + e + 80, 8);
        seconds.push_back(s);
    }
    return seconds;
}

} // namespace

TEST(TemplateSmoothingEndToEnd, SessionInfoAndATemplatesSmoothingThroughTheMenus) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqtsreg"), settings("tqtsset"), logs("tqtslog");
    const std::string path = logs / "bench.log";
    {
        tq::CLogDocument doc;
        doc.PlaceAnalog(0, tqtest::Voltage(0, "Volts_1", 0, 5));
        doc.PlaceAnalog(1, tqtest::Voltage(1, "Aux_7", 0, 5));
        tqtest::AddSession(doc, 200, 3)->comment = kComment;
        tqtest::AddSession(doc, 200, 7);
        ASSERT_EQ(tq::CLogFileWriter().WriteLog(doc, nullptr, path, false), 0);
    }
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    tq::CLogGraphDlg* w = nullptr;
    bool dropped = false, infoChosen = false, infoShown = false, managerChosen = false, managerShown = false;
    bool asked = false, chosen = false;
    bool modifiedAfterInfo = true;
    std::string commentAfterInfo;
    std::vector<double> saved;
    tqtest::StepRunner run;
    run.steps = {
        tqtest::ConnectedStep(),
        {"the log dropped on the dashboard opens", 5000,
         [&] {
             if (!dropped) tqtest::DropOnDashboard({path});
             dropped = true;
             w = tq::LogWindows().fileHead;
             return w && w->Document()->filePath == path && w->isVisible();
         }},
        {"Sessions > Edit Session Info closed with OK", 5000,
         [&] {
             if (!infoChosen) {
                 tqtest::WhenShown<tq::CSessionInfoDlg>([&](tq::CSessionInfoDlg& dlg) {
                     infoShown = true;
                     Shot(dlg, "session-info-e2e.png");
                     dlg.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
                 });
                 infoChosen = tqtest::ChooseLater(w->MenuBar(), tq::kCmdSessionInfo);
                 return false;
             }
             if (!infoShown) return false;
             commentAfterInfo = w->CurrentSession()->comment;
             modifiedAfterInfo = w->Modified() != 0;
             return tqtest::NoDialogRunning();
         }},
        {"Channels > Smooth Channel: Volts_1 to 3, Aux_7 to 2", 5000,
         [&] {
             tq::SessionRecord* s = w->CurrentSession();
             if (s->smoothing[0] != 3) SmoothThroughTheMenu(w, 0, 3);
             else if (s->smoothing[1] != 2) SmoothThroughTheMenu(w, 1, 2);
             return s->smoothing[0] == 3 && s->smoothing[1] == 2;
         }},
        {"Templates > Template Manager saves the layout", 5000,
         [&] {
             if (!managerChosen) {
                 tqtest::WhenShown<tq::CTemplateManagerDlg>([&](tq::CTemplateManagerDlg& dlg) {
                     managerShown = true;
                     Shot(dlg, "template-manager-e2e.png");
                     dlg.NameEdit()->setText(QString::fromUtf8("Prüf Layout"));
                     dlg.SaveButton()->click();
                     dlg.accept();
                 });
                 managerChosen = tqtest::ChooseLater(w->MenuBar(), tq::kCmdTemplateManager);
                 return false;
             }
             if (!managerShown || !tqtest::NoDialogRunning()) return false;
             saved = TemplateSeconds(path, kTemplate);
             return true;
         }},
        {"other widths, then the template from the Templates menu for the current session", 5000,
         [&] {
             tq::SessionRecord* s = w->CurrentSession();
             if (!chosen) {
                 // One slider move a turn: the window smooths after the slider returns.
                 if (s->smoothing[0] != 0) {
                     SmoothThroughTheMenu(w, 0, 0);
                     return false;
                 }
                 if (s->smoothing[1] != 5) {
                     SmoothThroughTheMenu(w, 1, 5);
                     return false;
                 }
                 QAction* item = nullptr;
                 for (int id = tq::kTemplateMenuFirst; id <= tq::kTemplateMenuLast && !item; ++id) {
                     for (QAction* top : w->MenuBar()->actions())
                         if (top->menu()) Q_EMIT top->menu()->aboutToShow();
                     QAction* a = tqtest::FindItem(w->MenuBar(), id);
                     if (a && a->text() == QString::fromUtf8("Prüf Layout")) item = a;
                 }
                 if (!item) return false;
                 tqtest::WhenShown<tq::CSmoothProfileDlg>([&](tq::CSmoothProfileDlg& dlg) {
                     asked = true;
                     dlg.findChild<QPushButton*>(QString::number(tq::kProfileCurrentSession))->click();
                 });
                 chosen = tqtest::ChooseLater(w->MenuBar(), item->data().toInt());
                 return false;
             }
             return asked && s->smoothing[0] == 3 && s->smoothing[1] == 2;
         }},
        {"File > Save keeps it", 5000,
         [&] { return tqtest::Choose(w->MenuBar(), tq::kCmdSave) && !w->Modified(); }},
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(commentAfterInfo, kComment);
    EXPECT_FALSE(modifiedAfterInfo);
    // By hand: 3 x 0.08192 s and 2 x 0.08192 s, the half-widths in seconds.
    ASSERT_EQ(saved.size(), 2u);
    EXPECT_DOUBLE_EQ(saved[0], 0.24576);
    EXPECT_DOUBLE_EQ(saved[1], 0.16384);
}
