#include "znxart/DevicePicture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Every family is drawn on a 100 x 100 square; the painter scales it.
constexpr double kBox = 100.0;
// Below this many pixels a lettered name would be a smudge.
constexpr double kSmallestNamed = 48.0;

struct Canvas {
    QPainter& p;
    double scale;  // pixels per unit
    bool named;
    QString name;
};

QPen Outline(const QColor& c, double pixels = 1.0) {
    QPen pen(c, pixels);
    pen.setCosmetic(true);  // a crisp line at every size
    return pen;
}

QLinearGradient Vertical(double top, double bottom, const QColor& a, const QColor& b) {
    QLinearGradient g(0, top, 0, bottom);
    g.setColorAt(0, a);
    g.setColorAt(1, b);
    return g;
}

// A bold font whose letters stand height units high.
QFont BoldFont(const Canvas& c, const char* family, double height) {
    QFont font(QString::fromLatin1(family));
    font.setBold(true);
    font.setPixelSize(std::max(1, int(std::lround(height * c.scale))));
    return font;
}

// Text centred in box, squeezed sideways by shrink (at most 1).
void CentredText(Canvas& c, const QRectF& box, const QFont& font, const QColor& colour, const QString& text,
                 double shrink = 1.0) {
    c.p.save();
    c.p.translate(box.center());
    // Text is laid out in pixels, so undo the unit scale around it.
    c.p.scale(shrink / c.scale, 1.0 / c.scale);
    c.p.setFont(font);
    c.p.setPen(colour);
    const QRectF pixels(-box.width() * c.scale / shrink / 2, -box.height() * c.scale / 2,
                        box.width() * c.scale / shrink, box.height() * c.scale);
    c.p.drawText(pixels, Qt::AlignCenter, text);
    c.p.restore();
}

// The name on a label: as large as the label allows, never wider than it.
void Letter(Canvas& c, const QRectF& label, const QColor& colour, double height = 9.0) {
    if (!c.named || c.name.isEmpty()) return;
    const QFont font = BoldFont(c, "Sans Serif", height);
    const double width = QFontMetricsF(font).horizontalAdvance(c.name) / c.scale;
    const double shrink = width > label.width() - 2 ? (label.width() - 2) / width : 1.0;
    CentredText(c, label, font, colour, c.name, shrink);
}

// A thick line with round ends: leads, needles, wires.
QPen Cord(const QColor& colour, double width) { return QPen(colour, width, Qt::SolidLine, Qt::RoundCap); }

// A lead curving from one point to another.
void Lead(QPainter& p, const QColor& colour, const QPointF& from, const QPointF& bend1, const QPointF& bend2,
          const QPointF& to) {
    p.setPen(Cord(colour, 4));
    p.setBrush(Qt::NoBrush);
    QPainterPath lead(from);
    lead.cubicTo(bend1, bend2, to);
    p.drawPath(lead);
}

// A flat band of colour without an outline: a family's stripe.
void Band(QPainter& p, const QRectF& r, const QColor& colour) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRect(r);
}

// A seven-segment style readout; only its glow where it would not be readable.
void Readout(Canvas& c, const QRectF& r, const QColor& digits, const QString& text) {
    c.p.setPen(Outline(QColor(10, 10, 10)));
    c.p.setBrush(QColor(20, 12, 12));
    c.p.drawRoundedRect(r, 1.5, 1.5);
    if (c.named)
        CentredText(c, r, BoldFont(c, "Monospace", r.height() * 0.8), digits, text);
    else
        Band(c.p, r.adjusted(r.width() * 0.18, r.height() * 0.35, -r.width() * 0.18, -r.height() * 0.35), digits);
}

// A device's case: rounded, lit from above.
void CaseBody(QPainter& p, const QRectF& body, double radius, const QColor& edge, const QColor& top,
              const QColor& bottom) {
    p.setPen(Outline(edge, 1.5));
    p.setBrush(Vertical(body.top(), body.bottom(), top, bottom));
    p.drawRoundedRect(body, radius, radius);
}

// The plate that carries the device's name.
void NamePlate(Canvas& c, const QRectF& label, const QColor& edge, const QColor& fill, const QColor& text,
               double height) {
    c.p.setPen(Outline(edge));
    c.p.setBrush(fill);
    c.p.drawRoundedRect(label, 2, 2);
    Letter(c, label, text, height);
}

void Led(QPainter& p, const QPointF& at, double radius, const QColor& colour) {
    QRadialGradient g(at, radius);
    g.setColorAt(0, colour.lighter(170));
    g.setColorAt(1, colour.darker(130));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(at, radius, radius);
}

