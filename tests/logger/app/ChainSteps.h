#pragma once
// Steps of end-to-end runs of Trakmere3 against a new chain simulator each:
// the chain's channels rebuilt and configured through the menus, the
// dashboard's gauges and placeholders, and pictures of the dashboard.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MenuBarChoice.h"
#include "SerialConnectionDlg.h"
#include "SimulatedChain.h"
#include "acquisition/AcquisitionThread.h"
#include "app/LiveDashboard.h"
#include "chanconfig/widgets/Chanwizard.h"
#include "chanconfig/widgets/InConfigure.h"
#include "dashboard/DashboardCommands.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/GaugeDefinition.h"
#include "dashboard/GaugeSet.h"
#include "document/AcquisitionState.h"
#include "document/LogDocument.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"

namespace tqtest {

using Step = StepRunner::Step;

template <class T>
inline T* Modal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

inline tq::LiveDashboard* Live() { return dynamic_cast<tq::LiveDashboard*>(tq::dash::TheDashboard()); }

// Chooses a dashboard command once the step has returned: what it opens is modal.
inline bool ChooseLater(int id) {
    if (!tq::dash::TheDashboard() || Modal<QWidget>()) return false;
    QTimer::singleShot(0, [id] {
        if (auto* dash = tq::dash::TheDashboard()) tqtest::Choose(dash->Menus()->MenuBar(), id);
    });
    return true;
}

// The live channel of a device input (device type, input number; with a
// device name, that device's), and its slot (0-95).
inline tq::CChannel* DeviceChannel(int type, int input, int* slot = nullptr, const char* device = nullptr) {
    tq::CLogDocument* doc = tq::LiveDocument();
    for (int i = 0; doc && i < tq::kAllChannelSlots; ++i)
        if (tq::CChannel* c = doc->SlotAt(i); c && !c->IsComputed() && c->deviceType == type &&
                                              c->deviceInput == input && (!device || c->deviceName == device)) {
            if (slot) *slot = i;
            return c;
        }
    return nullptr;
}

// The gauge window showing a channel of that name, or null.
inline tq::dash::GaugeWindowModel* GaugeOf(const std::string& name) {
    tq::dash::CGaugeSet* set = DashboardGauges();
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_channel && w->m_channel->Name() == name) return w;
    return nullptr;
}

inline int Placeholders() {
    tq::dash::CGaugeSet* set = DashboardGauges();
    int n = 0;
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_channel && w->m_channel->IsPlaceholder()) ++n;
    return n;
}

// The connection is up and the chain's channels are built (the `n`th
// rebuild of this run), with nothing modal left open.
inline Step Rebuilt(int n, int timeoutMs = 15000) {
    return {"the chain's channels, rebuild " + std::to_string(n), timeoutMs, [n] {
                return ChainChannelsBuilt(n) && GaugeWindowsBuilt(DashboardGauges());
            }};
}

// "Configure Channel" for a device input (of the named device, or the
// first of its type), the page filled by `fill`, then OK.
inline std::vector<Step> ConfigureInput(int type, int input, std::function<void(tq::InConfigure*)> fill,
                                        const char* device = nullptr) {
    return {{"Configure Channel for input " + std::to_string(input) + " of device type " + std::to_string(type), 5000,
             [=] {
                 int slot = -1;
                 return DeviceChannel(type, input, &slot, device) &&
                        ChooseLater(tq::dash::kCmdConfigureChannelFirst + slot);
             }},
            {"its Configure Input page, filled, OK", 5000, [fill] {
                 auto* page = Modal<tq::InConfigure>();
                 if (!page || !page->isVisible()) return false;
                 fill(page);
                 QTimer::singleShot(0, page, [page] { page->okButton()->click(); });
                 return true;
             }},
            {"the page closed", 5000, [] { return !Modal<QWidget>(); }}};
}

// The dashboard as it shows now, in the screenshot folder.
inline bool Shot(const char* name) {
    return tq::dash::TheDashboard() && tq::dash::TheDashboard()->grab().save(QString::fromStdString(ScreenshotFolder() + "/" + name));
}

inline void SetText(QLineEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
}

// One run of Trakmere3 on a new simulator (extra arguments), through the steps.
inline void RunWithChain(QApplication& app, const tqtest::TempDir& registry, const tqtest::TempDir& settings,
                         const QStringList& simArgs, std::vector<Step> steps, bool wizardShown = false) {
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(tqtest::StartSimulatedChain(sim, registry.path(), settings.path(), simArgs));
    tqtest::ShowChainWizard(wizardShown);
    tqtest::StepRunner run;
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = tq::dash::TheDashboard()) d->close();
    };
    run.steps = std::move(steps);
    EXPECT_EQ(tqtest::RunTrakmere3(app, run, sim), 0);
    EXPECT_EQ(run.failed, "");
}

// While it lives, closes every chain wizard that shows, counting them.
struct WizardWatch {
    WizardWatch() {
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* w = Modal<tq::CChanwizard>();
            if (!w || w == last) return;
            last = w;
            ++seen;
            caption = w->windowTitle().toStdString();
            QTimer::singleShot(0, w, [w] { w->reject(); });
        });
        timer.start(50);
    }
    int seen = 0;
    std::string caption;
    QTimer timer;
    tq::CChanwizard* last = nullptr;
};

// Six dials with live values and no placeholder.
inline Step SixLiveDials(const char* what) {
    return {what, 8000, [] {
                std::vector<float> values;
                return tqtest::LiveGaugeValues(&values) && values.size() == 6 && Placeholders() == 0;
            }};
}

// Disconnect with the toolbar's connect button, then Connect... from the
// menu and its dialog's Connect: the chain's channels are built once more.
inline std::vector<Step> DisconnectAndConnect() {
    return {{"Disconnect with the toolbar's connect button", 3000,
             [] {
                 QAction* button = tq::dash::TheDashboard()->Menus()->Button(tq::dash::kBtnConnect);
                 if (tq::Acquisition().runState.load() != 1 || !button->isChecked() || Modal<QWidget>()) return false;
                 QTimer::singleShot(0, button, [button] { button->trigger(); });
                 return true;
             }},
            {"disconnected, Connect...", 8000,
             [] { return tq::Acquisition().runState.load() == 0 && ChooseLater(tq::dash::kCmdConnect); }},
            {"connect dialog", 5000, [] {
                 auto* dlg = Modal<tq::CSerialConnectionDlg>();
                 if (!dlg) return false;
                 QTimer::singleShot(0, dlg, [dlg] { dlg->connectButton()->click(); });
                 return true;
             }}};
}

constexpr int kMeter = 0, kBox = 9;

} // namespace tqtest
