/*
 * Fits a square bezel picture to a gauge of any width and height, and recolours a background under
 * a bezel. BezelBands cuts the square into bands taken from its edges, so the ring keeps its
 * corners while its middle is cut out. ComposeBezel paints those bands into a transparent image
 * and can clear the key colour. ShadeUnderBezel then uses the composed image to pass the target's
 * pixels through ShadePixel.
 */
#include "bezel3d/BezelCompose.h"

#include <QPainter>
#include <algorithm>

#include "dashboard/ColourSpace.h"

namespace tq::dash {

std::vector<BezelBand> BezelBands(int w, int h) {
    std::vector<BezelBand> bands;
    // A zero or negative size gives no bands, so ComposeBezel then returns its 1x1 transparent
    // image.
    if (w <= 0 || h <= 0) return bands;
    const int c = std::max(w, h), hw = w / 2, hh = h / 2;
    const QRect square(0, 0, c, c), target(0, 0, w, h);
    auto add = [&](QRect src, QPoint at) {
        // Rows or columns past either picture are dropped.
        QRect dst(at, src.size());
        dst &= target;
        // The source moves by as much as the clip trimmed from the destination's top-left, and is
        // then kept inside the square.
        src = QRect(src.topLeft() + (dst.topLeft() - at), dst.size()) & square;
        if (!src.isEmpty()) bands.push_back({src, dst.topLeft()});
    };
    if (w == h) {
        add(square, {0, 0});
    } else if (w > h) {
        // The far band ends where the square ends, so its edge of the ring
        // lies as far in as the near one's (with an even side a band of
        // hh + 1 rows from row c - hh - 1 would drop the square's last row).
        add(QRect(0, 0, c, hh + 1), {0, 0});
        // For w = 100, h = 40: c = 100 and hh = 20. The near band copies rows 0-20 to rows 0-20,
        // and this one copies rows 80-99 to rows 20-39, so row 20 ends up holding the square's row
        // 80.
        add(QRect(0, c - (h - hh), c, h - hh), {0, hh});
    } else {
        add(QRect(0, 0, hw, h + 1), {0, 0});
        // Taken from the square's right edge: for w = 40, h = 100, hw = 20, so columns 80-99 land
        // on columns 20-39.
        add(QRect(c - (w - hw), 0, w - hw, c), {hw, 0});
    }
    return bands;
}

QImage ComposeBezel(const QImage& square, int w, int h, bool keyTransparent) {
    QImage out(std::max(1, w), std::max(1, h), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    {
        QPainter p(&out);
        // Source mode copies the square's pixels, alpha included, without blending them over the
        // transparent fill.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        for (const BezelBand& b : BezelBands(w, h)) p.drawImage(b.target, square, b.source);
    }
    if (keyTransparent) {
        for (int y = 0; y < out.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            // Only pixels exactly equal to kBezelKey are cleared to fully transparent.
            for (int x = 0; x < out.width(); ++x)
                if (row[x] == kBezelKey) row[x] = 0;
        }
    }
    return out;
}

void ShadeUnderBezel(QImage& target, const QPoint& at, const QImage& bezel) {
    // Other formats are left untouched, since each pixel is read and written as one 32-bit QRgb.
    if (target.format() != QImage::Format_RGB32 && target.format() != QImage::Format_ARGB32 &&
        target.format() != QImage::Format_ARGB32_Premultiplied)
        return;
    const QRect area = QRect(at, bezel.size()) & target.rect();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* src = reinterpret_cast<const QRgb*>(bezel.constScanLine(y - at.y()));
        auto* dst = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb b = src[x - at.x()];
            // Transparent bezel pixels and key-coloured ones (compared with alpha forced opaque)
            // leave the target as it was.
            if (qAlpha(b) == 0 || (b | 0xff000000) == kBezelKey) continue;
            const QRgb t = dst[x];
            // The target pixel is packed with red in the low byte, the layout ShadePixel takes and
            // returns; the bezel's red channel chooses the shade.
            const uint32_t ref = uint32_t(qRed(t)) | (uint32_t(qGreen(t)) << 8) | (uint32_t(qBlue(t)) << 16);
            const uint32_t s = ShadePixel(ref, qRed(b));
            // The shaded pixel is written back opaque.
            dst[x] = qRgb(int(s & 0xff), int((s >> 8) & 0xff), int((s >> 16) & 0xff));
        }
    }
}

} // namespace tq::dash
