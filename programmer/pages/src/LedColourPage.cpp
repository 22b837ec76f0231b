/*
 * Edits the colours of the display's LED ring and of its min and max hold indicators, and shows
 * each change live on the device. OnSetActive loads the 16-bit LED colours and the hold colours
 * from the image stores, then rebuilds the scale labels and LED polygons that the Ring widget
 * paints. The Ring and Swatch widgets pass mouse input to page handlers, which drag one LED's
 * colour onto others or open a CLEDColorset dialog. Each handler holds a DeviceWrite while it
 * sends SendLedColor commands. The dialog reports every slider move back through SetColor. Program
 * writes the colours and limits to the device and copies them into the stores only when both
 * writes succeed; IsModified compares the page with the stores to enable the Program button.
 */
#include "vqpages/LedColourPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>
#include <cstring>

#include "platform/ByteCodec.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqchain/LogChain.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqpages/DeviceOps.h"

namespace vq {

namespace {

// Pause after each LED in the sweep test; SetSweepStepMs keeps it at zero or more.
int g_sweepStepMs = 250;
// When set, RunColourDialog hands the dialog to this instead of calling exec().
std::function<void(QDialog&)> g_colourDialogRunner;

constexpr double kPi = 3.14159265358979323846;
// Per-LED pixel nudges for the scale labels, indexed by the same k as the LEDs, so each array
// needs an entry for every LED index.
const int kLabelDx[21] = {3, 5, 7, 7, 7, 7, 5, 3, 0, 0, 0, 0, 0, -3, -5, -7, -7, -7, -7, -5, -3};
const int kLabelDy[21] = {8, 6, 4, 2, -2, -2, -6, -8, -12, 0, -15, 0, -12, -8, -6, -2, -2, 2, 4, 6, 10};

QColor ToQColor(uint16_t colour) {
    const Rgb c = ColourToRgb(colour);
    return QColor(c.r, c.g, c.b);
}

// LEDs sit 13.5 degrees apart starting at -45 degrees: k=0 gives -45, k=10 gives 90 and k=20 gives
// 225. Because callers subtract cos and sin from the centre, LED 0 is lower left, LED 10 is at the
// top and LED 20 is lower right, leaving the gap at the bottom.
double Angle(int k) { return (13.5 * k - 45) * kPi / 180; }

} // namespace

// The ring picture; its mouse goes to the page.
class CYJ1LEDs::Ring : public QWidget {
public:
    // BuildLedShapes derives the centre and radius from this fixed size. With tracking off, move
    // events arrive only while a button is held.
    explicit Ring(CYJ1LEDs* page) : QWidget(page), m_page(page) {
        setFixedSize(320, 280);
        setMouseTracking(false);
    }

protected:
    // During a drag (m_source set), the highlighted LED is drawn with the source LED's colour and
    // a thicker pen, so the user sees the colour it will take.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        for (int k = 0; k < kDisplayLeds; ++k) {
            const bool lit = k == m_page->m_highlight;
            uint16_t colour = m_page->m_colours[size_t(k)];
            if (lit && m_page->m_source >= 0) colour = m_page->m_colours[size_t(m_page->m_source)];
            p.setPen(QPen(Qt::black, lit ? 3 : 1));
            p.setBrush(ToQColor(colour));
            p.drawPolygon(m_page->m_shapes[size_t(k)]);
        }
        p.setPen(Qt::black);
        const QFontMetrics fm(p.font());
        // Labels sit 18 px outside the LED ring on the same angles as the LEDs and are centred on
        // that point before the table nudge is applied.
        const int r = m_page->m_radius + 18;
        for (int k = 0; k < kDisplayLeds; ++k) {
            const QString text = m_page->ScaleLabel(k);
            if (text.isEmpty()) continue;
            const double t = Angle(k);
            const int ax = m_page->m_centre.x() - int(std::trunc(std::cos(t) * r));
            const int ay = m_page->m_centre.y() - int(std::trunc(std::sin(t) * r));
            const int w = fm.horizontalAdvance(text), h = fm.height();
            p.drawText(QRect(ax - w / 2 - kLabelDx[k], ay + kLabelDy[k] / 2 - h / 2, w + 2, h), text);
        }
    }
    void mousePressEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_page->OnRingPress(e->pos());
    }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) m_page->OnRingMove(e->pos());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_page->OnRingRelease(e->pos());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton) m_page->OnRingDoubleClick(e->pos());
    }

