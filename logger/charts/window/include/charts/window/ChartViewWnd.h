#pragma once
// The chart view's table grid: frozen headers, cells coloured through the
// legend, the cell of the latest sample, a dragged selection with automatic
// scrolling, in-place edits of bin values and user chart cells, and the
// printing of the grid in page tiles. In 3-D mode a VTK scene of the same
// table takes the grid's place (ChartView3D.cpp).

#include "charts/ChartRecords.h"
#include "charts/window/ChartGridLayout.h"
#include "logwindow/panes/PaneWidgets.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QFont>
#include <QImage>

#include <optional>

class QLineEdit;
class QPainter;
class QTimer;

namespace tq {

class CChartDlg;
class CChartTable;
class ChartScene3D;
struct SceneAxis;
struct SceneTable;
struct SessionRecord;

class CChartViewWnd : public QAbstractScrollArea {
public:
    static constexpr int kControlId = 1174;

    CChartViewWnd(CChartDlg* owner, QWidget* parent);

    // ---- what it shows
    void SetShownStatistic(int statistic);
    void SetUserChart(int index);
    void SetOverlay(int selection);  // -1 none, < 0x4000 a user chart, 0x4000 + statistic
    int Overlay() const { return m_overlay; }
    void SetColoring(int statistic);  // with the legend's table
    void OnSamplesAdded(SessionRecord* session);
    void OnSessionChanged(SessionRecord* session);
    void OnAxisChanged(int which);
    void Relayout();
    void SetClosing() { m_closing = true; }

    // ---- cells
    void SetCurrentCell(int column, int row);
    std::pair<int, int> CurrentCell() const { return {m_currentColumn, m_currentRow}; }
    void DrawTracePoint(SessionRecord* session, int sample, bool show);
    bool TraceEnabled() const { return m_traceEnabled; }
    bool HasSelection() const;
    std::optional<GridHit> HitAt(const QPoint& p) const;
    QRect CellRect(int column, int row) const;  // in viewport pixels, scrolled
    const ChartGridLayout& Layout() const { return m_screen; }
    int HScroll() const { return m_hScroll; }
    int VScroll() const { return m_vScroll; }
    void SetScroll(int h, int v);

    // ---- in-place editing
    bool EditActive() const { return m_editActive; }
    QLineEdit* Editor() const { return m_edit; }
    void OpenEditor(int column, int row);
    void CommitEdit();
    void ClearEditText();

    // ---- printing: a PDF file when pdfPath is given or no printer is installed
    // (then into `fallbackFolder`); the file written, empty when printed or failed.
    // `title` may name the log's file, so it comes as Unicode.
    QString Print(const QString& title, const QString& pdfPath, const QString& fallbackFolder);
    int PrintedPages() const { return m_printedPages; }

    // The grid drawn into an image of the viewport's size (screenshots, tests).
    QImage Render();

    // ---- 3-D scene
    // mode 1 builds the scene in place of the grid, 0 returns to the grid.
    void Build3DView(int mode);
    bool Is3D() const { return m_scene != nullptr; }
    ChartScene3D* Scene() const { return m_scene; }
    void ShowSurface(bool on);
    bool SurfaceShown() const { return m_showSurface; }
    void ShowMesh(bool on);
    bool MeshShown() const { return m_showMesh; }
    // -1 none, 1 standard deviation, 4 min/max; drawn while averages are shown.
    void SetIndicator(int kind);
    int IndicatorKind() const { return m_indicator; }
    void UpdateIndicator();
    void ApplyCamera(const ChartCamera& camera);
    // The scene's camera, or the window's record outside 3-D mode.
    ChartCamera CurrentCamera() const;
    void Render3D();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;

private:
    struct Pass {
        const ChartGridLayout* layout;
        int hScroll, vScroll;
        QRect clip;
        bool printing;
        int columnEnd, rowEnd;  // cells drawn: first columns/rows up to these
        QFont font, italic;
        // Taken once a pass: the line height and the highlight colours.
        int lineHeight = 0;
        QColor highlight, highlightText;
    };
    const CChartTable& MainTable() const;
    const CChartTable* ShownUserTable() const;
    const CChartTable* OverlayTable() const;
    int OverlayStatistic() const;
    ChartGridLayout ComputeLayout(const QFont& font) const;
    void DrawGrid(QPainter& p, const Pass& pass);
    void DrawCell(QPainter& p, const Pass& pass, int column, int row, const QRect& r, bool colored);
    bool PageHasContent(const PrintTile& tile) const;
    void PrintScene(QPainter& p, const QRect& area, int px, int py);
    // 3-D helpers (ChartView3D.cpp).
    struct ValueAxis;
    ValueAxis ShownValueAxis() const;
    SceneTable ShownSceneTable() const;
    SceneAxis ChannelSceneAxis(int which) const;
    bool OverlaySceneTable(SceneTable* table, std::string* name) const;
    void Teardown3DView();
    void OverlayChanged3D(int previous);
    void Refresh3D(bool render);
    void Draw3DTracePoint(SessionRecord* session, int sample, bool show);
    // The scene's marker to a sample of the main table's channels, when the
    // main table is shown and the marker is due; false when it stayed.
    bool MoveMarker(const SessionRecord* session, int sample);
    void UpdateScrollBars();
    // A wheel turn over the grid or one of its scroll bars: whole rows or
    // columns, as many a notch as the desktop's wheel setting says.
    void ScrollByWheel(QWheelEvent* e, bool overHorizontalBar);
    void AutoScroll();
    void ExtendSelection(const GridHit& to);
    bool InSelection(int column, int row) const;

    CChartDlg* m_owner;
    QFont m_font, m_italic;
    ChartGridLayout m_screen;
    QImage m_back;
    bool m_relayout = true;
    QSize m_lastSize;
    int m_hScroll = 0, m_vScroll = 0;
    int m_overlay = -1;
    int m_currentColumn = -1, m_currentRow = -1;
    int m_tracedSample = -1;
    bool m_traceEnabled = true;
    bool m_closing = false;
    bool m_dragging = false;
    GridHit m_anchor{0, 0};
    QPoint m_outside;
    WheelScroller m_wheel;
    QTimer* m_autoScroll;
    QLineEdit* m_edit;
    bool m_editActive = false;
    int m_editColumn = 0, m_editRow = 0;
    int m_printedPages = 0;
    ChartScene3D* m_scene = nullptr;
    bool m_showSurface = true, m_showMesh = true;
    int m_indicator = -1;
};

} // namespace tq
