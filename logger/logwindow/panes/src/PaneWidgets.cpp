/*
 * Qt widgets around a log graph: a bit-channel strip with its own vertical scroll bar, splitter
 * bars that resize a neighbouring pane's width through getter and setter callbacks, a splitter for
 * the strip height, a wheel accumulator, and the channel value list. The widgets paint into an
 * image and copy it in paintEvent. They read the document and graph model through IPaneHost on
 * each use rather than holding them. Mouse input on the bit strip is shifted into graph
 * coordinates and handed to the host. The value list sets the hover and min-max channels on the
 * model and repaints the graph.
 */
#include "logwindow/panes/PaneWidgets.h"

#include "charts/ChartWindows.h"

#include "settings/LayoutHelpers.h"
#include "document/LogDocument.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/panes/PaneDrawing.h"
#include "logwindow/panes/PaneGeometry.h"
#include "logwindow/panes/ValueTexts.h"
#include "platform/Cp1252Qt.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QApplication>
#include <QScrollBar>
#include <QWheelEvent>
#include <QToolTip>

#include <algorithm>

namespace tq {

namespace {
// Width of vertical bars and height of horizontal bars, in pixels.
constexpr int kBarThickness = 14;
}

// ---------------------------------------------------------------- bit strip

CBitChannelPane::CBitChannelPane(IPaneHost* host, QWidget* parent) : QWidget(parent), m_host(host) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    m_bar = new QScrollBar(Qt::Vertical, this);
    // m_updating is set while UpdateScrollBar moves the bar itself, so only user moves scroll the
    // strip.
    connect(m_bar, &QScrollBar::valueChanged, this, [this](int v) {
        if (!m_updating) ScrollTo(v);
    });
    UpdateScrollBar();
}

void CBitChannelPane::UpdateScrollBar() {
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    const int n = doc ? doc->CountBitChannels(true) : 0;
    // The fit may pull the offset back into range after a resize or a change in the bit-channel
    // count. The bar's range leaves out one page, so its end shows the last page.
    const BitStripScroll s = FitBitStripScroll(n, height(), m_offset);
    m_offset = s.offset;
    m_updating = true;
    m_bar->setVisible(s.rangeMax > 0);
    m_bar->setRange(0, std::max(0, s.rangeMax - s.page));
    m_bar->setPageStep(std::max(1, s.page));
    m_bar->setValue(s.position);
    m_updating = false;
}

void CBitChannelPane::ScrollTo(int position) {
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    // The fit is recomputed so that the position maps against the current count and height.
    const BitStripScroll s = FitBitStripScroll(doc ? doc->CountBitChannels(true) : 0, height(), m_offset);
    m_offset = BitStripOffsetFromPosition(s, position);
    update();
}

void CBitChannelPane::resizeEvent(QResizeEvent*) {
    // The bar sits at the right edge at full height; the scroll state is then refitted to the new
    // height.
    m_bar->setGeometry(width() - kBarThickness, 0, kBarThickness, height());
    UpdateScrollBar();
}

QImage CBitChannelPane::Render() {
    QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    img.fill(Qt::white);
    CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr;
    if (m) {
        QPainter p(&img);
        // The strip is drawn in the width left of the bar only while the bar shows.
        const int barWidth = m_bar->isVisible() ? kBarThickness : 0;
        DrawBitStrip(*m, &p, GraphRect{0, 0, width() - barWidth, height()}, m_host->ScalePaneWidth(), m_offset);
    }
    return img;
}

void CBitChannelPane::paintEvent(QPaintEvent*) {
    const QImage img = Render();
    QPainter p(this);
    p.drawImage(0, 0, img);
}

void CBitChannelPane::Forward(QMouseEvent* e) {
    if (!m_host) return;
    // The graph pane lies right of the scale pane and its splitter.
    const QPoint graph(e->pos().x() - m_host->ScalePaneWidth() - 2, e->pos().y());
    m_host->ForwardGraphMouse(e, graph, m_tool);
}

