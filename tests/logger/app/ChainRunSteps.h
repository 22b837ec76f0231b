#pragma once
// Steps of Trakmere3 runs against a new chain simulator each: the chain's
// channels rebuilt, the dashboard's gauges and placeholders, modal dialogs
// opened from the menus, and pictures of the dashboard.
#include <QApplication>
#include <QProcess>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <string>
#include <vector>

#include "SimulatedChain.h"
#include "app/LiveDashboard.h"
#include "dashboard/DashboardDlg.h"
#include "dashboard/DashboardMenus.h"
#include "dashboard/GaugeSet.h"
#include "document/AcquisitionState.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"

namespace tqtest {

template <class T>
T* Modal() {
    return dynamic_cast<T*>(QApplication::activeModalWidget());
}

inline tq::LiveDashboard* Live() { return dynamic_cast<tq::LiveDashboard*>(tq::dash::TheDashboard()); }

// Chooses a dashboard command once the step has returned: what it opens is modal.
inline bool ChooseLater(int id) {
    if (!tq::dash::TheDashboard() || Modal<QWidget>()) return false;
    QTimer::singleShot(0, [id] { Choose(tq::dash::TheDashboard()->Menus()->MenuBar(), id); });
    return true;
}

// The gauge window showing a channel of that name, or null.
inline tq::dash::GaugeWindowModel* GaugeOf(const std::string& name) {
    tq::dash::CGaugeSet* set = tq::dash::TheDashboard() ? tq::dash::TheDashboard()->Gauges() : nullptr;
    for (int i = 0; set && i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_channel && w->m_channel->Name() == name) return w;
    return nullptr;
}

inline int Placeholders() {
    tq::dash::CGaugeSet* set = tq::dash::TheDashboard()->Gauges();
    int n = 0;
    for (int i = 0; i < set->WindowCount(); ++i)
        if (auto* w = set->Window(i); w && w->m_channel && w->m_channel->IsPlaceholder()) ++n;
    return n;
}

// The connection is up and the chain's channels are built (the `n`th
// rebuild of this run), with nothing modal left open.
inline StepRunner::Step Rebuilt(int n, int timeoutMs = 15000) {
    return {"the chain's channels, rebuild " + std::to_string(n), timeoutMs, [n] {
                return Live() && tq::Acquisition().chainOnline.load() && Live()->ChainRebuilds() >= n &&
                       !Live()->ChannelSetChanging() && !Modal<QWidget>() &&
                       tq::dash::TheDashboard()->Gauges()->WindowCount() > 0;
            }};
}

// Six dials with live values and no placeholder.
inline StepRunner::Step SixLiveDials(const char* what) {
    return {what, 8000, [] {
                std::vector<float> values;
                return LiveGaugeValues(&values) && values.size() == 6 && Placeholders() == 0;
            }};
}

// The dashboard as it shows now, in the screenshot folder.
inline bool Shot(const char* name) {
    return tq::dash::TheDashboard()->grab().save(QString::fromStdString(ScreenshotFolder() + "/" + name));
}

// One run of Trakmere3 on a new simulator (extra arguments), through the steps.
inline void RunWithChain(QApplication& app, const TempDir& registry, const TempDir& settings,
                         const QStringList& simArgs, std::vector<StepRunner::Step> steps, bool wizardShown = false) {
    QProcess sim;
    ASSERT_NO_FATAL_FAILURE(StartSimulatedChain(sim, registry.path(), settings.path(), simArgs));
    ShowChainWizard(wizardShown);
    StepRunner run;
    run.onFail = [] {
        if (QWidget* m = QApplication::activeModalWidget()) m->close();
        if (auto* d = tq::dash::TheDashboard()) d->close();
    };
    run.steps = std::move(steps);
    EXPECT_EQ(RunTrakmere3(app, run, sim), 0);
    EXPECT_EQ(run.failed, "");
}

} // namespace tqtest
