/*
 * Shows the vertical scales of the graph's analog channels side by side, one per scale group, with
 * a horizontal scroll bar when they do not fit. Scales are drawn right to left in the channels'
 * display order. ScaleGroups decides which slots share a scale; the pane regroups on creation, on
 * demand, and at paint when m_regroup is set. m_positions maps drawing positions to head slots for
 * ScaleAt. Mouse input drags offsets, scrolls, zooms or toggles whole groups, and a context menu
 * moves, groups or smooths channels through the host; the XY plot variant filters slots through a
 * plotted callback.
 */
#include "logwindow/panes/PaneWidgets.h"

#include "document/LogDocument.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/panes/PaneDrawing.h"
#include "logwindow/panes/PaneGeometry.h"
#include "platform/Cp1252Qt.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cstdio>

namespace tq {

namespace {
constexpr int kBarHeight = 14;
}

CScalePane::CScalePane(IPaneHost* host, QWidget* parent) : QWidget(parent), m_host(host) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_positions.fill(-1);
    m_bar = new QScrollBar(Qt::Horizontal, this);
    // The bar's value is the scroll offset in pixels; UpdateScrollBar blocks this signal while it
    // sets the bar itself.
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int v) {
        m_scroll = float(v);
        update();
    });
    Regroup();
    UpdateScrollBar();
}

CScalePane* CScalePane::CreateForXYPlot(IPaneHost* host, std::function<bool(int)> plotted,
                                        std::function<void(int)> plot, QWidget* parent) {
    auto* pane = new CScalePane(host, parent);
    pane->m_plotted = std::move(plotted);
    pane->m_plot = std::move(plot);
    // The pane is regrouped again now that the plotted filter is set, since the constructor
    // grouped without it.
    pane->Regroup();
    pane->UpdateScrollBar();
    return pane;
}

bool CScalePane::HasScale(int slot) const {
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    const CChannel* ch = doc ? doc->Analog(slot) : nullptr;
    if (!ch) return false;
    // In a plot a slot has a scale when it is plotted; otherwise it has one when its channel is
    // visible.
    return m_plotted ? m_plotted(slot) : ch->visible != 0;
}

// Lists the slots that have a channel, sorted by the channel's order field; the sort is stable, so
// equal orders stay in slot order.
std::vector<int> CScalePane::DisplayOrder() const {
    std::vector<int> order;
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    if (!doc) return order;
    for (int s = 0; s < kAnalogChannelSlots; ++s)
        if (doc->Analog(s)) order.push_back(s);
    std::stable_sort(order.begin(), order.end(),
                     [doc](int a, int b) { return doc->Analog(a)->order < doc->Analog(b)->order; });
    return order;
}

// A slot is present when it has a channel and, in a plot, is plotted. Zoom and offset come from
// the model when it has a view for the slot, and otherwise keep their defaults.
std::array<ScaleSlotInfo, 64> CScalePane::SlotInfo() const {
    std::array<ScaleSlotInfo, 64> info{};
    CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr;
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    if (!doc) return info;
    for (int s = 0; s < 64; ++s) {
        const CChannel* ch = doc->Analog(s);
        if (!ch || (m_plotted && !m_plotted(s))) continue;
        ScaleSlotInfo& i = info[size_t(s)];
        i.present = true;
        i.name = ch->name;
        i.unit = ch->unit;
        i.rangeMin = ch->rangeMin;
        i.rangeMax = ch->rangeMax;
        if (m && size_t(s) < m->views.size()) {
            i.zoom = m->views[size_t(s)].zoom;
            i.offset = m->views[size_t(s)].offset;
        }
    }
    return info;
}

void CScalePane::Regroup() {
    m_groups.Regroup(SlotInfo(), ScaleGroups::AllSlots());
    m_regroup = false;
}

// Only slots marked as partners by an earlier Regroup trigger a regroup and refresh.
void CScalePane::RegroupIfPartner(int slot) {
    if (slot < 0 || slot >= 64 || !m_groups.hasPartner[size_t(slot)]) return;
    RegroupAndRefresh();
}

