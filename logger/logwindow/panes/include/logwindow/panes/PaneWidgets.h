#pragma once
// The child windows around the log graph: the value scales, the bit-channel
// strip, the splitters and the value list at the cursor.

#include "logwindow/panes/PaneGeometry.h"
#include "logwindow/panes/PaneHost.h"
#include "logwindow/panes/ScaleGroups.h"

#include <QImage>
#include <QWidget>

#include <array>
#include <functional>
#include <string>
#include <vector>

class QScrollBar;
class QWheelEvent;

namespace tq {

// Turns of the mouse wheel over a view whose scroll bars count pixels, in
// whole steps of the view's own (columns and rows, lines): as many a notch
// as the desktop's wheel setting says. Alt, or a wheel over the horizontal
// bar, turns sideways. Positive: toward the start.
class WheelScroller {
public:
    QPoint Take(const QWheelEvent& e, bool overHorizontalBar);

private:
    WheelSteps m_columns, m_rows;
};

class CChartWindow;
class CXYPlotWindow;

class CLogGraphModel;

// ---------------------------------------------------------------- scale pane

class CScalePane : public QWidget {
public:
    static constexpr int kControlId = 1285;
    enum MenuCommand {
        kMoveRight = 36579, kMoveLeft = 36580, kHide = 36581, kNoAction = 36582, kMoveToGraph = 36583,
        kGroupWithKind = 37019, kSmooth = 37020
    };

    CScalePane(IPaneHost* host, QWidget* parent);
    // The Y scales of an X-Y plot: only the slots `plotted` names have a
    // scale (and group), whatever the log window shows. "Group with others
    // of kind" puts every channel of the kind on the plot through `plot`.
    static CScalePane* CreateForXYPlot(IPaneHost* host, std::function<bool(int slot)> plotted,
                                       std::function<void(int slot)> plot, QWidget* parent);