private:
    CYJ1LEDs* m_page;
};

// A hold indicator's colour; a double click opens its colour dialog.
class CYJ1LEDs::Swatch : public QWidget {
public:
    Swatch(CYJ1LEDs* page, int target) : QWidget(page), m_page(page), m_target(target) { setFixedSize(48, 28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), ToQColor(m_page->HoldColour(m_target)));
        // A thick border marks the swatch whose colour dialog is open.
        const int width = m_page->m_dialogOpen[m_target] ? 5 : 1;
        p.setPen(QPen(Qt::black, width));
        // The rectangle is inset by half the pen width so a 5 px pen stays inside the widget.
        p.drawRect(rect().adjusted(width / 2, width / 2, -(width + 1) / 2, -(width + 1) / 2));
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { m_page->OnHoldSwatchDoubleClick(m_target); }

private:
    CYJ1LEDs* m_page;
    int m_target;
};

void CYJ1LEDs::SetSweepStepMs(int ms) { g_sweepStepMs = std::max(ms, 0); }
void CYJ1LEDs::SetColourDialogRunner(std::function<void(QDialog&)> runner) { g_colourDialogRunner = std::move(runner); }

// The numbers given to Keep are the ids that Control and ControlAs look up later, for example 1231
// for the Program button and 1313 for the unit label.
CYJ1LEDs::CYJ1LEDs() : CDisplayPage("Colors") {
    auto* grid = new QGridLayout(this);
    m_ring = Keep(1301, new Ring(this));
    grid->addWidget(m_ring, 0, 0, 6, 1);
    auto* unit = Keep(1313, new QLabel(this));
    unit->setMinimumWidth(120);
    unit->setAlignment(Qt::AlignCenter);
    grid->addWidget(unit, 6, 0, Qt::AlignHCenter);
    grid->addWidget(new QLabel("Double click on LED to change color", this), 0, 1, 1, 2);
    grid->addWidget(new QLabel("Drag one LED over other LED to set it to the same color", this), 1, 1, 1, 2);
    grid->addWidget(new QLabel("Min Hold\nIndicator color", this), 2, 1);
    grid->addWidget(Keep(1309, new Swatch(this, 1)), 2, 2);
    grid->addWidget(new QLabel("Max Hold\nIndicator color", this), 3, 1);
    grid->addWidget(Keep(1310, new Swatch(this, 2)), 3, 2);
    auto* sweep = Keep(1311, new QPushButton("Sweep Test", this));
    auto* factory = Keep(1312, new QPushButton("Factory default colors", this));
    auto* program = Keep(1231, new QPushButton("Program", this));
    grid->addWidget(sweep, 4, 1, 1, 2);
    grid->addWidget(factory, 5, 1, 1, 2);
    grid->addWidget(program, 6, 2);
    connect(sweep, &QPushButton::clicked, this, [this] { OnSweepTest(); });
    connect(factory, &QPushButton::clicked, this, [this] { OnFactoryColours(); });
    connect(program, &QPushButton::clicked, this, [this] { OnProgram(); });
}

// Colours are read as little-endian 16-bit words, two bytes per LED. The drag and dialog state is
// cleared so nothing from an earlier visit stays highlighted.
bool CYJ1LEDs::OnSetActive() {
    const uint8_t* colours = Stores().displayColour.data();
    for (int k = 0; k < kDisplayLeds; ++k) m_colours[size_t(k)] = tq::LoadLE16(colours + 2 * k);
    const uint8_t* limits = Stores().displayLimits.data();
    // Offsets 17 and 19 of the limits block hold the min and max hold colours; IsModified and
    // OnProgram use the same offsets.
    m_minHold = tq::LoadLE16(limits + 17);
    m_maxHold = tq::LoadLE16(limits + 19);
    BuildScale();
    BuildLedShapes();
    m_source = m_highlight = -1;
    m_dialogOpen[1] = m_dialogOpen[2] = false;
    UpdateProgram();
    update();
    return true;
}

