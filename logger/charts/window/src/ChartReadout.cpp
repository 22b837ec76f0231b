/*
 * Provides two views of a chart's data. CChartCellInfoWnd is a scrollable readout of the hovered
 * cell: axis values in a fixed header, then each statistic's value and each user chart's average.
 * CChartInfoDlg shows whole-table statistics and, for mixture data, a fuel-map factor calculator.
 * The readout rebuilds its lines from the owner's model on every paint, and SetHovered only
 * records the cell and asks for a repaint. The calculator's richer/leaner choice lives in
 * FuelMapSense, one value shared by all dialogs for the life of the program.
 */
#include "charts/window/ChartReadout.h"
#include "charts/window/ChartPaint.h"

#include "charts/table/ChartTable.h"
#include "charts/window/ChartColors.h"
#include "charts/window/ChartDlg.h"
#include "charts/window/ChartLegendModel.h"
#include "document/Channel.h"
#include "platform/CNumber.h"
#include "platform/Cp1252Qt.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace tq {

namespace {
// A missing channel gives colour 0.
uint32_t ColorOf(const CChannel* c) { return c ? c->GetColor() : 0; }
} // namespace

// A function-local static starts at 0 (richer) and keeps the last choice across dialogs.
int& FuelMapSense() {
    static int sense = 0;
    return sense;
}

// ---------------------------------------------------------------- readout

CChartCellInfoWnd::CChartCellInfoWnd(CChartDlg* owner, QWidget* parent)
    : QAbstractScrollArea(parent), m_owner(owner), m_font(ChartFont()) {
    setFrameShape(QFrame::StyledPanel);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
}

void CChartCellInfoWnd::SetHovered(int column, int row) {
    // Hovering the same cell again causes no repaint.
    if (column == m_column && row == m_row) return;
    m_column = column;
    m_row = row;
    viewport()->update();
}

std::vector<CChartCellInfoWnd::Line> CChartCellInfoWnd::HeaderLines() const {
    const CChartTable& t = m_owner->Model().Main();
    std::vector<Line> lines;
    auto axisLine = [&](int which, int index) {
        const CChannel* c = t.AxisChannel(which);
        const std::string name = c ? c->name : std::string();
        // A negative index means no cell is hovered on that axis, so the value reads "---".
        if (index < 0) return Line{name + " @ ---", ColorOf(c), 0};
        const float v = which == kHorizontalAxis ? t.ColumnValue(index) : t.RowValue(index);
        // Decimals are clamped to 0..15 for the printf precision. With 1 decimal and a value of
        // 2500 the line reads "name @ 2500.0".
        return Line{FormatC("%s @ %.*f", name.c_str(), std::clamp(t.Axis(which).decimals, 0, 15), double(v)), ColorOf(c), 0};
    };
    lines.push_back(axisLine(kHorizontalAxis, m_column));
    lines.push_back(axisLine(kVerticalAxis, m_row));
    return lines;
}

std::vector<CChartCellInfoWnd::Line> CChartCellInfoWnd::BodyLines() const {
    const CChartModel& m = m_owner->Model();
    const CChartTable& t = m.Main();
    // Values are formatted only when both indices are set. Otherwise every value line reads "---".
    const bool hovered = m_column >= 0 && m_row >= 0;
    const uint32_t valueColor = ColorOf(t.ValueChannel());
    std::vector<Line> lines;
    for (int s = 0; s < kChartStatistics; ++s) {
        // Each statistic gives two lines: its name, then its value indented 10 px. An empty result
        // from FormatCell also shows "---".
        lines.push_back({StatisticName(s), valueColor, 0});
        std::optional<std::string> text;
        if (hovered) text = t.FormatCell(m_column, m_row, s);
        lines.push_back({text.value_or("---"), valueColor, 10});
    }
    // User charts follow in slot order with empty slots skipped. Each shows its average in colour
    // 0.
    for (int slot = 0; slot < kMaxUserCharts; ++slot) {
        const CChartTable* u = m.UserChart(slot);
        if (!u) continue;
        lines.push_back({u->userName, 0, 0});
        std::optional<std::string> text;
        if (hovered) text = u->FormatCell(m_column, m_row, kStatAverage);
        lines.push_back({text.value_or("---"), 0, 10});
    }
    return lines;
}

