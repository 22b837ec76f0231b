/*
 * Shows a chart table as a scrollable grid of cells under a title band, a column-value band and a
 * row header, or leaves the view to a 3-D scene when one exists. Tables, selection and shown
 * statistic live in the owner dialog's model; the setters only mark a relayout, and paintEvent
 * recomputes the layout and back image before DrawGrid paints into it. Mouse presses, drags and a
 * 100 ms timer build the model's selection, and a double click opens an in-place line edit whose
 * text CommitEdit writes back. Printing reuses DrawGrid with printer fonts and tile offsets, one
 * page per tile that has content.
 */
#include "charts/window/ChartViewWnd.h"
#include "charts/window/ChartPaint.h"

#include "charts/table/ChartTable.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartLegendWnd.h"
#include "charts/window/ChartReadout.h"
#include "charts/scene3d/ChartScene3D.h"
#include "document/Channel.h"
#include "document/LogDocument.h"
#include "platform/CNumber.h"
#include "logprint/LogPrint.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "widgetlayout/WidgetLayout.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScrollBar>
#include <QTimer>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Fill for the column-value band, the row header and the corner left of the column band.
const QColor kHeaderGrey(230, 230, 230);

// The precision is clamped to 0..15 before it reaches the format, so a bad decimals value still
// gives a number; e.g. decimals 2 and 3.14159 give "3.14".
QString Fixed(int decimals, double v) { return QString::fromStdString(FormatC("%.*f", std::clamp(decimals, 0, 15), v)); }

// A missing channel gives colour 0, so callers need no null check before ChartColor.
uint32_t ChannelColor(const CChannel* c) { return c ? c->GetColor() : 0; }

QString Caption(const CChannel* c) {
    if (!c) return {};
    // When name and unit are the same text, it is written once. The three trailing blanks keep
    // captions apart, since they are drawn one after another in the title band.
    if (c->name == c->unit) return FromCp1252(c->name) + QStringLiteral("   ");
    return FromCp1252(c->name + " (" + c->unit + ")   ");
}

// Texts are drawn one pixel below the top of their band or cell: the measured
// box takes that pixel in, so descenders and underscores stay clear of the
// line under the band. A blank's width more keeps neighbouring values apart;
// the grid has no lines between cells that would do it.
MeasureText MeasureWith(const QFontMetrics& fm) {
    const int blank = fm.horizontalAdvance(QLatin1Char(' '));
    // The metrics are captured by value, so the measurer stays usable however long the caller
    // keeps it. E.g. a text 30 px wide with a 4 px blank and a 14 px font height measures 34 x 15.
    return [fm, blank](const std::string& s) { return TextSize{fm.horizontalAdvance(FromCp1252(s)) + blank, fm.height() + 1}; };
}

} // namespace

// m_italic is the chart font in italic and is used for overlay values and the overlay caption.
CChartViewWnd::CChartViewWnd(CChartDlg* owner, QWidget* parent)
    : QAbstractScrollArea(parent), m_owner(owner), m_font(ChartFont()), m_italic(ChartFont()) {
    m_italic.setItalic(true);
    setFrameShape(QFrame::StyledPanel);
    viewport()->setMouseTracking(true);
    // Each paint copies a full back image over the viewport, so Qt need not erase it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    // While a drag is outside the viewport, each tick calls AutoScroll, about ten steps a second.
    m_autoScroll = new QTimer(this);
    m_autoScroll->setInterval(100);
    connect(m_autoScroll, &QTimer::timeout, this, [this] { AutoScroll(); });
    // The bars count pixels: a wheel over them goes by rows and columns too.
    verticalScrollBar()->installEventFilter(this);
    horizontalScrollBar()->installEventFilter(this);
    // The editor is a child of the viewport, so its geometry uses the same coordinates as CellRect
    // and the layout.
    m_edit = new QLineEdit(viewport());
    m_edit->setFont(m_font);
    m_edit->hide();
    // Key presses in the editor are filtered in eventFilter: Enter commits, and only digits, '.'
    // and control keys get through.
    m_edit->installEventFilter(this);
    // The first paint then computes the layout and sizes the scroll bars.
    Relayout();
}

const CChartTable& CChartViewWnd::MainTable() const { return m_owner->Model().Main(); }
const CChartTable* CChartViewWnd::ShownUserTable() const { return m_owner->ShownUserTable(); }

// m_overlay is -1 for none; values from kMainChartIndexBase up mean the main table with statistic
// m_overlay minus the base; lower values index a user chart in the model.
const CChartTable* CChartViewWnd::OverlayTable() const {
    if (m_overlay < 0) return nullptr;
    if (m_overlay >= kMainChartIndexBase) return &MainTable();
    return m_owner->Model().UserChart(m_overlay);
}

// User-chart overlays always use statistic 0.
int CChartViewWnd::OverlayStatistic() const { return m_overlay >= kMainChartIndexBase ? m_overlay - kMainChartIndexBase : 0; }

// Only marks the layout as stale; the next paintEvent recomputes it, so several changes before a
// paint cost one layout.
void CChartViewWnd::Relayout() {
    m_relayout = true;
    viewport()->update();
}

void CChartViewWnd::SetShownStatistic(int statistic) {
    m_owner->Model().shownStatistic = statistic;
    Relayout();
    if (m_scene) {
        Refresh3D(false);
        UpdateIndicator();
    }
}

void CChartViewWnd::SetUserChart(int index) {
    m_owner->Model().shownUserChart = index;
    Relayout();
    if (m_scene) {
        Refresh3D(false);
        UpdateIndicator();
    }
}

