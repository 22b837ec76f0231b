#include "logprint/TextPrinter.h"

#include "logprint/LogPrint.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace tq {

namespace {
constexpr double kMarginInches = 0.5;
}

CTextPrinter::CTextPrinter() = default;

CTextPrinter::~CTextPrinter() {
    if (m_own && m_own->isActive()) m_own->end();
}

bool CTextPrinter::StartOnPrinter(QPrinter& printer) {
    printer.setPageOrientation(QPageLayout::Portrait);
    if (printer.docName().isEmpty()) printer.setDocName(QStringLiteral("textprint"));
    m_own = std::make_unique<QPainter>();
    if (!m_own->begin(&printer)) {
        m_own.reset();
        TellPrintNotStarted(printer);
        return false;
    }
    m_printer = &printer;
    m_painter = m_own.get();
    m_nextPageIsFirst = true;
    SetPrintArea();
    return true;
}

bool CTextPrinter::StartOnPrintJob(QPrinter& printer, QPainter& painter) {
    if (!painter.isActive()) {
        ShowMessage("StartDoc failed");
        return false;
    }
    m_printer = &printer;
    m_painter = &painter;
    m_borrowed = true;
    // Takes effect from the next page on.
    printer.setPageOrientation(QPageLayout::Portrait);
    return true;
}

void CTextPrinter::SetArea(QPainter& painter, const QRect& area) {
    m_painter = &painter;
    m_regionOnly = true;
    m_pageOpen = true;
    m_area = area;
    m_free = area.height();
}

void CTextPrinter::SetPrintArea() {
    const int mx = int(kMarginInches * m_printer->logicalDpiX());
    const int my = int(kMarginInches * m_printer->logicalDpiY());
    m_area = QRect(mx, my, std::max(1, m_printer->width() - 2 * mx), std::max(1, m_printer->height() - 2 * my));
}

void CTextPrinter::NewPage() {
    if (m_stopped || !m_painter) return;
    if (m_regionOnly) {
        m_stopped = true;  // a region has no next page
        return;
    }
    if (!m_nextPageIsFirst) m_printer->newPage();
    m_nextPageIsFirst = false;
    SetPrintArea();
    m_free = m_area.height();
    m_pageOpen = true;
    ++m_pages;
}

QFont CTextPrinter::Font(bool bold, bool italic, bool underline) const {
    // The face the program has always asked for; the system finds the nearest.
    QFont f(QStringLiteral("Ariel"));
    f.setPointSizeF(m_fontTenths / 10.0);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

int CTextPrinter::LineHeight(const QFont& f) const {
    QPaintDevice* dev = m_painter ? m_painter->device() : nullptr;
    const QFontMetrics fm = dev ? QFontMetrics(f, dev) : QFontMetrics(f);
    return std::max(1, fm.boundingRect(QStringLiteral("888")).height() > 0 ? fm.height() : 1);
}

int CTextPrinter::LinesLeft() const {
    if (!m_painter) return 0;
    return m_free / LineHeight(Font(false, false, false));
}

void CTextPrinter::PrintText(const std::string& text, bool bold, bool italic, bool underline) {
    if (text.empty() || !m_painter) return;
    if (!m_pageOpen) NewPage();
    if (!m_pageOpen) {
        m_pending = text;
        return;
    }
    const QFont font = Font(bold, italic, underline);
    // Line ends break lines, as they do on screen.
    QString rest = FromCp1252(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QTextOption option;
    // Words go whole to the next line; a word longer than a line is broken
    // inside it, so no text is ever left that fits nowhere.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setTabStopDistance(8 * QFontMetrics(font, m_painter->device()).horizontalAdvance(QLatin1Char(' ')));
    m_painter->save();
    while (!rest.isEmpty()) {
        QString shown = rest;
        shown.replace(QLatin1Char('\n'), QChar::LineSeparator);  // one for one: positions stay
        QTextLayout layout(shown, font, m_painter->device());
        layout.setTextOption(option);
        layout.beginLayout();
        double height = 0;
        int end = 0;
        int lines = 0;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(m_area.width());
            line.setPosition(QPointF(0, height));
            if (height + line.height() > m_free) break;
            height += line.height();
            end = line.textStart() + line.textLength();
            ++lines;
        }
        layout.endLayout();
        if (lines == 0) {
            // Not even one line fits in what is left of the page.
            if (m_stopped || m_free >= m_area.height()) break;
            NewPage();
            if (m_stopped) break;
            continue;
        }
        const int top = m_area.bottom() + 1 - m_free;
        m_painter->setPen(Qt::black);
        // Only the lines that fit: a clipped line would still be in the document's text.
        for (int i = 0; i < lines; ++i) layout.lineAt(i).draw(m_painter, QPointF(m_area.left(), top));
        m_free -= int(std::ceil(height));
        rest = rest.mid(end);
        if (!rest.isEmpty() && m_free < LineHeight(font)) {
            if (m_stopped || m_regionOnly) break;
            NewPage();
            if (m_stopped) break;
        }
    }
    m_painter->restore();
    m_pending = ToCp1252(rest);
}

} // namespace tq
