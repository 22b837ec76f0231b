/*
 * Shows the XY plot's samples as a scrollable table and also prints it and copies it to the
 * clipboard. The row list comes from the model's TableRows and is fetched again only after
 * RowsChanged sets a flag. Column widths are measured in Layout from whatever painter is current,
 * so printing sets the layout flag again when it finishes. Screen painting renders the whole
 * viewport into an image with DrawTable. Printing reuses DrawTable for each band that
 * PaginateTable returns. The mouse handlers drag-scroll the table or jump to a channel's session
 * maximum or minimum, depending on the owner's tool.
 */
#include "charts/xyplot/XYTableWnd.h"

#include "charts/xyplot/XYPlotDlg.h"
#include "document/LogDocument.h"
#include "platform/CNumber.h"
#include "platform/Cp1252Qt.h"
#include "platform/StringTable.h"
#include "settings/LayoutHelpers.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPrinter>
#include <QScrollBar>

#include <algorithm>

namespace tq {

namespace {

const QColor kHeaderGrey(230, 230, 230);
const QColor kAtMax(255, 128, 128);
const QColor kAtMin(128, 128, 255);

// A null channel draws in black, so an X column with no channel still gets a pen colour.
QColor ColorOf(const CChannel* c) { return c ? QColor(c->color[0], c->color[1], c->color[2]) : QColor(Qt::black); }

QFont TableFont() {
    QFont f("Arial");
    f.setPointSize(8);
    return f;
}

// Decimals are clamped to 0..15, so a bad display setting such as -2 prints as 0 decimals and
// never reaches the %.* format as a negative precision.
QString Fixed(int decimals, double v) { return QString::fromStdString(FormatC("%.*f", std::clamp(decimals, 0, 15), v)); }

// Title and subtitle at the top of a page; with a page number the footer "Page n".
void PrintPageHeader(QPainter& p, const QRect& page, double dpiX, double dpiY, const std::string& title,
                     const QString& subtitle, int pageNumber) {
    p.save();
    QFont f("Arial");
    f.setPointSize(12);
    p.setFont(f);
    p.setPen(Qt::black);
    const int th = p.fontMetrics().height();
    // The text starts one inch from the page's left edge. The title is 0.25 inch below the top,
    // and the subtitle is two 12-point line heights below the title.
    const int x = page.left() + int(dpiX);
    p.drawText(QPoint(x, page.top() + int(0.25 * dpiY) + p.fontMetrics().ascent()), FromCp1252(title));
    f.setPointSize(10);
    p.setFont(f);
    p.drawText(QPoint(x, page.top() + int(0.25 * dpiY) + 2 * th + p.fontMetrics().ascent()), subtitle);
    if (pageNumber != 0) {
        const QString footer = FromCp1252(FormatC("%s %d", LoadString(kStrPage).c_str(), pageNumber));
        const QFontMetrics fm = p.fontMetrics();
        // The footer's right end sits one inch in from the right edge, and its text sits half an
        // inch above the bottom.
        const int right = page.right() - int(dpiX), bottom = page.bottom() - int(0.5 * dpiY);
        p.drawText(QPoint(right - fm.horizontalAdvance(footer), bottom - fm.descent()), footer);
    }
    p.restore();
}

} // namespace

CXYTableWnd::CXYTableWnd(CXYPlotDlg* owner, QWidget* parent)
    : QAbstractScrollArea(parent), m_owner(owner), m_model(owner->Model()), m_font(TableFont()) {
    setFrameShape(QFrame::NoFrame);
    viewport()->setMouseTracking(true);
    // Render fills the whole viewport with an opaque image, so Qt does not need to clear the
    // background first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    Rows();
}

// Only sets flags. The model is queried again on the next Rows() call, which Render makes on the
// next paint.
void CXYTableWnd::RowsChanged() {
    m_rowsNeeded = true;
    m_layoutNeeded = true;
    viewport()->update();
}

// Fetching the rows also sets the layout flag, because the vertical scroll range depends on the
// row count.
const std::vector<int>& CXYTableWnd::Rows() {
    if (m_rowsNeeded) {
        m_rows = m_model.TableRows();
        m_rowsNeeded = false;
        m_layoutNeeded = true;
    }
    return m_rows;
}

void CXYTableWnd::Layout(QPainter& p) {
    p.setFont(m_font);
    const QFontMetrics fm = p.fontMetrics();
    auto widthOf = [&](const CChannel* c, int* decimals) {
        *decimals = c->GetDisplayDecimals();
        // A column is as wide as the widest of its name, its "(unit)" line and its values at codes
        // 0 and GetStepCount()-1, plus 4 pixels. For example, widths of 40, 30, 52 and 58 give 62.
        int w = std::max(fm.horizontalAdvance(FromCp1252(c->name)), fm.horizontalAdvance(FromCp1252("(" + c->unit + ")")));
        w = std::max(w, fm.horizontalAdvance(Fixed(*decimals, c->CodeToValue(0))));
        w = std::max(w, fm.horizontalAdvance(Fixed(*decimals, c->CodeToValue(c->GetStepCount() - 1))));
        return 4 + w;
    };
    m_slots.clear();
    m_widths.clear();
    m_decimals.clear();
    // Only slots that have a channel get a column. m_slots maps a column index back to its Y slot,
    // so m_widths, m_decimals and m_slots always stay the same length.
    for (int k = 0; k < CXYPlotModel::kYSlots; ++k) {
        const XYPlotChannel* y = m_model.Y(k);
        if (!y || !y->channel) continue;
        int d = 0;
        m_widths.push_back(widthOf(y->channel, &d));
        m_decimals.push_back(d);
        m_slots.push_back(k);
    }
    const CChannel* x = m_model.XChannel();
    m_xWidth = x ? widthOf(x, &m_xDecimals) : 0;
    m_rowHeight = std::max(1, fm.height());
}

void CXYTableWnd::UpdateScrollBars() {
    int sum = 0;
    for (int w : m_widths) sum += w;
    // The X column never scrolls, so only the width right of it is the horizontal page. For
    // example, columns of 60+60+60 in a 200-pixel viewport with a 50-pixel X column give a page of
    // 150 and a range of 0..30.
    const int hPage = viewport()->width() - m_xWidth;
    QScrollBar* h = horizontalScrollBar();
    h->setRange(0, std::max(0, sum - hPage));
    h->setPageStep(std::max(1, hPage));
    h->setSingleStep(1);
    h->setEnabled(sum > hPage);
    // The two header lines stay fixed, so the vertical page excludes them.
    const int vPage = viewport()->height() - 2 * m_rowHeight;
    const int total = int(m_rows.size()) * m_rowHeight;
    QScrollBar* v = verticalScrollBar();
    v->setRange(0, std::max(0, total - vPage));
    v->setPageStep(std::max(1, vPage));
    v->setSingleStep(std::max(1, m_rowHeight / 2));
    v->setEnabled(total > vPage);
}

int CXYTableWnd::FirstVisibleRow() const { return verticalScrollBar()->value() / std::max(1, m_rowHeight); }

// Returns the index of the last row drawn, or firstRow-1 if none fit. yShift moves the rows up by
// the part of the first row that has scrolled off. scrollX moves the Y columns left.
int CXYTableWnd::DrawTable(QPainter& p, const QRect& r, int firstRow, int lastRow, int yShift, int firstColumn,
                           int endColumn, int scrollX, bool printing, int* right) {
    p.save();
    p.setFont(m_font);
    const int rh = m_rowHeight;
    const CChannel* x = m_model.XChannel();
    p.fillRect(r, Qt::white);
    // Header: two lines, X column first, the Y columns after it.
    p.fillRect(QRect(r.left(), r.top(), m_xWidth, 2 * rh), kHeaderGrey);
    auto header = [&](const CChannel* c, int left, int w) {
        p.fillRect(QRect(left, r.top(), w, 2 * rh), kHeaderGrey);
        p.setPen(ColorOf(c));
        p.drawText(QRect(left, r.top(), w, rh), Qt::AlignHCenter | Qt::AlignTop, FromCp1252(c->name));
        p.drawText(QRect(left, r.top() + rh, w, rh), Qt::AlignHCenter | Qt::AlignTop, FromCp1252("(" + c->unit + ")"));
        p.setPen(Qt::black);
        p.drawLine(left, r.top(), left, r.top() + 2 * rh);
    };
    if (x) header(x, r.left(), m_xWidth);
    const int cellsLeft = r.left() + m_xWidth;
    int colLeft = cellsLeft - scrollX;
    int edge = cellsLeft;
    p.save();
    // The clip keeps Y headers that have scrolled left from painting over the fixed X header.
    p.setClipRect(QRect(cellsLeft, r.top(), std::max(0, r.right() + 1 - cellsLeft), r.height()));
    for (int c = firstColumn; c < endColumn; ++c) {
        header(m_model.Y(m_slots[size_t(c)])->channel, colLeft, m_widths[size_t(c)]);
        colLeft += m_widths[size_t(c)];
    }
    p.restore();
    // edge is where the last drawn column ends, but it is never left of the X column. It bounds
    // the header underline and the right border.
    edge = std::max(edge, colLeft);
    p.setPen(Qt::black);
    p.drawLine(r.left(), r.top() + 2 * rh, std::min(edge, r.right()), r.top() + 2 * rh);
    // Rows: the X column fixed at the left, the cells clipped right of it.
    int y = r.top() + 2 * rh - yShift;
    int last = firstRow - 1;
    const int bottom = r.bottom() + 1;
    for (int row = firstRow; row <= lastRow && row < int(m_rows.size()); ++row, y += rh) {
        // On screen a partly visible bottom row is still drawn. When printing, a row that would
        // not fit completely is left for the next band.
        if (y >= bottom || (printing && y + rh > bottom)) break;
        const int sample = m_rows[size_t(row)];
        p.fillRect(QRect(r.left(), y, m_xWidth, rh), kHeaderGrey);
        p.setPen(ColorOf(x));
        p.drawText(QRect(r.left(), y, m_xWidth - 2, rh), Qt::AlignRight | Qt::AlignTop, Fixed(m_xDecimals, m_model.XValue(sample)));
        p.save();
        // The clip starts below the header, so a row shifted up by yShift cannot paint over the
        // header lines.
        p.setClipRect(QRect(cellsLeft, r.top() + 2 * rh, std::max(0, r.right() + 1 - cellsLeft), std::max(0, r.height() - 2 * rh)));
        int cx = cellsLeft - scrollX;
        for (int c = firstColumn; c < endColumn; ++c) {
            const XYPlotChannel* ych = m_model.Y(m_slots[size_t(c)]);
            const int w = m_widths[size_t(c)];
            const float v = m_model.Value(ych->channelIndex, sample);
            QColor bg = Qt::white, fg = ColorOf(ych->channel);
            // The maximum is tested first, so a channel whose session min equals its max shows
            // every matching cell in the max colour.
            if (v >= ych->sessionMax) bg = kAtMax, fg = Qt::black;
            else if (v <= ych->sessionMin) bg = kAtMin, fg = Qt::black;
            p.fillRect(QRect(cx, y, w, rh), bg);
            p.setPen(fg);
            p.drawText(QRect(cx, y, w - 2, rh), Qt::AlignRight | Qt::AlignTop, Fixed(m_decimals[size_t(c)], v));
            p.setPen(Qt::black);
            p.drawLine(cx, y, cx, y + rh);
            cx += w;
        }
        p.restore();
        last = row;
    }
    p.setPen(Qt::black);
    const int rowsBottom = std::min(y, bottom);
    // The right border, bottom line and X-column divider end at rowsBottom, which is the end of
    // the last drawn row but no lower than the area's bottom.
    p.drawLine(std::min(edge, r.right()), r.top(), std::min(edge, r.right()), rowsBottom);
    p.drawLine(r.left(), rowsBottom, std::min(edge, r.right()), rowsBottom);
    p.drawLine(cellsLeft, r.top(), cellsLeft, rowsBottom);
    // Only printed bands draw their left border. On screen the viewport edge serves as that
    // border.
    if (printing) p.drawLine(r.left(), r.top(), r.left(), rowsBottom);
    if (right) *right = edge;
    p.restore();
    return last;
}

QImage CXYTableWnd::Render() {
    QImage img(std::max(1, viewport()->width()), std::max(1, viewport()->height()), QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    Rows();
    // The layout is redone with the image's painter so that widths match the screen font. Scroll
    // ranges are updated straight after, because they depend on those widths.
    if (m_layoutNeeded) {
        Layout(p);
        UpdateScrollBars();
        m_layoutNeeded = false;
    }
    const int v = verticalScrollBar()->value();
    // For example, a scroll value of 45 with 14-pixel rows starts at row 3 and shifts it up 3
    // pixels.
    DrawTable(p, img.rect(), v / m_rowHeight, int(m_rows.size()) - 1, v % m_rowHeight, 0, int(m_slots.size()),
              horizontalScrollBar()->value(), false, nullptr);
    return img;
}

void CXYTableWnd::paintEvent(QPaintEvent*) {
    const QImage img = Render();
    QPainter p(viewport());
    p.drawImage(0, 0, img);
}

void CXYTableWnd::resizeEvent(QResizeEvent* e) {
    QAbstractScrollArea::resizeEvent(e);
    UpdateScrollBars();
}

// Scrolling triggers a repaint instead of shifting pixels, since Render draws everything from the
// scroll bar values.
void CXYTableWnd::scrollContentsBy(int, int) { viewport()->update(); }

int CXYTableWnd::RowAt(int y) const {
    // Clicks in the two header lines hit no row. For example, with 14-pixel rows and a scroll
    // value of 30, y=50 maps to (30+50-28)/14 = row 3.
    if (y < 2 * m_rowHeight) return -1;
    const int row = (verticalScrollBar()->value() + y - 2 * m_rowHeight) / m_rowHeight;
    return row >= 0 && row < int(m_rows.size()) ? row : -1;
}

// Returns the Y slot under x, not the column index, which is the form JumpToExtreme expects. The X
// column returns -1.
int CXYTableWnd::ColumnAt(int x) const {
    int left = m_xWidth - horizontalScrollBar()->value();
    if (x < m_xWidth) return -1;
    for (size_t c = 0; c < m_widths.size(); ++c) {
        if (x >= left && x < left + m_widths[c]) return m_slots[c];
        left += m_widths[c];
    }
    return -1;
}

void CXYTableWnd::JumpToExtreme(int row, int ySlot, bool maximum) {
    const XYPlotChannel* y = m_model.Y(ySlot);
    if (!y || row < 0 || row >= int(m_rows.size())) return;
    // Uses the same >= sessionMax and <= sessionMin tests as the cell colouring, so the jump lands
    // on a highlighted cell.
    auto hit = [&](int r) {
        const float v = m_model.Value(y->channelIndex, m_rows[size_t(r)]);
        return maximum ? v >= y->sessionMax : v <= y->sessionMin;
    };
    int found = -1;
    // The search starts at the clicked row itself, so clicking on an extreme keeps that row.
    for (int r = row; r < int(m_rows.size()) && found < 0; ++r)
        if (hit(r)) found = r;
    for (int r = 0; r < row && found < 0; ++r)  // none below: from the top
        if (hit(r)) found = r;
    if (found < 0) return;
    // Puts the found row at the top of the view. The scroll bar clamps the value to its range near
    // the end of the table.
    verticalScrollBar()->setValue(found * m_rowHeight);
    viewport()->update();
}

void CXYTableWnd::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !viewport()->rect().contains(e->pos())) return;
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    int tool = m_owner->Tool();
    // Ctrl swaps tool 4 (jump to maximum) and tool 5 (jump to minimum). Other tools are unchanged.
    if (ctrl) tool = tool == 4 ? 5 : tool == 5 ? 4 : tool;
    if (tool == 0) {
        m_dragging = true;
        m_dragStart = e->pos();
        m_dragH = horizontalScrollBar()->value();
        m_dragV = verticalScrollBar()->value();
    } else if (tool == 4 || tool == 5) {
        const int row = RowAt(e->pos().y()), column = ColumnAt(e->pos().x());
        if (row >= 0 && column >= 0) JumpToExtreme(row, column, tool == 4);
    }
    m_owner->SetToolCursor(m_owner->Tool(), ctrl);
}

