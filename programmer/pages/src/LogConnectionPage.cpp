/*
 * Arranges the logging chain by drag and drop between two panels: the bus, where chain devices sit
 * at their position slots with a head slot under slot 0 and an end marker, and the database of
 * devices outside the chain. Both panels ignore the mouse, so the page receives presses and uses
 * the page-coordinate slot rectangles that the panels also use to paint. OnLButtonDown picks a
 * device, shows a floating icon and grabs the mouse. OnLButtonUp inserts the device into the
 * chain, deletes it on the bin after asking, or passes a chain device dropped off the bus to
 * Renumber. m_count tracks the chain's log channels, capped at kMaxLogChannels.
 */
#include "vqpages/LogConnectionPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cstdio>
#include <strings.h>

#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "vqchain/LogChain.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqpages/MainPage.h"

namespace vq {

namespace {

// Width and height in pixels of one device slot, used for layout, hit tests and scroll ranges.
constexpr int kSlot = 32;
// Icon indices for an empty slot and for the end-of-chain marker.
constexpr int kEmptyMark = 224, kAppendMark = 218;
// The first %s takes a range such as "..2"; it stays empty when only one channel fits.
const char* const kTooManyChannels = "Number of log channels bigger than 30.\nOnly input 1%s of %s will be used.";
const char* const kDeleteDevice = "Are you sure you want to delete the device '%s' permanently?\nThis can't be undone!";

bool InChain(const ChainDevice& d) { return !d.IsFree() && d.rec.inChain != 0; }
// Math devices and devices with a negative position are in the chain but get no slot on the bus.
bool OnBus(const ChainDevice& d) { return InChain(d) && d.rec.position >= 0 && d.rec.type != kTypeMath; }

} // namespace

// One of the two white panels; the page does the mouse.
class CConnDiag::Panel : public QWidget {
public:
    Panel(CConnDiag* page, bool bus) : QWidget(page), m_page(page), m_bus(bus) {
        setFixedHeight(bus ? 140 : 90);
        setMinimumWidth(420);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Slots start 7 px in and one text line down, which leaves room for a name above them.
    QPoint Origin() const { return QPoint(7, 6 + fontMetrics().height()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.setPen(QPen(Qt::gray, 2));
        p.drawRect(rect().adjusted(1, 1, -1, -1));
        QFont font("Ariel");
        font.setPointSize(8);
        p.setFont(font);
        m_bus ? DrawChain(p) : DrawDatabase(p);
    }

private:
    // Falls back to the plain icon when a type has no chain icon. The name matching DeviceName()
    // (compared without case) is drawn in red, and the text box is 80 px wide, placed by the
    // icon's offset.
    void DrawDevice(QPainter& p, const ChainDevice& d, QRect at, bool nameAbove, bool chainStyle) {
        int offset = 0;
        int icon = GetDeviceIcon(d.rec.type, chainStyle, &offset);
        if (icon < 0) icon = GetDeviceIcon(d.rec.type, false, &offset);  // types without a chain picture
        p.drawPixmap(at.topLeft(), IconPixmap(icon));
        const QString name = tq::FromCp1252(GetText(d.rec.name));
        p.setPen(strcasecmp(GetText(d.rec.name).c_str(), DeviceName().c_str()) == 0 ? Qt::red : Qt::black);
        const int h = p.fontMetrics().height();
        const QRect text(at.right() - offset - 40, nameAbove ? at.top() - h : at.bottom() + 1, 80, h);
        p.drawText(text, Qt::AlignCenter, name);
    }
    void DrawChain(QPainter& p) {
        const CLogChain& chain = m_page->m_chain;
        const ChainDevice* head = m_page->HeadDevice();
        int counted = 0;
        for (int i = 0; i < chain.Capacity(); ++i) {
            const ChainDevice& d = chain.Record(i);
            if (!OnBus(d)) continue;
            // Slot rectangles are in page coordinates, so they are shifted by the panel's
            // position; slots scrolled out of view are skipped.
            const QRect at = m_page->BusSlotRect(d.rec.position).translated(-pos());
            // Names alternate above and below so neighbouring labels do not overlap.
            if (at.right() >= 0 && at.left() < width()) DrawDevice(p, d, at, counted % 2 == 0, d.rec.position > 0);
            // A type-0 device at position 0 gets the head slot drawn under it, showing the head
            // device or an empty mark.
            if (d.rec.type == 0 && d.rec.position == 0) {
                const QRect below = m_page->HeadSlotRect().translated(-pos());
                if (head) DrawDevice(p, *head, below, false, false);
                else p.drawPixmap(below.topLeft(), IconPixmap(kEmptyMark));
            }
            ++counted;
        }
        p.drawPixmap(m_page->BusSlotRect(m_page->AppendSlot()).translated(-pos()).topLeft(),
                     IconPixmap(counted ? kAppendMark : kEmptyMark));
    }
    // Must list devices in the same record order as DatabaseHitTest, because both count slots with
    // k; here names go below on even slots.
    void DrawDatabase(QPainter& p) {
        const CLogChain& chain = m_page->m_chain;
        int k = 0;
        for (int i = 0; i < chain.Capacity(); ++i) {
            const ChainDevice& d = chain.Record(i);
            if (d.IsFree() || InChain(d)) continue;
            const QRect at = m_page->DatabaseSlotRect(k).translated(-pos());
            if (at.right() >= 0 && at.left() < width()) DrawDevice(p, d, at, k % 2 == 1, false);
            ++k;
        }
    }

    CConnDiag* m_page;
    bool m_bus;
};

CConnDiag::CConnDiag(CLogChain& chain) : CPropertyPage("Log Connection"), m_chain(chain) {
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Serial Logging Connections\nDrag the device-icon  to the appropriate place", this), 0, 0, 1, 2);
    grid->addWidget(new QLabel("Logging Bus", this), 1, 0);
    m_bus = Keep(1285, new Panel(this, true));
    grid->addWidget(m_bus, 2, 0, 1, 3);
    m_busBar = Keep(1286, new QScrollBar(Qt::Horizontal, this));
    grid->addWidget(m_busBar, 3, 0, 1, 3);
    grid->addWidget(new QLabel("Total Log Channels in chain:", this), 4, 0);
    grid->addWidget(Keep(1287, new QLabel(this)), 4, 1);
    grid->addWidget(new QLabel("Device database", this), 5, 0);
    m_database = Keep(1296, new Panel(this, false));
    grid->addWidget(m_database, 6, 0, 1, 2);
    auto* bin = Keep(1291, new QLabel(this));
    bin->setPixmap(IconPixmap(229));
    bin->setFixedSize(kSlot, kSlot);
    grid->addWidget(bin, 6, 2);
    m_databaseBar = Keep(1297, new QScrollBar(Qt::Horizontal, this));
    grid->addWidget(m_databaseBar, 7, 0, 1, 2);
    m_dragIcon = new QLabel(this);
    m_dragIcon->setFixedSize(kSlot, kSlot);
    m_dragIcon->hide();
    // Scrolling changes the slot x positions, so the panel is repainted.
    connect(m_busBar, &QScrollBar::valueChanged, m_bus, [this] { m_bus->update(); });
    connect(m_databaseBar, &QScrollBar::valueChanged, m_database, [this] { m_database->update(); });
}

// Returns the first in-chain device placed in the head slot, or null.
ChainDevice* CConnDiag::HeadDevice() const {
    for (int i = 0; i < m_chain.Capacity(); ++i) {
        ChainDevice& d = const_cast<CLogChain&>(m_chain).Record(i);
        if (InChain(d) && d.rec.position == kHeadSlot) return &d;
    }
    return nullptr;
}

// The head device counts in m_inside even though it is drawn below the bus row.
void CConnDiag::Recount() {
    m_inside = m_outside = 0;
    for (int i = 0; i < m_chain.Capacity(); ++i) {
        const ChainDevice& d = m_chain.Record(i);
        if (d.IsFree()) continue;
        (InChain(d) ? m_inside : m_outside)++;
    }
}

void CConnDiag::ShowCount() { ControlAs<QLabel>(1287)->setText(QString::number(m_count)); }

bool CConnDiag::OnSetActive() {
    m_count = std::min(m_chain.CountLogChannels(), kMaxLogChannels);
    Recount();
    ShowCount();
    UpdateScrollBars();
    return true;
}

// Each range is content width minus view width: three chain devices and no head give (3+2)*32 =
// 160 px, so a 420 px bus leaves a maximum of 0 and the bar disabled.
void CConnDiag::UpdateScrollBars() {
    auto set = [](QScrollBar* bar, int range, int page) {
        bar->setPageStep(page);
        bar->setRange(0, std::max(0, range - page));
        bar->setEnabled(range >= page);
    };
    set(m_databaseBar, (m_outside + 1) * kSlot, m_database->width());
    set(m_busBar, (m_inside + 2) * kSlot - (HeadDevice() ? kSlot : 0), m_bus->width());
}

// Slot 2 with a scroll of 10 starts 2*32-10 = 54 px right of the origin.
QRect CConnDiag::BusSlotRect(int slot) const {
    const QPoint o = m_bus->pos() + m_bus->Origin();
    return QRect(o.x() + kSlot * slot - m_busBar->value(), o.y(), kSlot, kSlot);
}

// The head slot lies below slot 0 by one slot, one text line and 4 px.
QRect CConnDiag::HeadSlotRect() const { return BusSlotRect(0).translated(0, kSlot + m_bus->fontMetrics().height() + 4); }

QRect CConnDiag::DatabaseSlotRect(int slot) const {
    const QPoint o = m_database->pos() + m_database->Origin();
    return QRect(o.x() + kSlot * slot - m_databaseBar->value(), o.y(), kSlot, kSlot);
}

// One past the highest bus position, or 0 when the bus is empty.
int CConnDiag::AppendSlot() const {
    int last = -1;
    for (int i = 0; i < m_chain.Capacity(); ++i)
        if (OnBus(m_chain.Record(i))) last = std::max(last, int(m_chain.Record(i).rec.position));
    return last + 1;
}

QRect CConnDiag::BinRect() const { return Control(1291)->geometry(); }

ChainDevice* CConnDiag::DatabaseHitTest(QPoint at) const {
    if (!m_database->geometry().contains(at)) return nullptr;
    int k = 0;
    for (int i = 0; i < m_chain.Capacity(); ++i) {
        ChainDevice& d = const_cast<CLogChain&>(m_chain).Record(i);
        if (d.IsFree() || InChain(d)) continue;
        if (DatabaseSlotRect(k).contains(at)) return &d;
        ++k;
    }
    return nullptr;
}

// Hits only inside the bus panel minus a 3 px border. A device slot reports its position plus one
// when a head exists. The head slot is tested only beside a type-0 device at position 0, and the
// end slot has no device.
CConnDiag::ChainHit CConnDiag::ChainHitTest(QPoint at) const {
    ChainHit hit;
    if (!m_bus->geometry().adjusted(3, 3, -3, -3).contains(at)) return hit;
    ChainDevice* head = HeadDevice();
    for (int i = 0; i < m_chain.Capacity(); ++i) {
        ChainDevice& d = const_cast<CLogChain&>(m_chain).Record(i);
        if (!OnBus(d)) continue;
        if (BusSlotRect(d.rec.position).contains(at))
            return {true, BusSlotRect(d.rec.position), d.rec.position + (head ? 1 : 0), &d};
        if (d.rec.type == 0 && d.rec.position == 0 && HeadSlotRect().contains(at)) return {true, HeadSlotRect(), kHeadSlot, head};
    }
    if (BusSlotRect(AppendSlot()).contains(at)) return {true, BusSlotRect(AppendSlot()), kAppendSlot, nullptr};
    return hit;
}

void CConnDiag::OnLButtonDown(QPoint at) {
    // No database device can be picked up once the channel count is at the cap.
    ChainDevice* device = m_count < kMaxLogChannels ? DatabaseHitTest(at) : nullptr;
    QRect rect;
    m_dragFromChain = false;
    if (device) {
        rect = [&] {
            // Loops until it finds the slot again, relying on DatabaseHitTest having matched one
            // for this same point.
            for (int k = 0;; ++k)
                if (DatabaseSlotRect(k).contains(at)) return DatabaseSlotRect(k);
        }();
    } else if (!m_database->geometry().contains(at)) {
        const ChainHit hit = ChainHitTest(at);
        // Empty head and end slots have no device and start no drag.
        if (hit.found && hit.device) {
            device = hit.device;
            rect = hit.rect;
            m_dragFromChain = true;
        }
    }
    if (!device) return;
    m_dragDevice = device;
    // Keeps the grab point under the cursor so the icon does not jump when it moves.
    m_dragOffset = at - rect.topLeft();
    m_dragIcon->setPixmap(IconPixmap(GetDeviceIcon(device->rec.type, false, nullptr)));
    m_dragIcon->move(rect.topLeft());
    m_dragIcon->show();
    m_dragIcon->raise();
    // Grabbing the mouse keeps move and release events coming to the page when the cursor leaves
    // it.
    grabMouse();
}

void CConnDiag::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) OnLButtonDown(e->pos());
}
void CConnDiag::mouseMoveEvent(QMouseEvent* e) {
    if (e->buttons() & Qt::LeftButton) OnMouseMove(e->pos());
}
void CConnDiag::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) OnLButtonUp(e->pos());
}