void CChartCellInfoWnd::paintEvent(QPaintEvent*) {
    QPainter p(viewport());
    p.setFont(m_font);
    const QSize size = viewport()->size();
    // A resize resets both scroll positions to 0.
    if (size != m_lastSize) {
        m_lastSize = size;
        horizontalScrollBar()->setValue(0);
        verticalScrollBar()->setValue(0);
    }
    p.fillRect(viewport()->rect(), Qt::white);
    const CChartTable& t = m_owner->Model().Main();
    // Indices past the table's current size leave the readout blank. Negative indices still draw,
    // with "---" values.
    if (m_column >= t.Columns() || m_row >= t.Rows()) return;
    const QFontMetrics fm(m_font);
    const int h = fm.height();
    const int hs = horizontalScrollBar()->value(), vs = verticalScrollBar()->value();
    int y = 0;
    for (const Line& l : HeaderLines()) {
        p.setPen(ChartColor(l.color));
        p.drawText(QPoint(-hs, y + fm.ascent()), FromCp1252(l.text));
        y += h;
    }
    p.setPen(Qt::black);
    // A separator sits under the two header lines. The body starts 3 px below it and is clipped so
    // vertically scrolled text cannot cover the header. The header itself scrolls only
    // horizontally.
    p.drawLine(0, 2 * h + 3, size.width(), 2 * h + 3);
    const int headerHeight = 2 * h + 6;
    p.setClipRect(QRect(0, headerHeight, size.width(), size.height() - headerHeight));
    y = headerHeight - vs;
    int width = 0, height = 0;
    for (const Line& l : BodyLines()) {
        const QString text = FromCp1252(l.text);
        p.setPen(ChartColor(l.color));
        p.drawText(QPoint(l.indent - hs, y + fm.ascent()), text);
        y += h;
        height += h;
        width = std::max(width, l.indent + fm.horizontalAdvance(text));
    }
    // Content that fits disables scrolling. Otherwise the maximum is content minus page: content
    // 300 and page 200 give a range of 0 to 100. The ranges come from this paint, so they apply
    // from the next one.
    auto setBar = [](QScrollBar* bar, int content, int page) {
        if (page >= content) {
            bar->setRange(0, 0);
        } else {
            bar->setRange(0, content - page);
            bar->setPageStep(page);
        }
    };
    setBar(verticalScrollBar(), height, size.height() - headerHeight);
    setBar(horizontalScrollBar(), width, size.width());
}

// ---------------------------------------------------------------- Chart Info

CChartInfoDlg::CChartInfoDlg(const CChartTable& table, int column, int row, QWidget* parent)
    : QDialog(parent), m_texts(MakeChartInfo(table, column, row)) {
    setWindowTitle(QStringLiteral("Chart Info"));
    auto* layout = new QVBoxLayout(this);
    auto label = [&](int id, const std::string& text) {
        auto* l = new QLabel(FromCp1252(text), this);
        m_labels[id] = l;
        return l;
    };
    layout->addWidget(label(1175, m_texts.horizontalRange));
    layout->addWidget(label(1176, m_texts.verticalRange));
    auto* group = new QGroupBox(this);
    m_labels[1186] = new QLabel(FromCp1252(m_texts.valueName), this);
    layout->addWidget(m_labels[1186]);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Average:"), label(1178, m_texts.average));
    form->addRow(QStringLiteral("Standard deviation:"), label(1179, m_texts.stdDev));
    form->addRow(QStringLiteral("Minimum:"), label(1180, m_texts.minimum));
    form->addRow(QStringLiteral("Maximum:"), label(1181, m_texts.maximum));
    form->addRow(QStringLiteral("Number of data points:"), label(1187, m_texts.count));
    layout->addWidget(group);
    auto* calc = new QWidget(this);
    auto* calcLayout = new QFormLayout(calc);
    m_target = new QLineEdit(QString::fromStdString(m_texts.targetInitial), calc);
    calcLayout->addRow(label(1182, m_texts.targetLabel), m_target);
    m_calculate = new QPushButton(QStringLiteral("Calculate"), calc);
    m_richer = new QRadioButton(QStringLiteral("Bigger fuel map number -> richer"), calc);
    m_leaner = new QRadioButton(QStringLiteral("Bigger fuel map number -> leaner"), calc);
    calcLayout->addRow(m_calculate);
    calcLayout->addRow(m_richer);
    calcLayout->addRow(m_leaner);
    layout->addWidget(calc);
    layout->addWidget(label(1184, ""));
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_calculate, &QPushButton::clicked, this, [this] { Calculate(); });
    // Choosing a direction sets both radio buttons, stores the choice in the shared FuelMapSense,
    // and recalculates.
    auto sense = [this](int s) {
        m_richer->setChecked(s == 0);
        m_leaner->setChecked(s == 1);
        FuelMapSense() = s;
        Calculate();
    };
    connect(m_richer, &QRadioButton::clicked, this, [sense] { sense(0); });
    connect(m_leaner, &QRadioButton::clicked, this, [sense] { sense(1); });
    // The calculator is shown only for mixture data. Its first result uses a target of 0 rather
    // than parsing the edit.
    if (m_texts.mixture) {
        (FuelMapSense() == 0 ? m_richer : m_leaner)->setChecked(true);
        Calculate(0.0);
    } else {
        calc->hide();
        m_labels[1184]->hide();
    }
}

// Returns nullptr for an id that has no label.
QLabel* CChartInfoDlg::Label(int id) const {
    const auto it = m_labels.find(id);
    return it == m_labels.end() ? nullptr : it->second;
}

void CChartInfoDlg::Calculate() {
    const std::string text = m_target->text().toStdString();
    char* end = nullptr;
    const double v = StrToDoubleC(text.c_str(), &end);
    // Text in which no number can be read counts as a target of 0.
    Calculate(end == text.c_str() ? 0.0 : v);
}

void CChartInfoDlg::Calculate(double target) {
    // The factor comes from the shown average, the target and the shared direction. It is written
    // into the result label through m_template.
    const double factor = FuelMapFactor(m_texts.shownAverage, target, FuelMapSense());
    m_labels[1184]->setText(QString::fromStdString(FormatFactor(m_template, factor)));
}

} // namespace tq