void CChartViewWnd::SetOverlay(int selection) {
    const int previous = m_overlay;
    m_overlay = selection;
    // A user-chart index with no chart behind it falls back to no overlay; the 3-D update still
    // gets the previous value.
    if (selection >= 0 && selection < kMainChartIndexBase && !m_owner->Model().UserChart(selection)) m_overlay = -1;
    Relayout();
    OverlayChanged3D(previous);
}

void CChartViewWnd::SetColoring(int statistic) {
    viewport()->update();
    if (!m_scene) return;
    // Coloring needs both a legend and a statistic of 0 or more; otherwise the scene gets a null
    // lookup, -1 and null cells, and lo and hi stay 0.
    const ChartLookupTable* lookup = m_owner->Legend() && statistic >= 0 ? m_owner->Legend()->GetLookupTable() : nullptr;
    float lo = 0, hi = 0;
    if (lookup) MainTable().GetChannelRange(statistic, &lo, &hi);
    m_scene->SetColoring(lookup, lookup ? statistic : -1, lookup ? MainTable().Cell(0, 0) : nullptr, lo, hi);
    Render3D();
}

void CChartViewWnd::OnSamplesAdded(SessionRecord* session) {
    // Samples arriving while the window closes are ignored.
    if (m_closing) return;
    viewport()->update();
    if (!m_scene) return;
    // Only the main table feeds the scene with new cells; a shown user chart keeps its own.
    if (!ShownUserTable()) m_scene->SetCells(MainTable().Cell(0, 0));
    // The marker follows the newest sample; the render below shows it with the new cells.
    if (session) MoveMarker(session, int32_t(session->count) - 1);
    // With an overlay shown, the overlay update is run with the unchanged index instead of a plain
    // render.
    if (m_overlay >= 0) OverlayChanged3D(m_overlay);
    else Render3D();
}

// No waiting for a render in progress here: renders run to their end on this
// thread, so the scene is always ready when the table has been rebuilt.
void CChartViewWnd::OnSessionChanged(SessionRecord*) {
    // The layout is marked stale and the scene rebuilt with the same call as for an axis change.
    Relayout();
    if (m_scene) Refresh3D(true);
}

void CChartViewWnd::OnAxisChanged(int) {
    Relayout();
    if (m_scene) Refresh3D(true);
}

void CChartViewWnd::SetCurrentCell(int column, int row) {
    // Unchanged cells cost no repaint.
    if (column == m_currentColumn && row == m_currentRow) return;
    m_currentColumn = column;
    m_currentRow = row;
    viewport()->update();
}

// Without a scene, the sample's raw horizontal and vertical codes are mapped through the main
// table to a column and row, and that cell becomes the current cell.
void CChartViewWnd::DrawTracePoint(SessionRecord* session, int sample, bool show) {
    if (m_scene) {
        Draw3DTracePoint(session, sample, show);
        return;
    }
    // The old mark goes first; -1 only removes it.
    if (m_tracedSample >= 0) {
        m_tracedSample = -1;
        SetCurrentCell(-1, -1);
    }
    m_tracedSample = sample;
    // Marks are only made on the main table: with a user chart shown, or no session, the sample is
    // remembered but no cell is marked.
    if (sample < 0 || !session || m_owner->Model().shownUserChart >= 0) return;
    const CChartTable& t = MainTable();
    const int hSlot = t.Axis(kHorizontalAxis).channelIndex, vSlot = t.Axis(kVerticalAxis).channelIndex;
    // Both axis channels must be set and within the session's raw slots.
    if (hSlot < 0 || vSlot < 0 || hSlot >= kSessionSlots || vSlot >= kSessionSlots) return;
    const auto& h = session->raw[size_t(hSlot)];
    const auto& v = session->raw[size_t(vSlot)];
    // The sample must exist in both raw arrays and below the session's sample count.
    if (!h || !v || size_t(sample) >= h->size() || size_t(sample) >= v->size() || sample >= int32_t(session->count)) return;
    const int column = t.ColumnOfCode((*h)[size_t(sample)]), row = t.RowOfCode((*v)[size_t(sample)]);
    // show false clears the mark without choosing another cell.
    if (show) SetCurrentCell(column, row);
    else SetCurrentCell(-1, -1);
}

bool CChartViewWnd::HasSelection() const {
    const auto& s = m_owner->Model().selection;
    // A left or top of -1 means whole rows or whole columns. E.g. a row-header click on row 4
    // gives {-1, 4, 0, 5}: right 0 is above left -1, so it counts as a selection.
    return s && s->left >= -1 && s->top >= -1 && s->right > s->left && s->bottom > s->top;
}

bool CChartViewWnd::InSelection(int column, int row) const {
    const auto& s = m_owner->Model().selection;
    if (!HasSelection()) return false;
    // With that {-1, 4, 0, 5} selection every column of row 4 is in it, since left is -1.
    const bool colIn = s->left == -1 ? true : column >= s->left && column < s->right;
    const bool rowIn = s->top == -1 ? true : row >= s->top && row < s->bottom;
    return colIn && rowIn;
}

// Measures the shown table, plus any overlay, with the given font; the overlay texts take a second
// line in each cell.
ChartGridLayout CChartViewWnd::ComputeLayout(const QFont& font) const {
    const QFontMetrics fm(font);
    const CChartTable* user = ShownUserTable();
    const CChartTable& shown = user ? *user : MainTable();
    const MeasureText measure = MeasureWith(fm);
    ChartGridLayout l = ComputeGridLayout(shown, OverlayTable(), OverlayStatistic(), measure);
    if (!user && m_owner->Model().ShownStatistic() != kStatAverage) {
        // The shown statistic's texts may be wider than the averages.
        for (int j = 0; j < shown.Rows(); ++j)
            for (int i = 0; i < shown.Columns(); ++i)
                if (auto t = shown.FormatCell(i, j, m_owner->Model().ShownStatistic()))
                    l.cellWidth = std::max(l.cellWidth, measure(*t).width + 2);
        l.totalWidth = l.rowHeaderWidth + shown.Columns() * l.cellWidth;
    }
    return l;
}

