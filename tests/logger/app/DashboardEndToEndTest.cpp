// Trakmere3 driven through its dashboard's menus: started with no device,
// connected once the chain simulator runs, disconnected and connected again,
// a realtime log recorded, a GK-32 file imported, a saved log played back
// through the gauges, and a gauge added and edited. Screenshots of the
// dashboard with its File menu open and of the playback window are written
// beside the tests.
#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "SerialConnectionDlg.h"
#include "SimulatedChain.h"
#include "acquisition/AcquisitionThread.h"
#include "app/FileOpening.h"
#include "app/LiveDashboard.h"
#include "app/LogWindowWiring.h"
#include "dashboard/DocumentGaugeSet.h"
#include "app/PlaybackWiring.h"
#include "chanconfig/widgets/InConfigure.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/GaugeKindWidgets.h"
#include "dashboard/GaugeSetupDlg.h"
#include "dashboard/GaugeTracker.h"
#include "dashboard/PlaybackDlg.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/LogGraphDlg.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

using tq::dash::TheDashboard;
using tqtest::GaugesOfKind;
namespace dash = tq::dash;

// Queues f to run once control is back in the event loop. A dialog or menu opened by f then runs
// its own loop there, and the step that called Later has already returned instead of being held
// inside that loop.
void Later(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

// A menu command as the user gives it: through the item, once the menu has set its state.
bool Trigger(int id) {
    // An id with no action gives false. ApplyStates comes before isEnabled, so the enabled flag
    // reflects the current state: Connect... is greyed while connected, for example. A disabled
    // item returns false and is not fired, so the step is tried again.
    QAction* a = TheDashboard()->Menus()->Action(id);
    if (!a) return false;
    TheDashboard()->Menus()->ApplyStates();
    if (!a->isEnabled()) return false;
    // Triggered later because the command may open a modal dialog, which a later step then finds
    // with Modal.
    Later([a] { a->trigger(); });
    return true;
}

// The active modal widget as a T. It is null when nothing modal is up or the modal is another
// type, and the calling step then returns false and waits.
template <class T>
T* Modal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

// Chooses a file in the open file dialog and accepts it.
bool ChooseFile(const std::string& path) {
    // Returns false until a file dialog is the active modal, so the step keeps waiting while the
    // dialog opens.
    auto* fd = Modal<QFileDialog>();
    if (!fd) return false;
    // Typed into the name field, as the folder's listing fills in later.
    auto* name = fd->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) return false;
    // The whole path goes into the name field, so which folder the dialog is showing does not
    // matter.
    name->setText(QString::fromStdString(path));
    // accept is called by name through the meta-object. It is queued so the dialog's own loop
    // returns after this step has finished.
    Later([fd] { QMetaObject::invokeMethod(fd, "accept"); });
    return true;
}

// A file window, or the realtime one that a log with the live channels becomes.
tq::CLogGraphDlg* FileWindowOn(const std::string& path) {
    // Paths are compared in canonical form, so two spellings of one file match. The realtime
    // window is checked first, then the list of file windows from fileHead through Next. Null
    // means no window has the file yet.
    if (tq::CLogGraphDlg* w = tq::LogWindows().realtime;
        w && tq::CanonicalPath(w->Document()->filePath) == tq::CanonicalPath(path))
        return w;
    for (tq::CLogGraphDlg* w = tq::LogWindows().fileHead; w; w = w->Next())
        if (tq::CanonicalPath(w->Document()->filePath) == tq::CanonicalPath(path)) return w;
    return nullptr;
}

// The gauge windows the panel holds, as the user sees them: the gauge set's
// and any that outlived it.
int GaugeWidgetsOnPanel() {
    // Counts the panel's visible CGaugeWnd children, apart from the gauge set's own count. A
    // window left behind by a rebuild therefore shows up as one too many, while hidden ones are
    // not counted.
    int n = 0;
    for (QObject* o : TheDashboard()->Panel()->children())
        if (auto* w = dynamic_cast<dash::CGaugeWnd*>(o); w && w->isVisible()) ++n;
    return n;
}

