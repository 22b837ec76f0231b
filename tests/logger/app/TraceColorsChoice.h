#pragma once
// Choosing a colour in the trace colours dialog as a user does: once the
// dialog is up, full brightness, the wheel point at hue `turn` (0 right, 0.5
// left) on the rim, an optional screenshot, then Apply (or Cancel).
#include <QApplication>
#include <QPushButton>
#include <QString>

#include <string>

#include "MenuBarChoice.h"
#include "testsupport/WhenShown.h"
#include "tracecolorswidgets/TraceColorsDlg.h"

namespace tqtest {

inline void OperateNextTraceColorsDialog(double turn, bool apply, const std::string& shotPath, int* seen) {
    WhenModal<tq::CTraceColorsDlg>([=](tq::CTraceColorsDlg& d) {
        tq::CTraceColorsDlg* dlg = &d;
        ++*seen;
        const tq::CellRect bar = dlg->BarRect(), wheel = dlg->WheelRect();
        const int r = wheel.h / 2;
        Click(dlg, QPoint(bar.x + 2, bar.y));
        Click(dlg, QPoint(wheel.x + r + int(turn == 0.0 ? r : -r), wheel.y + r));
        if (!shotPath.empty()) dlg->grab().save(QString::fromStdString(shotPath));
        for (QPushButton* b : dlg->findChildren<QPushButton*>())
            if (b->text() == (apply ? QStringLiteral("Apply") : QStringLiteral("Cancel"))) b->click();
    });
}

} // namespace tqtest