void CChartViewWnd::UpdateScrollBars() {
    const QSize client = viewport()->size();
    // With content wider than the page, the range is 0..total-page and the position is capped.
    // E.g. totalWidth 1200, viewport 800, position 500 gives range 0..400 and position 400.
    // Content that fits gets range 0 and position 0.
    auto set = [](QScrollBar* bar, int total, int page, int* pos) {
        if (total <= page) {
            bar->setRange(0, 0);
            *pos = 0;
        } else {
            bar->setRange(0, total - page);
            bar->setPageStep(page);
            bar->setSingleStep(1);
            *pos = std::min(*pos, total - page);
        }
        bar->setValue(*pos);
    };
    // Local copies because the helper writes the capped position through a pointer.
    int h = m_hScroll, v = m_vScroll;
    set(horizontalScrollBar(), m_screen.totalWidth, client.width(), &h);
    set(verticalScrollBar(), m_screen.totalHeight, client.height(), &v);
    m_hScroll = h;
    m_vScroll = v;
}

void CChartViewWnd::SetScroll(int h, int v) {
    // The bars clamp to their ranges, so the stored offsets are read back from them; a wheel turn
    // past the top ends at 0.
    horizontalScrollBar()->setValue(h);
    verticalScrollBar()->setValue(v);
    m_hScroll = horizontalScrollBar()->value();
    m_vScroll = verticalScrollBar()->value();
    viewport()->update();
}

// The deltas are unused: the whole viewport is drawn again from the new bar values instead of
// shifting pixels.
void CChartViewWnd::scrollContentsBy(int, int) {
    m_hScroll = horizontalScrollBar()->value();
    m_vScroll = verticalScrollBar()->value();
    viewport()->update();
}

void CChartViewWnd::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    // The next paint rebuilds the back image and layout for the new size; the scene is kept
    // covering the whole widget.
    m_relayout = true;
    if (m_scene) m_scene->setGeometry(rect());
}

QRect CChartViewWnd::CellRect(int column, int row) const {
    // Viewport coordinates of a cell. E.g. rowHeaderWidth 80, cellWidth 60, column 2, hScroll 30
    // gives x = 80 + 120 - 30 = 170.
    return QRect(m_screen.rowHeaderWidth + column * m_screen.cellWidth - m_hScroll,
                 m_screen.headerHeight + row * m_screen.cellHeight - m_vScroll, m_screen.cellWidth, m_screen.cellHeight);
}

// Tests against the shown table's size, the user chart when one is shown. Callers treat a column
// or row of -1 as a hit on the headers.
std::optional<GridHit> CChartViewWnd::HitAt(const QPoint& p) const {
    const CChartTable* user = ShownUserTable();
    const CChartTable& t = user ? *user : MainTable();
    return HitTest(m_screen, t.Columns(), t.Rows(), p.x(), p.y(), m_hScroll, m_vScroll);
}

// ---------------------------------------------------------------- drawing