// With the Ring's 320x280 size, the centre is (160,150) and the radius is 110. The centre is moved
// 10 px down to make room for the labels at the top.
void CYJ1LEDs::BuildLedShapes() {
    m_centre = QPoint(m_ring->width() / 2, m_ring->height() / 2 + 10);
    m_radius = m_ring->height() / 2 - 30;  // room for the scale outside the ring
    const int a = m_radius;
    // Each LED is a 20x14 box that runs from radius a-20 to a and lies ±7 px across the spoke. Its
    // corners are rotated by the LED's angle and mirrored about the centre in the same way as the
    // labels.
    const int corners[4][2] = {{a, -7}, {a, 7}, {a - 20, 7}, {a - 20, -7}};
    for (int k = 0; k < kDisplayLeds; ++k) {
        const double t = Angle(k);
        QPolygon shape;
        for (const auto& c : corners)
            shape << QPoint(m_centre.x() - int(std::trunc(std::cos(t) * c[0] - std::sin(t) * c[1])),
                            m_centre.y() - int(std::trunc(std::sin(t) * c[0] + std::cos(t) * c[1])));
        m_shapes[size_t(k)] = shape;
    }
}

// Low 5 bits of limits[1] pick the input slot, and bit 7 picks the air-fuel ratio over lambda.
// When the chain has no such slot, the byte is reset and written back into the store.
void CYJ1LEDs::BuildScale() {
    uint8_t* limits = Stores().displayLimits.data();
    const CLogChain& chain = Chain();
    uint8_t s = limits[1];
    if (!chain.HasInputSlot(s & 31)) {
        s = chain.GetInputKind(0) == 1 ? 0xC0 : 0x00;
        limits[1] = s;
    }
    const int slot = s & 31;
    const DisplayInput in = Input(slot);
    // Offsets 23 and 25 hold the raw codes at the start and end of the ring.
    const int startCode = tq::LoadLE16(limits + 23), endCode = tq::LoadLE16(limits + 25);
    auto* label = ControlAs<QLabel>(1313);
    m_scale = 1;
    if (in.airFuel) {
        // Air-fuel codes map linearly: code 500 gives 0.5+0.5 = 1.0 lambda. With bit 7 set and
        // afrTimes10 of 147, the same code gives 14.7.
        const double f = (s & 0x80) ? in.afrTimes10 / 10.0 : 1.0;
        m_start = (startCode * 0.001 + 0.5) * f;
        m_end = (endCode * 0.001 + 0.5) * f;
        label->setText((s & 0x80) ? tq::FromCp1252(tq::LoadString(tq::kStrAfr)) : QString("Lambda"));
        m_labelDecimals = (s & 0x80) ? 1 : 2;
        return;
    }
    // Codes are clamped into the raw table's range; an input with no table gives 0 at both ends.
    auto value = [&](int code) { return in.table ? double(in.table[std::clamp(code, 0, kRawCodes - 1)]) : 0.0; };
    m_start = value(startCode);
    m_end = value(endCode);
    const Scale sc = ChooseScale(m_start, m_end);
    m_scale = sc.scale;
    const QString unit = tq::FromCp1252(in.unit);
    // A scale other than 1 is shown as a prefix such as "x100 " before the unit.
    label->setText(m_scale != 1 ? QString::asprintf("x%.0f ", m_scale) + unit : unit);
    m_labelDecimals = sc.decimals;
    // Labels are divided by m_scale, so each factor of ten in the scale adds a decimal: a scale of
    // 1000 adds 3. Below 1, the count restarts at zero and drops by one per factor of ten, up to
    // 10 steps.
    double scale = m_scale;
    if (scale > 1) {
        for (int n = 0; scale > 1 && n < 10; ++n, scale /= 10) ++m_labelDecimals;
    } else if (scale < 1) {
        m_labelDecimals = 0;
        for (int n = 0; scale < 1 && n < 10; ++n, scale *= 10) --m_labelDecimals;
    }
}