// A double click as the user makes it: press, release, double click, release.
void DoubleClick(QWidget* w, const QPoint& at) {
    // Click gives the first press and release. The double-click event carries the left button as
    // held, and the closing release carries no buttons.
    tqtest::Click(w, at);
    const QPoint global = w->mapToGlobal(at);
    QMouseEvent dbl(QEvent::MouseButtonDblClick, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &dbl);
    QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// Selects the first gauge of the kind alone, as a click would.
bool SelectFirstOfKind(int kind) {
    // Returns false while the windows are not built yet, so the step retries.
    dash::CGaugeSet* set = tqtest::DashboardGauges();
    if (!tqtest::GaugeWindowsBuilt(set)) return false;
    // Every window is unselected first, so exactly one is selected afterwards. If no gauge has the
    // kind, all are left unselected and the result is false.
    for (int i = 0; i < set->WindowCount(); ++i) set->Window(i)->SetTracker(0);
    for (int i = 0; i < set->WindowCount(); ++i)
        if (set->Window(i)->m_definition->kind == kind) {
            set->Window(i)->SetTracker(1);
            return true;
        }
    return false;
}

// Only saves when TRAKMERE_BINARY_DIR is set; otherwise the image is dropped. The file goes to
// that folder under the given name.
void Save(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR")) image.save(QString(dir) + "/" + name);
}

} // namespace