    void Regroup();
    void RegroupIfPartner(int slot);
    void RegroupAndRefresh();
    void SetRegroup() { m_regroup = true; }
    int CountVisibleScales() const;
    int ScaleWidth() const { return m_scaleWidth; }
    int ScaleAt(int x, int y) const;
    void ZoomGroupIn(int slot, int y);
    void ZoomGroupOut(int slot, int y);
    // phase: 0 press, 1 move, 2 release.
    void OnScaleDrag(int x, int y, int phase, int slotHint);
    int UpdateScrollBar();
    void OnMenuCommand(int command, int slot);
    // Entries of the context menu of a slot: text, command, enabled.
    struct MenuEntry {
        std::string text;
        int command;
        bool enabled;
    };
    std::vector<MenuEntry> MenuFor(int slot) const;
    void SetTool(int tool) { m_tool = tool; }
    const ScaleGroups& Groups() const { return m_groups; }
    float ScrollOffset() const { return m_scroll; }
    // Renders what a paint shows (tests and the print preview use it).
    QImage Render();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    // A channel gets a scale: visible in the log window, or plotted in an X-Y plot.
    bool HasScale(int slot) const;
    std::array<ScaleSlotInfo, 64> SlotInfo() const;
    std::vector<int> DisplayOrder() const;
    void PaintInto(QImage& img);
    void ZoomGroup(int slot, int y, bool in);
    IPaneHost* m_host;
    std::function<bool(int)> m_plotted;
    std::function<void(int)> m_plot;
    ScaleGroups m_groups;
    std::array<int, 64> m_positions{};
    QScrollBar* m_bar = nullptr;
    float m_scroll = 0.0f;
    int m_scaleWidth = 26;
    int m_announcedNeed = -1;  // CountVisibleScales() the host last heard of
    bool m_regroup = true;
    int m_tool = 0;
    // drag
    int m_pressX = 0, m_pressY = 0, m_grabbed = -1;
    float m_startOffset = 0.0f, m_startScroll = 0.0f;
    bool m_dragging = false;
};

// ---------------------------------------------------------------- bit strip

class CBitChannelPane : public QWidget {
public:
    static constexpr int kControlId = 1389;
    CBitChannelPane(IPaneHost* host, QWidget* parent);
    void UpdateScrollBar();
    void SetTool(int tool) { m_tool = tool >= 1 && tool <= 3 ? tool : 0; }
    int ScrollOffset() const { return m_offset; }
    void ScrollTo(int position);
    QScrollBar* Bar() const { return m_bar; }
    QImage Render();

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    void Forward(QMouseEvent* e);
    IPaneHost* m_host;
    QScrollBar* m_bar = nullptr;
    int m_offset = 0;
    int m_tool = 0;
    bool m_updating = false;
};

// ---------------------------------------------------------------- splitters

class CSplitterBar : public QWidget {
public:
    static constexpr int kScaleSplitterId = 1295;
    static constexpr int kValueListSplitterId = 1304;
    // Log window: mode 0 scale pane width, 1 value list width.
    CSplitterBar(IPaneHost* host, int mode, QWidget* parent);
    // Other owners: width getter, setter (the chart window's layout call with final = false),
    // and a call at release (chart window: final layout); growsLeft for panels right of the bar.
    CSplitterBar(std::function<int()> width, std::function<void(int)> setWidth, std::function<void()> released,
                 bool growsLeft, QWidget* parent);
    // The bar left of a user chart window's readout panel: dragging sets the
    // panel's width, the release lays the window out once more.
    static CSplitterBar* CreateInChartWnd(CChartWindow& chart, const QRect& place, QWidget* parent);
    // The bar right of an X-Y plot's scale pane: dragging sets the pane's width.
    static CSplitterBar* CreateInXYPlotWnd(CXYPlotWindow& plot, const QRect& place, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    std::function<int()> m_width;
    std::function<void(int)> m_setWidth;
    std::function<void()> m_released;
    bool m_growsLeft = false;
    int m_pressX = 0;
    int m_startWidth = 0;
};

class CStripSplitterBar : public QWidget {
public:
    static constexpr int kControlId = 1390;
    CStripSplitterBar(IPaneHost* host, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    IPaneHost* m_host;
    int m_pressY = 0;
    int m_startHeight = 0;
};

// ---------------------------------------------------------------- value list

class CChannelValueList : public QWidget {
public:
    static constexpr int kControlId = 1305;
    CChannelValueList(IPaneHost* host, QWidget* parent);

    // The graph's mouse moved over sample `index` (array index).
    void SetGraphCursor(int index);
    void SetCursor(int index) { m_cursor = index; m_fromGraph = false; update(); }
    int Cursor() const { return m_cursor; }
    // Slot of the value line at y (client coordinates), -1 none; overlay lines apart.
    int LineAt(int y) const;
    int OverlayLineAt(int y) const;
    // Texts of the last paint, top to bottom (header first).
    const std::vector<std::string>& Lines() const { return m_texts; }
    int ContentWidth() const { return m_contentWidth; }
    int LineHeight() const { return m_lineHeight; }
    QImage Render();

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent*) override;
    bool eventFilter(QObject*, QEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void mouseDoubleClickEvent(QMouseEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void UpdateBars();
    void PlaceBars();
    // A wheel turn over the list or one of its bars: whole lines.
    void ScrollByWheel(QWheelEvent* e, bool overHorizontalBar);
    WheelScroller m_wheel;
    struct Line {
        int top;
        int slot;
    };
    void PaintInto(QImage& img);
    IPaneHost* m_host;
    QScrollBar* m_hbar = nullptr;
    QScrollBar* m_vbar = nullptr;
    std::vector<Line> m_lines, m_overlayLines;
    std::vector<std::string> m_texts;
    int m_lineHeight = 0;
    int m_contentWidth = 0, m_contentHeight = 0;
    int m_cursor = 0, m_graphCursor = 0;
    bool m_fromGraph = false;
    bool m_sized = false;
    bool m_panning = false;
    QPoint m_press;
    int m_startH = 0, m_startV = 0;
};

} // namespace tq
