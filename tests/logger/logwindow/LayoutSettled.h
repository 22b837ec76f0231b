#pragma once
// When a shown log window's panes stand still: the value list has painted
// once (its first paint sizes it to its content), no relayout a pane asked
// for is still queued, and the list's place is as wide as its width says.
// Until then the panes' places may belong to the sizes before.
#include "logwindow/LogGraphDlg.h"
#include "logwindow/LogWindowPanes.h"
#include "logwindow/panes/PaneWidgets.h"

#include <QSize>

namespace tqtest {

inline bool LayoutSettled(const tq::CLogGraphDlg& w, QSize size = {}) {
    const tq::CLogWindowPanes* panes = w.Panes();
    const tq::CChannelValueList* list = panes ? panes->ValueList() : nullptr;
    if (!list || list->ContentWidth() <= 0 || panes->RelayoutPending()) return false;
    if (size.isValid() && w.size() != size) return false;
    return w.PanePlace(tq::CChannelValueList::kControlId).width() == panes->ValueListWidth() - 2;
}

} // namespace tqtest