void CXYTableWnd::mouseMoveEvent(QMouseEvent* e) {
    if (m_dragging) {
        // Dragging right or down lowers the scroll values, so the content follows the mouse.
        // Values below 0 are clamped here, and the scroll bar caps the top of the range.
        horizontalScrollBar()->setValue(std::max(0, m_dragH + m_dragStart.x() - e->pos().x()));
        verticalScrollBar()->setValue(std::max(0, m_dragV + m_dragStart.y() - e->pos().y()));
        viewport()->update();
    }
    m_owner->SetToolCursor(m_owner->Tool(), e->modifiers() & Qt::ControlModifier);
    const int row = RowAt(e->pos().y());
    // Hovering over a data row sends that row's sample to the owner's readout unless the model has
    // the table readout turned off.
    if (row >= 0 && !m_model.tableReadoutOff)
        m_owner->ShowMeasuredTime(LoadString(kStrValueFoundAt).c_str(), m_rows[size_t(row)]);
}

void CXYTableWnd::mouseReleaseEvent(QMouseEvent*) {
    if (m_dragging) viewport()->update();
    m_dragging = false;
    m_owner->SetToolCursor(m_owner->Tool(), false);
}

void CXYTableWnd::CopyToClipboard() {
    // Built in memory: the clipboard gets the same bytes a file would have held.
    const std::string text = m_model.ClipboardText(Rows());
    if (QClipboard* c = QApplication::clipboard()) c->setText(FromCp1252(text));
}