// Indices 9 and 11 get no label so the top label at 10 has room.
QString CYJ1LEDs::ScaleLabel(int k) const {
    if (k < 0 || k >= kDisplayLeds || k == 9 || k == 11) return {};
    // Values are linear in 20 steps: with a start of 0 and an end of 100, k=5 gives 25.
    const double v = m_start + (m_end - m_start) / 20 * k;
    // The 1e-9 slack keeps k=20 from being lost to rounding. When end is below start, every index
    // returns empty.
    if (!(m_start <= v && v <= m_end + 1e-9)) return {};
    return QString::asprintf("%.*f", m_labelDecimals, v / m_scale);
}

// Returns the first LED whose polygon holds the point, or -1 when there is none.
int CYJ1LEDs::HitTestLed(QPoint at) const {
    for (int k = 0; k < kDisplayLeds; ++k)
        if (m_shapes[size_t(k)].containsPoint(at, Qt::OddEvenFill)) return k;
    return -1;
}

void CYJ1LEDs::RepaintRing() { m_ring->update(); }

// True when any LED colour or either hold colour differs from what the stores hold.
bool CYJ1LEDs::IsModified() const {
    const uint8_t* colours = Stores().displayColour.data();
    for (int k = 0; k < kDisplayLeds; ++k)
        if (m_colours[size_t(k)] != tq::LoadLE16(colours + 2 * k)) return true;
    const uint8_t* limits = Stores().displayLimits.data();
    return m_minHold != tq::LoadLE16(limits + 17) || m_maxHold != tq::LoadLE16(limits + 19);
}

void CYJ1LEDs::UpdateProgram() { Control(1231)->setEnabled(IsModified()); }

namespace {
void TellCantAccessDevice() {
    tq::ShowMessage(tq::LoadString(kMsgCantAccessDevice), tq::MsgButtons::Ok, tq::MsgIcon::Stop);
}
} // namespace

// Returns true, after showing the can't-access message, when StoppedAtSilence reports true; the
// sweep uses this to stop early.
bool CYJ1LEDs::DisplayStopped() {
    if (!StoppedAtSilence()) return false;
    TellCantAccessDevice();
    return true;
}

// Each handler that shows colours on the display holds one write for its
// whole length: a leave asked in the middle is taken once the handler has
// returned, so the display is never left showing a colour it was only
// meant to show for a moment.

void CYJ1LEDs::OnRingPress(QPoint at) {
    // m_source is set even when the press misses every LED, so a later move does nothing. A hit
    // shows the pressed LED's own colour live.
    const int led = HitTestLed(at);
    m_source = led;
    if (led < 0) return;
    DeviceWrite write;
    m_highlight = led;
    RepaintRing();
    SendLedColor(uint8_t(led), m_colours[size_t(led)]);
    DisplayStopped();
}

// Moving within the highlighted LED sends nothing. Leaving all LEDs sends the (0,0) command that
// the handlers use to end the live colour.
void CYJ1LEDs::OnRingMove(QPoint at) {
    if (m_source < 0) return;
    const int led = HitTestLed(at);
    if (led >= 0 && led == m_highlight) return;
    DeviceWrite write;
    if (led < 0) {
        if (m_highlight >= 0) {
            m_highlight = -1;
            RepaintRing();
        }
        SendLedColor(0, 0);
    } else {
        m_highlight = led;
        // Each LED the drag passes over takes the source colour at once, even when the button is
        // released elsewhere.
        m_colours[size_t(led)] = m_colours[size_t(m_source)];
        RepaintRing();
        SendLedColor(uint8_t(led), m_colours[size_t(m_source)]);
    }
    DisplayStopped();
}

// Ends the live colour only if an LED was highlighted. A release over another LED copies the
// source colour onto it, and the drag state is always cleared.
void CYJ1LEDs::OnRingRelease(QPoint at) {
    DeviceWrite write;
    const bool dragging = m_source >= 0;
    if (m_highlight >= 0) {
        SendLedColor(0, 0);
        DisplayStopped();
    }
    const int led = HitTestLed(at);
    if (dragging && led >= 0 && led != m_source) m_colours[size_t(led)] = m_colours[size_t(m_source)];
    m_highlight = -1;
    RepaintRing();
    if (dragging) update();
    m_source = -1;
    UpdateProgram();
}

