// Trakmere3's start-up against the chain simulator when the chain differs
// from the channels of the last run: the chain's notice reaches the dashboard
// whether it comes before the dashboard exists (a first start from the old
// meter's key, autoconnecting while a start-up message is read) or after it
// (a later start connected through the menus to a longer chain). Each exit
// stores the chain that was connected, and the options chosen in the menus.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "MenuBarChoice.h"
#include "SerialConnectionDlg.h"
#include "SimulatedChain.h"
#include "acquisition/AcquisitionThread.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardDialogs.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/GaugeSet.h"
#include "dashboard/GaugeWnd.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogCommands.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"

namespace {

namespace dash = tq::dash;
using dash::TheDashboard;

// Answers every message as Enter would; the message about missing unit
// conversions comes between the autoconnect and the dashboard, and while the
// user reads it the chain has long answered.
class ReadingUser final : public tq::MessageSink {
public:
    std::atomic<bool> readConversionsMessage{false};
    tq::MsgResult ShowMessage(const tq::MessageRequest& request) override {
        if (request.text.rfind("File 'Conversions.txt' not found", 0) == 0) {
            QThread::msleep(1000); // well past the chain query's time-out
            readConversionsMessage = true;
        }
        return tq::DefaultAnswer(request.buttons);
    }
    std::optional<std::string> Prompt(const tq::PromptRequest&) override { return std::nullopt; }
};

// Device channels of the live document; -1 while it shows the old meter's
// default set.
int LiveDeviceChannels() {
    tq::CLogDocument* doc = tq::LiveDocument();
    if (!doc) return 0;
    std::lock_guard<std::recursive_mutex> lock(doc->lock);
    int n = 0;
    for (int i = 0; i < tq::kAnalogChannelSlots; ++i)
        if (tq::CChannel* c = doc->Analog(i); c && !c->IsComputed()) {
            if (c->name == "VQ1_O2") return -1;
            ++n;
        }
    return n;
}

uint32_t StoredChainCount() {
    tq::RegistryKey key, znx;
    if (!key.Open(tq::SettingsKeyName()) || !key.OpenSubKey("ZNX", &znx)) return 0;
    return znx.ReadDword("LogChainCount").value_or(0);
}

void Later(std::function<void()> f) { QTimer::singleShot(0, std::move(f)); }

// A first start: the simulator runs and only the old meter's key is there,
// naming its port and autoconnecting. Use with ASSERT_NO_FATAL_FAILURE.
void FirstStartOnOldMeterKey(QProcess& sim, const std::string& registry, const std::string& settings) {
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry, settings));
    ASSERT_TRUE(tq::RegistryKey::DeleteKey(tq::SettingsKeyName()));
    tq::RegistryKey legacy;
    ASSERT_TRUE(legacy.Create(tq::LegacyMeterKeyName()));
    const uint8_t port[4] = {1, 0, 0, 0}, on = 1;
    ASSERT_EQ(legacy.WriteBinary("default_ser_port", port, 4), tq::RegResult::Ok);
    ASSERT_EQ(legacy.WriteBinary("autoconnect", &on, 1), tq::RegResult::Ok);
}

bool ChooseLater(int id) {
    if (!TheDashboard()) return false;
    Later([id] { tqtest::Choose(TheDashboard()->Menus()->MenuBar(), id); });
    return true;
}

} // namespace

