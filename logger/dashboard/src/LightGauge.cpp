#include <QFontMetrics>
#include <cmath>

#include "dashboard/GaugeKindWidgets.h"
#include "platform/Cp1252Qt.h"
#include "platform/CNumber.h"

namespace tq::dash {

namespace {

QString Caption(const std::string& name) { return tq::FromCp1252(" " + name + " "); }

// Width over height of the lamp and its caption at the size the lamp is measured in.
float LightAspect(const std::string& name) {
    const QFontMetrics fm(GaugeFont(190));
    const double h = std::max(1, fm.height());
    return float((fm.horizontalAdvance(Caption(name)) + h) / h);
}

// The caption's font for a lamp `h` pixels high: the size the height gives,
// made smaller where its lines would be taller than the rows between the
// window's edges. The edge rows carry the selection frame, and a caption
// reaching them loses the underscore of a name like "Volts_4" below the
// window or under the frame's dots.
QFont CaptionFont(int h, const QString& caption) {
    QFont f = GaugeFont(int(h * kLightSizeFactor) * 1.4444444);
    auto fits = [h, &caption](const QFont& font) {
        const QFontMetrics fm(font);
        const QRect ink = fm.tightBoundingRect(caption);
        // The line is centred in the window; the ink hangs from its baseline.
        const int baseline = (h - fm.height()) / 2 + fm.ascent();
        return fm.height() <= h - 2 && baseline + ink.top() >= 1 && baseline + ink.bottom() <= h - 2;
    };
    for (int px = f.pixelSize(); px > 1 && !fits(f); --px) f.setPixelSize(px - 1);
    return f;
}

} // namespace

CLightGauge::CLightGauge(QWidget* parent, GaugeChannel* channel, const GRect& panel, int controlId,
                         GaugeDefinition* definition)
    : CGaugeWnd(parent, 2.2f) {
    m_aspect = LightAspect(channel ? channel->Name() : std::string());
    Construct(channel, panel, controlId, definition);
    m_faceDirty = 1;
    UpdateRegion(nullptr);
}

void CLightGauge::UpdateRegion(const GRect* r) {
    const int w = r ? r->width() : width(), h = r ? r->height() : height();
    QRegion lamp(0, 0, h, h, QRegion::Ellipse);
    ApplyOutline(lamp.united(QRegion(h - 1, 0, std::max(0, w - h + 1), h)));
}

void CLightGauge::SetTracker(int selected) {
    m_selected = selected;
    UpdateRegion(nullptr);
    CGaugeWnd::SetTracker(selected);
    m_faceDirty = 1;
}

GRect CLightGauge::Layout(bool move, GRect* out, int dx, int dy, int gx, int gy) {
    if (!m_definition) return CGaugeWnd::Layout(move, out, dx, dy, gx, gy);
    // The stored box is 4.7 times the panel share: lay out with the plain share.
    GaugeDefinition* stored = m_definition;
    GaugeDefinition plain = *stored;
    plain.width /= kLightSizeFactor;
    plain.height /= kLightSizeFactor;
    m_definition = &plain;
    const GRect r = CGaugeWnd::Layout(move, out, dx, dy, gx, gy);
    m_definition = stored;
    return r;
}

void CLightGauge::StoreLayout(const GRect& r) {
    if (!m_definition) return;
    // The centre is stored as for the other kinds, from the plain share; the box 4.7 times it.
    CGaugeWnd::StoreLayout(r);
    m_definition->width *= kLightSizeFactor;
    m_definition->height *= kLightSizeFactor;
    m_faceDirty = 1;
}

void CLightGauge::RestartBlink() {
    m_frames = 0;
    Repaint();
}

void CLightGauge::OnSample(const znx::SampleFrame* frame) {
    const unsigned before = m_frames++;
    CGaugeWnd::OnSample(frame);
    if (((before ^ m_frames) & 2u) != 0 || LampOn() != m_lastOn) Repaint();
}

float CLightGauge::TestedValue() const {
    if (m_displayMode == kModeOxygen) return m_high;
    if (m_displayMode == kModeStatus) return m_low;
    return m_value;
}

bool CLightGauge::LampOn() const {
    const bool bit = m_channel && m_channel->Kind() == znx::kKindBit;
    const float threshold = m_definition ? m_definition->mark : 0.0f;
    const bool lit = LightLit(TestedValue(), bit, m_markType, threshold);
    const bool blink = m_definition && m_definition->barFromZero;
    return LightShown(lit, m_inactive != 0, blink, m_frames);
}

int CLightGauge::RecalcGeometry(const GRect& client) {
    if (client.width() == m_clientRect.width() && client.height() == m_clientRect.height() && !m_clientRect.empty())
        return 0;
    ReleaseFace();
    m_clientRect = {0, 0, client.width(), client.height()};
    m_faceSize = client.height();
    m_work = QImage();
    return 1;
}

void CLightGauge::DrawFace(const GRect&) {
    // The lamp is drawn with the moving parts; the face holds the caption strip.
    if (!EnsureFace(m_clientRect.width(), m_clientRect.height())) return;
    const SkinPens& pens = SharedPens();
    const SkinRecord& skin = Skin();
    QPainter p(&m_face);
    p.setRenderHint(QPainter::TextAntialiasing);
    DrawBackground(p, &m_clientRect);
    const int h = m_clientRect.height();
    const QString caption = Caption(m_name);
    const QFont f = CaptionFont(h, caption);
    const QFontMetrics fm(f);
    const int x = h - 1, cw = fm.horizontalAdvance(caption);
    const int y = (h - fm.height()) / 2;
    p.fillRect(QRect(h - 1, 0, m_clientRect.width() - h + 1, h), pens.face);
    p.setFont(f);
    p.setPen(ToQColor(m_faceInactive ? skin.inactive : skin.scale));
    DrawTextAt(p, x, y, caption);
    if (m_channel && m_channel->IsPlaceholder()) {
        p.setPen(pens.inactive);
        p.drawLine(x, y + fm.height() / 2, x + cw / 2, y + fm.height() / 2);
    }
}

void CLightGauge::DrawMovingParts(QPainter& p) {
    const bool on = LampOn();
    m_lastOn = on;
    const int h = m_clientRect.height();
    const QColor c = on ? ToQColor(m_definition ? m_definition->lightColour : Rgb(255, 0, 0)) : ToQColor(Skin().face);
    p.setPen(QPen(c, 1));
    p.setBrush(c);
    p.drawEllipse(QRectF(0.5, 0.5, h - 1, h - 1));
}

} // namespace tq::dash