void CChartViewWnd::DrawCell(QPainter& p, const Pass& pass, int i, int j, const QRect& r, bool colored) {
    // User charts always show their averages; the main table shows the model's chosen statistic.
    const CChartTable* user = ShownUserTable();
    std::optional<std::string> main = user ? user->FormatCell(i, j, kStatAverage)
                                           : MainTable().FormatCell(i, j, m_owner->Model().ShownStatistic());
    std::optional<std::string> over;
    if (const CChartTable* o = OverlayTable()) {
        // Overlay values are wrapped in parentheses and drawn on a second line under the main
        // value.
        if (auto t = o->FormatCell(i, j, OverlayStatistic())) over = "(" + *t + ")";
    }
    // Printed pages show neither the selection nor the current cell.
    const bool selected = !pass.printing && InSelection(i, j);
    const bool current = !pass.printing && i == m_currentColumn && j == m_currentRow;
    // An empty cell keeps the background DrawGrid laid down, except for a selection highlight.
    if (!main && !over) {
        if (selected) p.fillRect(r, pass.highlight);
        return;
    }
    QColor text = p.pen().color();
    // Background order: selection, then the current cell inverted to black when not colored, then
    // the legend colour, then white.
    if (selected) {
        p.fillRect(r, pass.highlight);
        text = pass.highlightText;
    } else if (current && !colored) {
        p.fillRect(r, Qt::black);
        text = Qt::white;
    } else if (colored) {
        const ChartCell* c = MainTable().Cell(i, j);
        // The legend colour always comes from the main table's cell at this position, also when a
        // user chart is shown; a missing cell stays white.
        p.fillRect(r, c ? ChartColor(m_owner->Legend()->GetCellColor(*c)) : QColor(Qt::white));
    } else {
        p.fillRect(r, Qt::white);
    }
    // On a colored grid the current cell gets two nested black frames instead of inversion, so its
    // legend colour stays visible.
    if (current && colored && !selected) {
        p.save();
        p.setPen(Qt::black);
        p.setBrush(Qt::NoBrush);
        p.drawRect(r.adjusted(0, 0, -1, -1));
        p.drawRect(r.adjusted(1, 1, -2, -2));
        p.restore();
    }
    const int lineHeight = pass.lineHeight;
    // One pixel below the top, matching the extra pixel MeasureWith adds to the height.
    int y = r.top() + 1;
    p.save();
    if (main) {
        p.setPen(text);
        p.setFont(pass.font);
        p.drawText(QRect(r.left(), y, r.width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(*main));
        y += lineHeight;
    }
    if (over) {
        // Overlay text colour: the highlight text when selected, white on the black current cell,
        // black on legend colours, else the main value channel's colour for a main-table overlay
        // or colour 0 for a user chart.
        QColor c = selected ? text : (current && !colored) ? QColor(Qt::white)
                                     : colored ? QColor(Qt::black)
                                               : ChartColor(m_overlay >= kMainChartIndexBase ? ChannelColor(MainTable().ValueChannel()) : 0);
        p.setPen(c);
        p.setFont(pass.italic);
        p.drawText(QRect(r.left(), y, r.width(), lineHeight), Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(*over));
    }
    p.restore();
}

// Paints four clipped regions in order: cells, column-value band, row header, then title band and
// grid lines, so the headers cover any cell scrolled beneath them. The pass is copied to fill in
// line height and palette colours.
void CChartViewWnd::DrawGrid(QPainter& p, const Pass& given) {
    Pass pass = given;
    // Measured on the painter's device, so a printed pass gets line heights in printer pixels.
    pass.lineHeight = QFontMetrics(pass.font, p.device()).height();
    pass.highlight = QApplication::palette().color(QPalette::Highlight);
    pass.highlightText = QApplication::palette().color(QPalette::HighlightedText);
    const CChartTable* user = ShownUserTable();
    const CChartTable& shown = user ? *user : MainTable();
    // With no cell at 0,0 nothing is drawn, not even the white background.
    if (!shown.Cell(0, 0)) return;
    const ChartGridLayout& l = *pass.layout;
    const int W = l.rowHeaderWidth, H = l.headerHeight, h = l.titleHeight;
    const QPalette pal = QApplication::palette();
    p.save();
    p.setFont(pass.font);
    p.fillRect(pass.clip, Qt::white);
    const bool colored = m_owner->Legend() && m_owner->Legend()->ColorStatistic() >= 0;
    const CChartTable& main = MainTable();
    // The column and row ends limit drawing to a print tile; the screen passes 1 << 20, which
    // leaves the table size as the limit.
    const int columns = std::min(shown.Columns(), pass.columnEnd), rows = std::min(shown.Rows(), pass.rowEnd);
    // Cells left of or above this are scrolled out. E.g. hScroll 130 and cellWidth 60 give first
    // column 2.
    const int firstColumn = std::max(0, pass.hScroll / l.cellWidth), firstRow = std::max(0, pass.vScroll / l.cellHeight);
    // The far edges of the last column and row on the device; the grid lines end there.
    const int right = W + columns * l.cellWidth - pass.hScroll, bottom = H + rows * l.cellHeight - pass.vScroll;
    // Cells.
    p.setClipRect(QRect(QPoint(W, H), pass.clip.bottomRight()).intersected(pass.clip));
    // DrawCell takes this pen colour as its text colour: black on colored grids and user charts,
    // else the value channel's colour.
    p.setPen(colored || user ? QColor(Qt::black) : ChartColor(ChannelColor(main.ValueChannel())));
    for (int j = firstRow; j < rows; ++j)
        for (int i = firstColumn; i < columns; ++i) {
            const QRect r(W + i * l.cellWidth - pass.hScroll, H + j * l.cellHeight - pass.vScroll, l.cellWidth, l.cellHeight);
            if (r.intersects(pass.clip)) DrawCell(p, pass, i, j, r, colored);
        }
    // Column-value band: scrolls sideways only.
    p.setClipRect(QRect(QPoint(W, h), QPoint(pass.clip.right(), H)).intersected(pass.clip));
    p.fillRect(QRect(QPoint(W, h), QPoint(pass.clip.right(), H)), kHeaderGrey);
    const auto& sel = m_owner->Model().selection;
    for (int i = 0; i < columns; ++i) {
        const QRect r(W + i * l.cellWidth - pass.hScroll, h + 1, l.cellWidth, H - h - 1);
        // A column value is highlighted only for whole-column selections, those with top -1.
        const bool hi = !pass.printing && sel && sel->top == -1 && (sel->left == -1 || (i >= sel->left && i < sel->right));
        if (hi) p.fillRect(r, pal.color(QPalette::Highlight));
        p.setPen(hi ? pal.color(QPalette::HighlightedText) : ChartColor(ChannelColor(shown.AxisChannel(kHorizontalAxis))));
        p.drawText(r, Qt::AlignHCenter | Qt::AlignTop, Fixed(shown.Axis(kHorizontalAxis).decimals, shown.ColumnValue(i)));
        p.setPen(Qt::black);
        // Each column's right edge is drawn from the title band down through the cells.
        p.drawLine(r.right(), h, r.right(), bottom);
    }
    // Row header: scrolls up and down only.
    p.setClipRect(QRect(QPoint(0, H), QPoint(W, pass.clip.bottom())).intersected(pass.clip));
    p.fillRect(QRect(QPoint(0, H), QPoint(W, pass.clip.bottom())), kHeaderGrey);
    for (int j = 0; j < rows; ++j) {
        const QRect r(0, H + j * l.cellHeight - pass.vScroll, W, l.cellHeight);
        // A row value is highlighted only for whole-row selections, those with left -1.
        const bool hi = !pass.printing && sel && sel->left == -1 && (sel->top == -1 || (j >= sel->top && j < sel->bottom));
        if (hi) p.fillRect(r, pal.color(QPalette::Highlight));
        p.setPen(hi ? pal.color(QPalette::HighlightedText) : ChartColor(ChannelColor(shown.AxisChannel(kVerticalAxis))));
        p.drawText(r, Qt::AlignCenter, Fixed(shown.Axis(kVerticalAxis).decimals, shown.RowValue(j)));
        p.setPen(Qt::black);
        // Each row's bottom edge runs across the header and the cells to the right edge.
        p.drawLine(0, r.bottom(), right, r.bottom());
    }
    // Title band, never scrolled.
    p.setClipRect(pass.clip);
    // The title band is white; the corner left of the column band is grey.
    p.fillRect(QRect(QPoint(0, 0), QPoint(pass.clip.right(), h - 1)), Qt::white);
    p.fillRect(QRect(QPoint(0, h + 1), QPoint(W - 2, H - 2)), kHeaderGrey);
    // Captions are laid out left to right, each starting where the previous one ended.
    int x = pass.clip.left() + 2;
    auto caption = [&](const QString& text, const QColor& color, const QFont& font) {
        p.setFont(font);
        p.setPen(color);
        // The baseline sits at one pixel plus the ascent, keeping the same top offset as cell
        // texts.
        p.drawText(QPoint(x, 1 + QFontMetrics(font).ascent()), text);
        x += QFontMetrics(font).horizontalAdvance(text);
    };
    caption(Caption(shown.AxisChannel(kVerticalAxis)), ChartColor(ChannelColor(shown.AxisChannel(kVerticalAxis))), pass.font);
    caption(Caption(shown.AxisChannel(kHorizontalAxis)), ChartColor(ChannelColor(shown.AxisChannel(kHorizontalAxis))), pass.font);
    if (user) caption(FromCp1252(user->userName) + QStringLiteral("  "), Qt::black, pass.font);
    else caption(Caption(main.ValueChannel()), ChartColor(ChannelColor(main.ValueChannel())), pass.font);
    if (const CChartTable* o = OverlayTable()) {
        QString name;
        // A main-table overlay is named by its statistic and value name, a user-chart overlay by
        // the chart's name; both are drawn italic in brackets.
        if (m_overlay >= kMainChartIndexBase)
            name = FromCp1252(StatisticName(OverlayStatistic()) + ": " + main.ValueName());
        else
            name = FromCp1252(o->userName);
        caption(QStringLiteral("[") + name + QStringLiteral("]  "),
                m_overlay >= kMainChartIndexBase ? ChartColor(ChannelColor(main.ValueChannel())) : QColor(Qt::black), pass.italic);
    }
    // Double lines under the column band and right of the row header, single lines under the title
    // band.
    p.setPen(Qt::black);
    p.drawLine(0, H, right, H);
    p.drawLine(0, H - 1, right, H - 1);
    p.drawLine(0, h, right, h);
    p.drawLine(W, h, W, bottom);
    p.drawLine(W - 1, h, W - 1, bottom);
    p.restore();
}

void CChartViewWnd::paintEvent(QPaintEvent*) {
    // The scene widget covers the viewport and paints itself.
    if (m_scene) return;  // the scene covers the view and paints itself
    const QSize size = viewport()->size();
    // The layout, back image and scroll bars are rebuilt only after a resize or Relayout;
    // scrolling only repaints.
    if (size != m_lastSize || m_relayout) {
        m_relayout = false;
        m_lastSize = size;
        RecreateMemoryDC(viewport(), &m_back);
        m_screen = ComputeLayout(m_font);
        UpdateScrollBars();
    }
    {
        QPainter p(&m_back);
        // The fields are layout, scroll offsets, clip, not printing, the unlimited column and row
        // ends, and the screen fonts.
        const Pass pass{&m_screen, m_hScroll, m_vScroll, QRect(QPoint(0, 0), size), false, 1 << 20, 1 << 20, m_font, m_italic};
        DrawGrid(p, pass);
    }
    QPainter screen(viewport());
    screen.drawImage(0, 0, m_back);
}

// Draws the current scrolled view into a viewport-sized image. The layout is recomputed but the
// scroll bars are left as they are.
QImage CChartViewWnd::Render() {
    QImage image(viewport()->size(), QImage::Format_RGB32);
    image.fill(Qt::white);
    m_screen = ComputeLayout(m_font);
    QPainter p(&image);
    const Pass pass{&m_screen, m_hScroll, m_vScroll, image.rect(), false, 1 << 20, 1 << 20, m_font, m_italic};
    DrawGrid(p, pass);
    return image;
}

// ---------------------------------------------------------------- mouse

void CChartViewWnd::ExtendSelection(const GridHit& to) {
    // Spans anchor to hit inclusive; right and bottom are one past. E.g. anchor (2, 3) and hit (0,
    // 5) give {0, 3, 3, 6}.
    auto& sel = m_owner->Model().selection;
    sel = ChartCellRect{std::min(m_anchor.column, to.column), std::min(m_anchor.row, to.row),
                        std::max(m_anchor.column, to.column) + 1, std::max(m_anchor.row, to.row) + 1};
    viewport()->update();
}

void CChartViewWnd::mousePressEvent(QMouseEvent* e) {
    // A right click opens the edit menu only inside the selection and never changes it.
    if (e->button() == Qt::RightButton) {
        if (auto hit = HitAt(e->pos()); hit && InSelection(hit->column, hit->row))
            m_owner->ShowEditMenu(viewport()->mapToGlobal(e->pos()));
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    m_autoScroll->stop();
    m_dragging = false;
    // An open edit is written back before the selection changes.
    if (m_editActive) CommitEdit();
    auto& sel = m_owner->Model().selection;
    if (auto hit = HitAt(e->pos())) {
        // A press on a cell or header selects it and anchors a drag; a press off the grid clears
        // the selection.
        sel = ChartCellRect{hit->column, hit->row, hit->column + 1, hit->row + 1};
        m_anchor = *hit;
        m_dragging = true;
    } else {
        sel.reset();
    }
    viewport()->update();
}

void CChartViewWnd::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging) {
        // The button was released where no release event arrived, so the drag ends here.
        if (!(e->buttons() & Qt::LeftButton)) {
            m_dragging = false;
            return;
        }
        const QRect client = viewport()->rect();
        const QPoint p = e->pos();
        // Pixels on the border count as outside; the point is kept for the timer, which keeps
        // running while the pointer stays out.
        if (p.x() > client.left() && p.x() < client.right() && p.y() > client.top() && p.y() < client.bottom()) {
            m_autoScroll->stop();
            if (auto hit = HitAt(p)) ExtendSelection(*hit);
        } else {
            m_outside = p;
            if (!m_autoScroll->isActive()) m_autoScroll->start();
        }
        return;
    }
    // Without a drag, hovering over a cell, not a header, updates the readout.
    if (auto hit = HitAt(e->pos()); hit && hit->column >= 0 && hit->row >= 0)
        if (CChartCellInfoWnd* r = m_owner->Readout()) r->SetHovered(hit->column, hit->row);
}