TEST(StartupEndToEnd, ChainNoticeBeforeAndAfterTheDashboardExists) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqsue2ereg"), settings("tqsue2eset");
    ReadingUser user;
    tq::ScopedMessageSink scope(&user);

    // First start: only the old meter's key, which names the port and autoconnects.
    {
        QProcess sim;
        ASSERT_NO_FATAL_FAILURE(FirstStartOnOldMeterKey(sim, registry.path(), settings.path()));

        tqtest::StepRunner run;
        run.steps = {
            {"autoconnected on the old meter's port", 15000,
             [] { return TheDashboard() && tq::Acquisition().chainOnline.load() && TheDashboard()->DataShown(); }},
            {"the chain's channels replace the default set", 5000, [] { return LiveDeviceChannels() == 11; }},
            // The chain brings devices the old meter's set did not have: the wizard offers them.
            {"the channel wizard for the new devices, closed", 8000,
             [] {
                 auto* w = dynamic_cast<tq::CChanwizard*>(QApplication::activeModalWidget());
                 if (!w) return false;
                 Later([w] { w->reject(); });
                 return true;
             }},
            {"its dials show live values", 8000,
             [] {
                 std::vector<float> values;
                 if (!tqtest::LiveGaugeValues(&values)) return false;
                 if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR"))
                     TheDashboard()->grab().save(QString(dir) + "/startup-chain-notice-e2e.png");
                 return true;
             }},
            {"US units", 3000, [] { return ChooseLater(dash::kCmdUnitsUs); }},
            {"extended mixture range", 3000, [] { return ChooseLater(dash::kCmdExtendedMixture); }},
            {"fuel ratio not from the device", 3000, [] { return ChooseLater(dash::kCmdFuelFromDevice); }},
            {"full screen allowed", 3000, [] { return ChooseLater(dash::kCmdFullScreenAllowed); }},
            {"options taken", 3000, [] { return TheDashboard()->NoFullscreen() == 0; }},
        };
        EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
        EXPECT_EQ(run.failed, "");
        EXPECT_TRUE(user.readConversionsMessage.load()) << "the notice was meant to come before the dashboard";
        EXPECT_EQ(StoredChainCount(), 11u);
        EXPECT_EQ(tq::ReadSettingByte("autoconnect", 0), 1);
        EXPECT_EQ(tq::ReadSettingInt("default_ser_port", 0), 1);
        // What the menus chose, not what the start found.
        EXPECT_EQ(tq::ReadSettingInt("PreferenceCalc", -1), 1);
        EXPECT_EQ(tq::ReadSettingInt("extendedLambda", -1), 1);
        EXPECT_EQ(tq::ReadSettingInt("autoafr", -1), 0);
        EXPECT_EQ(tq::ReadSettingInt("Nofullscreen", -1), 0);
    }

    // A later start on a longer chain, connected through the menus once the dashboard is up.
    {
        QProcess sim;
        ASSERT_NO_FATAL_FAILURE(
            tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), {"--chain", "0:6,9:5,9:5"}));
        ASSERT_TRUE(tq::WriteSettingByte("autoconnect", 0));
        tqtest::StepRunner run;
        run.onFail = [] {
            if (QWidget* m = QApplication::activeModalWidget()) m->close();
            if (auto* d = TheDashboard()) d->close();
        };
        run.steps = {
            {"up with the last run's channels", 15000,
             [] { return TheDashboard() && TheDashboard()->isVisible() && LiveDeviceChannels() == 11; }},
            {"Connect...", 3000, [] { return ChooseLater(dash::kCmdConnect); }},
            {"connect dialog", 5000,
             [] {
                 auto* dlg = dynamic_cast<tq::CSerialConnectionDlg*>(QApplication::activeModalWidget());
                 if (!dlg) return false;
                 Later([dlg] { dlg->connectButton()->click(); });
                 return true;
             }},
            {"the longer chain's channels", 15000, [] { return LiveDeviceChannels() == 16; }},
        };
        EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
        EXPECT_EQ(run.failed, "");
        EXPECT_EQ(StoredChainCount(), 16u);
    }
}

namespace {

// What a user meets at a first start, answered the way a user would: every
// message read and confirmed, the chain wizard finished, "No gauges
// defined" answered with "Auto define" once it is the window in front.
class FirstStartUser {
public:
    FirstStartUser() {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Look(); });
        m_timer.start(50);
    }
    int questions = 0;                 // "No gauges defined" dialogs seen
    bool questionWithWizard = false;   // one was open while the wizard was
    bool wizardFinished = false;
    bool questionBeforeWizardEnded = false;