// Wideband meter: a hand-held body with its readout and two keys.
void Meter(Canvas& c) {
    QPainter& p = c.p;
    // The sensor lead leaves at the top.
    p.setPen(Cord(QColor(30, 30, 30), 5));
    p.drawLine(QPointF(50, 8), QPointF(50, 2));
    const QRectF body(20, 6, 60, 90);
    CaseBody(p, body, 9, QColor(15, 15, 15), QColor(74, 80, 90), QColor(30, 33, 38));
    Band(p, QRectF(20.5, 44, 59, 3), QColor(200, 40, 40));  // the family's red stripe
    Readout(c, QRectF(27, 14, 46, 24), QColor(255, 70, 40), QStringLiteral("14.7"));
    NamePlate(c, QRectF(24, 50, 52, 17), QColor(90, 96, 106), QColor(48, 52, 60), Qt::white, 10);
    for (double x : {38.0, 62.0}) {
        p.setPen(Outline(QColor(10, 10, 10)));
        p.setBrush(Vertical(72, 86, QColor(120, 124, 130), QColor(60, 63, 68)));
        p.drawEllipse(QPointF(x, 80), 7, 7);
    }
}

// Sensor input box: a flat case with its screw terminals and chain jacks.
void InputBox(Canvas& c) {
    QPainter& p = c.p;
    const QRectF body(8, 30, 84, 52);
    // Chain jacks on both ends.
    p.setPen(Outline(QColor(20, 20, 20)));
    p.setBrush(QColor(40, 40, 40));
    p.drawRect(QRectF(2, 46, 7, 16));
    p.drawRect(QRectF(91, 46, 7, 16));
    // Screw terminal strip.
    p.setBrush(Vertical(18, 31, QColor(60, 150, 70), QColor(25, 95, 40)));
    p.drawRect(QRectF(14, 18, 72, 13));
    for (int i = 0; i < 6; ++i) {
        const QPointF at(20 + i * 12, 24.5);
        p.setPen(Outline(QColor(60, 60, 60)));
        p.setBrush(QColor(215, 215, 210));
        p.drawEllipse(at, 3.6, 3.6);
        p.setPen(QPen(QColor(90, 90, 90), 1.0));
        p.drawLine(at + QPointF(-2.4, 0), at + QPointF(2.4, 0));
    }
    CaseBody(p, body, 5, QColor(70, 75, 82), QColor(228, 231, 235), QColor(150, 158, 168));
    NamePlate(c, QRectF(15, 38, 70, 26), QColor(20, 40, 80), QColor(32, 70, 130), Qt::white, 11);
    Led(p, QPointF(76, 73), 2.6, QColor(40, 220, 60));
    Led(p, QPointF(84, 73), 2.6, QColor(240, 60, 40));
}

// Ticks of a dial over 270 degrees, from lower left over the top to lower right.
QPointF OnDial(double fraction, double radius) {
    const double a = (225.0 - 270.0 * fraction) * M_PI / 180.0;
    return QPointF(50 + radius * std::cos(a), 50 - radius * std::sin(a));
}

void Bezel(QPainter& p) {
    QLinearGradient chrome(10, 4, 90, 96);
    chrome.setColorAt(0, QColor(245, 245, 245));
    chrome.setColorAt(0.5, QColor(140, 144, 150));
    chrome.setColorAt(1, QColor(230, 232, 235));
    p.setPen(Outline(QColor(60, 60, 60)));
    p.setBrush(chrome);
    p.drawEllipse(QPointF(50, 50), 47, 47);
    QRadialGradient face(QPointF(50, 40), 48);
    face.setColorAt(0, QColor(45, 48, 54));
    face.setColorAt(1, QColor(8, 8, 10));
    p.setBrush(face);
    p.drawEllipse(QPointF(50, 50), 40, 40);
}

