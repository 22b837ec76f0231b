/*
 * Connects the log window's child panes to the window that holds them. It builds each pane widget
 * from a control id, gives typed access to the window's panes, document and graph model, and turns
 * pane requests for sizes, zooms, repaints, menus and smoothing into calls on the window. Size
 * setters store the value, then merge relayouts into one zero-delay timer, so several requests
 * made during a paint or drag cause a single LayoutPanes. m_smooth owns at most one smoothing
 * dialog, and the window's recompute after a slider change is deferred to the event loop.
 */
#include "logwindow/panes/PaneHost.h"
#include "logwindow/LogWindowPanes.h"

#include "document/LogDocument.h"
#include "document/AcquisitionState.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/panes/PaneWidgets.h"
#include "logwindow/panes/SessionEdits.h"
#include "platform/Cp1252Qt.h"
#include "platform/StringTable.h"

#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

namespace tq {

CLogWindowPanes::~CLogWindowPanes() = default;

// Unknown ids get a plain QWidget, so the caller always receives a shown widget named like "pane7"
// for id 7.
QWidget* CLogWindowPanes::Create(int id, QWidget* parent) {
    QWidget* w = nullptr;
    switch (id) {
    case CScalePane::kControlId: w = new CScalePane(this, parent); break;
    case CSplitterBar::kScaleSplitterId: w = new CSplitterBar(this, 0, parent); break;
    case CSplitterBar::kValueListSplitterId: w = new CSplitterBar(this, 1, parent); break;
    case CStripSplitterBar::kControlId: w = new CStripSplitterBar(this, parent); break;
    case CBitChannelPane::kControlId: w = new CBitChannelPane(this, parent); break;
    case CChannelValueList::kControlId: w = new CChannelValueList(this, parent); break;
    default: w = new QWidget(parent); break;
    }
    w->setObjectName(QStringLiteral("pane%1").arg(id));
    w->show();
    return w;
}

// dynamic_cast gives null when the stored widget is a plain QWidget or another pane type, so
// callers must check the result.
CScalePane* CLogWindowPanes::ScalePane() const { return dynamic_cast<CScalePane*>(m_w.m_scalePane); }
CChannelValueList* CLogWindowPanes::ValueList() const { return dynamic_cast<CChannelValueList*>(m_w.m_valueList); }
CBitChannelPane* CLogWindowPanes::BitStrip() const { return dynamic_cast<CBitChannelPane*>(m_w.m_bitStrip); }

CLogGraphModel* CLogWindowPanes::GraphModel() { return m_w.m_graphPane ? &m_w.m_graphPane->Model() : nullptr; }
CLogDocument* CLogWindowPanes::PaneDocument() { return m_w.m_document; }

int CLogWindowPanes::ScalePaneWidth() const { return m_w.m_scaleWidth; }
void CLogWindowPanes::SetScalePaneWidth(int w) {
    m_w.m_scaleWidth = w;
    RelayoutLater();
}
// A stored width of zero means unset, and the list then reports 50.
int CLogWindowPanes::ValueListWidth() const { return m_w.m_valueListWidth ? m_w.m_valueListWidth : 50; }
void CLogWindowPanes::SetValueListWidth(int w) {
    // The graph keeps 55 pixels, and the list never gets so narrow that its
    // splitter cannot be grabbed again.
    const int widest = m_w.m_clientWidth - m_w.m_scaleWidth - 55;
    // Example: clientWidth 400 and scaleWidth 60 give widest 285, so a request of 300 becomes 285.
    // The outer max wins: if the window is so narrow that widest falls below kMinValueListWidth,
    // the minimum is kept and the graph gets less than 55.
    m_w.m_valueListWidth = std::max(CLogGraphDlg::kMinValueListWidth, std::min(w, widest));
    RelayoutLater();
}
int CLogWindowPanes::StripHeight() const {
    // Zero means no height has been set yet, so the strip widget's current height is reported, or
    // 0 when there is no strip.
    return m_w.m_stripHeight ? m_w.m_stripHeight : (m_w.m_bitStrip ? m_w.m_bitStrip->height() : 0);
}
void CLogWindowPanes::SetStripHeight(int h) {
    // At least 1, so a stored height never reads back as zero, which means unset.
    m_w.m_stripHeight = std::max(1, h);
    RelayoutLater();
}

void CLogWindowPanes::RelayoutLater() {
    // Panes ask for new sizes while they paint or drag: lay out once, after.
    if (m_relayoutPending) return;
    m_relayoutPending = true;
    // With the window as context, Qt drops the lambda if the window is destroyed first. The flag
    // is cleared before layout, so requests made during LayoutPanes schedule another pass.
    QTimer::singleShot(0, &m_w, [this] {
        m_relayoutPending = false;
        m_w.LayoutPanes();
    });
}

void CLogWindowPanes::RefreshGraphAndScale(int slot) { m_w.InvalidateChannelPanes(1, 1, slot); }
void CLogWindowPanes::RefreshAfterScroll() {
    if (m_w.m_graphPane) m_w.m_graphPane->RefreshAfterScroll();
}
void CLogWindowPanes::RepaintGraph() {
    if (m_w.m_graphPane) m_w.m_graphPane->update();
    m_w.RepaintStrip();
}
// The command id is base plus slot: slot 3 posts kCmdShowHideChannel + 3.
void CLogWindowPanes::ToggleChannel(int slot) { m_w.PostCommand(kCmdShowHideChannel + slot); }

void CLogWindowPanes::ZoomChannelBy(int slot, int height, int refresh, int atHeight, bool in) {
    if (!m_w.m_graphPane) return;
    if (in) m_w.m_graphPane->ZoomChannelBy(slot, height, refresh, atHeight);
    else m_w.m_graphPane->UnzoomChannelBy(slot, height, refresh, atHeight);
}

void CLogWindowPanes::MakeCurrentChannel(int slot) {
    // Both the window's active channel and the model's current channel are set before layout and
    // repaint, so every pane draws the new channel.
    m_w.m_activeChannel = slot;
    if (CLogGraphModel* m = GraphModel()) m->currentChannel = slot;
    m_w.LayoutPanes();
    m_w.RepaintPanesAndCharts();
}

void CLogWindowPanes::RelayoutPanes() { m_w.LayoutPanes(); }

void CLogWindowPanes::OpenSmoothDialog(const std::vector<int>& slots, const std::string& title) {
    // Whatever it smoothed, an open dialog goes first; no slots only closes it.
    m_smooth.reset();
    m_smoothingBusy = false;
    if (slots.empty()) return;
    m_smooth.reset(CSmoothDlg::CreateForXYPlot(this, slots, title, &m_w));
    m_smooth->show();
}

bool CLogWindowPanes::SmoothingAllowed() const { return !m_w.RecordingIntoShownSession(); }

SessionRecord* CLogWindowPanes::SmoothingSession() { return m_w.m_currentSession; }

void CLogWindowPanes::PostSmoothingChanged(int slot, int halfWidth) {
    // The window smooths the last slot after the slider has returned.
    QTimer::singleShot(0, &m_w, [this, slot, halfWidth] {
        // m_smoothingBusy clears only after the window has applied the smoothing.
        m_w.OnSmoothingChanged(slot, halfWidth);
        m_smoothingBusy = false;
    });
}

void CLogWindowPanes::SmoothDialogClosed() {
    // Deleted later: the dialog is still in its close handler.
    if (m_smooth) m_smooth.release()->deleteLater();
}

void CLogWindowPanes::ForwardGraphMouse(QMouseEvent* e, const QPoint& graphPoint, int) {
    CLogGraphPane* pane = m_w.m_graphPane;
    if (!pane) return;
    // Moves are dropped while the window is inactive, but presses and releases still pass through.
    if (e->type() == QEvent::MouseMove && !m_w.isActiveWindow()) return;
    // The event is rebuilt at the graph point with a matching global position, so the pane handles
    // it as if the mouse were over it. sendEvent delivers it synchronously.
    QMouseEvent forwarded(e->type(), graphPoint, pane->mapToGlobal(graphPoint), e->button(), e->buttons(),
                          e->modifiers());
    QCoreApplication::sendEvent(pane, &forwarded);
}

void CLogWindowPanes::ShowChannelMenu(int slot, const QPoint& globalPos) {
    if (!m_w.m_graphPane) return;
    std::unique_ptr<QMenu> menu = m_w.m_graphPane->BuildTraceMenu(slot);
    const CChannel* ch = m_w.m_document ? m_w.m_document->Analog(slot) : nullptr;
    if (!menu || !ch) return;
    // The value list lists hidden channels too: for them only Show/Hide acts.
    for (QAction* a : menu->actions()) a->setEnabled(a->isEnabled() && ch->visible);
    QAction* toggle = new QAction(FromCp1252(FillText(LoadString(kStrShowHideChannel), {ch->name})), menu.get());
    toggle->setData(kCmdShowHideChannel + slot);
    // The toggle is inserted first. On an empty menu, nullptr makes insertAction append it.
    menu->insertAction(menu->actions().isEmpty() ? nullptr : menu->actions().first(), toggle);
    QAction* chosen = menu->exec(globalPos);
    // Only actions that carry data post a command. The toggle's data is this slot's show/hide
    // command.
    if (chosen && chosen->data().isValid()) m_w.PostCommand(chosen->data().toInt());
}

} // namespace tq