int CXYTableWnd::PrintTable(QPrinter& printer, const std::string& title, const QString& subtitle) {
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(QStringLiteral("MyPrintJob"));
    QPainter p;
    // Returns 0 pages if the printer cannot be opened. Otherwise it returns the number of pages
    // printed.
    if (!p.begin(&printer)) return 0;
    Rows();
    Layout(p);
    const double dx = printer.logicalDpiX(), dy = printer.logicalDpiY();
    const QRect page(0, 0, printer.width(), printer.height());
    // The table area has 1-inch margins on the left, right and bottom, and 1.25 inches at the top
    // to leave room for the title and subtitle.
    TablePrintArea area{int(dx), int(1.25 * dy), page.width() - int(dx), page.height() - int(dy)};
    const std::vector<TableBand> bands =
        PaginateTable(m_xWidth, m_widths, m_rowHeight, int(m_rows.size()), area, int(dx / 10));
    int current = 1;
    for (const TableBand& b : bands) {
        // A page's header and footer are drawn only when the next band belongs to a later page,
        // just before newPage. The last page gets them after the loop.
        if (b.page != current) {
            PrintPageHeader(p, page, dx, dy, title, subtitle, current);
            printer.newPage();
            current = b.page;
        }
        const QRect r(b.left, b.top, std::max(0, b.right - b.left), area.bottom - area.top);
        DrawTable(p, r, b.firstRow, b.lastRow, 0, b.firstColumn, b.endColumn, 0, true, nullptr);
    }
    PrintPageHeader(p, page, dx, dy, title, subtitle, current);
    p.end();
    // The next screen paint lays the columns out for the screen again.
    m_layoutNeeded = true;
    viewport()->update();
    return current;
}

} // namespace tq