void CScalePane::RegroupAndRefresh() {
    Regroup();
    UpdateScrollBar();
    update();
}

// Returns pixels, not a count: visible group heads times the scale width, so 3 heads at 40 px give
// 120.
int CScalePane::CountVisibleScales() const {
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    if (!doc) return 0;
    int n = 0;
    for (int s = 0; s < 64; ++s) {
        if (HasScale(s) && m_groups.IsHead(s)) ++n;
    }
    return n * m_scaleWidth;
}

// Returns 1 when scrolling is needed and 0 when all scales fit. Signals are blocked so that
// setting the range and value does not run the valueChanged handler.
int CScalePane::UpdateScrollBar() {
    const int page = width();
    const int content = CountVisibleScales();
    const ScaleScrollState s = FitScaleScroll(page, content, m_scroll);
    m_bar->blockSignals(true);
    if (!s.enabled) {
        m_bar->setEnabled(false);
        m_bar->setVisible(false);  // all scales fit: no room taken
        m_bar->setRange(0, 0);
        m_bar->blockSignals(false);
        return 0;
    }
    m_scroll = s.offset;
    // Positions are cleared here and refilled by the next paint.
    m_positions.fill(-1);
    m_bar->setEnabled(true);
    m_bar->setVisible(true);
    m_bar->setRange(0, content - page);
    m_bar->setPageStep(page);
    m_bar->setSingleStep(1);
    m_bar->setValue(int(m_scroll));
    m_bar->blockSignals(false);
    return 1;
}

int CScalePane::ScaleAt(int x, int) const {
    // The y coordinate is not used; the pick depends on x, the scrolled width and the scale width.
    return ScaleAtPosition(x, width() + int(m_scroll), m_scaleWidth, m_positions);
}

void CScalePane::resizeEvent(QResizeEvent*) {
    m_bar->setGeometry(0, height() - kBarHeight, width(), kBarHeight);
    if (CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr) {
        const GraphRect client{0, 0, width(), height()};
        // Tells the model the scale pane's client area; the other two rectangles are passed as
        // null.
        m->SetPlotRects(nullptr, &client, nullptr);
    }
    UpdateScrollBar();
}

