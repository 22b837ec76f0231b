#pragma once
// The round dial: a 270-degree scale with ticks and labels, an optional
// redline sector or single mark, a triangular needle with a hub, the channel
// name and scale multiplier, a digital value and min/max arrowheads.

#include <QFont>

#include "dashboard/DialGeometry.h"
#include "dashboard/GaugeWnd.h"

namespace tq::dash {

class CDialGauge : public CGaugeWnd {
public:
    CDialGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId, GaugeDefinition* definition);

    int GetMinSize() const override { return 77; }
    void SetTracker(int selected) override;
    void UpdateRegion(const GRect* r) override;

    DialGeometry Geometry() const { return {m_centreX, m_centreY, m_low, m_high}; }
    int ScaleRadius() const { return m_centreX - m_ringRect.left; }
    std::string MultiplierText() const;
    QRect CaptionRect() const { return m_captionRect; }

    int m_centreX = 0, m_centreY = 0;
    int m_arcEndX = 0, m_arcEndY = 0;
    int m_arcStartX = 0, m_arcStartY = 0;

protected:
    void DrawFace(const GRect& rc) override;
    int RecalcGeometry(const GRect& client) override;
    void DrawValueText(QPainter& p, const std::string& text) override;
    void DrawMovingParts(QPainter& p) override;
    QSize ComposedSize() const override { return QSize(m_faceSize, m_faceSize); }

private:
    void DrawMark(QPainter& p, float value, const QColor& colour);
    void DrawNeedle(QPainter& p);
    const QFont& ValueFont();

    QFont m_labelFont;     // made with the face
    QFont m_valueFont;     // font digits, made when the face size or digit flags change
    int m_valueFontKey = -1;
    QRect m_captionRect;
};

} // namespace tq::dash