void CChartViewWnd::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    m_autoScroll->stop();
    if (!m_dragging) return;
    m_dragging = false;
    auto& sel = m_owner->Model().selection;
    // A release on the grid caps the selection's right and bottom at the table's column and row
    // counts; a release off the grid leaves it as it is.
    if (HitAt(e->pos()) && sel) {
        const CChartTable* user = ShownUserTable();
        const CChartTable& t = user ? *user : MainTable();
        sel->right = std::min(sel->right, t.Columns());
        sel->bottom = std::min(sel->bottom, t.Rows());
        viewport()->update();
    }
}

// Each tick scrolls by half the pointer's distance beyond an edge, capped at the scroll range.
// E.g. 40 px right of the edge moves 20 px per tick. The selection is then extended to a point 2
// px inside that edge.
void CChartViewWnd::AutoScroll() {
    const QRect client = viewport()->rect();
    const QSize page = client.size();
    QPoint used = m_outside;
    bool scrolled = false;
    int h = m_hScroll, v = m_vScroll;
    if (m_outside.x() > client.right()) {
        h = std::min(h + (m_outside.x() - client.right()) / 2, std::max(0, m_screen.totalWidth - page.width()));
        used.setX(client.right() - 2);
    } else if (m_outside.x() < client.left()) {
        h = std::max(0, h + m_outside.x() / 2);
        used.setX(client.left() + 2);
    }
    if (m_outside.y() > client.bottom()) {
        v = std::min(v + (m_outside.y() - client.bottom()) / 2, std::max(0, m_screen.totalHeight - page.height()));
        used.setY(client.bottom() - 2);
    } else if (m_outside.y() < m_screen.titleHeight) {
        v = std::max(0, v + (m_outside.y() - m_screen.titleHeight) / 2);
        used.setY(m_screen.titleHeight + 2);
    }
    scrolled = h != m_hScroll || v != m_vScroll;
    // When nothing moved, the selection stays as it is.
    if (!scrolled) return;
    SetScroll(h, v);
    if (auto hit = HitAt(used)) ExtendSelection(*hit);
}