// Steps run in order. Each has a name, a timeout in milliseconds and a check that is asked again
// until it returns true. The lambdas share the locals below by reference, so one step's result
// feeds the later ones.
TEST(DashboardEndToEnd, EveryCommandThroughTheMenus) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqdme2ereg"), settings("tqdme2eset"), logs("tqdme2elog");
    // These variables are set before any setting is written below and before Trakmere3 is run.
    setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
    setenv("TRAKMERE_SETTINGS_DIR", settings.path().c_str(), 1);
    setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
    // No device at start: the only port named does not exist.
    setenv("TRAKMERE_COMPORTS", "1=/nonexistent/tty-none", 1);
    {
        tq::RegistryKey key;
        // The settings key must exist before its value can be written; failing to create it stops
        // the test.
        ASSERT_TRUE(key.Create(tq::SettingsKeyName()));
        // Larger selection handles than the 7-pixel default.
        ASSERT_EQ(key.WriteDword("GaugeHandleSize", 10), tq::RegResult::Ok);
    }
    // Port 1 is the one named in TRAKMERE_COMPORTS. With autoconnect written as 0, the first step
    // expects acquisition to be idle (runState 0).
    ASSERT_TRUE(tq::WriteSettingInt("default_ser_port", 1));
    ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 0));
    tqtest::ShowChainWizard(false);
    const std::string q32 = logs.path() + "/logger.q32";
    // The simulator writes a logger file of 60 frames in two sessions and must exit with 0. The
    // two sessions are what the session-tab step later needs.
    ASSERT_EQ(QProcess::execute(QString::fromStdString(tqtest::Bin("tools/znxsim/znxsim")),
                                {"--write-q32", QString::fromStdString(q32), "--frames", "60", "--sessions", "2"}),
              0);
    // Path the realtime recording is saved under, then opened again through Open File Log....
    const std::string saved = logs.path() + "/recorded.log";

    QProcess sim;
    QElapsedTimer clock;
    tq::CLogGraphDlg* savedWindow = nullptr;
    dash::CPlaybackDlg* playback = nullptr;
    // Window and gauge counts taken before Add new gauge..., for comparing after the add and after
    // the edit.
    int gaugesBefore = 0, barsBefore = 0;
    bool menuShot = false, playbackShot = false, wentOffline = false;
    // Used for both connects. It waits until the dialog is up and its port list has at least one
    // entry, then clicks Connect from the event loop.
    auto connectThroughDialog = [] {
        auto* dlg = Modal<tq::CSerialConnectionDlg>();
        if (!dlg || dlg->portCombo()->count() < 1) return false;
        Later([dlg] { dlg->connectButton()->click(); });
        return true;
    };
    tqtest::StepRunner run;
    // On a failed step, any modal and the dashboard are closed so nothing stays open waiting on
    // input.
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = TheDashboard()) d->close();
    };
    run.steps = {
        {"dashboard up without a device", 15000,
         [] { return TheDashboard() && TheDashboard()->isVisible() && tq::Acquisition().runState.load() == 0; }},
        {"File menu open", 3000,
         [&] {
             // The first call pops the menu up just below the menu bar and returns false. A later
             // call finds it visible and takes the shot.
             QMenu* file = TheDashboard()->Menus()->Popup(dash::kPopupFile);
             if (!file->isVisible()) {
                 file->popup(TheDashboard()->mapToGlobal(QPoint(0, TheDashboard()->Menus()->MenuBar()->height())));
                 return false;
             }
             // The dashboard's grab does not contain the popup, a separate window, so the menu's
             // own grab is painted onto it at the menu bar's height.
             QImage shot = TheDashboard()->grab().toImage();
             QPainter p(&shot);
             p.drawPixmap(0, TheDashboard()->Menus()->MenuBar()->height(), file->grab());
             p.end();
             Save(shot, "dashboard-menu-e2e.png");
             menuShot = true;
             // Closed so later commands do not run with a popup open.
             file->close();
             return true;
         }},
        {"simulator runs, Connect...", 5000,
         [&] {
             // The simulator is started in pty mode. Its output is read line by line until one
             // begins with "PTY "; the rest of that line, from character 4 on, is the device path.
             tqtest::StartEndingWithParent(sim, QString::fromStdString(tqtest::Bin("tools/znxsim/znxsim")), {"--pty"});
             if (!sim.waitForStarted(3000)) return false;
             std::string pty;
             while (pty.empty() && sim.waitForReadyRead(3000))
                 while (sim.canReadLine())
                     if (QByteArray line = sim.readLine().trimmed(); line.startsWith("PTY ")) pty = line.mid(4).toStdString();
             // Port 1 now names the simulator's pty, ahead of the connect dialog listing its
             // ports. An empty pty or a disabled Connect... returns false.
             setenv("TRAKMERE_COMPORTS", ("1=" + pty).c_str(), 1);
             return !pty.empty() && Trigger(dash::kCmdConnect);
         }},
        {"connect dialog", 5000, connectThroughDialog},
        {"connected and showing", 15000, [] { return tqtest::ChainChannelsBuilt(1) && TheDashboard()->DataShown(); }},
        {"Disconnect", 3000,
         [&] {
             // "Connect..." is greyed while connected; the toolbar button and Ctrl+L disconnect.
             TheDashboard()->Menus()->ApplyStates();
             // Waits until Connect... is greyed and the toolbar button is checked, both signs of a
             // live connection, before triggering the button to disconnect.
             if (TheDashboard()->Menus()->Action(dash::kCmdConnect)->isEnabled()) return false;
             QAction* button = TheDashboard()->Menus()->Button(dash::kBtnConnect);
             if (!button->isChecked()) return false;
             Later([button] { button->trigger(); });
             return true;
         }},
        {"disconnected without a loss dialog", 8000,
         [&] {
             // Kept for the final check. It needs acquisition stopped, no data shown and no dialog
             // up, so a connection-loss dialog would leave it false.
             wentOffline = tq::Acquisition().runState.load() == 0 && !TheDashboard()->DataShown() &&
                           tqtest::NoDialogRunning();
             return wentOffline;
         }},
        {"Connect... again", 3000, [] { return Trigger(dash::kCmdConnect); }},
        {"connect dialog again", 5000, connectThroughDialog},
        {"connected again", 15000, [] { return tqtest::ChainChannelsBuilt(2) && TheDashboard()->DataShown(); }},
        {"New Realtime Log...", 5000, [] { return Trigger(dash::kCmdNewRealtimeLog); }},
        {"recording", 5000,
         [&] {
             // Waits for a realtime window and the recording flag. The clock starts only here, so
             // the three seconds that follow count recording time.
             if (!tq::LogWindows().realtime || !tq::Acquisition().recording.load()) return false;
             clock.start();
             return true;
         }},
        {"the Logs menu lists it and recording greys the channels", 3000,
         [] {
             // ApplyStates is called before reading. The Logs menu must hold exactly the one
             // realtime item, and the Channels menu's entry must be disabled.
             auto* logsMenu = TheDashboard()->Menus()->Popup(dash::kPopupLogs);
             TheDashboard()->Menus()->ApplyStates();
             return logsMenu->actions().size() == 1 && logsMenu->menuAction()->isEnabled() &&
                    !TheDashboard()->Menus()->Popup(dash::kPopupChannels)->menuAction()->isEnabled();
         }},
        {"three seconds recorded and saved, window closed", 8000,
         [&] {
             // Recording is stopped before the path is set and the log saved. A failed save
             // returns false, and the window is closed only after saving.
             if (clock.elapsed() < 3000) return false;
             tq::CLogGraphDlg* w = tq::LogWindows().realtime;
             w->OnStopRecording();
             w->Document()->SetFilePath(saved);
             if (!tq::LogWindowEnv().save(*w)) return false;
             w->close();
             return true;
         }},
        {"its Logs item went with it", 3000,
         [] {
             // Lets the close be handled before the Logs menu is read.
             QApplication::processEvents();
             return !tq::LogWindows().realtime &&
                    TheDashboard()->Menus()->Popup(dash::kPopupLogs)->actions().isEmpty();
         }},
        {"Import VQ-2 / GK-32 Log...", 3000, [] { return Trigger(dash::kCmdImportLoggerLog); }},
        {"logger file chosen", 5000, [&] { return ChooseFile(q32); }},
        {"imported into a file window", 10000, [&] { return FileWindowOn(tq::TwinLogPath(q32)) != nullptr; }},
        {"its playback follows the session chosen", 5000,
         [&] {
             // The import opens a window on TwinLogPath of the logger file, not on the file
             // itself. Two session tabs are needed, since playback's title should end "-1" at
             // first and "-2" once tab 1 is current.
             tq::CLogGraphDlg* w = FileWindowOn(tq::TwinLogPath(q32));
             if (!w->SessionTabs() || w->SessionTabs()->count() < 2) return false;
             w->Action(tq::CLogGraphDlg::kCmdPlayback)->trigger();
             auto* p = tq::PlaybackOf(w);
             if (!p || !p->windowTitle().endsWith("-1")) return false;
             w->SessionTabs()->setCurrentIndex(1);
             const bool second = p->windowTitle().endsWith("-2");
             p->close();
             return second;
         }},
        {"Open File Log...", 3000, [] { return Trigger(dash::kCmdOpenFileLog); }},
        {"saved log chosen", 5000, [&] { return ChooseFile(saved); }},
        {"saved log open", 10000,
         [&] {
             // Two Logs items: the imported log's window and this one.
             savedWindow = FileWindowOn(saved);
             return savedWindow && TheDashboard()->Menus()->Popup(dash::kPopupLogs)->actions().size() == 2;
         }},
        {"Playback", 5000,
         [&] {
             // PlaybackOf is cast to the dashboard's playback dialog. A panel narrower than 50
             // pixels is taken as not yet laid out, and the step returns false. The clock restarts
             // at Play to time playback.
             savedWindow->Action(tq::CLogGraphDlg::kCmdPlayback)->trigger();
             playback = static_cast<dash::CPlaybackDlg*>(tq::PlaybackOf(savedWindow));
             if (!playback || playback->Panel()->width() < 50) return false;
             playback->ToolButton(dash::CPlaybackDlg::kCmdPlay)->trigger();
             clock.restart();
             return playback->Playing();
         }},
        {"gauges follow the log", 5000,
         [&] {
             // The log's gauge set is only looked up once the cursor is past position 3 and a
             // second has played. Any window whose m_inactive is 0 counts as following the log.
             dash::CGaugeSet* set = playback->Cursor().Cursor() > 3 ? dash::GaugeSetOf(*savedWindow->Document()) : nullptr;
             if (!set || set->WindowCount() == 0 || clock.elapsed() < 1000) return false;
             for (int i = 0; i < set->WindowCount(); ++i)
                 if (set->Window(i) && set->Window(i)->m_inactive == 0) {
                     Save(playback->grab().toImage(), "playback-e2e.png");
                     playbackShot = true;
                     return true;
                 }
             return false;
         }},
        {"played to the end", 10000,
         [&] {
             // Done only when playing has stopped with the cursor at the end.
             if (playback->Playing()) return false;
             return playback->Cursor().AtEnd();
         }},
        {"a minimised log window takes its playback along", 3000,
         [&] {
             // Events are processed so the minimise reaches the playback window before its
             // visibility is read; showNormal below is checked the same way.
             savedWindow->showMinimized();
             QApplication::processEvents();
             return !playback->isVisible();
         }},
        {"and brings it back", 3000,
         [&] {
             savedWindow->showNormal();
             QApplication::processEvents();
             return playback->isVisible();
         }},
        {"playback closed, its place kept in the log", 3000,
         [&] {
             // After the close, the document must report valid window info at index 1.
             playback->close();
             return savedWindow->Document()->WindowInfoValid(1);
         }},
        {"Add new gauge...", 3000,
         [&] {
             gaugesBefore = TheDashboard()->Gauges()->WindowCount();
             barsBefore = GaugesOfKind(dash::kGaugeHorzBar);
             return Trigger(dash::kCmdAddGauge);
         }},
        {"a horizontal bar set up", 5000,
         [] {
             auto* dlg = Modal<dash::CGaugeSetupDlg>();
             if (!dlg) return false;
             // Cell 2 is the horizontal bar, as the count check after accepting confirms. The shot
             // is taken before the queued accept closes the dialog.
             dlg->ClickStyleCell(2);
             Save(dlg->grab().toImage(), "gauge-setup-e2e.png");
             Later([dlg] { dlg->accept(); });
             return true;
         }},
        {"the new gauge is on the dashboard", 5000,
         [&] {
             // Exactly one more gauge in all and one more horizontal bar.
             return TheDashboard()->Gauges()->WindowCount() == gaugesBefore + 1 &&
                    GaugesOfKind(dash::kGaugeHorzBar) == barsBefore + 1;
         }},
        {"its scale labels stand apart", 3000,
         [&] {
             // Labels are read after Render. Each label's span must start right of the previous
             // one's end: spans 0–20 then 25–45 pass, while 0–20 then 20–40 fail because 20 <= 20.
             dash::CGaugeSet* set = TheDashboard()->Gauges();
             for (int i = 0; i < set->WindowCount(); ++i)
                 if (auto* bar = dynamic_cast<dash::CHorzBarGauge*>(set->Window(i))) {
                     const QImage shot = bar->Render();
                     const auto& labels = bar->Labels();
                     if (labels.size() < 2) return false;
                     for (size_t k = 1; k < labels.size(); ++k)
                         if (labels[k].span.left <= labels[k - 1].span.right) return false;
                     Save(shot, "horizontal-bar-e2e.png");
                     return true;
                 }
             return false;
         }},
        {"Edit gauge...", 3000,
         [&] { return SelectFirstOfKind(dash::kGaugeHorzBar) && Trigger(dash::kCmdEditGauge); }},
        {"edited into a digital gauge", 5000,
         [] {
             // Cell numbers count from the visible top, so list position 3 is clicked at 3 minus
             // the scroll position: with ScrollPos 1, cell 2.
             auto* dlg = Modal<dash::CGaugeSetupDlg>();
             if (!dlg) return false;
             dlg->ClickStyleCell(3 - dlg->Model().ScrollPos());
             Later([dlg] { dlg->accept(); });
             return true;
         }},
        {"the edit shows, one window per gauge", 5000,
         [&] {
             // The edit keeps the total and takes the bar back to its old count. The panel must
             // show as many visible gauge windows as the set holds, none left from before the
             // edit.
             return TheDashboard()->Gauges()->WindowCount() == gaugesBefore + 1 &&
                    GaugesOfKind(dash::kGaugeHorzBar) == barsBefore && GaugesOfKind(dash::kGaugeDigital) >= 1 &&
                    GaugeWidgetsOnPanel() == gaugesBefore + 1;
         }},
        {"a double click on it", 3000,
         [&] {
             // The double click at the digital gauge's centre is queued, since it opens the setup
             // dialog modally.
             dash::CGaugeSet* set = TheDashboard()->Gauges();
             for (int i = 0; i < set->WindowCount(); ++i)
                 if (auto* w = dynamic_cast<dash::CGaugeWnd*>(set->Window(i));
                     w && w->m_definition->kind == dash::kGaugeDigital) {
                     const QPoint at = w->geometry().center();
                     Later([at] { DoubleClick(TheDashboard()->Panel(), at); });
                     return true;
                 }
             return false;
         }},
        {"only its mark changed, while a channel change rebuilds the gauges", 5000,
         [] {
             // A channel change is posted while the dialog is still open, and its accept is queued
             // after it. Both land together, and the next step checks no window was doubled.
             auto* dlg = Modal<dash::CGaugeSetupDlg>();
             if (!dlg) return false;
             dlg->MarkRadio(1)->click();
             // As a log window's channel configuration tells the dashboard.
             tq::PostChannelChanged(0);
             Later([dlg] { dlg->accept(); });
             return true;
         }},
        {"still one window per gauge", 5000,
         [&] {
             // Waits for the dialog to close and for panel and set to agree on the count.
             if (Modal<dash::CGaugeSetupDlg>() || GaugeWidgetsOnPanel() != gaugesBefore + 1 ||
                 TheDashboard()->Gauges()->WindowCount() != gaugesBefore + 1)
                 return false;
             Save(TheDashboard()->grab().toImage(), "gauge-edit-e2e.png");
             return true;
         }},
        {"the selected gauge's handles have the stored size", 3000,
         [] {
             // 10 is the GaugeHandleSize written at the start. Every digital gauge is selected so
             // its handles appear in the shot.
             if (dash::CGaugeTracker::HandleSize() != 10) return false;
             dash::CGaugeSet* set = tqtest::DashboardGauges();
             if (!tqtest::GaugeWindowsBuilt(set)) return false;
             for (int i = 0; i < set->WindowCount(); ++i)
                 if (set->Window(i)->m_definition->kind == dash::kGaugeDigital) set->Window(i)->SetTracker(1);
             Save(TheDashboard()->grab().toImage(), "gauge-handles-e2e.png");
             return true;
         }},
    };
    // run.failed holds the failed step's name and stays empty on success; the exit code must also
    // be 0.
    const int rc = tqtest::RunTrakmere3(*app, run, sim, 10000);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(menuShot);
    EXPECT_TRUE(playbackShot);
    EXPECT_TRUE(wentOffline);
    // The logger file's folder is remembered.
    EXPECT_EQ(tq::ReadSettingText("gk32dir"), logs.path());
}