void CBitChannelPane::mousePressEvent(QMouseEvent* e) { Forward(e); }
void CBitChannelPane::mouseMoveEvent(QMouseEvent* e) { Forward(e); }
void CBitChannelPane::mouseReleaseEvent(QMouseEvent* e) { Forward(e); }

// ---------------------------------------------------------------- splitters

CSplitterBar::CSplitterBar(IPaneHost* host, int mode, QWidget* parent) : QWidget(parent) {
    // Mode 1 drives the value list width and grows leftward; any other mode drives the scale pane
    // width.
    if (mode == 1) {
        m_width = [host] { return host->ValueListWidth(); };
        m_setWidth = [host](int w) { host->SetValueListWidth(w); };
        m_growsLeft = true;
    } else {
        m_width = [host] { return host->ScalePaneWidth(); };
        m_setWidth = [host](int w) { host->SetScalePaneWidth(w); };
    }
    setCursor(Qt::SplitHCursor);
}

CSplitterBar::CSplitterBar(std::function<int()> width, std::function<void(int)> setWidth,
                           std::function<void()> released, bool growsLeft, QWidget* parent)
    : QWidget(parent), m_width(std::move(width)), m_setWidth(std::move(setWidth)), m_released(std::move(released)),
      m_growsLeft(growsLeft) {
    setCursor(Qt::SplitHCursor);
}

CSplitterBar* CSplitterBar::CreateInChartWnd(CChartWindow& chart, const QRect& place, QWidget* parent) {
    // The callbacks keep a reference to the chart, so the chart has to outlive the bar. While
    // dragging, LayoutPanels gets true; on release it lays out once more with false at the final
    // width.
    auto* bar = new CSplitterBar([&chart] { return chart.GetPanelWidth(); },
                                 [&chart](int w) { chart.LayoutPanels(w, true); },
                                 [&chart] { chart.LayoutPanels(chart.GetPanelWidth(), false); }, true, parent);
    bar->setGeometry(place);
    bar->show();
    return bar;
}

CSplitterBar* CSplitterBar::CreateInXYPlotWnd(CXYPlotWindow& plot, const QRect& place, QWidget* parent) {
    auto* bar = new CSplitterBar([&plot] { return plot.GetScalePaneWidth(); },
                                 [&plot](int w) { plot.SetScalePaneWidth(w); }, {}, false, parent);
    bar->setGeometry(place);
    bar->show();
    return bar;
}

void CSplitterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    p.drawLine(0, 0, 0, height() - 1);
}

void CSplitterBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // Global coordinates keep the drag steady while the bar moves with the width it sets. The grab
    // keeps moves coming when the pointer leaves the bar.
    m_pressX = e->globalPos().x();
    m_startWidth = m_width ? m_width() : 0;
    grabMouse();
}

void CSplitterBar::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton) || !m_setWidth) return;
    // SplitterDragWidth may return no width, and then nothing changes.
    if (auto w = SplitterDragWidth(m_growsLeft, m_startWidth, m_pressX, e->globalPos().x())) m_setWidth(*w);
}

void CSplitterBar::mouseReleaseEvent(QMouseEvent*) {
    releaseMouse();
    m_startWidth = 0;
    if (m_released) m_released();
}

CStripSplitterBar::CStripSplitterBar(IPaneHost* host, QWidget* parent) : QWidget(parent), m_host(host) {
    setCursor(Qt::SplitVCursor);
}

void CStripSplitterBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void CStripSplitterBar::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_pressY = e->globalPos().y();
    // The start height and global y are kept, so each move sets the height from the total drag.
    m_startHeight = m_host->StripHeight();
}

void CStripSplitterBar::mouseMoveEvent(QMouseEvent* e) {
    if (!(e->buttons() & Qt::LeftButton)) return;
    if (auto h = StripSplitterDragHeight(m_startHeight, m_pressY, e->globalPos().y())) m_host->SetStripHeight(*h);
}

