// Plot drawing of the log graph model: background, grids, selection,
// traces, overlay traces, playback cursor, time labels and legend.

#include "settings/LayoutHelpers.h"
#include "document/AcquisitionState.h"
#include "document/Channel.h"
#include "document/LogDocument.h"
#include "document/Session.h"
#include "logwindow/GraphPens.h"
#include "logwindow/LogGraphModel.h"
#include "platform/Cp1252Qt.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPolygon>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace tq {

namespace {

std::unique_ptr<GraphPens>& PenStore() {
    static std::unique_ptr<GraphPens> pens;
    return pens;
}

QPen SolidPen(int r, int g, int b) {
    QPen pen(QColor(r, g, b));
    pen.setWidth(1);
    pen.setCosmetic(true);
    return pen;
}

QColor ChannelColor(const CChannel* ch) { return QColor(ch->color[0], ch->color[1], ch->color[2]); }

Qt::PenStyle MonochromeStyle(int slot) {
    static const Qt::PenStyle kStyles[6] = {Qt::SolidLine,   Qt::DashLine,       Qt::DotLine,
                                            Qt::DashDotLine, Qt::DashDotDotLine, Qt::SolidLine};
    return kStyles[slot % 6];
}

int TruncX(double x) { return int(std::trunc(x)); }

bool Selected(const SessionRecord* s, int i) {
    return size_t(i) < s->flags.size() && (uint16_t(s->flags[size_t(i)]) & kSampleSelected) != 0;
}

// Collects trace points, one per pixel column: the samples that fall on one
// column are averaged, so a zoomed-out view costs at most one point a pixel.
class ColumnPoints {
public:
    ColumnPoints(QPoint* buffer, int capacity) : m_buf(buffer), m_cap(capacity) {}

    void Add(int column, int y) {
        if (m_count > 0 && column != m_column) Flush();
        m_column = column;
        m_sum += y;
        ++m_count;
    }
    void Flush() {
        if (m_count == 0) return;
        if (m_n < m_cap) m_buf[m_n++] = QPoint(m_column, int(m_sum / m_count));
        m_sum = 0;
        m_count = 0;
    }
    void AddPoint(int x, int y) {
        Flush();
        if (m_n < m_cap) m_buf[m_n++] = QPoint(x, y);
    }
    int Size() const { return m_n; }
    const QPoint* Data() const { return m_buf; }
    void Clear() {
        m_n = 0;
        m_sum = 0;
        m_count = 0;
    }

private:
    QPoint* m_buf;
    int m_cap;
    int m_n = 0;
    int m_column = 0;
    long long m_sum = 0;
    int m_count = 0;
};

// Raw code to trace row of one channel, with everything that does not
// change per sample taken once: drawing reads every sample in view.
class CodeRows {
public:
    CodeRows(const CChannel* ch, const ChannelView& v, int bottom)
        : m_table(ch->positionTable.data()), m_heights(v.heights.data()), m_bottom(bottom),
          m_maxPos(std::clamp(int(ch->steps), 1, ChannelView::kHeights) - 1),
          m_flat(!(std::fabs(double(ch->rangeMax) - double(ch->rangeMin)) > 0.0) ||
                 ch->positionTable.size() < size_t(ChannelView::kHeights)) {}
    int Row(int code) const {
        const int c = std::clamp(code, 0, ChannelView::kHeights - 1);
        const int p = m_flat ? 0 : std::clamp(int(m_table[c]), 0, m_maxPos);
        return std::clamp(m_bottom - m_heights[p], -32766, 32767);
    }

private:
    const int32_t* m_table;
    const int* m_heights;
    int m_bottom;
    int m_maxPos;
    bool m_flat;
};

} // namespace