private:
    void Look() {
        std::vector<dash::CNoGaugesDlg*> open;
        tq::CChanwizard* wizard = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* q = dynamic_cast<dash::CNoGaugesDlg*>(w)) open.push_back(q);
            if (auto* z = dynamic_cast<tq::CChanwizard*>(w)) wizard = z;
            if (auto* box = qobject_cast<QMessageBox*>(w))
                Later([box = QPointer<QMessageBox>(box)] {
                    if (box) box->accept();
                });
        }
        for (dash::CNoGaugesDlg* q : open)
            if (m_seen.insert(q).second) {
                ++questions;
                if (wizard) questionWithWizard = true;
                if (!wizardFinished) questionBeforeWizardEnded = true;
            }
        if (wizard && !m_finishing) {
            m_finishing = true;
            Later([this, wizard] {
                wizard->accept();
                wizardFinished = true;
                m_finishing = false;
            });
        } else if (!wizard && !open.empty() && QApplication::activeModalWidget() == open.back() && !m_answering) {
            m_answering = true;
            dash::CNoGaugesDlg* q = open.back();
            if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR"))
                q->grab().save(QString(dir) + "/first-start-question-e2e.png");
            Later([this, q] {
                q->accept();  // "Auto define"
                m_answering = false;
            });
        }
    }
    QTimer m_timer;
    std::set<void*> m_seen;
    bool m_finishing = false;
    bool m_answering = false;
};

// A failed run: the open dialogs closed, then the dashboard.
void CloseEverything() {
    for (int i = 0; i < 4; ++i)
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
    if (auto* d = TheDashboard()) d->close();
}

// The first start's questions answered: gauges defined, then a quiet second with no other question.
std::vector<tqtest::StepRunner::Step> FirstQuestionSteps(FirstStartUser& user, QElapsedTimer& quiet) {
    return {
        {"wizard finished and gauges defined", 25000,
         [&user] {
             return TheDashboard() && TheDashboard()->isVisible() && user.wizardFinished && user.questions > 0 &&
                    tqtest::NoDialogRunning() && TheDashboard()->Gauges()->WindowCount() > 0;
         }},
        {"no second question", 2500,
         [&quiet] {
             if (!quiet.isValid()) quiet.start();
             return quiet.elapsed() > 1000 && tqtest::NoDialogRunning();
         }},
    };
}

// The check of a command in a menu bar once its menus have opened.
bool Checked(QMenuBar* bar, int id) {
    for (QAction* top : bar->actions())
        if (top->menu()) Q_EMIT top->menu()->aboutToShow();
    QAction* a = tqtest::FindItem(bar, id);
    return a && a->isChecked();
}

} // namespace

// A first start that connects to a chain with new devices: the chain wizard
// comes first, "No gauges defined" is asked once after it, and the mixture
// display ticked in the dashboard's menu is the one its gauges and the log
// window show.
TEST(StartupEndToEnd, FirstStartAsksForGaugesOnceAfterTheWizard) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqfse2ereg"), settings("tqfse2eset"), logs("tqfse2elog");
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(FirstStartOnOldMeterKey(sim, registry.path(), settings.path()));
    // The program's own dialogs, as a user sees them.
    unsetenv("TRAKMERE_HEADLESS_MESSAGES");
    FirstStartUser user;

    tq::CLogGraphDlg* window = nullptr;
    QElapsedTimer quiet;
    bool dashboardLambda = false, logLambda = false, channelsLambda = false;
    tqtest::StepRunner run;
    run.onFail = CloseEverything;
    run.steps = FirstQuestionSteps(user, quiet);
    run.steps.insert(run.steps.end(), {
        {"showing live values", 8000, [] { return TheDashboard()->DataShown(); }},
        {"realtime log from the dashboard's menu", 3000,
         [&] {
             if (!tqtest::Choose(TheDashboard()->Menus()->MenuBar(), dash::kCmdNewRealtimeLog)) return false;
             window = tq::LogWindows().realtime;
             return window != nullptr;
         }},
        {"the mixture display as both menus and the channels tell", 3000,
         [&] {
             dashboardLambda = Checked(TheDashboard()->Menus()->MenuBar(), dash::kCmdMixtureLambda);
             logLambda = Checked(window->MenuBar(), tq::kCmdMixtureLambda);
             std::lock_guard<std::recursive_mutex> lock(tq::LiveDocument()->lock);
             int mixture = 0, lambda = 0;
             for (int i = 0; i < tq::kAnalogChannelSlots; ++i)
                 if (tq::CChannel* c = tq::LiveDocument()->Analog(i); c && c->IsMixture())
                     ++mixture, lambda += c->kind == znx::kKindLambda;
             channelsLambda = lambda == mixture;
             return mixture > 0;
         }},
        tqtest::SaveAndCloseLogStep(window, logs.path() + "/first.log"),
    });
    EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(user.questions, 1);
    EXPECT_FALSE(user.questionWithWizard);
    EXPECT_FALSE(user.questionBeforeWizardEnded);
    EXPECT_EQ(dashboardLambda, channelsLambda);
    EXPECT_EQ(logLambda, channelsLambda);
}