void CConnDiag::OnMouseMove(QPoint at) {
    if (m_dragDevice) m_dragIcon->move(at - m_dragOffset);
}

void CConnDiag::OnLButtonUp(QPoint at) {
    if (!m_dragDevice) return;
    releaseMouse();
    m_dragIcon->hide();
    ChainDevice* device = m_dragDevice;
    m_dragDevice = nullptr;
    // A database device dropped on a bus slot is inserted there, and one dropped on the bin is
    // deleted after a yes answer. A chain device dropped inside the bus changes nothing.
    if (!m_dragFromChain) {
        const ChainHit hit = ChainHitTest(at);
        if (hit.found) {
            DropOnChain(device, hit.slot);
        } else if (BinRect().contains(at)) {
            char text[256];
            std::snprintf(text, sizeof text, kDeleteDevice, GetText(device->rec.name).c_str());
            if (tq::ShowMessage(text, tq::MsgButtons::YesNo, tq::MsgIcon::Question) == tq::MsgResult::Yes)
                m_chain.RemoveDevice(device);
        }
    } else if (!m_bus->geometry().adjusted(3, 3, -3, -3).contains(at)) {
        m_chain.Renumber(device);
        m_count = std::min(m_chain.CountLogChannels(), kMaxLogChannels);
        ShowCount();
    }
    // Counts, scroll ranges and both panels are refreshed on every drop, whatever happened.
    Recount();
    UpdateScrollBars();
    update();
    m_bus->update();
    m_database->update();
}

void CConnDiag::DropOnChain(ChainDevice* device, int slot) {
    if (!device) return;
    // A device that is not chain-capable may go only to the head slot.
    if (!device->rec.chainCapable && slot != kHeadSlot) return;
    const int type = device->rec.type;
    const int before = m_chain.CountDevices(2);
    m_chain.InsertDevice(device, slot);
    if (slot != kHeadSlot && m_chain.CountDevices(2) == before) return;  // the store refused it
    // The head slot adds no channels to the count.
    if (slot != kHeadSlot) m_count += ChannelsPerDeviceType(type);
    if (m_count > kMaxLogChannels) {
        // c is the number of the device's channels that still fit under the cap: with 2 channels
        // left and a 4-channel device, m_count ends 2 over the cap and c = 4-2 = 2, so the message
        // reads "input 1..2".
        const int c = ChannelsPerDeviceType(type) - m_count + kMaxLogChannels;
        char range[16] = "";
        if (c != 1) std::snprintf(range, sizeof range, "..%d", c);
        char text[160];
        std::snprintf(text, sizeof text, kTooManyChannels, range, "ZLP");
        tq::ShowMessage(text);
        m_count = kMaxLogChannels;
    }
    ShowCount();
}

} // namespace vq