// ---------------------------------------------------------------- wheel

QPoint WheelScroller::Take(const QWheelEvent& e, bool overHorizontalBar) {
    QPoint delta = e.angleDelta();
    // Alt, or a wheel over the horizontal bar, turns a purely vertical turn into a horizontal one:
    // (0,120) becomes (120,0).
    if (((e.modifiers() & Qt::AltModifier) || overHorizontalBar) && delta.x() == 0) delta = QPoint(delta.y(), 0);
    const int lines = QApplication::wheelScrollLines();
    // Each axis goes to its own accumulator together with the system's wheel-lines setting.
    return QPoint(m_columns.Take(delta.x(), lines), m_rows.Take(delta.y(), lines));
}

// ---------------------------------------------------------------- value list

CChannelValueList::CChannelValueList(IPaneHost* host, QWidget* parent) : QWidget(parent), m_host(host) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    m_hbar = new QScrollBar(Qt::Horizontal, this);
    m_vbar = new QScrollBar(Qt::Vertical, this);
    // Both bars start hidden and disabled; UpdateBars shows them once the content exceeds the
    // widget.
    for (QScrollBar* b : {m_hbar, m_vbar}) {
        b->setEnabled(false);
        b->hide();
        connect(b, &QScrollBar::valueChanged, this, [this] { update(); });
        // The bars count pixels: a wheel over them goes by lines too.
        b->installEventFilter(this);
    }
}

void CChannelValueList::wheelEvent(QWheelEvent* e) { ScrollByWheel(e, false); }

bool CChannelValueList::eventFilter(QObject* o, QEvent* e) {
    if (e->type() == QEvent::Wheel && (o == m_hbar || o == m_vbar)) {
        ScrollByWheel(static_cast<QWheelEvent*>(e), o == m_hbar);
        // Returning true keeps the bar from scrolling by its own pixel step.
        return true;
    }
    return QWidget::eventFilter(o, e);
}

void CChannelValueList::ScrollByWheel(QWheelEvent* e, bool overHorizontalBar) {
    e->accept();
    const QPoint turn = m_wheel.Take(*e, overHorizontalBar);
    // A line is at least one pixel. A positive turn moves toward the start: one line up with 12 px
    // lines lowers the value by 12.
    const int line = std::max(1, m_lineHeight);
    if (turn.x()) m_hbar->setValue(m_hbar->value() - turn.x() * line);
    if (turn.y()) m_vbar->setValue(m_vbar->value() - turn.y() * line);
}

void CChannelValueList::resizeEvent(QResizeEvent*) { UpdateBars(); }

void CChannelValueList::UpdateBars() {
    // Both depend on the size as much as on the content: the list sizes
    // itself to its widest line after its first paint.
    m_hbar->setEnabled(m_contentWidth > width());
    // Ranges are content minus page, so 300 px of content in a 200 px widget scrolls over 0..100.
    m_hbar->setRange(0, std::max(0, m_contentWidth - width()));
    m_vbar->setEnabled(m_contentHeight > height());
    m_vbar->setRange(0, std::max(0, m_contentHeight - height()));
    PlaceBars();
}

void CChannelValueList::PlaceBars() {
    // Bars show only when the page does not cover the content.
    const bool h = m_hbar->isEnabled(), v = m_vbar->isEnabled();
    m_hbar->setVisible(h);
    m_vbar->setVisible(v);
    // When both bars show, each is shortened by the other's thickness so they do not overlap in
    // the corner.
    m_hbar->setGeometry(0, height() - kBarThickness, width() - (v ? kBarThickness : 0), kBarThickness);
    m_vbar->setGeometry(width() - kBarThickness, 0, kBarThickness, height() - (h ? kBarThickness : 0));
}

