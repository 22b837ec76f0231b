#pragma once
// A user chart opened through a log window's "New Chart...", the Chart
// Settings dialog answered with OK as it stands.
#include <QApplication>

#include <functional>

#include "MenuBarChoice.h"
#include "SimulatedChain.h"
#include "testsupport/WhenShown.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartSettingsDlg.h"
#include "logwindow/LogCommands.h"
#include "logwindow/LogGraphDlg.h"

namespace tqtest {

// Done once the chart is open with at least one filled cell (their number in
// `filled`). `fill`, when given, types into the dialog before its OK.
inline StepRunner::Step NewChartStep(tq::CLogGraphDlg*& window, tq::CChartDlg*& chart, int& filled,
                                     std::function<void(tq::CChartSettingsDlg&)> fill = nullptr) {
    return {"chart from the log window's New Chart...", 5000, [&window, &chart, &filled, fill] {
                // The Chart Settings dialog comes up modal.
                WhenModal<tq::CChartSettingsDlg>([fill](tq::CChartSettingsDlg& d) {
                    if (fill) fill(d);
                    d.accept();
                });
                if (!Choose(window->MenuBar(), tq::kCmdNewChart)) return false;
                chart = dynamic_cast<tq::CChartDlg*>(window->Charts());
                if (!chart) return false;
                filled = chart->Model().Main().CountFilledCells();
                return filled > 0;
            }};
}

} // namespace tqtest