void CScalePane::PaintInto(QImage& img) {
    img.fill(Qt::white);
    CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr;
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    if (!m || !doc) return;
    // A regroup requested by a menu command takes effect here, before anything is drawn.
    if (m_regroup) {
        Regroup();
        UpdateScrollBar();
    }
    QPainter p(&img);
    QFont font("Ariel");
    font.setPointSize(8);
    p.setFont(font);
    const QFontMetrics fm = p.fontMetrics();
    // The area starts as the visible window shifted by the scroll. Each scale takes the column at
    // the area's right end, then the area moves left by one column.
    GraphRect area{int(m_scroll), m->plotRect.top, width() + int(m_scroll), m->plotRect.bottom};
    m_positions.fill(-1);
    int position = 0;
    bool first = true;
    for (int slot : DisplayOrder()) {
        const CChannel* ch = doc->Analog(slot);
        if (!ch || !HasScale(slot) || !m_groups.IsHead(slot)) continue;
        // Records which head slot is drawn at each position, for ScaleAt; positions past 64 are
        // not recorded.
        if (position < 64) m_positions[size_t(position++)] = slot;
        p.setPen(QColor(ch->color[0], ch->color[1], ch->color[2]));
        int multiplier = 1;
        const uint32_t size = DrawChannelScale(*m, &p, slot, area, &multiplier, 0);
        // The low 16 bits of DrawChannelScale's result give the scale's width; a column is twice
        // that.
        int w = int(size & 0xFFFF);
        if (first) {
            first = false;
            // The first scale sets the column width for all; a measured width of 0 falls back to
            // the font height.
            if (w == 0) w = fm.height();
            if (2 * w != m_scaleWidth && w > 0) {
                // New width: the scroll range and every scale's place change,
                // so the paint starts again with the width it measured.
                m_scaleWidth = 2 * w;
                UpdateScrollBar();
                p.end();
                PaintInto(img);
                return;
            }
        }
        w = m_scaleWidth / 2;
        const std::string& label = m_groups.Label(slot);
        char buf[256];
        // Header text: label "EGT1..3" with unit "C" reads "  EGT1..3 (C)", and with multiplier
        // 100 reads "  EGT1..3 (x 100 C)". When the label is the unit itself, only the unit and
        // any multiplier show.
        if (multiplier == 1) {
            if (label == ch->unit) std::snprintf(buf, sizeof buf, "  %s", label.c_str());
            else std::snprintf(buf, sizeof buf, "  %s (%s)", label.c_str(), ch->unit.c_str());
        } else if (label == ch->unit) {
            std::snprintf(buf, sizeof buf, "  %s x %d", label.c_str(), multiplier);
        } else {
            std::snprintf(buf, sizeof buf, "  %s (x %d %s)", label.c_str(), multiplier, ch->unit.c_str());
        }
        const QString header = FromCp1252(buf);
        const int headerWidth = fm.horizontalAdvance(header);
        p.save();
        p.setPen(QColor(ch->color[0], ch->color[1], ch->color[2]));
        // Turned a quarter turn counterclockwise, the header runs upward from the column's
        // bottom-left corner.
        p.translate(area.right - 2 * w, area.bottom);
        p.rotate(-90.0);
        p.drawText(QRect(0, 0, headerWidth, fm.height()), Qt::AlignLeft | Qt::AlignTop, header);
        p.restore();
        // When the label is not the channel's own name, a coloured 2 px tick per member is stacked
        // upward, 3 px apart, just above the header text.
        if (label != ch->name) {
            int y = area.bottom - headerWidth - 4;
            for (int member : m_groups.Members(slot)) {
                const CChannel* mc = doc->Analog(member);
                if (!mc) continue;
                p.setPen(QPen(QColor(mc->color[0], mc->color[1], mc->color[2]), 2));
                p.drawLine(area.right - 2 * w + 2, y, area.right - w - 1, y);
                y -= 3;
            }
        }
        area.left -= 2 * w;
        area.right -= 2 * w;
        // Once the column's right edge is left of 0, the remaining scales would be off the pane
        // and are not drawn.
        if (area.right < 0) break;
    }
    const int need = CountVisibleScales();
    // The host is told only when the pixels needed change, not on every paint.
    if (need != m_announcedNeed) {
        m_announcedNeed = need;
        if (m_host) m_host->ScaleNeedsChanged();
    }
}

QImage CScalePane::Render() {
    QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    PaintInto(img);
    return img;
}

void CScalePane::paintEvent(QPaintEvent*) {
    QImage img = Render();
    QPainter p(this);
    p.drawImage(0, 0, img);
}

void CScalePane::ZoomGroupIn(int slot, int y) { ZoomGroup(slot, y, true); }

void CScalePane::ZoomGroupOut(int slot, int y) { ZoomGroup(slot, y, false); }

void CScalePane::ZoomGroup(int slot, int y, bool in) {
    CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr;
    if (!m || y > m->plotRect.bottom || slot < 0 || slot >= 64) return;
    // The zoom height runs from the pointer down to the plot bottom; a y below the bottom was
    // rejected above.
    const int height = m->plotRect.bottom - y;
    const std::vector<int> members = m_groups.Members(slot);
    if (members.size() <= 1) {
        m_host->ZoomChannelBy(slot, height, 1, height, in);
        return;
    }
    // Every member at that height, the last one refreshing the graph.
    for (size_t i = 0; i < members.size(); ++i)
        m_host->ZoomChannelBy(members[i], height, i + 1 == members.size(), height, in);
    // The graph and the group's head scale are refreshed once, after all members are zoomed.
    m_host->RefreshGraphAndScale(members.front());
}

