#pragma once
// A toolbar as the user sees it: its buttons (separators left out) that show
// whole inside the bar with a picture and a tooltip. A button the bar had to
// hide behind its extension arrow is not counted.

#include <QAction>
#include <QToolBar>

#include <vector>

namespace tqtest {

inline std::vector<QAction*> ButtonsShownWhole(const QToolBar& bar) {
    std::vector<QAction*> out;
    for (QAction* a : bar.actions()) {
        if (a->isSeparator()) continue;
        const QWidget* button = bar.widgetForAction(a);
        if (button && button->isVisible() && bar.rect().contains(button->geometry()) && !a->icon().isNull() &&
            !a->toolTip().isEmpty())
            out.push_back(a);
    }
    return out;
}

inline int ButtonCount(const QToolBar& bar) {
    int n = 0;
    for (QAction* a : bar.actions()) n += a->isSeparator() ? 0 : 1;
    return n;
}

} // namespace tqtest