// Single gauge: chrome bezel, scale and needle.
void Gauge(Canvas& c) {
    QPainter& p = c.p;
    Bezel(p);
    for (int i = 0; i <= 20; ++i) {
        const bool major = i % 4 == 0;
        const double f = i / 20.0;
        QColor tick = f > 0.8 ? QColor(240, 60, 40) : QColor(240, 240, 240);
        p.setPen(QPen(tick, major ? 2.2 : 1.0, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(OnDial(f, 37), OnDial(f, major ? 29 : 33));
    }
    const QRectF label(28, 62, 44, 12);
    Letter(c, label, QColor(230, 230, 230), 8);
    // Needle at two thirds of the scale.
    p.setPen(Cord(QColor(255, 110, 20), 3));
    p.drawLine(OnDial(0.65, -6), OnDial(0.65, 34));
    p.setPen(Outline(QColor(20, 20, 20)));
    p.setBrush(Vertical(45, 55, QColor(110, 110, 110), QColor(30, 30, 30)));
    p.drawEllipse(QPointF(50, 50), 5.5, 5.5);
}

// Multi-gauge display: a ring of coloured LEDs round a readout.
void Display(Canvas& c) {
    QPainter& p = c.p;
    Bezel(p);
    for (int k = 0; k < 21; ++k) {
        const double f = k / 20.0;
        // Blue at the bottom of the range, through white to red at the top.
        QColor colour = f < 0.4 ? QColor(40, 90, 255) : f < 0.6 ? QColor(230, 230, 255) : QColor(255, 40, 30);
        Led(p, OnDial(f, 33), 3.2, colour);
    }
    Readout(c, QRectF(31, 38, 38, 18), QColor(255, 60, 40), QStringLiteral("14.7"));
    Letter(c, QRectF(28, 62, 44, 12), QColor(230, 230, 230), 8);
}

// Interface: a diagnostic plug on its lead and the interface's case.
void Interface(Canvas& c) {
    QPainter& p = c.p;
    // The lead from the plug to the case.
    Lead(p, QColor(25, 25, 25), QPointF(50, 38), QPointF(50, 50), QPointF(50, 48), QPointF(50, 58));
    // Sixteen-pin plug: a trapezoid with two rows of contacts.
    QPainterPath plug;
    plug.moveTo(12, 8);
    plug.lineTo(88, 8);
    plug.lineTo(80, 38);
    plug.lineTo(20, 38);
    plug.closeSubpath();
    p.setPen(Outline(QColor(10, 10, 10), 1.5));
    p.setBrush(Vertical(8, 38, QColor(70, 70, 74), QColor(25, 25, 28)));
    p.drawPath(plug);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(225, 180, 60));
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 8; ++i)
            p.drawRect(QRectF(22 + i * 7.4 + row * 0.8, 14 + row * 11, 3.2, 6));
    const QRectF body(18, 56, 64, 38);
    CaseBody(p, body, 6, QColor(20, 25, 40), QColor(110, 90, 175), QColor(55, 40, 105));
    NamePlate(c, QRectF(23, 62, 54, 20), QColor(30, 20, 60), QColor(35, 28, 70), Qt::white, 10);
    Led(p, QPointF(74, 88), 2.4, QColor(40, 220, 60));
}

// Controller: a black case with its setting knob, status LEDs and harness.
void Controller(Canvas& c) {
    QPainter& p = c.p;
    const QColor wires[4] = {QColor(220, 30, 30), QColor(20, 20, 20), QColor(240, 200, 0), QColor(30, 90, 220)};
    for (int i = 0; i < 4; ++i) {
        p.setPen(Cord(wires[i], 2.4));
        p.drawLine(QPointF(38 + i * 8, 84), QPointF(34 + i * 10, 97));
    }
    const QRectF body(8, 18, 84, 68);
    CaseBody(p, body, 7, QColor(5, 5, 5), QColor(62, 62, 66), QColor(18, 18, 20));
    Band(p, QRectF(8.5, 26, 83, 4), QColor(240, 130, 20));  // the family's orange stripe
    // Setting knob.
    p.setPen(Outline(QColor(20, 20, 20)));
    QRadialGradient knob(QPointF(24, 50), 16, QPointF(20, 45));
    knob.setColorAt(0, QColor(235, 235, 235));
    knob.setColorAt(1, QColor(120, 124, 130));
    p.setBrush(knob);
    p.drawEllipse(QPointF(26, 54), 12, 12);
    p.setPen(Cord(QColor(30, 30, 30), 2.2));
    p.drawLine(QPointF(26, 54), QPointF(33, 46));
    Led(p, QPointF(50, 40), 2.8, QColor(40, 220, 60));
    Led(p, QPointF(62, 40), 2.8, QColor(250, 200, 20));
    Led(p, QPointF(74, 40), 2.8, QColor(240, 50, 30));
    NamePlate(c, QRectF(42, 52, 44, 22), QColor(90, 90, 95), QColor(40, 40, 44), QColor(255, 170, 60), 9);
}