void CScalePane::OnScaleDrag(int x, int y, int phase, int slotHint) {
    CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr;
    // Phase 0 starts a drag on the hinted or hit scale, phase 2 ends it, and any other phase moves
    // it.
    if (phase == 0) {
        m_pressX = x;
        m_pressY = y;
        m_grabbed = slotHint >= 0 ? slotHint : ScaleAt(x, y);
        // The grabbed slot's offset at press time; drags are measured from it, not step by step.
        m_startOffset = (m && m_grabbed >= 0 && size_t(m_grabbed) < m->views.size()) ? m->views[size_t(m_grabbed)].offset : 0.0f;
        m_startScroll = m_scroll;
        m_dragging = true;
        grabMouse();
        return;
    }
    if (phase == 2) {
        if (m_dragging) releaseMouse();
        m_dragging = false;
        return;
    }
    if (!m_dragging || !m) return;
    bool changed = false;
    // A vertical drag moves the offset only when the scale's zoom is not 1. The slots after the
    // grabbed one in its chain copy the new offset.
    if (m_grabbed >= 0 && m_grabbed < 64 && y != m_pressY && m->views[size_t(m_grabbed)].zoom != 1.0f) {
        if (m->SetOffsetFromDrag(m_startOffset, y - m_pressY, m->plotRect.Height(), m_grabbed)) {
            const float offset = m->views[size_t(m_grabbed)].offset;
            for (int f : m_groups.Followers(m_grabbed)) {
                m->views[size_t(f)].offset = offset;
                m->UpdateChannelRange(f);
            }
            changed = true;
        }
    }
    // A horizontal drag scrolls the pane by pixels, measured from the scroll at press time.
    const float scroll = DragScrollOffset(m_startScroll, x - m_pressX, CountVisibleScales(), width());
    const bool scrolled = scroll != m_scroll;
    m_scroll = scroll;
    if (!changed && !scrolled) return;
    m_host->RefreshAfterScroll();
    m_host->RefreshGraphAndScale(m_grabbed);
    if (scrolled) UpdateScrollBar();
    update();
}

void CScalePane::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const int x = e->pos().x(), y = e->pos().y();
    int tool = m_tool;
    // Ctrl swaps tool 4 (zoom in) and tool 5 (zoom out); tools 0 to 3 start a drag.
    if (e->modifiers() & Qt::ControlModifier) tool = tool == 4 ? 5 : tool == 5 ? 4 : tool;
    if (tool >= 0 && tool <= 3) {
        OnScaleDrag(x, y, 0, ScaleAt(x, y));
        return;
    }
    const int slot = ScaleAt(x, y);
    if (slot < 0) return;
    CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr;
    // Clamping y to one above the plot bottom keeps the zoom height at least 1 px.
    const int yy = m ? std::min(y, m->plotRect.bottom - 1) : y;
    if (tool == 4) ZoomGroupIn(slot, yy);
    else if (tool == 5) ZoomGroupOut(slot, yy);
}

void CScalePane::mouseMoveEvent(QMouseEvent* e) {
    // A move with the button already up ends the drag.
    if (m_dragging && (e->buttons() & Qt::LeftButton)) OnScaleDrag(e->pos().x(), e->pos().y(), 1, -1);
    else if (m_dragging) OnScaleDrag(e->pos().x(), e->pos().y(), 2, -1);
}

void CScalePane::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && m_dragging) OnScaleDrag(e->pos().x(), e->pos().y(), 2, -1);
}

void CScalePane::mouseDoubleClickEvent(QMouseEvent* e) {
    const int slot = ScaleAt(e->pos().x(), e->pos().y());
    if (slot < 0) return;
    // A double click toggles every member of the group, not just the head.
    for (int member : m_groups.Members(slot)) m_host->ToggleChannel(member);
}

std::vector<CScalePane::MenuEntry> CScalePane::MenuFor(int slot) const {
    std::vector<MenuEntry> entries;
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    const CChannel* ch = doc ? doc->Analog(slot) : nullptr;
    if (!ch) return entries;
    const bool grouped = m_groups.IsGrouped(slot);
    // Each text names the clicked channel, and a grouped slot gets "..." appended.
    auto text = [&](const char* fmt) {
        char buf[160];
        std::snprintf(buf, sizeof buf, fmt, ch->name.c_str());
        std::string s = buf;
        if (grouped) s += "...";
        return s;
    };
    entries.push_back({text("Move %s scale to graph"), kMoveToGraph, true});
    entries.push_back({text("Move %s scale right"), kMoveRight, true});
    entries.push_back({text("Move %s scale left"), kMoveLeft, true});
    entries.push_back({text("Hide %s"), kHide, true});
    // Grouping is offered only while the slot is in no group.
    entries.push_back({"Group with others of kind", kGroupWithKind, !grouped});
    entries.push_back({text("Smooth %s"), kSmooth, m_host->SmoothingAllowed()});
    return entries;
}

