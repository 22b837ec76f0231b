/*
 * Vector pictures that show how a device is mounted: a car seen from above with its travel
 * direction, or the input box lying along or across. Each picture is drawn in a fixed 120 x 80
 * unit plane, and PaintMountingPicture scales it uniformly into the given area and centres it
 * there. MountingPictureControl paints one picture at its natural size and passes mouse presses on
 * to its button, so the picture acts like that button.
 */
#include "vqpages/MountingPictures.h"

#include <QAbstractButton>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "znxart/DevicePicture.h"

namespace vq {

namespace {

// Every picture is drawn on 120 x 80 units; the painter scales it.
constexpr double kWidth = 120.0, kHeight = 80.0;
// Shared red used for the input box's sensing arrow.
const QColor kArrow(200, 40, 40);

QPen Outline(const QColor& c, double width = 1.0) {
    QPen pen(c, width);
    // Cosmetic pens keep their pixel width whatever scale the painter applies.
    pen.setCosmetic(true);
    return pen;
}

// A broad arrow from one point to another, its head at the second.
void Arrow(QPainter& p, const QPointF& from, const QPointF& to, double shaft, const QColor& colour) {
    const QLineF line(from, to);
    // The head is 2.4 shafts long and reaches 0.8 of its length to each side of the axis. A shaft
    // of 8 gives a head 19.2 long spreading 15.36 either way.
    const double head = shaft * 2.4;
    QLineF back(to, from);
    back.setLength(head);
    const QPointF base = back.p2();
    QLineF normal = back.normalVector();
    normal.setLength(head * 0.8);
    const QPointF side = normal.p2() - to;
    QLineF halfShaft = line.normalVector();
    halfShaft.setLength(shaft / 2);
    // s is half the shaft's width measured at right angles to the arrow; the seven points outline
    // shaft and head as one closed shape.
    const QPointF s = halfShaft.p2() - from;
    QPainterPath path;
    path.moveTo(from + s);
    path.lineTo(base + s);
    path.lineTo(base + side);
    path.lineTo(to);
    path.lineTo(base - side);
    path.lineTo(base - s);
    path.lineTo(from - s);
    path.closeSubpath();
    p.setPen(Outline(colour.darker(140)));
    p.setBrush(colour);
    p.drawPath(path);
}

// A car seen from above, its nose to the right.
void Car(QPainter& p, const QRectF& body) {
    p.setPen(Outline(QColor(20, 20, 20)));
    p.setBrush(QColor(25, 25, 25));
    const double w = body.width(), h = body.height();
    // The wheels are drawn before the body so the body covers their inner parts.
    for (double x : {body.left() + w * 0.14, body.left() + w * 0.68})
        for (double y : {body.top() - h * 0.08, body.bottom() - h * 0.12})
            p.drawRoundedRect(QRectF(x, y, w * 0.18, h * 0.2), 1.5, 1.5);
    QLinearGradient paint(0, body.top(), 0, body.bottom());
    paint.setColorAt(0, QColor(70, 110, 190));
    paint.setColorAt(0.5, QColor(120, 160, 230));
    paint.setColorAt(1, QColor(60, 95, 170));
    p.setPen(Outline(QColor(20, 40, 90), 1.2));
    p.setBrush(paint);
    p.drawRoundedRect(body, h * 0.35, h * 0.35);
    // Windscreen and rear window.
    p.setBrush(QColor(170, 205, 235));
    p.drawRoundedRect(QRectF(body.left() + w * 0.56, body.top() + h * 0.14, w * 0.14, h * 0.72), 2, 2);
    p.drawRoundedRect(QRectF(body.left() + w * 0.16, body.top() + h * 0.18, w * 0.1, h * 0.64), 2, 2);
}

// The input box from above, turned by the angle, its sensing arrow along
// the box's length.
void BuiltInBox(QPainter& p, const QPointF& centre, double angle) {
    // save and restore keep the translation and rotation from affecting the caller's painter.
    p.save();
    p.translate(centre);
    p.rotate(angle);
    // The box's own picture, squeezed to the case's footprint.
    tq::PaintDevicePicture(p, QRectF(-36, -36, 72, 72), tq::DeviceFamily::InputBox);
    Arrow(p, QPointF(-22, 23), QPointF(22, 23), 5, kArrow);
    p.restore();
}

} // namespace

void PaintMountingPicture(QPainter& p, const QRectF& area, MountingPicture which) {
    // Uniform scale from the tighter side. For a 240 x 100 area this is min(2, 1.25) = 1.25, so
    // the picture is 150 x 100 with 45 units of margin on each side.
    const double scale = std::min(area.width() / kWidth, area.height() / kHeight);
    // An empty or negative area draws nothing and leaves the painter untouched.
    if (scale <= 0) return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(area.center().x() - kWidth * scale / 2, area.center().y() - kHeight * scale / 2);
    p.scale(scale, scale);
    switch (which) {
    case MountingPicture::TravelDirection:
        Car(p, QRectF(8, 24, 62, 32));
        Arrow(p, QPointF(76, 40), QPointF(116, 40), 8, QColor(40, 140, 60));
        break;
    case MountingPicture::Along:
        BuiltInBox(p, QPointF(60, 36), 0);
        break;
    case MountingPicture::Across:
        // Turned a quarter counter-clockwise, so both the box and its arrow point up.
        BuiltInBox(p, QPointF(60, 40), -90);
        break;
    }
    p.restore();
}

MountingPictureControl::MountingPictureControl(MountingPicture which, QAbstractButton* button, QWidget* parent)
    : QWidget(parent), m_which(which), m_button(button) {
    // Matches the unit plane, so the picture is drawn at scale 1.
    setFixedSize(120, 80);
}

void MountingPictureControl::paintEvent(QPaintEvent*) {
    QPainter p(this);
    PaintMountingPicture(p, QRectF(rect()), m_which);
}

void MountingPictureControl::mousePressEvent(QMouseEvent*) {
    // Does nothing without a button or while the button is disabled.
    if (m_button && m_button->isEnabled()) m_button->click();
}

} // namespace vq