// m_fromGraph stays set, so every later paint takes the graph cursor over the list's own.
void CChannelValueList::SetGraphCursor(int index) {
    m_graphCursor = index;
    m_fromGraph = true;
    update();
}

void CChannelValueList::PaintInto(QImage& img) {
    img.fill(Qt::white);
    // Hit lists and texts are rebuilt on each paint; an early return leaves them empty, so clicks
    // find no line.
    m_lines.clear();
    m_overlayLines.clear();
    m_texts.clear();
    CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr;
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    if (m_fromGraph) m_cursor = m_graphCursor;
    if (!m || !doc || !m->session || m->SessionCount() <= 0 || width() <= 5) return;
    const SessionRecord* s = m->session;
    // The cursor is clamped to the session's samples, so a cursor past the end shows the last
    // sample.
    m_cursor = std::clamp(m_cursor, 0, m->SessionCount() - 1);
    QPainter p(&img);
    QFont normal("Ariel");
    normal.setPointSize(8);
    QFont italic = normal;
    italic.setItalic(true);
    QFont hover = normal;
    hover.setBold(true);
    hover.setUnderline(true);
    p.setFont(normal);
    const QFontMetrics fm(normal);
    m_lineHeight = fm.height();
    // Text is offset by the scroll values, with a 4 px margin at the left.
    const int dx = -m_hbar->value() + 4;
    int y = -m_vbar->value();
    const std::string header = FormatSampleTime(1, m_cursor + m->Origin());
    m_texts.push_back(header);
    p.setPen(Qt::black);
    p.drawText(QPoint(dx, y + fm.ascent()), QString::fromLatin1(header.c_str()));
    int widest = fm.horizontalAdvance(QString::fromLatin1(header.c_str()));
    y += m_lineHeight;
    p.drawLine(0, y, width(), y);
    y += 1;
    for (int slot = 0; slot < 64; ++slot) {
        const CChannel* ch = doc->Analog(slot);
        // Slots with no channel, no data in this session or fewer samples than the cursor are left
        // out, and the lines below move up.
        if (!ch || !s->HasSlot(slot) || size_t(m_cursor) >= s->raw[size_t(slot)]->size()) continue;
        const ChannelView& v = m->views[size_t(slot)];
        // Uses the larger of the value and step decimal counts.
        const int decimals = std::max(v.valueDecimals, v.stepDecimals);
        const std::string text =
            FormatChannelValue(slot == m->minMaxChannel ? ValueTextKind::MinMax : ValueTextKind::Plain, decimals,
                               ch->CodeToValue((*s->raw[size_t(slot)])[size_t(m_cursor)]), ch->unit);
        p.setFont(slot == m->hoverChannel ? hover : normal);
        p.setPen(QColor(ch->color[0], ch->color[1], ch->color[2]));
        const QString qt = FromCp1252(text);
        p.drawText(QPoint(dx, y + fm.ascent()), qt);
        // Width is measured with the painter's current font, so a bold hover line counts at its
        // bold width.
        widest = std::max(widest, p.fontMetrics().horizontalAdvance(qt));
        // Line tops are in widget coordinates after scrolling, the same coordinates LineAt
        // receives.
        m_lines.push_back({y, slot});
        m_texts.push_back(text);
        y += m_lineHeight;
        const SessionRecord* ov = s->overlay.get();
        // The overlay sample is the cursor less the overlay shift. It shows in italics under the
        // main line only when it lies inside the overlay's data and is flagged selected.
        const int j = m_cursor - s->overlayShift;
        if (ov && ov->HasSlot(slot) && j >= 0 && j < ov->count && size_t(j) < ov->flags.size() &&
            (uint16_t(ov->flags[size_t(j)]) & kSampleSelected)) {
            const std::string otext = FormatChannelValue(ValueTextKind::Overlay, decimals,
                                                         ch->CodeToValue((*ov->raw[size_t(slot)])[size_t(j)]), ch->unit);
            p.setFont(italic);
            p.drawText(QPoint(dx, y + fm.ascent()), FromCp1252(otext));
            m_overlayLines.push_back({y, slot});
            m_texts.push_back(otext);
            y += m_lineHeight;
        }
    }
    // Adding back the scroll gives the unscrolled height, so scrolling alone does not change the
    // content size.
    const int contentHeight = y + m_vbar->value();
    if (widest != m_contentWidth || contentHeight != m_contentHeight) {
        m_contentWidth = widest;
        m_contentHeight = contentHeight;
        UpdateBars();
    }
    // Once only, on the first paint with content, the host widens the list to the widest line plus
    // 18 px.
    if (!m_sized && m_contentWidth > 0) {
        m_sized = true;
        m_host->SetValueListWidth(m_contentWidth + 18);
    }
}

