#pragma once
// The chart's colour legend: a vertical colour bar with its tick scale,
// captions for the value channel and the colouring statistic, and two
// handles that drag the lower and upper colour limits.

#include "charts/window/ChartLegendModel.h"

#include <QImage>
#include <QRect>
#include <QWidget>

#include <functional>

class QPainter;

namespace tq {

class CChartLegendWnd : public QWidget {
public:
    static constexpr int kControlId = 1306;

    // redrawOwner: the owner's view redrawn after a limit drag.
    CChartLegendWnd(const LegendChannel& channel, std::function<void()> redrawOwner, QWidget* parent);

    ChartLegendModel& Model() { return m_model; }
    const ChartLegendModel& Model() const { return m_model; }
    void SetChannel(const LegendChannel& channel);
    void SetColorStatistic(int statistic);
    void SetColorScheme(int scheme);
    void SetRange(float a, float b);
    const ChartLookupTable* GetLookupTable() const { return m_model.LookupTable(); }
    int ColorStatistic() const { return m_model.ColorStatistic(); }
    uint32_t GetCellColor(const ChartCell& cell) const { return m_model.GetCellColor(cell); }

    // Draws the legend block into the right part of a page: w wide at the
    // right edge of rect, 2.5 h high, centred vertically.
    void PrintLegend(QPainter& p, const QRect& rect, int w, int h);

    QRect BarRect() const { return m_bar; }
    QRect LowHandleRect() const { return m_lowHandle; }
    QRect HighHandleRect() const { return m_highHandle; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;

private:
    // Draws into p within `client`: captions, bar, ticks, handles. Returns the bar.
    QRect Draw(QPainter& p, const QRect& client, bool printing, int w);
    int DrawCaptions(QPainter& p, const QRect& r, bool printing);
    void DrawBar(QPainter& p, const QRect& bar);
    void DrawTicks(QPainter& p, const QRect& bar, int rightX);
    void DrawHandles(QPainter& p, const QRect& bar, bool keepHitAreas);

    ChartLegendModel m_model;
    std::function<void()> m_redrawOwner;
    QImage m_back;
    QRect m_bar, m_lowHandle, m_highHandle;
    int m_dragOffset = 0;
};

} // namespace tq
