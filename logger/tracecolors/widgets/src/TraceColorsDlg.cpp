/*
 * A Qt dialog around TraceColorModel. Placeholder widgets at fixed positions mark where the wheel,
 * bar, grid and swatch go; the dialog paints those parts itself into a back buffer and handles all
 * their mouse input. A press goes to the bar, then the wheel, then the grid, and a drag keeps
 * feeding the part pressed until release. The wheel image is rendered pixel by pixel and reused
 * until brightness changes. Apply runs accept, which writes through the model and, for the
 * all-channels dialog, then calls the owner's refresh.
 */
#include "tracecolorswidgets/TraceColorsDlg.h"

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "platform/Cp1252Qt.h"
#include "widgetlayout/WidgetLayout.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {

// Channel colours keep red in the low byte, so these helpers unpack and repack the bytes the other
// way round from QRgb.
QColor ToQColor(uint32_t bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); }
uint32_t FromQRgb(QRgb rgb) { return uint32_t(qRed(rgb)) | (uint32_t(qGreen(rgb)) << 8) | (uint32_t(qBlue(rgb)) << 16); }

CellRect ToCell(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRect ToQRect(const CellRect& r) { return QRect(r.x, r.y, r.w, r.h); }

// Where the parts sit in the dialog with its channel grid.
const QRect kGridTextRect(10, 8, 280, 16);
// The grid, its scroll bar, the wheel and the bar share top 28 and height 240. RemoveGridPart
// treats everything up to kScrollRect's right edge as the grid part.
const QRect kGridRect(10, 28, 260, 240);
const QRect kScrollRect(272, 28, 16, 240);
const QRect kWheelRect(300, 28, 240, 240);
const QRect kBarRect(556, 28, 40, 240);
const QSize kDialogSize(650, 318);

// A control that only marks a place: the dialog paints it and takes its mouse.
QWidget* Place(QWidget* parent, int id, const QRect& r) {
    // Mouse events pass through to the dialog's own handlers, and the widget draws nothing. Only
    // its id and geometry are used, to find the wheel, bar, grid and swatch rectangles.
    auto* w = new QWidget(parent);
    w->setGeometry(r);
    w->setAttribute(Qt::WA_TransparentForMouseEvents);
    SetControlId(w, id);
    return w;
}

QLabel* Label(QWidget* parent, const char* text, const QRect& r, int id = -1) {
    auto* l = new QLabel(QString::fromLatin1(text), parent);
    l->setGeometry(r);
    if (id >= 0) SetControlId(l, id);
    return l;
}

} // namespace

CTraceColorsDlg::CTraceColorsDlg(uint32_t colour, const std::string& title, QWidget* parent)
    : CTraceColorsDlg(TraceColorModel(colour), parent) {
    // The delegated constructor sets the default title; this replaces it with the caller's.
    setWindowTitle(FromCp1252(title));
}

CTraceColorsDlg::CTraceColorsDlg(TraceColorModel model, QWidget* parent) : QDialog(parent), m_model(std::move(model)) {
    setWindowTitle(QStringLiteral("Trace Colors"));
    // Build runs after m_model is set, because it reads the mode and the scroll range.
    Build();
}

CTraceColorsDlg::~CTraceColorsDlg() = default;

std::unique_ptr<CTraceColorsDlg> CTraceColorsDlg::CreateForDocument(CLogDocument* doc,
                                                                    std::function<void()> ownerRefresh,
                                                                    QWidget* parent) {
    // doc is dereferenced, so it must not be null.
    std::unique_ptr<CTraceColorsDlg> dlg(new CTraceColorsDlg(TraceColorModel::ForDocument(*doc), parent));
    dlg->m_ownerRefresh = std::move(ownerRefresh);
    return dlg;
}

std::unique_ptr<CTraceColorsDlg> CTraceColorsDlg::CreateForChannel(CLogDocument* doc, int slot, CChannel* channel,
                                                                   QWidget* parent) {
    return std::unique_ptr<CTraceColorsDlg>(
        new CTraceColorsDlg(TraceColorModel::ForChannel(*doc, slot, channel), parent));
}