void CScalePane::contextMenuEvent(QContextMenuEvent* e) {
    const int slot = ScaleAt(e->pos().x(), e->pos().y());
    if (slot < 0) return;
    QMenu menu(this);
    for (const MenuEntry& entry : MenuFor(slot)) {
        QAction* a = menu.addAction(FromCp1252(entry.text));
        a->setData(entry.command);
        a->setEnabled(entry.enabled);
    }
    QAction* chosen = menu.exec(e->globalPos());
    if (!chosen) return;
    // The slot is found again from the point where the menu was opened.
    OnMenuCommand(chosen->data().toInt(), ScaleAt(e->pos().x(), e->pos().y()));
}

void CScalePane::OnMenuCommand(int command, int slot) {
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr;
    if (!doc || !m || slot < 0 || slot >= 64 || !doc->Analog(slot)) return;
    auto firstInOrder = [&]() {
        const std::vector<int> order = DisplayOrder();
        return order.empty() ? -1 : order.front();
    };
    switch (command) {
    case kMoveToGraph:
        // The scroll goes back to 0 and the slot is put at the front of the display order, which
        // is the rightmost column.
        m_scroll = 0.0f;
        UpdateScrollBar();
        doc->InsertDisplayOrder(slot, 0);
        m_host->MakeCurrentChannel(slot);
        break;
    case kMoveRight:
        doc->MoveChannelUp(slot);
        // When the slot ends up first in display order, the rightmost column, it becomes the
        // current channel; otherwise only the pane repaints.
        if (firstInOrder() == slot) m_host->MakeCurrentChannel(slot);
        else update();
        break;
    case kMoveLeft: {
        // If the slot was first, whichever slot is first after the move becomes current.
        const bool wasFirst = firstInOrder() == slot;
        doc->MoveChannelDown(slot);
        if (wasFirst && firstInOrder() >= 0) m_host->MakeCurrentChannel(firstInOrder());
        else update();
        break;
    }
    case kHide:
        for (int member : m_groups.Members(slot)) m_host->ToggleChannel(member);
        break;
    case kGroupWithKind: {
        const CChannel* ch = doc->Analog(slot);
        bool found = false;
        for (int k = 0; k < 64; ++k) {
            const CChannel* other = doc->Analog(k);
            if (k == slot || !other ||
                !SameUnitAndRange(ch->unit, ch->rangeMin, ch->rangeMax, other->unit, other->rangeMin, other->rangeMax))
                continue;
            // The slot takes the matching channel's whole view, then its step, height cache and
            // range are rebuilt from it; grouping is redone at the next paint.
            m->views[size_t(slot)] = m->views[size_t(k)];
            m->ComputeScaleStep(slot);
            m->FillHeightCache(slot);
            m->UpdateChannelRange(slot);
            m_regroup = found = true;
            // The log window takes the first of the kind; a plot takes them all as Y channels.
            if (!m_plot) break;
            // In a plot each matching channel is plotted, and the slot's view ends as that of the
            // last match.
            m_plot(k);
        }
        if (found) m_host->RefreshGraphAndScale(-1);
        break;
    }
    case kSmooth: {
        if (!m_host->SmoothingAllowed()) break;
        std::string title = doc->Analog(slot)->name;
        if (m_groups.IsGrouped(slot)) title += "...";
        // The smoothing dialog gets every member of the group, and a title with "..." when the
        // slot is grouped.
        m_host->OpenSmoothDialog(m_groups.Members(slot), title);
        break;
    }
    default: break;
    }
}

} // namespace tq