namespace {

// Whether every gauge definition in use has one window, each on a channel of
// the live document, with no window on the panel beyond them and no two
// definitions sharing an id.
bool OneLiveWindowPerDefinition(std::string* why) {
    dash::CGaugeSet* set = TheDashboard()->Gauges();
    std::set<int32_t> ids;
    int defined = 0;
    for (int i = 0; i < set->Count(); ++i)
        if (set->Definitions()[i].kind != dash::kGaugeEmpty) ++defined, ids.insert(set->Definitions()[i].id);
    int onPanel = 0;
    for (QObject* o : TheDashboard()->Panel()->children())
        if (auto* w = dynamic_cast<dash::CGaugeWnd*>(o); w && w->isVisible()) ++onPanel;
    int live = 0;
    for (int i = 0; i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_channel && set->Document()->FindAnalog(w->m_channel->Name().c_str()) == w->m_channel)
            ++live;
    *why = std::to_string(defined) + " definitions (" + std::to_string(ids.size()) + " ids), " +
           std::to_string(set->WindowCount()) + " windows, " + std::to_string(onPanel) + " on the panel, " +
           std::to_string(live) + " on live channels";
    return defined > 0 && int(ids.size()) == defined && set->WindowCount() == defined && onPanel == defined &&
           live == defined;
}

// A left-button drag on the panel, as the user moves a gauge.
void Drag(QWidget* panel, const QPoint& from, const QPoint& to) {
    auto send = [panel](QEvent::Type type, const QPoint& at, Qt::MouseButtons buttons) {
        QMouseEvent e(type, at, panel->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QApplication::sendEvent(panel, &e);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
}

} // namespace

// The first start as the program's own run script gives it: a fresh settings
// store naming the chain's port, autoconnect on, the sample conversions in
// place. The chain's wizard comes first and renames the channels; "No gauges
// defined" is asked once, after it, and the gauges it defines are the only
// ones on the panel, each on a live channel.
TEST(StartupEndToEnd, FirstStartWithAutoconnectAsksOnceForGaugesOnTheNamedChannels) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqfrreg"), settings("tqfrset");
    QProcess sim;
    // The chain describes itself later than the dashboard is up and later than a
    // frame or two, as a real chain may behind a slow adapter or on a busy machine.
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), {"--slow", "700"}));
    tqtest::ShowChainWizard(true);
    ASSERT_TRUE(std::filesystem::copy_file(std::string(std::getenv("TRAKMERE_SOURCE_DIR")) +
                                               "/logger/formula/data/Conversions.txt",
                                           settings.path() + "/Conversions.txt"));
    unsetenv("TRAKMERE_HEADLESS_MESSAGES");
    FirstStartUser user;

    QElapsedTimer quiet;
    std::string before, after;
    bool wholeBefore = false, wholeAfter = false, defaultNames = true;
    tqtest::StepRunner run;
    run.onFail = CloseEverything;
    run.steps = FirstQuestionSteps(user, quiet);
    run.steps.insert(run.steps.end(), {
        {"one window per gauge, each on a live channel", 3000,
         [&] {
             wholeBefore = OneLiveWindowPerDefinition(&before);
             dash::CGaugeSet* set = tqtest::DashboardGauges();
             if (!tqtest::GaugeWindowsBuilt(set)) return false;
             defaultNames = false;
             for (int i = 0; i < set->WindowCount(); ++i)
                 if (set->Window(i)->m_channel->Name().rfind("VQ1_", 0) == 0) defaultNames = true;
             return wholeBefore;
         }},
        {"a gauge moved with the mouse", 3000,
         [&] {
             auto* w = tqtest::GaugeWindowsBuilt(tqtest::DashboardGauges()) ? tqtest::DashboardGauges()->Window(0) : nullptr;
             if (!w) return false;
             const dash::GRect r = w->WindowRect();
             const QPoint from(r.centreX(), r.centreY());
             Drag(TheDashboard()->Panel(), from, from + QPoint(r.width() / 3, r.height() / 4));
             return w->WindowRect().left != r.left;
         }},
        {"still one window per gauge", 3000,
         [&] {
             wholeAfter = OneLiveWindowPerDefinition(&after);
             if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR"))
                 TheDashboard()->grab().save(QString(dir) + "/first-start-gauge-moved-e2e.png");
             return true;
         }},
    });
    EXPECT_EQ(tqtest::RunTrakmere3(*app, run, sim), 0);
    EXPECT_EQ(run.failed, "");
    EXPECT_EQ(user.questions, 1);
    EXPECT_FALSE(user.questionWithWizard);
    EXPECT_FALSE(user.questionBeforeWizardEnded);
    EXPECT_TRUE(wholeBefore) << before;
    EXPECT_TRUE(wholeAfter) << after;
    EXPECT_FALSE(defaultNames) << "gauges on the chain's default names";
}