void CTraceColorsDlg::Build() {
    setFixedSize(kDialogSize);
    setFont(QFont(QStringLiteral("Ariel"), 8));
    Label(this, "Channel/Trace colors. Click to select Channel", kGridTextRect, kGridText);
    Place(this, kGrid, kGridRect);
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setGeometry(kScrollRect);
    SetControlId(m_scroll, kScrollBar);
    Place(this, kWheel, kWheelRect);
    Place(this, kBar, kBarRect);
    Label(this, "Brightness", QRect(546, 8, 90, 16));
    Label(this, "100%", QRect(600, 30, 40, 16));
    Label(this, "0%", QRect(600, 250, 40, 16));
    Label(this, "Color", QRect(300, 284, 40, 20), kColorLabel);
    Place(this, kSwatch, QRect(345, 282, 60, 24));
    m_apply = new QPushButton(QStringLiteral("Apply"), this);
    m_apply->setGeometry(460, 281, 84, 26);
    m_apply->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(554, 281, 84, 26);
    // Apply goes through accept, so the model writes before the dialog closes; Cancel rejects and
    // writes nothing.
    connect(m_apply, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Apply stays disabled when the model has nothing to write to, such as a log with no analog
    // channel.
    m_apply->setEnabled(m_model.CanApply());

    if (m_model.GetMode() == TraceColorModel::Mode::OneColour) {
        RemoveGridPart();
        return;
    }
    // With a grid, the swatch and its label are hidden; the selected cell shows the edited colour
    // instead.
    FindControl(this, kColorLabel)->hide();
    FindControl(this, kSwatch)->hide();
    // The range is the rows beyond the eight visible ones: 40 channels make 10 rows and a range of
    // 2.
    m_scroll->setRange(0, m_model.ScrollRange());
    m_scroll->setPageStep(TraceColorModel::kVisibleRows);
    m_scroll->setVisible(m_model.ScrollBarShown());
    // Scrolling only repaints; ScrollRow reads the value at paint time.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] { update(); });
}

// One colour needs no grid: everything left of the scroll bar's right edge goes.
void CTraceColorsDlg::RemoveGridPart() {
    // QRect::right is x + w - 1, so cut is 272 + 16 = 288.
    const int cut = kScrollRect.right() + 1;
    FindControl(this, kGridText)->hide();
    FindControl(this, kGrid)->hide();
    m_scroll->hide();
    // Every child widget moves left by cut, hidden ones too, so the wheel goes from x 300 to 12;
    // the dialog narrows by the same amount to 362.
    for (QObject* o : children())
        if (auto* w = qobject_cast<QWidget*>(o)) w->move(w->x() - cut, w->y());
    setFixedSize(kDialogSize.width() - cut, kDialogSize.height());
}

CellRect CTraceColorsDlg::WheelRect() const { return ToCell(GetControlRect(this, FindControl(this, kWheel))); }

// The bar proper lies 5 pixels inside its control.
CellRect CTraceColorsDlg::BarRect() const {
    return ToCell(GetControlRect(this, FindControl(this, kBar)).adjusted(5, 5, -5, -5));
}

CellRect CTraceColorsDlg::GridRect() const { return ToCell(GetControlRect(this, FindControl(this, kGrid))); }

// Without a visible scroll bar its value is ignored, so the grid starts at row 0.
int CTraceColorsDlg::ScrollRow() const { return m_model.ScrollBarShown() ? m_scroll->value() : 0; }

void CTraceColorsDlg::RenderWheel() {
    const double v = m_model.Current().v;
    // The image is reused while brightness is unchanged; it is rebuilt only when v changes or when
    // no image exists yet.
    if (!m_wheelImage.isNull() && v == m_wheelBrightness) return;
    const CellRect wheel = WheelRect();
    const int radius = wheel.h / 2;
    // 2r + 1 square puts the centre pixel (r, r) with equal room on each side: 241 pixels for a
    // 240-high wheel.
    m_wheelImage = QImage(2 * radius + 1, 2 * radius + 1, QImage::Format_ARGB32);
    m_wheelImage.fill(Qt::transparent);
    for (int y = 0; y < m_wheelImage.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(m_wheelImage.scanLine(y));
        for (int x = 0; x < m_wheelImage.width(); ++x) {
            Hsv hsv;
            TraceColorModel::WheelHueSat(x - radius, y - radius, radius, &hsv.h, &hsv.s);
            // Pixels with s above 1 lie outside the circle and stay transparent; PickWheelColor
            // relies on that alpha.
            if (hsv.s > 1.0) continue;
            hsv.v = v;
            const uint32_t c = HsvToColor(hsv);
            line[x] = qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
        }
    }
    m_wheelBrightness = v;
}

uint32_t CTraceColorsDlg::PickWheelColor() {
    RenderWheel();
    const CellRect wheel = WheelRect();
    int x, y;
    m_model.WheelPoint(wheel, &x, &y);
    // Clamped into the image, so a rim point can never read past its edge.
    const QPoint at(std::clamp(x - wheel.x, 0, m_wheelImage.width() - 1), std::clamp(y - wheel.y, 0, m_wheelImage.height() - 1));
    const QRgb pixel = m_wheelImage.pixel(at);
    // A point on the rim may round just outside the drawn circle.
    return qAlpha(pixel) ? FromQRgb(pixel) : m_model.CurrentColor();
}

void CTraceColorsDlg::DrawInto(QImage& image) {
    // The whole buffer is cleared and every part repainted from the model each time, since the
    // placeholders draw nothing.
    image.fill(palette().color(QPalette::Window));
    QPainter p(&image);
    p.setFont(font());

    RenderWheel();
    const CellRect wheel = WheelRect();
    p.drawImage(wheel.x, wheel.y, m_wheelImage);
    int cx, cy;
    m_model.WheelPoint(wheel, &cx, &cy);
    // The cross marking the current colour is black on a bright wheel and white on a dark one.
    p.setPen(m_model.Current().v > 0.5 ? Qt::black : Qt::white);
    p.drawLine(cx - 4, cy, cx + 4, cy);
    p.drawLine(cx, cy - 4, cx, cy + 4);

    const CellRect bar = BarRect();
    QLinearGradient ramp(0, bar.y, 0, bar.y + bar.h);
    ramp.setColorAt(0.0, Qt::white);
    ramp.setColorAt(1.0, Qt::black);
    p.fillRect(ToQRect(bar), ramp);
    p.setPen(Qt::black);
    p.drawRect(ToQRect(bar).adjusted(0, 0, -1, -1));
    // The marker sits v of the way up the bar, the inverse of PickOnBar: v 0.5 on a 230-high bar
    // at y 33 gives 263 - 115 = 148.
    const int markY = bar.y + bar.h - int(std::lround(m_model.Current().v * bar.h));
    const QRect mark(bar.x - 4, markY - 3, bar.w + 8, 6);
    p.fillRect(mark, QColor(ToQColor(m_model.CurrentColor())));
    p.drawRect(mark.adjusted(0, 0, -1, -1));

    if (m_model.GetMode() == TraceColorModel::Mode::OneColour) {
        const QRect swatch = GetControlRect(this, FindControl(this, kSwatch));
        p.fillRect(swatch, ToQColor(m_model.CurrentColor()));
        p.drawRect(swatch.adjusted(0, 0, -1, -1));
        return;
    }
    const CellRect grid = GridRect();
    p.setClipRect(ToQRect(grid));
    const auto& slots = m_model.CellSlots();
    const int scroll = ScrollRow();
    for (size_t i = 0; i < slots.size(); ++i) {
        const CellRect c = m_model.CellAt(int(i), grid, scroll);
        // Cells wholly above or below the visible rows are skipped; the clip trims any that
        // overlap the grid's edge.
        if (c.y + c.h <= grid.y || c.y >= grid.y + grid.h) continue;
        const QRect r = ToQRect(c).adjusted(0, 1, 0, -1);
        const bool selected = slots[i] == m_model.SelectedSlot();
        // The selected cell shows the colour being edited rather than its stored copy, so edits
        // appear in the grid at once.
        const uint32_t colour = selected ? m_model.CurrentColor() : m_model.SlotColor(slots[i]);
        const QColor fill = ToQColor(colour);
        p.fillRect(r, fill);
        if (selected) {
            p.setPen(Qt::black);
            p.drawRect(r.adjusted(0, 0, -1, -1));
        }
        // Names stay readable on dark and light cells alike.
        p.setPen(fill.red() * 299 + fill.green() * 587 + fill.blue() * 114 > 128000 ? Qt::black : Qt::white);
        p.drawText(r, Qt::AlignCenter, FromCp1252(m_model.CellNames()[i]));
    }
}

void CTraceColorsDlg::paintEvent(QPaintEvent*) {
    // The buffer is remade when its size differs from the dialog's size in device pixels.
    if (m_backBuffer.size() != size() * devicePixelRatioF()) RecreateMemoryDC(this, &m_backBuffer);
    DrawInto(m_backBuffer);
    QPainter(this).drawImage(rect(), m_backBuffer);
}

void CTraceColorsDlg::resizeEvent(QResizeEvent* e) {
    RecreateMemoryDC(this, &m_backBuffer);
    QDialog::resizeEvent(e);
}

void CTraceColorsDlg::mousePressEvent(QMouseEvent* e) {
    // Other buttons go to QDialog's default handling.
    if (e->button() != Qt::LeftButton) return QDialog::mousePressEvent(e);
    const QPoint at = e->pos();
    const CellRect bar = BarRect();
    // The bar is tested first, then the wheel, which refuses points outside its circle, and only
    // then the grid, so each press reaches at most one part.
    if (bar.Contains(at.x(), at.y())) {
        m_model.PickOnBar(at.y(), bar);
        m_barDrag = true;
    } else if (m_model.PickOnWheel(at.x(), at.y(), WheelRect(), false)) {
        m_wheelDrag = true;
    } else if (m_model.GetMode() == TraceColorModel::Mode::Document) {
        m_model.SelectCell(m_model.CellIndexAt(at.x(), at.y(), GridRect(), ScrollRow()));
    }
    update();
}

void CTraceColorsDlg::mouseMoveEvent(QMouseEvent* e) {
    if (m_barDrag) m_model.PickOnBar(e->pos().y(), BarRect());
    else if (m_wheelDrag) m_model.PickOnWheel(e->pos().x(), e->pos().y(), WheelRect(), true);
    else return;
    update();
}

void CTraceColorsDlg::mouseReleaseEvent(QMouseEvent*) {
    // Any button's release ends both drags.
    m_barDrag = m_wheelDrag = false;
}

void CTraceColorsDlg::accept() {
    // The model writes first; then the owner's refresh runs, only for the all-channels dialog, the
    // one that gets a callback.
    m_model.Apply();
    if (m_model.GetMode() == TraceColorModel::Mode::Document && m_ownerRefresh) m_ownerRefresh();
    QDialog::accept();
}

} // namespace tq
