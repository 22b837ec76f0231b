#pragma once
// A run of Trakmere3 without the chain, and what it said.

#include <QApplication>
#include <QProcess>

#include <cstdlib>
#include <string>
#include <vector>

#include "SimulatedChain.h"
#include "dashboard/DashboardDlg.h"
#include "platform/MessageSink.h"

namespace tqtest {

// One run of the program without the chain: up, the extra steps, closed
// through its menu. The program's exit code; the step that failed in *failed.
inline int RunOnce(QApplication& app, std::vector<StepRunner::Step> steps, std::string* failed) {
    setenv("TRAKMERE_HEADLESS_MESSAGES", "1", 1);
    StepRunner run;
    run.steps = {{"dashboard shown", 15000,
                  [] { return tq::dash::TheDashboard() && tq::dash::TheDashboard()->isVisible(); }}};
    run.steps.insert(run.steps.end(), steps.begin(), steps.end());
    QProcess noChain;
    const int rc = RunTrakmere3(app, run, noChain);
    *failed = run.failed;
    return rc;
}

// The messages shown that hold `part`.
inline std::vector<std::string> TextsContaining(const tq::ScriptedMessageSink& sink, const std::string& part) {
    std::vector<std::string> found;
    for (const std::string& t : sink.ShownTexts())
        if (t.find(part) != std::string::npos) found.push_back(t);
    return found;
}

} // namespace tqtest
