/*
 * A checkbox dialog shows or hides the channels of a log graph window (every slot, visibility
 * taken from the document) or of an XY plot (analog slots only, the state being Y-channel
 * membership). A legend widget lists the flagged analog channels in their trace colours and stays
 * inside an area the caller supplies. Build puts grouped channels under tristate headers, then the
 * ungrouped ones, and records every box in m_rows. Every change goes through SetChannel, which
 * writes to the window or plot and reads the result back into the box. Bulk changes lay out once
 * at the end.
 */
#include "logwindow/ShowHideChannelsDlg.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "logwindow/HistogramModel.h"
#include "logwindow/LogGraphDlg.h"
#include "logwindow/panes/ChannelGroups.h"
#include "platform/Cp1252Qt.h"
#include "platform/StringTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace tq {

CShowHideChannelsDlg::CShowHideChannelsDlg(CLogGraphDlg* window, QWidget* parent)
    : CShowHideChannelsDlg(window, nullptr, parent) {}

// Plot mode: only analog slots are listed, and the dialog is returned unshown.
CShowHideChannelsDlg* CShowHideChannelsDlg::CreateForXYPlot(IXYPlotChannels* plot, QWidget* parent) {
    return new CShowHideChannelsDlg(nullptr, plot, parent);
}

// With neither a window nor a plot there is no document, and Build stops after the buttons, so
// nothing is listed.
CShowHideChannelsDlg::CShowHideChannelsDlg(CLogGraphDlg* window, IXYPlotChannels* plot, QWidget* parent)
    : QDialog(parent), m_window(window), m_plot(plot),
      m_document(window ? window->Document() : plot ? plot->PlotDocument() : nullptr),
      m_slotCount(window ? kAllChannelSlots : kAnalogChannelSlots) {
    setWindowTitle(QStringLiteral("Hide/Show Channels"));
    Build();
}

void CShowHideChannelsDlg::Build() {
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Check Channel to show, uncheck to hide"), this));
    m_area = new QScrollArea(this);
    m_area->setObjectName(QStringLiteral("list1393"));
    m_area->setWidgetResizable(true);
    auto* content = new QWidget(m_area);
    auto* rows = new QVBoxLayout(content);
    rows->setSpacing(2);
    layout->addWidget(m_area, 1);
    auto* buttons = new QHBoxLayout();
    auto* showAll = new QPushButton(QStringLiteral("Show all"), this);
    auto* hideAll = new QPushButton(QStringLiteral("Hide all"), this);
    showAll->setObjectName(QStringLiteral("button1212"));
    hideAll->setObjectName(QStringLiteral("button1213"));
    buttons->addWidget(showAll);
    buttons->addWidget(hideAll);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    connect(showAll, &QPushButton::clicked, this, [this] { SetAll(true); });
    connect(hideAll, &QPushButton::clicked, this, [this] { SetAll(false); });
    if (!m_document) return;

    // inGroup marks the slots listed under a group, so the later loop lists only the rest, each
    // once.
    const std::vector<ChannelGroup> groups = BuildChannelGroups(*m_document, m_slotCount);
    std::vector<bool> inGroup(size_t(m_slotCount), false);
    // Each row reads the channel's name, so its slot must hold a channel; the ungrouped loop
    // checks SlotAt before calling this.
    auto addChannelRow = [&](int slot, int group, int indent) {
        const CChannel* c = m_document->SlotAt(slot);
        auto* box = new QCheckBox(FromCp1252(c->name), content);
        box->setObjectName(QStringLiteral("channel%1").arg(1395 + slot));
        box->setChecked(ChannelState(slot));
        box->setContentsMargins(indent, 0, 0, 0);
        box->setStyleSheet(indent ? QStringLiteral("margin-left: %1px").arg(indent) : QString());
        connect(box, &QCheckBox::clicked, this, [this, slot] { OnChannelClicked(slot); });
        rows->addWidget(box);
        m_rows.push_back({false, slot, group, box});
    };
    for (const ChannelGroup& g : groups) {
        // The index is taken before the push, so the header's lambda, the member rows and
        // UpdateHeader all name the same m_groups entry.
        const int group = int(m_groups.size());
        m_groups.push_back(g.members);
        // A non-bit group is titled with its first member's unit, so such a group needs at least
        // one member.
        const std::string title = g.bits ? LoadString(kStrAllBitChannels)
                                         : FillText(LoadString(kStrChannelGroup), {m_document->SlotAt(g.members[0])->unit});
        auto* header = new QCheckBox(FromCp1252(title), content);
        header->setObjectName(QStringLiteral("group%1").arg(1491 + group));
        header->setTristate(true);
        connect(header, &QCheckBox::clicked, this, [this, group] { OnHeaderClicked(group); });
        rows->addWidget(header);
        m_rows.push_back({true, -1, group, header});
        for (int slot : g.members) {
            inGroup[size_t(slot)] = true;
            addChannelRow(slot, group, 20);
        }
        UpdateHeader(group);
        rows->addSpacing(header->sizeHint().height());
    }
    for (int slot = 0; slot < m_slotCount; ++slot)
        if (m_document->SlotAt(slot) && !inGroup[size_t(slot)]) addChannelRow(slot, -1, 0);
    rows->addStretch(1);
    m_area->setWidget(content);
    resize(300, 360);
}