void CreateGraphPens() {
    auto pens = std::make_unique<GraphPens>();
    pens->blackPen = SolidPen(0, 0, 0);
    pens->whiteBrush = QBrush(QColor(255, 255, 255));
    pens->selectionBrush = QBrush(QColor(214, 255, 193));
    pens->gridPen = SolidPen(230, 230, 230);
    pens->notePen = SolidPen(128, 128, 128);
    pens->boxBrush = QBrush(QColor(255, 255, 255));
    pens->blackBrush = QBrush(QColor(0, 0, 0));
    pens->cursorPen = SolidPen(255, 0, 0);
    PenStore() = std::move(pens);
}

void DeleteGraphPens() { PenStore().reset(); }

const GraphPens& SharedGraphPens() {
    if (!PenStore()) CreateGraphPens();
    return *PenStore();
}

std::string CLogGraphModel::FormatTimeLabel(double t, int decimals) {
    char text[64];
    if (t >= 60.0 && !secondsOnlyTime) {
        const int minutes = int(std::trunc(t / 60.0));
        std::snprintf(text, sizeof text, "%d:%.*f", minutes, decimals, t - 60.0 * minutes);
    } else {
        std::snprintf(text, sizeof text, "%.*f", decimals, t);
    }
    return text;
}

void CLogGraphModel::LayoutForClient(QPainter* p, const GraphRect* client, const GraphRect* scale) {
    QFont font("MS Sans Serif");
    font.setPointSize(8);
    const int h = p && p->device() ? QFontMetrics(font, p->device()).height() : QFontMetrics(font).height();
    LayoutForClient(h, client, scale);
}

void CLogGraphModel::DrawGraph(QPainter* p) {
    const int width = plotRect.Width();
    if (width <= 0 || plotRect.Height() <= 0) return;
    p->save();
    p->setRenderHint(QPainter::Antialiasing, false);
    p->setClipRect(QRect(plotRect.left, plotRect.top, width, plotRect.Height()));
    p->setPen(SharedGraphPens().gridPen);
    std::vector<QPoint> buffer(size_t(width) + 10);
    DrawBackground(p, 1);
    for (int slot = 0; slot < kSlots; ++slot) {
        const CChannel* ch = Channel(slot);
        if (!ch || !ch->visible) continue;
        DrawTrace(slot, p, buffer.data());
        if (session && session->overlay) DrawOverlayTrace(slot, p, buffer.data());
    }
    if (!printing && (Acquisition().recording.load() || playCursorShown) && playCursorSample >= 1) {
        const int x = TruncX(double(playCursorSample - firstVisible) * printXScale * timeZoom + plotRect.left);
        if (plotRect.left <= x && x < plotRect.right) {
            p->setPen(SharedGraphPens().cursorPen);
            p->drawLine(x, plotRect.top + 1, x, plotRect.bottom - 1);
        }
    }
    p->restore();
}

void CLogGraphModel::DrawBackground(QPainter* p, int grid) {
    const GraphPens& pens = SharedGraphPens();
    if (plotRect.Width() <= 0 || plotRect.Height() <= 0) return;
    p->save();
    const QPen gridPen = monochrome ? SolidPen(220, 220, 220) : pens.gridPen;
    p->fillRect(QRect(plotRect.left, plotRect.top, plotRect.Width(), plotRect.Height()), pens.whiteBrush);
    if (!monochrome && grid) DrawSelectionShading(p);
    p->setPen(gridPen);
    if (grid) DrawTimeGrid(p, plotRect.left, plotRect.top + 1, plotRect.bottom - 1, plotRect.right);
    const CChannel* cur = Channel(currentChannel);
    if (cur) {
        const ChannelView& v = views[size_t(currentChannel)];
        if (v.zoom != 0.0f && v.scaleStep != 0.0f) {
            const double visibleSpan = std::fabs(double(cur->rangeMax - cur->rangeMin) / v.zoom);
            const double spacing = visibleSpan / v.scaleStep <= 8.0 ? v.scaleStep / 2.0 : v.scaleStep;
            double value = RoundToStepDigit(v.visibleLow, v.scaleStep);
            // A grid with more lines than pixels is no grid; the bound also
            // ends the walk when the value stops moving.
            for (int guard = 0; guard <= plotRect.Height() + 2 && plotRect.bottom > plotRect.top; ++guard) {
                const int y = plotRect.bottom - ValueToHeight(float(value), currentChannel, nullptr);
                if (plotRect.top < y && y < plotRect.bottom) p->drawLine(plotRect.left + 1, y, plotRect.right - 1, y);
                if (y <= plotRect.top) break;
                value += spacing;
            }
        }
    }
    if (printing) {
        p->setPen(pens.blackPen);
        p->drawLine(plotRect.left, plotRect.top, plotRect.left, plotRect.bottom);
        p->drawLine(plotRect.left, plotRect.bottom, plotRect.right, plotRect.bottom);
    }
    p->restore();
}