// Adapter: a small case between a plug and its lead.
void Adapter(Canvas& c) {
    QPainter& p = c.p;
    Lead(p, QColor(30, 30, 30), QPointF(84, 52), QPointF(94, 52), QPointF(90, 78), QPointF(97, 86));
    // The plug: a metal shell with its tongue.
    p.setPen(Outline(QColor(60, 60, 60)));
    p.setBrush(Vertical(40, 64, QColor(235, 235, 238), QColor(150, 154, 160)));
    p.drawRect(QRectF(3, 41, 22, 22));
    p.setBrush(QColor(40, 80, 170));
    p.drawRect(QRectF(6, 48, 16, 8));
    const QRectF body(22, 30, 64, 44);
    CaseBody(p, body, 8, QColor(20, 30, 30), QColor(80, 170, 170), QColor(25, 100, 105));
    NamePlate(c, QRectF(27, 40, 54, 22), QColor(15, 60, 60), QColor(18, 60, 64), Qt::white, 9);
    Led(p, QPointF(78, 68), 2.2, QColor(40, 220, 60));
}

// Thermocouple interface: a case with its four probes, each on a lead to a
// flat two-pin plug in the thermocouple yellow.
void Thermocouple(Canvas& c) {
    QPainter& p = c.p;
    for (int i = 0; i < 4; ++i) {
        const double x = 22 + i * 18.7;
        // The probe: a steel sheath with its tip, then the lead to the plug.
        p.setPen(Cord(QColor(150, 154, 160), 3));
        p.drawLine(QPointF(x, 3), QPointF(x, 14));
        Lead(p, QColor(35, 35, 35), QPointF(x, 14), QPointF(x, 20), QPointF(x, 22), QPointF(x, 28));
        p.setPen(Outline(QColor(120, 95, 10)));
        p.setBrush(Vertical(28, 42, QColor(255, 220, 60), QColor(215, 170, 20)));
        p.drawRoundedRect(QRectF(x - 6, 28, 12, 13), 2, 2);
        p.setPen(Cord(QColor(190, 190, 195), 1.6));
        p.drawLine(QPointF(x - 2.5, 41), QPointF(x - 2.5, 46));
        p.drawLine(QPointF(x + 2.5, 41), QPointF(x + 2.5, 46));
    }
    const QRectF body(8, 46, 84, 48);
    CaseBody(p, body, 6, QColor(70, 55, 10), QColor(250, 205, 70), QColor(190, 140, 20));
    NamePlate(c, QRectF(15, 54, 70, 24), QColor(60, 40, 5), QColor(45, 35, 20), Qt::white, 10);
    Led(p, QPointF(82, 86), 2.4, QColor(40, 220, 60));
}

void Unknown(Canvas& c) {
    QPainter& p = c.p;
    const QRectF body(14, 22, 72, 60);
    CaseBody(p, body, 6, QColor(60, 60, 60), QColor(200, 200, 200), QColor(130, 130, 130));
    if (c.named && !c.name.isEmpty()) {
        Letter(c, QRectF(18, 40, 64, 24), QColor(40, 40, 40), 11);
        return;
    }
    CentredText(c, body, BoldFont(c, "Sans Serif", 40), QColor(60, 60, 60), QStringLiteral("?"));
}

} // namespace

DeviceFamily FamilyOfDeviceType(int type) {
    switch (type) {
    case 0: case 6: case 8: return DeviceFamily::Meter;
    case 1: return DeviceFamily::Adapter;
    case 2: case 9: case 10: case 12: return DeviceFamily::InputBox;
    case 3: case 27: case 28: case 29: case 30: case 31: case 32: return DeviceFamily::Controller;
    case 4: case 5: return DeviceFamily::Display;
    case 11: return DeviceFamily::Thermocouple;
    case 13: case 14: case 15: return DeviceFamily::Interface;
    default: return type >= 7 && type <= 26 ? DeviceFamily::Gauge : DeviceFamily::Unknown;
    }
}

void PaintDevicePicture(QPainter& p, const QRectF& area, DeviceFamily family, const QString& name) {
    const double side = std::min(area.width(), area.height());
    if (side <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(area.center().x() - side / 2, area.center().y() - side / 2);
    const double scale = side / kBox;
    p.scale(scale, scale);
    Canvas c{p, scale, side >= kSmallestNamed, name};
    switch (family) {
    case DeviceFamily::Meter: Meter(c); break;
    case DeviceFamily::InputBox: InputBox(c); break;
    case DeviceFamily::Gauge: Gauge(c); break;
    case DeviceFamily::Display: Display(c); break;
    case DeviceFamily::Interface: Interface(c); break;
    case DeviceFamily::Controller: Controller(c); break;
    case DeviceFamily::Adapter: Adapter(c); break;
    case DeviceFamily::Thermocouple: Thermocouple(c); break;
    case DeviceFamily::Unknown: Unknown(c); break;
    }
    p.restore();
}

QImage DevicePicture(DeviceFamily family, const QSize& size, const QString& name) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    PaintDevicePicture(p, QRectF(QPointF(0, 0), QSizeF(size)), family, name);
    p.end();
    return image;
}

} // namespace tq