QCheckBox* CShowHideChannelsDlg::BoxOfSlot(int slot) const {
    for (const Row& r : m_rows)
        if (!r.header && r.slot == slot) return r.box;
    return nullptr;
}

QCheckBox* CShowHideChannelsDlg::HeaderOfGroup(int group) const {
    for (const Row& r : m_rows)
        if (r.header && r.group == group) return r.box;
    return nullptr;
}

bool CShowHideChannelsDlg::ChannelState(int slot) const {
    if (m_plot) return m_plot->IsYChannel(slot);
    const CChannel* c = m_document->SlotAt(slot);
    return c && c->visible;
}

// The plot offers only a toggle, so it is called only when its state differs, and relayout does
// nothing there. The box is set from the reported state, not from value; setChecked emits no
// clicked signal, so this never re-enters OnChannelClicked.
void CShowHideChannelsDlg::SetChannel(int slot, bool value, bool relayout) {
    if (m_window) {
        m_window->SetChannelVisible(slot, value, relayout);
    } else if (m_plot && m_plot->IsYChannel(slot) != value) {
        m_plot->ToggleYChannel(slot);
    }
    if (QCheckBox* b = BoxOfSlot(slot)) b->setChecked(ChannelState(slot));
}

// With 2 of 3 members visible the header shows PartiallyChecked; an empty group reads Unchecked,
// since set == 0 is tested first.
void CShowHideChannelsDlg::UpdateHeader(int group) {
    QCheckBox* header = HeaderOfGroup(group);
    if (!header || group < 0 || size_t(group) >= m_groups.size()) return;
    int set = 0;
    for (int slot : m_groups[size_t(group)]) set += ChannelState(slot) ? 1 : 0;
    const int n = int(m_groups[size_t(group)].size());
    header->setCheckState(set == 0 ? Qt::Unchecked : set == n ? Qt::Checked : Qt::PartiallyChecked);
}

void CShowHideChannelsDlg::Relayout() {
    if (m_window) m_window->RelayoutAfterVisibility();
}

// Toggles from the channel's real state, not the box's new check mark, then refreshes the header
// of each group that holds this slot.
void CShowHideChannelsDlg::OnChannelClicked(int slot) {
    SetChannel(slot, !ChannelState(slot), true);
    for (const Row& r : m_rows)
        if (!r.header && r.slot == slot && r.group >= 0) UpdateHeader(r.group);
}