namespace {

// A definition at a centre, 0.4 wide and high. A member (member nonzero) gets size 0 and shares
// its head's id, which joins it to that gauge.
dash::GaugeDefinition Gauge(int kind, const std::string& channel, int id, float cx, float cy, int member = 0) {
    dash::GaugeDefinition d = dash::EmptyDefinition();
    d.size = dash::kDefinitionBytes;
    d.kind = kind;
    d.zOrder = -1;
    d.id = id;
    d.width = d.height = member ? 0.0f : 0.4f;
    d.centreX = cx, d.centreY = cy;
    d.member = member;
    dash::SetName(d.channel, channel.c_str());
    return d;
}

// First analog slot of the live document whose channel has the name, or -1 when there is no live
// document or no such channel.
int LiveSlotNamed(const std::string& name) {
    tq::CLogDocument* live = tq::LiveDocument();
    for (int slot = 0; live && slot < tq::kAnalogChannelSlots; ++slot)
        if (const tq::CChannel* c = live->Analog(slot); c && c->name == name) return slot;
    return -1;
}

// A click of the button at a point of the widget.
void PressAndRelease(QWidget* w, const QPoint& at, Qt::MouseButton button) {
    // One press and one release of the button, with the button held only in the press.
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), button, button, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), button, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// A right button press in the middle of the first gauge of the kind, given
// from the event loop (a popup menu runs its own loop meanwhile).
bool RightPressOnGauge(int kind) {
    // The midpoint uses integer division: left 100 and right 301 give 200. Returns false when no
    // gauge has the kind.
    dash::CGaugeSet* set = tqtest::DashboardGauges();
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_definition->kind == kind) {
            const dash::GRect r = w->WindowRect();
            const QPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            Later([at] { PressAndRelease(TheDashboard()->Panel(), at, Qt::RightButton); });
            return true;
        }
    return false;
}

} // namespace