// The dialog's constructor already shows the colour on the device. If the sheet is leaving, the
// dialog is not run and the result is the starting colour.
void CYJ1LEDs::RunColourDialog(int target, int index, uint16_t colour, uint16_t* result) {
    CLEDColorset dialog(this, target, index, colour);
    // The user asked to leave while the dialog showed its colour on the
    // display: it does not open, and the handler ends the live colour.
    const Csheet* sheet = Sheet();
    if (!sheet || !sheet->Leaving()) {
        if (g_colourDialogRunner) g_colourDialogRunner(dialog);
        else dialog.exec();
    }
    *result = dialog.Colour();
}

// The dialog's sliders update m_colours[led] live through SetColor. The final result is stored
// again after the live colour has been ended on the device.
void CYJ1LEDs::OnRingDoubleClick(QPoint at) {
    const int led = HitTestLed(at);
    if (led >= 0) {
        DeviceWrite write;
        m_highlight = led;
        RepaintRing();
        uint16_t colour = m_colours[size_t(led)];
        RunColourDialog(0, led, colour, &colour);
        SendLedColor(uint8_t(led), 0);
        DisplayStopped();
        m_colours[size_t(led)] = colour;
        m_highlight = -1;
        RepaintRing();
    }
    UpdateProgram();
}

// Only targets 1 (min hold) and 2 (max hold) are handled. LED 0 previews the min colour and LED 20
// previews the max colour.
void CYJ1LEDs::OnHoldSwatchDoubleClick(int target) {
    if (target != 1 && target != 2) return;
    DeviceWrite write;
    m_dialogOpen[target] = true;
    Control(target == 1 ? 1309 : 1310)->update();
    uint16_t colour = HoldColour(target);
    const uint8_t index = target == 1 ? 0 : 20;
    RunColourDialog(target, index, colour, &colour);
    m_dialogOpen[target] = false;
    SendLedColor(index, 0);
    DisplayStopped();
    (target == 1 ? m_minHold : m_maxHold) = colour;
    UpdateProgram();
    update();
    Control(target == 1 ? 1309 : 1310)->update();
}

// Called by the dialog on each slider move. An LED repaints only its bounding box, widened by 3 px
// for the thick pen; repaint draws at once instead of waiting for the event loop.
void CYJ1LEDs::SetColor(int target, int index, uint16_t colour) {
    if (target == 0 && index >= 0 && index < kDisplayLeds) {
        m_colours[size_t(index)] = colour;
        m_ring->repaint(m_shapes[size_t(index)].boundingRect().adjusted(-3, -3, 3, 3));
    } else if (target == 1) {
        m_minHold = colour;
        Control(1309)->repaint();
    } else if (target == 2) {
        m_maxHold = colour;
        Control(1310)->repaint();
    }
    UpdateProgram();
}

// Lights each LED in turn in its own colour. repaint draws the highlight at once, before the
// pause.
void CYJ1LEDs::OnSweepTest() {
    // From the first LED to the command that ends the sweep: a leave
    // meanwhile waits for the whole sweep, and other input for its end.
    DeviceWrite write;
    for (int k = 0; k < kDisplayLeds; ++k) {
        m_highlight = k;
        m_ring->repaint();
        SendLedColor(uint8_t(k), m_colours[size_t(k)]);
        const bool stopped = DisplayStopped();
        if (!stopped) PauseInExchange(g_sweepStepMs);
        m_highlight = -1;
        m_ring->repaint();
        // A stopped device ends the sweep without sending the final end command.
        if (stopped) return;
    }
    update();
    SendLedColor(0, 0);
    DisplayStopped();
}

// Only changes the page; nothing reaches the device or the stores until Program, which this
// enables when the values differ from the stores.
void CYJ1LEDs::OnFactoryColours() {
    m_colours = kFactoryLedColours;
    m_minHold = kFactoryMinHoldColour;
    m_maxHold = kFactoryMaxHoldColour;
    UpdateProgram();
    update();
    for (int id : {1301, 1309, 1310}) Control(id)->update();
}