void CLogGraphModel::DrawTimeGrid(QPainter* p, int left, int top, int bottom, int right) const {
    const double half = TimeGridStep(timeZoom, nullptr) / 2.0;
    const double h = half / kSampleSeconds;
    const double perSample = double(printXScale) * timeZoom;
    if (!(h > 0.0) || !(perSample > 0.0)) return;
    long long k = (long long)std::trunc(double(firstVisible) * kSampleSeconds / half);
    for (int guard = 0; guard < 100000; ++guard, ++k) {
        const int x = TruncX(left + perSample * (double(k) * h - firstVisible));
        if (x >= right) break;
        if (x > left) p->drawLine(x, top, x, bottom);
    }
}

void CLogGraphModel::DrawSelectionShading(QPainter* p) {
    if (!session) return;
    const int displayed = DisplayedLength();
    const double perSample = double(printXScale) * timeZoom;
    int i = std::max(0, firstVisible - Origin());
    double x = plotRect.left + (i + Origin() - firstVisible) * perSample;
    int runStart = -1;
    auto fill = [&](int x0, int x1) {
        if (x1 > x0) p->fillRect(QRect(x0, plotRect.top, x1 - x0, plotRect.Height()), SharedGraphPens().selectionBrush);
    };
    for (; i < displayed && x < plotRect.right; ++i, x += perSample) {
        const bool sel = Selected(session, i);
        if (sel && runStart < 0) runStart = TruncX(x);
        if (!sel && runStart >= 0) {
            fill(runStart, TruncX(x));
            runStart = -1;
        }
    }
    if (runStart >= 0) fill(runStart, std::min(TruncX(x), plotRect.right));
}