void CChartViewWnd::mouseDoubleClickEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const auto hit = HitAt(e->pos());
    // A double click in the corner, where column and row are both -1, does nothing.
    if (!hit || (hit->column < 0 && hit->row < 0)) return;
    // Headers and user-chart cells open the in-place editor; a main-table cell opens the modal
    // info dialog.
    if (hit->column < 0 || hit->row < 0 || ShownUserTable()) {
        OpenEditor(hit->column, hit->row);
        return;
    }
    const ChartCell* c = MainTable().Cell(hit->column, hit->row);
    // Cells with no samples open no dialog.
    if (!c || c->count <= 0) return;
    CChartInfoDlg info(MainTable(), hit->column, hit->row, this);
    info.exec();
}

// ---------------------------------------------------------------- in-place edit

void CChartViewWnd::OpenEditor(int column, int row) {
    m_editColumn = column;
    m_editRow = row;
    const CChartTable* user = ShownUserTable();
    const CChartTable& t = user ? *user : MainTable();
    const auto& sel = m_owner->Model().selection;
    QString text;
    QRect place;
    if (row < 0) {
        // With a selection starting at a real column, that column is edited instead of the clicked
        // one; rows below do the same.
        m_editColumn = sel && sel->left >= 0 ? sel->left : column;
        text = Fixed(t.Axis(kHorizontalAxis).decimals, t.ColumnValue(m_editColumn));
        // The editor sits in the column-value band just below the title band, one cell high.
        place = QRect(m_screen.rowHeaderWidth + m_editColumn * m_screen.cellWidth - m_hScroll, m_screen.titleHeight + 1,
                      m_screen.cellWidth, m_screen.cellHeight);
    } else if (column < 0) {
        m_editRow = sel && sel->top >= 0 ? sel->top : row;
        text = Fixed(t.Axis(kVerticalAxis).decimals, t.RowValue(m_editRow));
        place = QRect(0, m_screen.headerHeight + m_editRow * m_screen.cellHeight - m_vScroll, m_screen.cellWidth, m_screen.cellHeight);
    } else {
        // Main-table cells are never edited.
        if (!user) return;  // main-table cells are never edited
        text = QString::fromStdString(user->FormatCell(column, row, kStatAverage).value_or(std::string()));
        place = CellRect(column, row);
    }
    m_edit->setGeometry(place);
    m_edit->setText(text);
    // The cursor starts after the text, so typing appends to the current value.
    m_edit->setCursorPosition(text.size());
    m_edit->show();
    m_edit->setFocus();
    m_editActive = true;
}

void CChartViewWnd::ClearEditText() {
    m_edit->selectAll();
    m_edit->clear();
}