void CShowHideChannelsDlg::OnHeaderClicked(int group) {
    QCheckBox* header = HeaderOfGroup(group);
    if (!header) return;
    // The box has already moved on by itself; the group's own state decides.
    int set = 0;
    for (int slot : m_groups[size_t(group)]) set += ChannelState(slot) ? 1 : 0;
    // Only a fully hidden group is shown; with 1 of 4 members visible, value is false and all four
    // are hidden.
    const bool value = set == 0;
    // There is no relayout per member; Relayout below runs once, and the header is set afterwards
    // to override Qt's own cycling of the box.
    for (int slot : m_groups[size_t(group)]) SetChannel(slot, value, false);
    header->setCheckState(value ? Qt::Checked : Qt::Unchecked);
    Relayout();
}

// Headers take the requested state directly rather than recounting their members.
void CShowHideChannelsDlg::SetAll(bool visible) {
    for (const Row& r : m_rows)
        if (!r.header) SetChannel(r.slot, visible, false);
    for (const Row& r : m_rows)
        if (r.header) r.box->setCheckState(visible ? Qt::Checked : Qt::Unchecked);
    Relayout();
}

// ---------------------------------------------------------------- legend

CChannelLegendDlg::CChannelLegendDlg(CLogDocument* document, const std::array<int, 96>& flags, QWidget* parent)
    : QWidget(parent), m_document(document), m_flags(flags) {
    setWindowTitle(QStringLiteral("Channel Legend"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("list1071"));
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list->setSortingEnabled(true);
    layout->addWidget(m_list);
    // The margins and list frame lie outside the list; Refill adds this to the list height to size
    // the widget.
    m_outsideHeight = layout->contentsMargins().top() + layout->contentsMargins().bottom() + 2 * m_list->frameWidth();
    Refill(nullptr);
}

// Null flags keeps the stored array. Sorting is on, so items follow their text, and each item
// keeps its slot in UserRole.
void CChannelLegendDlg::Refill(const std::array<int, 96>* flags) {
    if (flags) m_flags = *flags;
    m_list->clear();
    for (int slot = 0; slot < kAnalogChannelSlots && m_document; ++slot) {
        const CChannel* c = m_document->Analog(slot);
        if (!c || !m_flags[size_t(slot)]) continue;
        auto* item = new QListWidgetItem(QStringLiteral("     ") + FromCp1252(c->name));
        item->setData(Qt::UserRole, slot);
        item->setForeground(TraceColor(*c));
        m_list->addItem(item);
    }
    const int rowHeight = std::max(1, m_list->sizeHintForRow(0) > 0 ? m_list->sizeHintForRow(0) : fontMetrics().height());
    // An empty legend keeps one row's height; past kMaxRows the list scrolls instead of growing.
    const int rows = std::clamp(m_list->count(), 1, kMaxRows);
    m_list->setFixedHeight(rowHeight * rows + 2 * m_list->frameWidth());
    setFixedHeight(m_list->height() + m_outsideHeight);
}

void CChannelLegendDlg::KeepInside(std::function<QRect()> area) {
    m_area = std::move(area);
    Clamp();
}

// A frame larger than the area is pinned to the area's left or top. With an area 800 wide starting
// at 0 and a frame 300 wide at x 600, x becomes 799 + 1 - 300 = 500.
void CChannelLegendDlg::Clamp() {
    if (!m_area || !isWindow()) return;
    const QRect area = m_area();
    if (area.isEmpty()) return;
    const QRect f = frameGeometry();
    const int x = std::clamp(f.x(), area.left(), std::max(area.left(), area.right() + 1 - f.width()));
    const int y = std::clamp(f.y(), area.top(), std::max(area.top(), area.bottom() + 1 - f.height()));
    // Moving only on change ends the loop, since the moveEvent this move causes finds the frame
    // already in place.
    if (x != f.x() || y != f.y()) move(x, y);
}

void CChannelLegendDlg::moveEvent(QMoveEvent* e) {
    QWidget::moveEvent(e);
    Clamp();
}

void CChannelLegendDlg::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    Clamp();
}

void CChannelLegendDlg::closeEvent(QCloseEvent* e) {
    if (m_closed) m_closed();
    QWidget::closeEvent(e);
}

} // namespace tq