// Works on a copy of the limits so the stores change only after both device writes succeed. If the
// colour write fails, the limits are not sent.
void CYJ1LEDs::OnProgram() {
    ImageStores& s = Stores();
    uint8_t limits[kDisplayLimitsLength];
    std::memcpy(limits, s.displayLimits.data(), sizeof limits);
    tq::StoreLE16(limits + 17, m_minHold);
    tq::StoreLE16(limits + 19, m_maxHold);
    DeviceWrite write;
    if (!WriteDisplayColours(m_colours) || !WriteDisplayLimits(limits)) {
        TellCantAccessDevice();
        return;
    }
    // Copying into the stores makes IsModified false, which disables Program.
    for (int k = 0; k < kDisplayLeds; ++k) tq::StoreLE16(s.displayColour.data() + 2 * k, m_colours[size_t(k)]);
    std::memcpy(s.displayLimits.data(), limits, sizeof limits);
    UpdateProgram();
}

// Always returns true, so leaving is never blocked; unsaved changes can be programmed first
// through the yes/no question.
bool CYJ1LEDs::OnKillActive() {
    // Left in the middle of a drag (the leave came while its LED went to the
    // display, before the button came up): the LED shown live goes off as
    // the release would have made it.
    if (m_highlight >= 0) {
        DeviceWrite write;
        m_highlight = -1;
        RepaintRing();
        SendLedColor(0, 0);
    }
    m_source = -1;
    if (IsModified()) {
        Control(1231)->setEnabled(true);
        if (tq::ShowMessage(1249, tq::MsgButtons::YesNo, tq::MsgIcon::Question) == tq::MsgResult::Yes) OnProgram();
    }
    return true;
}

// Shows one vertical bar for each 5-bit colour field, at bits 10, 5 and 0.
CLEDColorset::CLEDColorset(CYJ1LEDs* page, int target, int index, uint16_t colour)
    : QDialog(page), m_page(page), m_target(target), m_index(index), m_colour(colour) {
    setWindowTitle("Set Color");
    auto* grid = new QGridLayout(this);
    const int ids[3] = {1302, 1303, 1304};
    const int swatchIds[3] = {1305, 1306, 1307};
    const QColor pure[3] = {Qt::red, Qt::green, Qt::blue};
    const int shifts[3] = {10, 5, 0};
    for (int i = 0; i < 3; ++i) {
        auto* swatch = Keep(swatchIds[i], new QLabel(this));
        swatch->setFixedSize(24, 16);
        swatch->setAutoFillBackground(true);
        QPalette pal = swatch->palette();
        pal.setColor(QPalette::Window, pure[i]);
        swatch->setPalette(pal);
        grid->addWidget(swatch, 0, i, Qt::AlignHCenter);
        auto* bar = Keep(ids[i], new QScrollBar(Qt::Vertical, this));
        bar->setRange(0, 31);
        bar->setPageStep(4);
        // Bars are inverted so the top means full: a field of 31 sits at value 0.
        bar->setValue(31 - ((colour >> shifts[i]) & 31));
        bar->setMinimumHeight(160);
        grid->addWidget(bar, 1, i, Qt::AlignHCenter);
        const int id = ids[i];
        connect(bar, &QScrollBar::valueChanged, this, [this, id](int v) { OnSlider(id, v); });
    }
    // Shows the starting colour on the device as soon as the dialog is built.
    SendLedColor(uint8_t(index), colour);
}

void CLEDColorset::OnSlider(int id, int position) {
    const int shift = id == 1302 ? 10 : id == 1303 ? 5 : 0;
    const int component = std::clamp(31 - position, 0, 31);
    // Replaces only the slider's 5-bit field. Position 0 on the bar with id 1302 sets bits 10 to
    // 14 to 31, and the new colour is then pushed to the page and the device.
    m_colour = uint16_t((m_colour & ~(31 << shift)) | (component << shift));
    m_page->SetColor(m_target, m_index, m_colour);
    SendLedColor(uint8_t(m_index), m_colour);
}

} // namespace vq