QImage CChannelValueList::Render() {
    QImage img(std::max(1, width()), std::max(1, height()), QImage::Format_RGB32);
    PaintInto(img);
    return img;
}

void CChannelValueList::paintEvent(QPaintEvent*) {
    const QImage img = Render();
    QPainter p(this);
    p.drawImage(0, 0, img);
}

// Returns the slot of the line under y, or -1 between or past lines.
int CChannelValueList::LineAt(int y) const {
    for (const Line& l : m_lines)
        if (y >= l.top && y < l.top + m_lineHeight) return l.slot;
    return -1;
}

int CChannelValueList::OverlayLineAt(int y) const {
    for (const Line& l : m_overlayLines)
        if (y >= l.top && y < l.top + m_lineHeight) return l.slot;
    return -1;
}

void CChannelValueList::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    if (CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr) {
        m->minMaxChannel = LineAt(e->pos().y());  // -1 clears the markers
        m_host->RepaintGraph();
        update();
    }
    // Any left press also starts a pan, so later moves drag the content with the pointer.
    setCursor(Qt::OpenHandCursor);
    m_panning = true;
    m_press = e->pos();
    m_startH = m_hbar->value();
    m_startV = m_vbar->value();
    grabMouse();
}

void CChannelValueList::mouseMoveEvent(QMouseEvent* e) {
    CLogGraphModel* m = m_host ? m_host->GraphModel() : nullptr;
    const int main = LineAt(e->pos().y());
    // Overlay lines are checked only when no main line is hit. Both set the hover channel, and an
    // overlay's name is shown in parentheses.
    const int overlay = main < 0 ? OverlayLineAt(e->pos().y()) : -1;
    const int line = main >= 0 ? main : overlay;
    if (m && line != m->hoverChannel) {
        m->hoverChannel = line;
        m_host->RepaintGraph();
        update();
    }
    CLogDocument* doc = m_host ? m_host->PaneDocument() : nullptr;
    if (line >= 0 && doc && doc->Analog(line)) {
        const QString name = FromCp1252(doc->Analog(line)->name);
        setToolTip(main >= 0 ? name : QString("(%1)").arg(name));
    } else {
        setToolTip(QString());
    }
    if (m_panning && (e->buttons() & Qt::LeftButton)) {
        // Content follows the pointer: dragging 30 px right lowers the horizontal value by 30 from
        // where the press began.
        m_hbar->setValue(m_startH - (e->pos().x() - m_press.x()));
        m_vbar->setValue(m_startV - (e->pos().y() - m_press.y()));
    }
}

void CChannelValueList::mouseReleaseEvent(QMouseEvent*) {
    if (m_panning) releaseMouse();
    m_panning = false;
}

void CChannelValueList::mouseDoubleClickEvent(QMouseEvent* e) {
    const int slot = LineAt(e->pos().y());
    if (slot >= 0) m_host->ToggleChannel(slot);
}

void CChannelValueList::contextMenuEvent(QContextMenuEvent* e) {
    const int slot = LineAt(e->pos().y());
    if (slot >= 0) m_host->ShowChannelMenu(slot, e->globalPos());
}

} // namespace tq