void CChartViewWnd::CommitEdit() {
    // The edit is marked closed and hidden first, so every rejected value below is simply dropped
    // and a second call returns at once.
    if (!m_editActive) return;
    m_editActive = false;
    m_edit->hide();
    // At most 256 characters are parsed. A value counts as a number when parsing used at least one
    // character, e.g. "12abc" gives 12, while "abc" or an empty text does not.
    const std::string text = m_edit->text().left(256).toStdString();
    const char* start = text.c_str();
    char* end = nullptr;
    const double value = StrToDoubleC(start, &end);
    const bool isNumber = end != start;
    CChartModel& model = m_owner->Model();
    // Header edits move an axis bin: the value must lie within the channel's range and be at least
    // one raw step away from every other bin centre.
    if (m_editRow < 0 || m_editColumn < 0) {
        const int which = m_editRow < 0 ? kHorizontalAxis : kVerticalAxis;
        const int index = which == kHorizontalAxis ? m_editColumn : m_editRow;
        const CChartTable& t = MainTable();
        const CChannel* c = t.AxisChannel(which);
        if (!isNumber || !c) return;
        const double lo = std::min(c->rangeMin, c->rangeMax), hi = std::max(c->rangeMin, c->rangeMax);
        if (value < lo || value > hi) return;
        // E.g. range 0..100 with 11 steps gives rawStep 10; 45 is then refused while another
        // centre is at 50. max(1, ...) keeps steps of 0 or 1 from dividing by zero.
        const double rawStep = double(c->GetRangeSpan()) / std::max(1, c->steps - 1);
        const ChartAxis& axis = t.Axis(which);
        for (int k = 0; k < axis.binCount; ++k)
            if (k != index && std::fabs(double(axis.centres[k]) - value) < rawStep) return;
        // The bin is found by its old centre; the selection is dropped and user charts refreshed,
        // since cell positions now differ.
        model.MoveBin(which, axis.centres[index], float(value));
        model.selection.reset();
        m_owner->RefreshUserCharts();
        Relayout();
        return;
    }
    CChartTable* user = model.UserChart(model.shownUserChart);
    if (!user) return;
    // Text that is not a number, such as an empty field, clears the cell.
    if (isNumber) user->SetUserValue(m_editColumn, m_editRow, float(value));
    else user->ClearCell(m_editColumn, m_editRow);
    Relayout();
}

void CChartViewWnd::wheelEvent(QWheelEvent* e) { ScrollByWheel(e, false); }

void CChartViewWnd::ScrollByWheel(QWheelEvent* e, bool overHorizontalBar) {
    // Accepted even with a scene, so the wheel never reaches the parent.
    e->accept();
    if (m_scene) return;  // the 3-D scene takes its own wheel
    const QPoint turn = m_wheel.Take(*e, overHorizontalBar);
    if (turn.isNull()) return;
    // One unit of turn moves one column or row, e.g. a y turn of 1 scrolls up by one cell height.
    SetScroll(m_hScroll - turn.x() * m_screen.cellWidth, m_vScroll - turn.y() * m_screen.cellHeight);
}

bool CChartViewWnd::eventFilter(QObject* o, QEvent* e) {
    // Wheel events on the bars are taken here, so they move by cells instead of the bars' pixel
    // steps.
    if (e->type() == QEvent::Wheel && (o == verticalScrollBar() || o == horizontalScrollBar())) {
        ScrollByWheel(static_cast<QWheelEvent*>(e), o == horizontalScrollBar());
        return true;
    }
    if (o == m_edit && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            CommitEdit();
            return true;
        }
        const QString t = k->text();
        // Keys that carry no text, such as arrows, pass unfiltered.
        if (t.isEmpty()) return false;
        const QChar c = t.at(0);
        // Digits, the decimal separator and control keys only.
        if (c.isDigit() || c == QLatin1Char('.') || !c.isPrint()) return false;
        // Any other printable key is swallowed.
        return true;
    }
    return QAbstractScrollArea::eventFilter(o, e);
}

// ---------------------------------------------------------------- printing

bool CChartViewWnd::PageHasContent(const PrintTile& tile) const {
    const CChartTable* user = ShownUserTable();
    const CChartTable& shown = user ? *user : MainTable();
    const CChartTable* overlay = OverlayTable();
    const int statistic = user ? kStatAverage : m_owner->Model().ShownStatistic();
    for (int j = tile.firstRow; j < tile.firstRow + tile.rows; ++j)
        for (int i = tile.firstColumn; i < tile.firstColumn + tile.columns; ++i)
            if (shown.FormatCell(i, j, statistic) || (overlay && overlay->FormatCell(i, j, OverlayStatistic()))) return true;
    return false;
}