namespace {

// Sends the program a termination signal while it shows its first message,
// long before the dashboard.
class TerminatingUser final : public tq::MessageSink {
public:
    std::atomic<int> signalled{0};
    tq::MsgResult ShowMessage(const tq::MessageRequest& request) override {
        if (signalled++ == 0) std::raise(SIGTERM);
        return tq::DefaultAnswer(request.buttons);
    }
    std::optional<std::string> Prompt(const tq::PromptRequest&) override { return std::nullopt; }
};

} // namespace

// A termination signal before the dashboard is shown still ends the program
// through its exit sequence: settings and the dashboard's layout are stored.
TEST(StartupEndToEnd, TerminationBeforeTheDashboardTakesTheNormalExit) {
    QApplication* app = tqtest::TestApplication();
    tqtest::TempDir registry("tqsigreg"), settings("tqsigset");
    setenv("TRAKMERE_REGISTRY_DIR", registry.path().c_str(), 1);
    setenv("TRAKMERE_SETTINGS_DIR", settings.path().c_str(), 1);
    setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
    // No device: the start-up says so before the dashboard exists.
    setenv("TRAKMERE_COMPORTS", "1=/nonexistent/tty-none", 1);
    TerminatingUser user;
    tq::ScopedMessageSink scope(&user);
    const int rc = tq::RunLogger(*app, {"Trakmere3"});
    unsetenv("TRAKMERE_COMPORTS");
    unsetenv("TRAKMERE_HEADLESS_MESSAGES");
    EXPECT_EQ(rc, 0);
    EXPECT_GE(user.signalled.load(), 1);
    EXPECT_EQ(TheDashboard(), nullptr);
    EXPECT_EQ(tq::ReadSettingInt("PreferenceCalc", -1), 0);
    EXPECT_TRUE(std::filesystem::exists(settings.path() + "/DashTemplates"));
}