void CLogGraphModel::DrawTrace(int slot, QPainter* p, QPoint* buffer) {
    const CChannel* ch = Channel(slot);
    if (!ch || !session || !session->HasSlot(slot)) return;
    const RawArray& raw = *session->raw[size_t(slot)];
    const int n = std::min(DisplayedLength(), int(raw.size()));
    const double perSample = double(printXScale) * timeZoom;
    if (n <= 0 || plotRect.Width() <= 0 || !(perSample > 0.0)) return;
    const ChannelView& v = views[size_t(slot)];

    QPen pen;
    if (!monochrome) {
        pen = QPen(ChannelColor(ch));
        pen.setWidth(slot == hoverChannel && !printing ? 2 : 1);
    } else {
        pen = QPen(QColor(0, 0, 0));
        pen.setWidth(1);
        pen.setStyle(MonochromeStyle(slot));
    }
    // Cosmetic: drawn by the line rasteriser instead of being stroked as a path.
    pen.setCosmetic(true);

    ColumnPoints pts(buffer, plotRect.Width() + 10);
    // Rows of every code looked up once: the loops below then cost a load
    // and an add per sample. Recorders and readers keep codes below `steps`.
    const CodeRows rows(ch, v, plotRect.bottom);
    const int steps = std::clamp(int(ch->steps), 1, ChannelView::kHeights);
    m_rowScratch.resize(size_t(steps));
    for (int c = 0; c < steps; ++c) m_rowScratch[size_t(c)] = rows.Row(c);
    const int* rowOf = m_rowScratch.data();
    const int16_t* codes = raw.data();
    auto row = [&](int i) { return rowOf[std::clamp(int(codes[i]), 0, steps - 1)]; };

    const int start = std::max(0, firstVisible - Origin());
    const double base = plotRect.left + (start + Origin() - firstVisible) * perSample;
    auto xOf = [&](int i) { return base + double(i - start) * perSample; };
    // Samples from `start` whose x lies at or left of the plot's right edge.
    int stop = start;
    if (base <= plotRect.right) {
        const double k = std::floor((plotRect.right - base) / perSample) + 1.0;
        stop = int(std::min<double>(n, start + k));
        while (stop > start && xOf(stop - 1) > plotRect.right) --stop;
        while (stop < n && xOf(stop) <= plotRect.right) ++stop;
    }
    if (perSample >= 1.0) {
        for (int i = start; i < stop; ++i) pts.AddPoint(TruncX(xOf(i)), row(i));
    } else {
        // Several samples share a column: the column shows their mean.
        for (int i = start; i < stop;) {
            const int col = TruncX(xOf(i));
            int next = std::min(stop, start + int(std::ceil((col + 1 - base) / perSample)));
            next = std::max(next, i + 1);
            while (next > i + 1 && TruncX(xOf(next - 1)) > col) --next;
            while (next < stop && TruncX(xOf(next)) == col) ++next;
            long long sum = 0;
            for (int k = i; k < next; ++k) sum += row(k);
            pts.AddPoint(col, int(sum / (next - i)));
            i = next;
        }
    }
    drawCounter += stop - start;
    if (stop < n) pts.AddPoint(TruncX(xOf(stop)), row(stop));  // the line runs on to the edge
    pts.Flush();
    if (pts.Size() == 0) return;
    p->save();
    p->setPen(pen);
    p->drawPolyline(pts.Data(), pts.Size());
    if (monochrome && slot == 5) {
        for (int k = 0; k < pts.Size(); ++k) {
            const int dx = pts.Data()[k].x() - plotRect.left;
            if (dx > 0 && dx % 16 == 0) DrawCrossMark(pts.Data()[k].x(), pts.Data()[k].y(), p);
        }
    }
    p->restore();
}

void CLogGraphModel::DrawOverlayTrace(int slot, QPainter* p, QPoint* buffer) {
    const CChannel* ch = Channel(slot);
    if (!ch || !session || !session->overlay) return;
    const SessionRecord* o = session->overlay.get();
    if (!o->HasSlot(slot)) return;
    const RawArray& raw = *o->raw[size_t(slot)];
    const int count = std::min(int32_t(o->count), int(raw.size()));
    int i = firstVisible - Origin() - session->overlayShift;
    const double perSample = double(printXScale) * timeZoom;
    if (i >= count || plotRect.Width() <= 0 || !(perSample > 0.0)) return;
    const ChannelView& v = views[size_t(slot)];

    QPen pen;
    if (!monochrome) {
        pen = QPen(ChannelColor(ch));
        pen.setStyle(Qt::DotLine);
        pen.setCosmetic(true);
        pen.setWidth(1);
    } else {
        pen = QPen(QColor(150, 150, 150));
        pen.setWidth(1);
        pen.setCosmetic(true);
        pen.setStyle(MonochromeStyle(slot));
    }
    p->save();
    p->setPen(pen);
    ColumnPoints pts(buffer, plotRect.Width() + 10);
    auto drawRun = [&]() {
        pts.Flush();
        if (pts.Size() > 1) {
            p->drawPolyline(pts.Data(), pts.Size());
            if (monochrome && slot == 5) {
                for (int k = 0; k < pts.Size(); ++k) {
                    const int dx = pts.Data()[k].x() - plotRect.left;
                    if (dx > 8 && (dx - 8) % 16 == 0) DrawCrossMark(pts.Data()[k].x(), pts.Data()[k].y(), p);
                }
            }
        }
        pts.Clear();
    };
    const CodeRows rows(ch, v, plotRect.bottom);
    double x = plotRect.left;
    if (i < 0) {
        x += -i * perSample;  // the overlay starts later than the view
        i = 0;
    }
    for (; x <= plotRect.right && i < count; ++i, x += perSample) {
        ++drawCounter;
        if (!Selected(o, i)) {
            drawRun();
            continue;
        }
        pts.Add(TruncX(x), rows.Row(raw[size_t(i)]));
    }
    drawRun();
    p->restore();
}

