#pragma once
// The gauge kinds apart from the dial: vertical and horizontal bars, the
// multi-bar group, the polar vector gauge, the digital read-out and the light.
// Each draws its static scale into the face and its moving parts over a copy.

#include <QFont>
#include <QFontMetrics>
#include <array>
#include <vector>

#include "dashboard/GaugeWnd.h"

namespace tq::dash {

// What the bar kinds share: the window region follows the window unless selected.
class CBarGaugeBase : public CGaugeWnd {
public:
    int GetMinSize() const override { return 26; }
    void SetTracker(int selected) override;

protected:
    CBarGaugeBase(QWidget* parent, float aspect);
    // Fill colour of a bar showing `value`.
    QColor BarColour(float value) const;
    int WidestLabel(const QFontMetrics& fm, int multiplier) const;
    // Redline, ticks, grid lines (none with Qt::NoPen), labels and the left
    // edge of a vertical scale at the left of m_barRect.
    void DrawVerticalScale(QPainter& p, const QFontMetrics& fm, int multiplier, const QPen& grid);
    bool Placeholder() const { return m_channel && m_channel->IsPlaceholder(); }
    QFont m_valueFont;
};

class CVertBarGauge : public CBarGaugeBase {
public:
    CVertBarGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId, GaugeDefinition* definition);
    int ValueToY(float v) const { return BarValueToY(m_barRect, m_low, m_high, v); }

protected:
    void DrawFace(const GRect& rc) override;
    int RecalcGeometry(const GRect& client) override;
    void DrawMovingParts(QPainter& p) override;
};

class CHorzBarGauge : public CBarGaugeBase {
public:
    CHorzBarGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId, GaugeDefinition* definition);
    int ValueToX(float v) const { return BarValueToX(m_barRect, m_low, m_high, v); }
    // The scale labels the face shows, in scale order, with their pixel spans.
    struct ScaleLabel {
        QString text;
        LabelSpan span;
    };
    const std::vector<ScaleLabel>& Labels() const { return m_labels; }

protected:
    void DrawFace(const GRect& rc) override;
    int RecalcGeometry(const GRect& client) override;
    void DrawMovingParts(QPainter& p) override;

private:
    std::vector<ScaleLabel> m_labels;
};

class CMultiBarGauge : public CBarGaugeBase {
public:
    static constexpr int kMaxBars = 64;
    CMultiBarGauge(QWidget* parent, GaugeChannel* head, const GRect& panel, int controlId, GaugeDefinition* definition,
                   const std::vector<GaugeChannel*>& members);

    void BindChannel(GaugeChannel* channel, int slot, GaugeDefinition* definition) override;
    void OnSample(const znx::SampleFrame* frame) override;
    bool GetTooltipText(int screenX, int screenY, std::string* out) const override;
    // The bar's rectangle in client coordinates.
    GRect BarRect(int i) const;
    GaugeChannel* Bar(int i) const { return m_barChannels[size_t(i)]; }

    std::array<float, kMaxBars> m_barValue{};
    std::array<int, kMaxBars> m_barMode{};
    std::array<int, kMaxBars> m_barLastStatus{};
    std::array<float, kMaxBars> m_barMin{}, m_barMax{};

protected:
    void DrawFace(const GRect& rc) override;
    int RecalcGeometry(const GRect& client) override;
    void DrawMovingParts(QPainter& p) override;
    void RestartMinMax() override { m_barMin = m_barValue, m_barMax = m_barValue; }

private:
    int Recalc(const GRect& client, bool force);
    int FormatBar(const znx::SampleSlot& slot, int bar);
};

class CPolarGauge : public CGaugeWnd {
public:
    static constexpr int kSectors = 180;
    CPolarGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId, GaugeDefinition* definition);

    void SetHorizontalChannel(GaugeChannel* channel);
    int GetMinSize() const override { return 77; }
    void SetTracker(int selected) override;
    void UpdateRegion(const GRect* r) override;
    void OnSample(const znx::SampleFrame* frame) override;
    bool GetTooltipText(int screenX, int screenY, std::string* out) const override;

    // Where the arrow's tip is for the current values.
    QPoint ArrowTip() const;
    QPoint EnvelopePoint(int sector) const { return m_envelopePoints[size_t(sector)]; }

    std::array<float, kSectors + 1> m_envelope{};
    int m_centerX = 0, m_centerY = 0;
    float m_horzValue = 0.0f, m_vertValue = 0.0f;
    float m_axisRange = 1.0f;

protected:
    void DrawFace(const GRect& rc) override;
    int RecalcGeometry(const GRect& client) override;
    void DrawMovingParts(QPainter& p) override;
    QSize ComposedSize() const override { return QSize(m_faceSize, m_faceSize); }
    void RestartMinMax() override { m_envelope.fill(0.0f); }

private:
    GaugeChannel* Horizontal() const { return m_barChannels[0]; }
    float AxisRange() const;
    QPoint EnvelopeAt(int sector, float length) const;
    void DrawEnvelope(QPainter& p);
    void DrawArrow(QPainter& p, float m);
    std::array<QPoint, kSectors + 1> m_envelopePoints{};
    QFont m_valueFont, m_labelFont;
};

class CDigitalGauge : public CGaugeWnd {
public:
    CDigitalGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId, GaugeDefinition* definition);

    int GetMinSize() const override { return 77; }
    void SetTracker(int selected) override;
    void UpdateRegion(const GRect* r) override;
    void ApplyRoundRegion();
    // Left edge of the seven-segment text, in pixels.
    int TextLeft(const std::string& text) const;

protected:
    void DrawFace(const GRect& rc) override;
    int RecalcGeometry(const GRect& client) override;
    void DrawValueText(QPainter& p, const std::string& text) override;
    void DrawMovingParts(QPainter& p) override;

private:
    void DrawRing(QPainter& p);
};

class CLightGauge : public CGaugeWnd {
public:
    CLightGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId, GaugeDefinition* definition);

    int GetMinSize() const override { return 26; }
    void SetTracker(int selected) override;
    void UpdateRegion(const GRect* r) override;
    void OnSample(const znx::SampleFrame* frame) override;
    GRect Layout(bool move, GRect* out, int dx, int dy, int gx, int gy) override;
    void StoreLayout(const GRect& windowRect) override;
    bool GetTooltipText(int, int, std::string*) const override { return false; }

    // The lamp as the next drawing shows it.
    bool LampOn() const;
    unsigned Frames() const { return m_frames; }
    void RestartBlink() override;

protected:
    void DrawFace(const GRect& rc) override;
    int RecalcGeometry(const GRect& client) override;
    void DrawMovingParts(QPainter& p) override;

private:
    float TestedValue() const;
    unsigned m_frames = 0;
    bool m_lastOn = false;
};

} // namespace tq::dash
