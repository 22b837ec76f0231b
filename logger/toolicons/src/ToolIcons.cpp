/*
 * Paints every toolbar picture with QPainter in a 16-unit space. DrawToolIcon makes a transparent
 * pixmap, scales the painter so 16 units fill the asked size, and hands it to Draw, whose switch
 * paints one picture per enum value. Several cases share small helpers for a magnifier, plot axes,
 * a table grid and a text page. SetToolIcon draws a picture at 16 and 32 pixels into one QIcon,
 * and UseIconButtons makes a toolbar show such icons alone. The colours are shared constants, so
 * ink, paper and trace colours match from picture to picture.
 */
#include "toolicons/ToolIcons.h"

#include <QAction>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>

namespace tq {

namespace {

// Outline and text colour for most pictures; the three trace colours below are reused so
// ScrollOverlay, ShowHide, NewXYPlot, LinePlot, Playback and Print show the same red, blue or
// green.
const QColor kInk(40, 40, 40);
const QColor kPaper(255, 255, 240);
const QColor kTraceRed(200, 30, 30);
const QColor kTraceBlue(30, 70, 200);
const QColor kTraceGreen(20, 150, 40);
// Light blue fill for lenses: the magnifier and both binocular eyepieces.
const QColor kGlass(200, 230, 255);

// The lens spans 1.5..10.5, so its centre is (6, 6) and its radius 4.5; the zoom signs in Draw are
// centred there. The handle starts at (9.5, 9.5), about 4.95 from the centre, just past the rim.
// The thicker round-capped pen is set after the ellipse, so only the handle gets it.
void Magnifier(QPainter& p, const QColor& fill) {
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(fill);
    p.drawEllipse(QRectF(1.5, 1.5, 9, 9));
    p.setPen(QPen(kInk, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(9.5, 9.5), QPointF(14.5, 14.5));
}

// An L: the y axis along x = 2 and the x axis along y = 14. The plots drawn after it keep their
// points above and right of the corner.
void Axes(QPainter& p) {
    p.setPen(QPen(kInk, 1.2));
    p.drawLine(QPointF(2, 1), QPointF(2, 14));
    p.drawLine(QPointF(2, 14), QPointF(15, 14));
}

// Fills r white, then shades the top row and the left column with header. After that it draws the
// border and the inner lines in ink over the shading, so the lines stay visible on header cells.
// Cells divide r evenly: a 13-wide r with 4 columns gives 3.25-unit columns.
void Grid(QPainter& p, const QRectF& r, int columns, int rows, const QColor& header) {
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(r);
    p.setBrush(header);
    const double cw = r.width() / columns, rh = r.height() / rows;
    p.drawRect(QRectF(r.left(), r.top(), r.width(), rh));
    p.drawRect(QRectF(r.left(), r.top(), cw, r.height()));
    p.setPen(QPen(kInk, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r);
    for (int i = 1; i < columns; ++i) p.drawLine(QPointF(r.left() + i * cw, r.top()), QPointF(r.left() + i * cw, r.bottom()));
    for (int j = 1; j < rows; ++j) p.drawLine(QPointF(r.left(), r.top() + j * rh), QPointF(r.right(), r.top() + j * rh));
}

void Page(QPainter& p, const QRectF& r) {
    p.setPen(QPen(kInk, 1));
    p.setBrush(kPaper);
    p.drawRect(r);
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (double y = r.top() + 3; y < r.bottom() - 1; y += 2.5)
        p.drawLine(QPointF(r.left() + 2, y), QPointF(r.right() - 2, y));
}

// Paints one picture in 16 x 16 units on a painter the caller has already scaled. The helpers
// leave their pen and brush on the painter, so a case that calls one sets its own pen and brush
// afterwards.
void Draw(QPainter& p, ToolIcon icon) {
    switch (icon) {
    case ToolIcon::Hand: {
        // An open hand: palm and four fingers, the thumb to the left.
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(255, 224, 189));
        // Four fingers 2.5 apart from x 4.5. The outer two (k 0 and 3) start one unit lower, so
        // they look shorter. The palm is drawn last and covers the finger bottoms.
        for (int k = 0; k < 4; ++k) p.drawRoundedRect(QRectF(4.5 + 2.5 * k, 1.5 + (k == 0 || k == 3 ? 1 : 0), 2.2, 8), 1.1, 1.1);
        p.drawRoundedRect(QRectF(1, 6.5, 3, 6), 1.4, 1.4);
        p.drawRoundedRect(QRectF(3.5, 7.5, 11, 7.5), 3, 3);
        return;
    }
    case ToolIcon::ScrollOverlay: {
        // Two traces, the lower one shifted by the arrow.
        p.setPen(QPen(kTraceBlue, 1.4));
        // The lower red trace is the blue one moved 2 right and 6 down. The one-barbed arrow under
        // them points right, the direction of that shift.
        p.drawPolyline(QPolygonF({QPointF(1, 6), QPointF(4, 2), QPointF(7, 6), QPointF(10, 2), QPointF(13, 6)}));
        p.setPen(QPen(kTraceRed, 1.4));
        p.drawPolyline(QPolygonF({QPointF(3, 12), QPointF(6, 8), QPointF(9, 12), QPointF(12, 8), QPointF(15, 12)}));
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(2, 14.5), QPointF(14, 14.5));
        p.drawLine(QPointF(14, 14.5), QPointF(11.5, 12.8));
        return;
    }
    case ToolIcon::Select: {
        // A translucent dashed selection box; the white pointer drawn next has its tip at (8, 7),
        // inside the box.
        p.setPen(QPen(kInk, 1, Qt::DashLine));
        p.setBrush(QColor(180, 210, 255, 120));
        p.drawRect(QRectF(1.5, 1.5, 10, 9));
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawPolygon(QPolygonF({QPointF(8, 7), QPointF(8, 15.5), QPointF(10.3, 13.2), QPointF(12, 16), QPointF(13.4, 15.2),
                                 QPointF(11.8, 12.5), QPointF(14.8, 12.5)}));
        return;
    }
    case ToolIcon::ZoomIn:
    case ToolIcon::ZoomOut:
        // Both zoom pictures share the lens and the bar through its centre; ZoomIn adds the
        // vertical bar to make a plus.
        Magnifier(p, kGlass);
        p.setPen(QPen(kInk, 1.5));
        p.drawLine(QPointF(3.8, 6), QPointF(8.2, 6));
        if (icon == ToolIcon::ZoomIn) p.drawLine(QPointF(6, 3.8), QPointF(6, 8.2));
        return;
    case ToolIcon::Measure: {
        // A span between two marks with arrowheads.
        p.setPen(QPen(kInk, 1.2));
        p.drawLine(QPointF(1.5, 3), QPointF(1.5, 13));
        p.drawLine(QPointF(14.5, 3), QPointF(14.5, 13));
        p.drawLine(QPointF(2, 8), QPointF(14, 8));
        p.setBrush(kInk);
        // The filled heads take the ink brush set just above; their tips at 2 and 14 meet the end
        // marks.
        p.drawPolygon(QPolygonF({QPointF(2, 8), QPointF(5.5, 5.8), QPointF(5.5, 10.2)}));
        p.drawPolygon(QPolygonF({QPointF(14, 8), QPointF(10.5, 5.8), QPointF(10.5, 10.2)}));
        return;
    }
    case ToolIcon::AddNote: {
        // A yellow note with a folded corner.
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(255, 240, 120));
        // The outline cuts the top right corner from (11, 1.5) to (14.5, 5); the polyline then
        // draws the fold's two inner edges.
        p.drawPolygon(QPolygonF({QPointF(2, 1.5), QPointF(11, 1.5), QPointF(14.5, 5), QPointF(14.5, 14.5), QPointF(2, 14.5)}));
        p.drawPolyline(QPolygonF({QPointF(11, 1.5), QPointF(11, 5), QPointF(14.5, 5)}));
        p.setPen(QPen(QColor(120, 100, 20), 1));
        // Lines at y 7, 9.5 and 12; the loop stops below 14, short of the note's bottom edge at
        // 14.5.
        for (double y = 7; y < 14; y += 2.5) p.drawLine(QPointF(4, y), QPointF(12.5, y));
        return;
    }
    case ToolIcon::ShowHide: {
        // A list of channels with check boxes, one unchecked.
        p.setPen(QPen(kInk, 1));
        // Three rows 5 apart from y 1.5. The middle row (k 1) gets no tick, which shows an
        // unchecked channel among checked ones.
        for (int k = 0; k < 3; ++k) {
            const double y = 1.5 + 5 * k;
            p.setBrush(Qt::white);
            p.drawRect(QRectF(1.5, y, 4, 4));
            const QColor traces[3] = {kTraceRed, kTraceBlue, kTraceGreen};
            // The pen changes to the row's trace colour for its line. It then goes back to ink, so
            // this row's tick and the next row's box are outlined in ink.
            p.setPen(QPen(traces[k], 1.6));
            p.drawLine(QPointF(7.5, y + 2), QPointF(14.5, y + 2));
            p.setPen(QPen(kInk, 1));
            if (k != 1) {
                p.drawLine(QPointF(2.2, y + 2), QPointF(3.3, y + 3.3));
                p.drawLine(QPointF(3.3, y + 3.3), QPointF(5.2, y + 0.5));
            }
        }
        return;
    }
    case ToolIcon::Record:
        p.setPen(QPen(QColor(120, 0, 0), 1));
        p.setBrush(QColor(220, 20, 20));
        p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
        return;
    case ToolIcon::Stop:
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(60, 60, 60));
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        return;
    case ToolIcon::Playback:
        p.setPen(QPen(QColor(0, 90, 20), 1));
        p.setBrush(kTraceGreen);
        p.drawPolygon(QPolygonF({QPointF(4, 2), QPointF(14, 8), QPointF(4, 14)}));
        return;
    case ToolIcon::Search: {
        // Binoculars.
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(70, 70, 90));
        p.drawRect(QRectF(4, 3, 3, 6));
        p.drawRect(QRectF(9, 3, 3, 6));
        p.drawRect(QRectF(7, 5, 2, 2));
        p.setBrush(kGlass);
        p.drawEllipse(QRectF(0.5, 7.5, 7, 7));
        p.drawEllipse(QRectF(8.5, 7.5, 7, 7));
        return;
    }
    case ToolIcon::NewXYPlot: {
        Axes(p);
        p.setPen(QPen(kTraceRed, 1.2));
        // Each point gets an X of two diagonals, 1.2 units out from it in each direction.
        const QPointF crosses[] = {QPointF(5, 11), QPointF(7, 8), QPointF(9, 9), QPointF(11, 5), QPointF(13, 3)};
        for (const QPointF& c : crosses) {
            p.drawLine(c + QPointF(-1.2, -1.2), c + QPointF(1.2, 1.2));
            p.drawLine(c + QPointF(-1.2, 1.2), c + QPointF(1.2, -1.2));
        }
        return;
    }
    case ToolIcon::LinePlot:
        Axes(p);
        p.setPen(QPen(kTraceRed, 1.4));
        p.drawPolyline(QPolygonF({QPointF(3.5, 11), QPointF(6, 7), QPointF(8.5, 9), QPointF(11, 4), QPointF(14, 2.5)}));
        return;
    case ToolIcon::OpenChart:
    // Both show a 4 x 4 table whose 3 x 3 body cells are coloured blue through red along the
    // diagonals. OpenChart differs only by the final pass over the border.
    case ToolIcon::ColorAverage: {
        // A table with coloured cells.
        const QRectF r(1.5, 1.5, 13, 13);
        Grid(p, r, 4, 4, QColor(225, 225, 225));
        const QColor cells[9] = {QColor(60, 90, 255), QColor(60, 200, 255), QColor(80, 220, 120),
                                 QColor(60, 200, 255), QColor(80, 220, 120), QColor(250, 230, 60),
                                 QColor(80, 220, 120), QColor(250, 230, 60), QColor(240, 70, 50)};
        const double w = r.width() / 4, h = r.height() / 4;
        p.setPen(Qt::NoPen);
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                // The colour is chosen by row and column together, j * 3 + i, which makes it
                // follow i + j: 0 blue, 1 cyan, 2 green, 3 yellow, 4 red.
                p.setBrush(cells[j * 3 + i]);
                // Body cells start one header cell in, at (i + 1) * w. They shrink by half a unit
                // on each side, so Grid's lines stay visible. With w = 3.25 the first body cell
                // spans x 5.25..7.5.
                p.drawRect(QRectF(r.left() + (i + 1) * w + 0.5, r.top() + (j + 1) * h + 0.5, w - 1, h - 1));
            }
        if (icon == ToolIcon::OpenChart) {
            p.setPen(QPen(kInk, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r);
        }
        return;
    }
    case ToolIcon::CopyView:
        // The second page is drawn later and offset by (4, 3), so it covers part of the first.
        Page(p, QRectF(1.5, 1.5, 9, 10));
        Page(p, QRectF(5.5, 4.5, 9, 10));
        return;
    case ToolIcon::TableView:
        Grid(p, QRectF(1.5, 2.5, 13, 11), 3, 4, QColor(225, 225, 225));
        return;
    case ToolIcon::View3D: {
        // A coloured surface over a floor in perspective.
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::NoBrush);
        // The floor is an outlined quadrilateral. The surface path runs along two curves on top,
        // then down the floor's right, front and left edges. Its filled shape therefore covers the
        // floor's front half.
        p.drawPolygon(QPolygonF({QPointF(1, 12), QPointF(9, 15), QPointF(15, 11), QPointF(7, 8.5)}));
        QPainterPath surface;
        surface.moveTo(1, 8);
        surface.cubicTo(4, 2, 7, 9, 9, 6);
        surface.cubicTo(11, 3, 13, 1, 15, 4);
        surface.lineTo(15, 11);
        surface.lineTo(9, 15);
        surface.lineTo(1, 12);
        surface.closeSubpath();
        // The vertical gradient runs from y 2 to 15: red at the top of the surface, yellow midway,
        // blue at the floor.
        QLinearGradient g(0, 2, 0, 15);
        g.setColorAt(0, QColor(240, 70, 50));
        g.setColorAt(0.5, QColor(250, 230, 60));
        g.setColorAt(1, QColor(60, 90, 255));
        p.setBrush(g);
        p.drawPath(surface);
        return;
    }
    case ToolIcon::NoColor:
        // Header colour white, so the table has no shaded cells; a red diagonal then crosses it
        // out.
        Grid(p, QRectF(1.5, 1.5, 13, 13), 3, 3, Qt::white);
        p.setPen(QPen(kTraceRed, 1.6));
        p.drawLine(QPointF(2.5, 13.5), QPointF(13.5, 2.5));
        return;
    case ToolIcon::ChartLibrary: {
        // A book of formulas.
        p.setPen(QPen(kInk, 1));
        p.setBrush(QColor(40, 90, 160));
        p.drawRect(QRectF(2.5, 1.5, 11, 13));
        p.setBrush(kPaper);
        p.drawRect(QRectF(4.5, 3.5, 7.5, 9));
        // An 8-pixel bold italic serif font; the painter's scale applies to it too, so the text
        // grows with the picture. It is centred on the paper rectangle.
        QFont f(QStringLiteral("Serif"));
        f.setItalic(true);
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(kInk);
        p.drawText(QRectF(4.5, 3.5, 7.5, 9), Qt::AlignCenter, QStringLiteral("fx"));
        return;
    }
    case ToolIcon::NewUserChart: {
        Grid(p, QRectF(1.5, 3.5, 11, 11), 3, 3, QColor(225, 225, 225));
        // A yellow spark: something new.
        p.setPen(QPen(QColor(200, 140, 0), 1.6));
        // Four strokes through (12.5, 3.5): horizontal, vertical and two diagonals. The diagonals
        // move 2.1 on each axis, about 3 along the line, so every stroke reaches about 3 from the
        // centre.
        const QPointF c(12.5, 3.5);
        for (int k = 0; k < 4; ++k) {
            const double dx[4] = {3, 0, 2.1, 2.1}, dy[4] = {0, 3, 2.1, -2.1};
            p.drawLine(c - QPointF(dx[k], dy[k]), c + QPointF(dx[k], dy[k]));
        }
        return;
    }
    case ToolIcon::TableSetup: {
        // Sliders: three rails with knobs.
        const double knobs[3] = {4, 10, 7};
        for (int k = 0; k < 3; ++k) {
            const double y = 3 + 5 * k;
            p.setPen(QPen(kInk, 1.2));
            p.drawLine(QPointF(1.5, y), QPointF(14.5, y));
            p.setPen(QPen(kInk, 1));
            p.setBrush(QColor(120, 160, 220));
            p.drawRect(QRectF(knobs[k] - 1.5, y - 2, 3, 4));
        }
        return;
    }
    case ToolIcon::Print: {
        // Drawn back to front: paper feed, printer body over its bottom, output sheet over the
        // body's front, then a green lamp with no outline.
        p.setPen(QPen(kInk, 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 1.5, 7, 5));
        p.setBrush(QColor(170, 170, 170));
        p.drawRoundedRect(QRectF(1.5, 6.5, 13, 6), 1.5, 1.5);
        p.setBrush(Qt::white);
        p.drawRect(QRectF(4.5, 10.5, 7, 4.5));
        p.setBrush(kTraceGreen);
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(11.5, 8, 1.8, 1.8));
        return;
    }
    // Count is not a picture; the pixmap stays transparent.
    case ToolIcon::Count: return;
    }
}

} // namespace

QPixmap DrawToolIcon(ToolIcon icon, int size) {
    QPixmap pixmap(size, size);
    // A new QPixmap's contents are uninitialised, so it is cleared to transparent before painting.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Maps the 16-unit drawing onto any size: at size 32 the factor is 2, so a line at x 2 lands
    // on pixel 4.
    p.scale(size / double(kToolIconSize), size / double(kToolIconSize));
    Draw(p, icon);
    return pixmap;
}

void UseIconButtons(QToolBar* bar) {
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The icon size matches the 16-unit space the pictures are drawn in.
    bar->setIconSize(QSize(kToolIconSize, kToolIconSize));
}

void SetToolIcon(QAction* action, ToolIcon icon, const QString& tip) {
    QIcon pictures;
    // Adds the picture at 16 and 32 pixels; QIcon picks the closest one, so a high-density screen
    // can use the 32-pixel drawing instead of an enlarged 16.
    for (int size : {kToolIconSize, 2 * kToolIconSize}) pictures.addPixmap(DrawToolIcon(icon, size));
    action->setIcon(pictures);
    action->setIconVisibleInMenu(false);
    action->setToolTip(tip);
}

} // namespace tq