QString CChartViewWnd::Print(const QString& title, const QString& pdfPath, const QString& fallbackFolder) {
    m_printedPages = 0;
    QPrinter printer(QPrinter::HighResolution);
    QString written;
    // PDF output is used when a path is given or no default printer exists; the name then comes
    // from the dialog's title in the fallback folder, or the home folder when that is empty. Only
    // PDF output returns a path.
    if (!pdfPath.isEmpty() || QPrinterInfo::defaultPrinter().isNull()) {
        written = !pdfPath.isEmpty() ? pdfPath
                                     : QDir(fallbackFolder.isEmpty() ? QDir::homePath() : fallbackFolder)
                                           .filePath(PathToQString(FileNameOfText(m_owner->FormatTitle(false, true))) +
                                                     QStringLiteral(".pdf"));
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(written);
    }
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(title);
    QPainter p;
    // When printing cannot start, the user is told and an empty path is returned.
    if (!p.begin(&printer)) {
        TellPrintNotStarted(printer);
        return {};
    }
    const int px = printer.logicalDpiX(), py = printer.logicalDpiY();
    const QRect page = printer.pageLayout().fullRectPixels(printer.resolution());
    const int horzRes = page.width(), vertRes = page.height();
    QFont font = ChartFont(), italic = ChartFont();
    font.setPointSize(8);
    italic.setItalic(true);
    QFont screenFont = m_font;
    // Fonts bound to the printer, so all measurements are in printer pixels.
    const QFont printFont(font, &printer), printItalic(italic, &printer);
    // The print layout measures with the printer's font.
    ChartGridLayout layout;
    {
        const QFontMetrics fm(printFont, &printer);
        const CChartTable* user = ShownUserTable();
        const CChartTable& shown = user ? *user : MainTable();
        layout = ComputeGridLayout(shown, OverlayTable(), OverlayStatistic(), MeasureWith(fm));
    }
    // Margins of half an inch at the sides, an inch at the top for title and page number, and half
    // an inch at the bottom.
    const int left = px / 2, right = horzRes - left, top = py, bottom = vertRes - py / 2;
    const bool colored = m_owner->Legend() && m_owner->Legend()->ColorStatistic() >= 0;
    // A colored grid keeps one inch free for the legend. E.g. width 13200, margins 600, row header
    // 900, px 1200, cell 500 give (13200 - 1200 - 900 - 1200) / 500 = 19 columns.
    const int columnsPerPage = (horzRes - 2 * left - layout.rowHeaderWidth - (colored ? px : 0)) / layout.cellWidth;
    const int rowsPerPage = (bottom - top - layout.headerHeight) / layout.cellHeight;
    const CChartTable* user = ShownUserTable();
    const CChartTable& shown = user ? *user : MainTable();
    const int statistic = user ? kStatAverage : m_owner->Model().ShownStatistic();
    // String ids for the title line, indexed by statistic clamped to 0..4.
    static const int kTitleIds[kChartStatistics] = {32947, 32950, 32951, 32948, 32949};
    const QString titleLine = title + FromCp1252(" - " + LoadString(kTitleIds[std::clamp(statistic, 0, 4)]) + " " +
                                                 (user ? user->userName : shown.ValueName()));
    auto printTitle = [&] {
        QFont titleFont(QStringLiteral("Arial"));
        titleFont.setPointSize(10);
        p.setFont(QFont(titleFont, &printer));
        p.setPen(Qt::black);
        p.drawText(QPoint(left, py / 2), titleLine);
    };
    auto printLegend = [&] {
        if (!colored) return;
        p.save();
        p.setFont(printFont);
        m_owner->Legend()->PrintLegend(p, QRect(QPoint(left, top), QPoint(right, bottom)), px, py);
        p.restore();
    };
    // A scene prints as one page with legend and title.
    if (m_scene) {
        // One page with the scene, rendered off screen at about 300 dots per inch.
        PrintScene(p, QRect(QPoint(left, top), QPoint(right, bottom)), px, py);
        printLegend();
        printTitle();
        m_printedPages = 1;
        if (!p.end()) ShowMessage("EndDoc failed -1");
        return written;
    }
    bool first = true;
    // Tiles without content are skipped, and page numbers count printed pages only; newPage is
    // called only before the second and later pages.
    for (const PrintTile& tile : CutIntoTiles(shown.Columns(), shown.Rows(), columnsPerPage, rowsPerPage)) {
        if (!PageHasContent(tile)) continue;
        if (!first && !printer.newPage()) ShowMessage("StartPage failed");
        first = false;
        ++m_printedPages;
        p.save();
        // Scroll offsets equal to the tile's first column and row in pixels put that tile at the
        // margin corner; the column and row ends stop drawing at the tile's edge.
        p.translate(left, top);
        const int tileWidth = layout.rowHeaderWidth + tile.columns * layout.cellWidth;
        const int tileHeight = layout.headerHeight + tile.rows * layout.cellHeight;
        const Pass pass{&layout,
                        tile.firstColumn * layout.cellWidth,
                        tile.firstRow * layout.cellHeight,
                        QRect(0, 0, tileWidth, tileHeight),
                        true,
                        tile.firstColumn + tile.columns,
                        tile.firstRow + tile.rows,
                        printFont,
                        printItalic};
        DrawGrid(p, pass);
        p.restore();
        printLegend();
        printTitle();
        QFont numberFont(QStringLiteral("Arial"));
        numberFont.setPointSize(8);
        p.setFont(QFont(numberFont, &printer));
        const QString number = QString::fromStdString(LoadString(kStrPage)) + QStringLiteral(" %1").arg(m_printedPages);
        // The page number is right-aligned at the title's baseline.
        p.drawText(QPoint(right - p.fontMetrics().horizontalAdvance(number), py / 2), number);
    }
    if (!p.end()) ShowMessage("EndDoc failed -1");
    // The screen font is restored and the screen layout recomputed on the next paint.
    m_font = screenFont;
    Relayout();
    return written;
}

// PrintImageSize picks the off-screen render size and the drawn size from the window, the area and
// the printer's resolution. A wait cursor shows during the render; a null image draws nothing but
// still restores the cursor.
void CChartViewWnd::PrintScene(QPainter& p, const QRect& area, int px, int py) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QSize window = m_scene->size();
    const PrintImage image = PrintImageSize(window.width(), window.height(), area.width(), area.height(), px, py);
    const QImage scene = m_scene->RenderOffscreen(QSize(image.offscreenWidth, image.offscreenHeight), true);
    if (!scene.isNull()) {
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRect(area.topLeft(), QSize(image.width, image.height)), scene);
        p.restore();
    }
    QApplication::restoreOverrideCursor();
}

} // namespace tq