void CLogGraphModel::DrawCrossMark(int x, int y, QPainter* p) {
    p->drawLine(x - 3, y - 3, x + 3, y + 3);
    p->drawLine(x + 3, y - 3, x - 3, y + 3);
}

void CLogGraphModel::DrawTimeLabels(QPainter* p, int print) {
    const GraphRect& band = timeLabelBand;
    if (band.Width() <= 0 || band.Height() <= 0) return;
    p->save();
    if (!print) {
        QFont font("MS Sans Serif");
        font.setPointSize(8);
        font.setWeight(timeLabelHover ? QFont::Bold : QFont::Normal);
        p->setFont(font);
        // The band is painted into a reused back buffer: clear old labels.
        p->fillRect(QRect(band.left, band.top, band.Width(), band.Height()), SharedGraphPens().whiteBrush);
    }
    int decimals = 0;
    const double step = TimeGridStep(timeZoom, &decimals);
    const double ratio = timeTextRatio[1] != 0 ? double(timeTextRatio[0]) / timeTextRatio[1] : 1.0;
    const double perSample = double(timeZoom) * printXScale;
    double t = step * std::trunc(double(firstVisible) * kSampleSeconds / step);
    const double spacing = step / kSampleSeconds * perSample * ratio;
    double x = ratio * ((t / kSampleSeconds - firstVisible) * perSample) + graphTextOffset;
    p->setBackgroundMode(Qt::OpaqueMode);
    p->setBackground(QBrush(Qt::white));
    p->setPen(QColor(0, 0, 0));
    const QFontMetrics fm = p->fontMetrics();
    for (int guard = 0; guard < 10000 && spacing > 0.0; ++guard) {
        const QString text = QString::fromLatin1(FormatTimeLabel(t, decimals).c_str());
        const int w = fm.horizontalAdvance(text);
        const int left = band.left + TruncX(x) - w / 2;
        if (left >= band.right) break;
        p->drawText(QRect(left, band.top, w, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
        x += spacing;
        t += step;
    }
    if (!print) {
        p->setPen(SharedGraphPens().blackPen);
        p->drawLine(band.left, band.top, band.right, band.top);
    }
    p->restore();
}

void CLogGraphModel::DrawLegend(QPainter* p) {
    p->save();
    QFont font("Arial");
    font.setPointSize(8);
    p->setFont(font);
    const QFontMetrics fm = p->fontMetrics();
    std::vector<std::pair<QString, QColor>> lines;
    int widest = 0;
    for (int slot = 0; slot < kSlots; ++slot) {
        const CChannel* ch = Channel(slot);
        if (!ch || !ch->visible) continue;
        lines.emplace_back(FromCp1252(ch->name), ChannelColor(ch));
        widest = std::max(widest, fm.horizontalAdvance(lines.back().first));
    }
    if (lines.empty()) {
        p->restore();
        return;
    }
    const int lineHeight = fm.height();
    const QRect box(QPoint(plotRect.right - (widest + 6), plotRect.top + 3),
                    QPoint(plotRect.right - 2 - 1, plotRect.top + 5 + 2 + lineHeight * int(lines.size()) - 1));
    p->fillRect(box, SharedGraphPens().boxBrush);
    p->setPen(QColor(0, 0, 0));
    p->drawRect(box.adjusted(0, 0, -1, -1));
    p->setBackgroundMode(Qt::OpaqueMode);
    p->setBackground(QBrush(Qt::white));
    int y = box.top() + 2;
    for (const auto& line : lines) {
        p->setPen(line.second);
        p->drawText(QRect(box.left() + 2, y, widest + 2, lineHeight), Qt::AlignLeft | Qt::AlignTop, line.first);
        y += lineHeight;
    }
    p->restore();
}

} // namespace tq