// A right click on a gauge configures its channel: a dial's at once, a
// multi-bar's from a menu of the channels it shows.
TEST(DashboardEndToEnd, RightClickOnAGaugeConfiguresItsChannel) {
    // Slot and page start at different values (-1 and -2), so a step that never ran cannot make
    // the final equality pass.
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqrce2ereg"), settings("tqrce2eset");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path()));

    std::string dialChannel;
    std::vector<std::string> barChannels;  // the multi-bar's, head first
    int dialSlot = -1, dialPage = -2, chosenSlot = -1, chosenPage = -2;
    QStringList entries, expected;
    tqtest::StepRunner run;
    run.onFail = [] {
        if (QWidget* p = QApplication::activePopupWidget()) p->close();
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = TheDashboard()) d->close();
    };
    run.steps = {
        {"live values arrive", 15000, [] {
             // Waits until the gauges get live values.
             std::vector<float> values;
             return tqtest::LiveGaugeValues(&values);
         }},
        {"a dial and a multi-bar", 3000,
         [&] {
             // Only non-computed analog channels are used, and at least four are needed.
             tq::CLogDocument* live = tq::LiveDocument();
             std::vector<const tq::CChannel*> ch;
             for (int i = 0; i < tq::kAnalogChannelSlots; ++i)
                 if (const tq::CChannel* c = live->Analog(i); c && !c->IsComputed()) ch.push_back(c);
             if (ch.size() < 4) return false;
             // The dial on a channel past the first, so that its slot is not 0.
             dialChannel = ch[2]->name;
             std::vector<dash::GaugeDefinition> d = {Gauge(dash::kGaugeDial, dialChannel, 1, -0.5f, 0.0f)};
             for (const tq::CChannel* c : ch)
                 if (c->unit == ch.back()->unit && barChannels.size() < 3) barChannels.push_back(c->name);
             if (barChannels.size() < 2) return false;
             d.push_back(Gauge(dash::kGaugeMultiBar, barChannels[0], 2, 0.5f, 0.0f));
             for (size_t i = 1; i < barChannels.size(); ++i)
                 d.push_back(Gauge(dash::kGaugeMultiBar, barChannels[i], 2, 0, 0, 1));
             // Dial and multi-bar are encoded into one block, loaded and rebuilt. Two windows in
             // all means the bar's members get none of their own; dialSlot must be above 0.
             const std::vector<uint8_t> block = dash::EncodeGaugeBlock(d.data(), int(d.size()));
             dash::CGaugeSet* set = TheDashboard()->Gauges();
             if (!set->LoadDefinitions(block.data(), block.size())) return false;
             TheDashboard()->RebuildGauges();
             dialSlot = LiveSlotNamed(dialChannel);
             // One "Configure <name>" entry is expected per bar channel.
             for (const std::string& n : barChannels) expected << QStringLiteral("Configure %1").arg(QString::fromStdString(n));
             return set->WindowCount() == 2 && dialSlot > 0;
         }},
        {"right click on the dial", 3000, [] { return RightPressOnGauge(dash::kGaugeDial); }},
        {"its channel's Configure Input page", 5000,
         [&] {
             // The page's index is recorded, then the page is rejected from the event loop.
             auto* page = Modal<tq::InConfigure>();
             if (!page) return false;
             dialPage = page->index();
             Later([page] { page->reject(); });
             return true;
         }},
        {"right click on the multi-bar", 3000,
         [] { return !Modal<QWidget>() && RightPressOnGauge(dash::kGaugeMultiBar); }},
        {"its menu of channels; the last one chosen", 5000,
         [&] {
             auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
             if (!menu || !menu->isVisible() || menu->actions().isEmpty()) return false;
             // The last entry is taken to configure the last bar channel, so its page is compared
             // with that channel's slot.
             for (QAction* a : menu->actions()) entries << a->text();
             Save(menu->grab().toImage(), "gauge-channels-menu-e2e.png");
             QAction* last = menu->actions().back();
             chosenSlot = LiveSlotNamed(barChannels.back());
             const QPoint at = menu->actionGeometry(last).center();
             Later([menu, at] { PressAndRelease(menu, at, Qt::LeftButton); });
             return true;
         }},
        {"the chosen channel's Configure Input page", 5000,
         [&] {
             // The index of the page opened from the menu choice.
             auto* page = Modal<tq::InConfigure>();
             if (!page) return false;
             chosenPage = page->index();
             Later([page] { page->reject(); });
             return true;
         }},
        {"nothing left open", 3000, [] { return !Modal<QWidget>() && !QApplication::activePopupWidget(); }},
    };
    const int rc = tqtest::RunTrakmere3(*app, run, sim, 10000);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(dialPage, dialSlot);
    // Both lists are sorted, so the entries are compared without regard to menu order.
    std::sort(entries.begin(), entries.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    EXPECT_EQ(chosenPage, chosenSlot);
}
