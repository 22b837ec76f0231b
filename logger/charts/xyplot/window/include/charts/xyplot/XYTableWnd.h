#pragma once
// The X-Y plot's samples as a text table: the X column fixed at the left,
// one column per Y channel, rows sorted by X. Values at the channel's session
// maximum show on light red, at its minimum on light blue. Scrolls by pixels;
// the hand tool drags it, the zoom tools jump to the next maximum or minimum.

#include <QAbstractScrollArea>
#include <QFont>

#include <string>
#include <vector>

class QPainter;
class QPrinter;

namespace tq {

class CXYPlotDlg;
class CXYPlotModel;

class CXYTableWnd : public QAbstractScrollArea {
public:
    static constexpr int kControlId = 1386;

    CXYTableWnd(CXYPlotDlg* owner, QWidget* parent);

    // The plot was rebuilt: rows and columns are made again at the next paint.
    void RowsChanged();
    void CopyToClipboard();
    // Every page of the table; the number of pages printed.
    // `subtitle` names the log's file, so it comes as Unicode.
    int PrintTable(QPrinter& printer, const std::string& title, const QString& subtitle);

    const std::vector<int>& Rows();
    int RowHeight() const { return m_rowHeight; }
    int FirstVisibleRow() const;
    // Row (index into Rows) and Y slot under a viewport point; -1 none.
    int RowAt(int y) const;
    int ColumnAt(int x) const;
    // A zoom tool's click on a cell: the next row at the channel's max (in) or min (out).
    void JumpToExtreme(int row, int ySlot, bool maximum);
    QImage Render();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int, int) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void Layout(QPainter& p);
    void UpdateScrollBars();
    // The table from rows firstRow.. and Y columns firstColumn..endColumn-1
    // into a rectangle; columns start scrollX pixels into the Y part and rows
    // yShift pixels above. Returns the last row drawn; *right the right edge.
    int DrawTable(QPainter& p, const QRect& r, int firstRow, int lastRow, int yShift, int firstColumn,
                  int endColumn, int scrollX, bool printing, int* right);

    CXYPlotDlg* m_owner;
    CXYPlotModel& m_model;
    QFont m_font;
    std::vector<int> m_rows;
    std::vector<int> m_slots;      // Y slots with a column, in order
    std::vector<int> m_widths;     // their widths
    std::vector<int> m_decimals;
    int m_xWidth = 0, m_xDecimals = 0;
    int m_rowHeight = 14;
    bool m_layoutNeeded = true;
    bool m_rowsNeeded = true;
    bool m_dragging = false;
    QPoint m_dragStart;
    int m_dragH = 0, m_dragV = 0;
};

} // namespace tq
