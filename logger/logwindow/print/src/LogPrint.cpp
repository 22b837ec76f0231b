/*
 * Prints a log with a QPainter on a QPrinter. PrintLog builds a LogPrintJob, which turns the print
 * range into one span of samples per session. For each span it prints landscape pages from the
 * span's first sample onward. Each page holds the graph, header, scales, bit strip and the pending
 * session comment, and CTextPrinter can add the notes at the end. The job's graph model takes its
 * view from the window, and firstVisible and timeZoom are set per page so that DrawGraph shows
 * just that page's samples. A progress callback can stop the job, which then aborts the spool job
 * or removes the PDF. The file also prints single-page histograms and X-Y plots, lists printers,
 * builds a printer for a target and words the print messages.
 */
#include "logprint/LogPrint.h"

#include "document/LogDocument.h"
#include "logprint/TextPrinter.h"
#include "logwindow/LogGraphModel.h"
#include "logwindow/panes/NoteRecord.h"
#include "logwindow/panes/PaneDrawing.h"
#include "logwindow/panes/ScaleGroups.h"
#include "platform/CNumber.h"
#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "settings/LayoutHelpers.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <cmath>
#include <ctime>

namespace tq {

namespace {

// Sizes are in points, so text keeps its size whatever the printer's resolution.
QFont PrintFont(const char* face, double points, bool bold = false, bool italic = false) {
    QFont f(QString::fromLatin1(face));
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

// from and to are a half-open range of sample indices in the session, and to never passes
// Displayed.
struct SessionSpan {
    SessionRecord* session;
    int from;  // array indices
    int to;
};

// A start time of 0 prints the unknown text. Any other value prints the local date and time in the
// C library's "%c" form.
std::string RecordedText(const SessionRecord& s) {
    std::string t = LoadString(kStrRecorded);
    if (!s.startTime) return t + LoadString(kStrUnknown);
    const std::time_t when = std::time_t(s.startTime);
    std::tm tmv{};
    localtime_r(&when, &tmv);
    char buf[128];
    std::strftime(buf, sizeof buf, "%c", &tmv);
    return t + buf;
}

// The displayed count is clamped to the sample count and to kMaxSessionSamples, and is never
// negative. Example: displayed 5000 with count 4000 gives 4000.
int Displayed(const SessionRecord& s) {
    return std::max(0, std::min({int32_t(s.displayed), int32_t(s.count), kMaxSessionSamples}));
}

// The label of a scale: its channel, or the members of a shared scale each
// in its own colour.
std::vector<std::pair<QString, QColor>> ScaleLabel(const CLogDocument& doc, const ScaleGroups& groups, int slot,
                                                    const CLogGraphModel& m, bool monochrome) {
    auto colour = [&](const CChannel& c) { return monochrome ? QColor(Qt::black) : QColor(c.color[0], c.color[1], c.color[2]); };
    const CChannel& ch = *doc.Analog(slot);
    const int zoom = int(m.views[size_t(slot)].zoom);
    const std::vector<int> members = groups.Members(slot);
    std::vector<std::pair<QString, QColor>> parts;
    // A scale shared by several channels shows the head's name and unit, then " ,name" for each
    // other member in that member's colour. Zoom is not shown for a shared scale.
    if (members.size() > 1) {
        parts.emplace_back(FromCp1252(ch.name + " (" + ch.unit + ")"), colour(ch));
        for (size_t i = 1; i < members.size(); ++i)
            if (const CChannel* mc = doc.Analog(members[i])) parts.emplace_back(FromCp1252(" ," + mc->name), colour(*mc));
        return parts;
    }
    std::string text;
    // A channel whose name equals its unit shows the name only once. Example: name and unit
    // "Lambda" with zoom 3 gives "Lambda  x 3".
    if (ch.name == ch.unit) text = zoom > 1 ? FormatC("%s  x %d", ch.name.c_str(), zoom) : ch.name;
    else if (zoom > 1) text = FormatC("%s (%s x %d)", ch.name.c_str(), ch.unit.c_str(), zoom);
    else text = FormatC("%s (%s)", ch.name.c_str(), ch.unit.c_str());
    parts.emplace_back(FromCp1252(text), colour(ch));
    return parts;
}

class LogPrintJob {
public:
    // The job draws with a graph model of its own, so the window's model is left as it is.
    LogPrintJob(QPrinter& printer, const LogPrintSource& src, const LogPrintOptions& opt, const PrintProgress& progress)
        : m_printer(printer), m_src(src), m_opt(opt), m_progress(progress),
          m_model(src.doc, src.current, opt.monochrome ? 1 : 0, 1) {}

    LogPrintResult Run() {
        LogPrintResult r;
        const std::vector<SessionSpan> spans = Ranges();
        // Orientation and document name must be set before begin, which opens the document and its
        // first page.
        m_printer.setPageOrientation(QPageLayout::Landscape);
        m_printer.setDocName(PathToQString(m_src.displayName));
        if (!m_painter.begin(&m_printer)) {
            // A PDF into a folder that cannot be written: said as for every print.
            TellPrintNotStarted(m_printer);
            return r;
        }
        r.started = true;
        // The note icon counter starts again for each print.
        NoteNumberCounter() = 0;
        const double dpi = m_printer.logicalDpiX();
        // Icons are sized for 96 dpi. Example: 300 dpi scales them by 3.125.
        m_model.iconXScale = m_model.iconYScale = float(dpi / 96.0);
        bool firstPage = true;
        for (size_t k = 0; k < spans.size() && !r.cancelled; ++k) {
            const SessionSpan& sp = spans[k];
            // The session is attached, then the window's zoom and offsets are copied in. session
            // is set again after the copy so the model draws this span's session.
            m_model.AttachSession(sp.session, 0);
            if (m_src.view) {
                m_model.CopyViewFrom(m_src.view, 0, 1);
                m_model.session = sp.session;
            }
            // Only the first session gets every visible scale unless allInputsLaterSessions is
            // set. Otherwise ScaleSlots keeps just the current channel.
            m_allScales = k == 0 || m_opt.allInputsLaterSessions;
            m_pendingComment = sp.session->comment;
            // total is 0 for a Seconds range whose start is past its end.
            const int total = std::max(0, sp.to - sp.from);
            bool sessionFirst = true;
            // Each page moves start on by the samples it showed, until start reaches the span's
            // end. firstPage calls newPage only between pages, because begin already opened the
            // first one.
            for (int start = sp.from;;) {
                if (!firstPage) m_printer.newPage();
                firstPage = false;
                ++r.pages;
                // The callback is asked before the page is drawn. A false still lets this page
                // print and then stops the job.
                const bool goOn = !m_progress.page || m_progress.page(r.pages, GetSessionIndex(sp.session) + 1);
                const int perPage = PrintPage(*sp.session, start, total, r.pages, sessionFirst);
                r.samplesPerPage = perPage;
                r.plot = m_plot;
                r.page = QSize(m_printer.width(), m_printer.height());
                sessionFirst = false;
                start += perPage;
                if (!goOn) {
                    r.cancelled = true;
                    break;
                }
                // A fitted print or one of the shown range is a single page, and the outer loop
                // then stops after the first session too.
                if (m_opt.fitOnePage || m_opt.range == PrintRange::Shown || start >= sp.to) break;
            }
            if (m_opt.fitOnePage || m_opt.range == PrintRange::Shown) break;
        }
        if (!r.cancelled && m_opt.notes) r.notePages = PrintNotes(spans);
        // A stopped job is dropped: a printer's spool job is aborted, a PDF removed.
        const bool toFile = !m_printer.outputFileName().isEmpty();
        if (r.cancelled && !toFile) m_printer.abort();
        if (m_painter.isActive()) m_painter.end();
        if (r.cancelled && toFile) QFile::remove(m_printer.outputFileName());
        return r;
    }

private:
    std::vector<SessionSpan> Ranges() const {
        std::vector<SessionSpan> out;
        // Without a current session the first session is used. A document with no sessions gives
        // no spans, so no page is printed even though the printer was begun.
        SessionRecord* cur = m_src.current ? m_src.current : m_src.doc->sessions;
        if (!cur) return out;
        switch (m_opt.range) {
        case PrintRange::AllSessions:
            for (SessionRecord* s = m_src.doc->sessions; s; s = s->next) out.push_back({s, 0, Displayed(*s)});
            break;
        case PrintRange::CurrentSession: out.push_back({cur, 0, Displayed(*cur)}); break;
        case PrintRange::Seconds: {
            // Example: from 2 to 5 seconds gives samples 24 up to 61, and the end is cut at
            // Displayed.
            const int to = std::min(Displayed(*cur), PrintSecondsToSamples(m_opt.toSeconds, true));
            out.push_back({cur, PrintSecondsToSamples(m_opt.fromSeconds, false), to});
            break;
        }
        case PrintRange::Shown: {
            // firstVisible is counted from the document's start, so the session's sampleOrigin is
            // subtracted. Example: firstVisible 1500, origin 1000 and 300 shown samples give
            // samples 500 to 800.
            const int from = m_src.view ? std::max(0, m_src.view->firstVisible - cur->sampleOrigin) : 0;
            const int n = m_src.shownSamples > 0 ? m_src.shownSamples : Displayed(*cur);
            out.push_back({cur, from, std::min(Displayed(*cur), from + n)});
            break;
        }
        }
        return out;
    }

    // Samples on a page whose plot is `plotWidth` pixels wide: the whole
    // range when it is fitted (or is what the window shows), as many as the
    // window shows with the current timescale, else as many as the window's
    // time zoom puts across the plot. At least one, so that a job always ends.
    int SamplesOnPage(int total, int plotWidth) const {
        if (m_opt.fitOnePage || m_opt.range == PrintRange::Shown) return std::max(1, total);
        if (m_opt.currentTimescale && m_src.shownSamples > 0) return m_src.shownSamples;
        // Example: a plot 1200 pixels wide at timeZoom 2 holds 600 samples. No view, or a timeZoom
        // of 0 or less, counts as 1.
        const double zoom = m_src.view && m_src.view->timeZoom > 0 ? double(m_src.view->timeZoom) : 1.0;
        return std::max(1, int(std::floor(plotWidth / zoom)));
    }

    // Prints one page from sample `start` on; the samples it showed.
    int PrintPage(SessionRecord& s, int start, int total, int pageNo, bool sessionFirst) {
        QPainter& p = m_painter;
        const double dpi = m_printer.logicalDpiY();
        const int w = m_printer.width(), h = m_printer.height();
        const int margin = int(0.5 * dpi);
        const int headerBottom = int(1.35 * dpi);
        // The comment area is kept only on pages that print a comment; on
        // the others the graph reaches down to the bottom margin.
        const int commentTop = m_pendingComment.empty() ? h - int(0.25 * dpi) : h - int(1.1 * dpi);
        int visibleBits = 0;
        for (int b = 0; b < kBitChannelSlots; ++b)
            if (const CChannel* c = m_src.doc->Bit(b); c && c->visible) ++visibleBits;
        const int bitHeight = visibleBits * BitRowHeight(m_model, &p);
        // The bit strip sits just above the comment area with one row per visible bit channel, and
        // the graph ends 2 pixels above the strip.
        const int bitTop = commentTop - int(0.1 * dpi) - bitHeight;

        // Scales: measured once a session (their widths fix the plot's left edge).
        if (sessionFirst || m_opt.scalesOnAllPages) m_scaleSlots = ScaleSlots();
        // The slot list can be rebuilt on every page, but the width is measured only on a
        // session's first page, so the plot's left edge stays put through a session.
        if (sessionFirst) m_scaleWidth = MeasureScales();
        const GraphRect client{margin + m_scaleWidth, int(1.5 * dpi), w - margin, bitTop - 2};
        const GraphRect scaleArea{margin, client.top, margin + m_scaleWidth, client.bottom};
        m_model.LayoutForClient(&p, &client, &scaleArea);
        const int perPage = SamplesOnPage(total, m_model.plotRect.Width());
        // Example: a plot 1200 pixels wide with 600 samples per page gives 2 pixels per sample.
        m_model.timeZoom = float(double(m_model.plotRect.Width()) / perPage);
        m_plot = QRect(m_model.plotRect.left, m_model.plotRect.top, m_model.plotRect.Width(), m_model.plotRect.Height());
        m_model.firstVisible = s.sampleOrigin + start;

        p.save();
        m_model.DrawGraph(&p);
        // The time axis; its unit at the end, where no time label may reach.
        p.setFont(PrintFont("Arial", 8));
        const QString unit = FromCp1252(LoadString(kStrSecondsUnit));
        const GraphRect band = m_model.timeLabelBand;
        // While the labels are drawn, the band is narrowed by the unit's width plus one average
        // character. It is restored afterwards so the unit can be drawn right-aligned in the full
        // band.
        m_model.timeLabelBand.right = band.right - p.fontMetrics().horizontalAdvance(unit) - p.fontMetrics().averageCharWidth();
        m_model.DrawTimeLabels(&p, 1);
        m_model.timeLabelBand = band;
        p.setPen(Qt::black);
        p.drawText(QRect(band.left, band.top, band.Width(), band.Height()), Qt::AlignRight | Qt::AlignTop, unit);
        DrawComments(m_model, &p, 1, 1);
        if (visibleBits) DrawBitStrip(m_model, &p, GraphRect{margin, bitTop, w - margin, bitTop + bitHeight}, m_scaleWidth, 0);
        if (sessionFirst || m_opt.scalesOnAllPages) DrawScales(scaleArea);
        p.restore();

        // Header.
        p.setPen(Qt::black);
        p.setFont(PrintFont("Arial", 12));
        const QFontMetrics f12 = p.fontMetrics();
        // The top is the line's ascent above one inch, so the first header line's baseline falls
        // one inch from the top.
        const int line1 = int(1.0 * dpi) - f12.ascent();
        p.drawText(QRect(margin, line1, w - 2 * margin, f12.height()), Qt::AlignLeft | Qt::AlignTop,
                   PathToQString(m_src.doc->filePath.empty() ? m_src.displayName : m_src.doc->filePath));
        const std::string sessionText = FormatC("%s %d (%s)", LoadString(kStrSession).c_str(), GetSessionIndex(&s) + 1,
                                                FormatSampleTime(0, Displayed(s)).c_str());
        p.drawText(QRect(margin, line1, w - 2 * margin, f12.height()), Qt::AlignRight | Qt::AlignTop, FromCp1252(sessionText));
        p.setFont(PrintFont("Arial", 10));
        const QFontMetrics f10 = p.fontMetrics();
        p.drawText(QRect(margin, line1 + f12.height(), w - 2 * margin, f10.height()), Qt::AlignLeft | Qt::AlignTop,
                   FromCp1252(RecordedText(s)));
        p.drawText(QRect(margin, headerBottom - f10.height(), w - 2 * margin, f10.height()), Qt::AlignRight | Qt::AlignBottom,
                   FromCp1252(FormatC("%s %d", LoadString(kStrPage).c_str(), pageNo)));

        // The session comment, carried over to the next page when it does not fit.
        if (!m_pendingComment.empty()) {
            CTextPrinter tp;
            // The text printer only fills this region. Pending keeps what did not fit, and the
            // session's next page prints it under the "cont..." heading.
            tp.SetArea(p, QRect(margin, commentTop, w - 2 * margin, h - margin / 2 - commentTop));
            tp.SetFontSize(90);
            tp.PrintText(sessionFirst ? "Session Comment" : "Session Comment cont...", true, true, false);
            tp.SetFontSize(70);
            tp.PrintText(m_pendingComment, false, false, false);
            m_pendingComment = tp.Pending();
        }
        return perPage;
    }

    std::vector<int> ScaleSlots() {
        std::array<ScaleSlotInfo, ScaleGroups::kSlots> info{};
        std::vector<int> order;
        // The order follows the document's display order, and slots missing from it are appended
        // in AllSlots order.
        for (const DisplayOrderEntry& e : m_src.doc->displayOrder) order.push_back(e.slot);
        std::vector<int> all = ScaleGroups::AllSlots();
        for (int s : all)
            if (std::find(order.begin(), order.end(), s) == order.end()) order.push_back(s);
        for (int s : all) {
            const CChannel* ch = m_src.doc->Analog(s);
            // Only visible channels are entered, so hidden ones neither get a scale nor join a
            // shared one.
            if (!ch || !ch->visible) continue;
            ScaleSlotInfo& i = info[size_t(s)];
            i.present = true;
            i.name = ch->name;
            i.unit = ch->unit;
            i.rangeMin = ch->rangeMin;
            i.rangeMax = ch->rangeMax;
            i.zoom = m_model.views[size_t(s)].zoom;
            i.offset = m_model.views[size_t(s)].offset;
        }
        // Regroup merges scales that can be shared, and only a group's head gets a scale below, so
        // each shared scale is drawn once.
        m_groups.Regroup(info, order);
        std::vector<int> slots;
        if (!m_allScales) {
            if (m_model.SlotPresent(m_model.currentChannel)) slots.push_back(m_model.currentChannel);
            return slots;
        }
        for (int s : order)
            if (s >= 0 && s < 64 && info[size_t(s)].present && m_groups.IsHead(s)) slots.push_back(s);
        return slots;
    }

    int MeasureScales() {
        QPainter& p = m_painter;
        p.save();
        p.setFont(PrintFont("Arial", 8));
        const int text = p.fontMetrics().height();
        int width = 0;
        for (int slot : m_scaleSlots) {
            // A call into a dummy 100 x 100 rectangle gives the label width in the result's high
            // 16 bits. Each scale also takes one text line for its rotated name, plus 6 pixels.
            const uint32_t size = DrawChannelScale(m_model, &p, slot, GraphRect{0, 0, 100, 100}, nullptr, 1);
            width += int(size >> 16) + text + 6;
        }
        p.restore();
        // The scale column is capped at a third of the page width.
        return std::min(width, m_printer.width() / 3);
    }

    void DrawScales(const GraphRect& area) {
        QPainter& p = m_painter;
        p.save();
        p.setFont(PrintFont("Arial", 8));
        const QFontMetrics fm = p.fontMetrics();
        // Scales are laid from the plot's left edge leftwards. Each takes its label width plus 4
        // for the scale, then a rotated name one text line wide. The next scale starts 2 pixels
        // further left.
        int right = area.right;
        for (int slot : m_scaleSlots) {
            const CChannel* ch = m_src.doc->Analog(slot);
            if (!ch) continue;
            const QColor c = m_opt.monochrome ? QColor(Qt::black) : QColor(ch->color[0], ch->color[1], ch->color[2]);
            p.setPen(c);
            const uint32_t size = DrawChannelScale(m_model, &p, slot, GraphRect{area.left, m_model.plotRect.top, right, m_model.plotRect.bottom}, nullptr, 1);
            const int labels = int(size >> 16);
            DrawChannelScale(m_model, &p, slot, GraphRect{right - labels - 4, m_model.plotRect.top, right, m_model.plotRect.bottom}, nullptr, 0);
            const int x = right - labels - 6 - fm.height();
            // Once a name would start left of the area, the loop ends there and that name is not
            // drawn.
            if (x < area.left) break;
            // The label runs upwards beside its scale, no higher than the
            // plot: what does not fit is cut short with an ellipsis.
            p.save();
            // After the move to the plot's bottom and the turn of -90 degrees, x runs up the page,
            // so at counts the height already used.
            p.translate(x, m_model.plotRect.bottom);
            p.rotate(-90.0);
            const int room = m_model.plotRect.Height();
            int at = 0;
            for (const auto& part : ScaleLabel(*m_src.doc, m_groups, slot, m_model, m_opt.monochrome)) {
                const QString text = fm.elidedText(part.first, Qt::ElideRight, room - at);
                if (text.isEmpty()) break;
                p.setPen(part.second);
                p.drawText(QPoint(at, fm.ascent()), text);
                at += fm.horizontalAdvance(text);
                // A part cut short ends the label, so no later member follows an ellipsis.
                if (text != part.first) break;
            }
            p.restore();
            right = x - 2;
        }
        p.restore();
    }

    int PrintNotes(const std::vector<SessionSpan>& spans) {
        CTextPrinter tp;
        // The notes go on in the same document, on new portrait pages.
        if (!tp.StartOnPrintJob(m_printer, m_painter)) return 0;
        int number = 0;
        for (const SessionSpan& sp : spans) {
            const SessionRecord& s = *sp.session;
            // The span's sample range also picks the comment slots, since comments are indexed by
            // sample. Only records of kind 1 with a full head are printed, numbered from 1 across
            // all sessions.
            const int to = std::min(sp.to, int(s.comments.size()));
            for (int i = std::max(0, sp.from); i < to; ++i) {
                SampleComment* c = s.comments[size_t(i)].get();
                if (!c || c->block.size() < SampleComment::kHeadBytes || NoteRecord(*c).Kind() != 1) continue;
                // A heading is kept with the start of its text: with fewer than three lines left,
                // a new page comes first.
                if (tp.LinesLeft() < 3) tp.NewPage();
                tp.SetFontSize(100);
                tp.PrintText(FormatC(LoadString(kStrNoteNumber).c_str(), ++number) + " (" + GetSessionName(&s) + " " +
                                 FormatSampleTime(0, i) + ")",
                             true, true, false);
                tp.SetFontSize(80);
                tp.PrintText(c->Text(), false, false, false);
            }
        }
        return tp.PagesStarted();
    }

    QPrinter& m_printer;
    const LogPrintSource& m_src;
    const LogPrintOptions& m_opt;
    const PrintProgress& m_progress;
    QPainter m_painter;
    CLogGraphModel m_model;
    ScaleGroups m_groups;
    std::vector<int> m_scaleSlots;
    int m_scaleWidth = 0;
    QRect m_plot;
    bool m_allScales = true;
    std::string m_pendingComment;
};

} // namespace

LogPrintOptions& ProgramPrintOptions() {
    static LogPrintOptions options;
    return options;
}

int SamplesToPrintSeconds(int samples, bool end) {
    const double s = double(samples) * kSampleSeconds;
    // The 1e-9 stops float error from raising a whole second. Example: 2.4 seconds gives a start
    // of 2 and an end of 3, and 3.0000000001 stays 3.
    return int(end ? std::ceil(s - 1e-9) : std::floor(s));
}

int PrintSecondsToSamples(int seconds, bool end) {
    const double n = double(seconds) * 12.207031249999998;
    // Example: 2 seconds as a start gives 24 samples, and 5 seconds as an end gives 61. Negative
    // seconds give 0.
    return std::max(0, int(end ? n + 0.5 : n));
}

LogPrintResult PrintLog(QPrinter& printer, const LogPrintSource& src, const LogPrintOptions& options,
                        const PrintProgress& progress) {
    // Without a document nothing is begun, and the result reports started false.
    if (!src.doc) return {};
    LogPrintJob job(printer, src, options, progress);
    return job.Run();
}

bool PrintSinglePage(QPrinter& printer, SinglePageKind kind, const std::string& title, const QString& subtitle,
                     const std::function<void(QPainter&)>& draw, const std::vector<std::string>& info) {
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setDocName(QStringLiteral("MyPrintJob"));
    QPainter p;
    if (!p.begin(&printer)) {
        TellPrintNotStarted(printer);
        return false;
    }
    const double dx = printer.logicalDpiX(), dy = printer.logicalDpiY();
    // The area is one inch in from each side and 4 inches tall. Its top is 2 inches down for a
    // histogram and 1.25 inches for an X-Y plot.
    QRect area(int(dx), int((kind == SinglePageKind::Histogram ? 2.0 : 1.25) * dy), printer.width() - int(2 * dx),
               int(4.0 * dy));
    if (kind == SinglePageKind::XyPlot) {
        // An X-Y plot gets a square with the larger of the two sides.
        const int side = std::max(area.width(), area.height());
        area.setSize(QSize(side, side));
    }
    p.setFont(PrintFont("Arial", 12));
    const QFontMetrics f12 = p.fontMetrics();
    p.drawText(QPoint(int(dx), int(0.25 * dy) + f12.ascent()), FromCp1252(title));
    p.setFont(PrintFont("Arial", 10));
    const QFontMetrics f10 = p.fontMetrics();
    int y = int(0.25 * dy) + f12.height();
    p.drawText(QPoint(int(dx), y + f10.ascent()), subtitle);
    if (draw) {
        p.save();
        // The caller draws in 500 x 500 logical units mapped onto the area, whatever the printer's
        // resolution.
        p.setViewport(area);
        p.setWindow(0, 0, 500, 500);
        draw(p);
        p.restore();
    }
    // Labels right-aligned to the widest, each value one blank to the right.
    y = area.bottom() + f10.height() / 2 + (kind == SinglePageKind::XyPlot ? f10.height() / 2 : 0);
    int widest = 0;
    for (const std::string& line : info) widest = std::max(widest, f10.horizontalAdvance(FromCp1252(line.substr(0, line.find('\t')))));
    const int blank = f10.horizontalAdvance(QLatin1Char(' '));
    for (const std::string& line : info) {
        const size_t tab = line.find('\t');
        const QString label = FromCp1252(line.substr(0, tab));
        // Example: with labels "Min" and "Maximum", the right end of "Min" lines up with the right
        // end of "Maximum".
        p.drawText(QPoint(int(dx) + widest - f10.horizontalAdvance(label), y + f10.ascent()), label);
        if (tab != std::string::npos) p.drawText(QPoint(int(dx) + widest + blank, y + f10.ascent()), FromCp1252(line.substr(tab + 1)));
        y += f10.height();
    }
    // end reports whether the page could be finished.
    return p.end();
}

std::vector<std::string> InstalledPrinters() {
    std::vector<std::string> names;
    // The default printer is listed first and is skipped in the list that follows, so it is not
    // repeated.
    const QString preferred = QPrinterInfo::defaultPrinterName();
    if (!preferred.isEmpty()) names.push_back(preferred.toStdString());
    for (const QString& n : QPrinterInfo::availablePrinterNames())
        if (n != preferred) names.push_back(n.toStdString());
    return names;
}

std::unique_ptr<QPrinter> MakePrinter(const PrintTarget& target) {
    // Painting at the screen's resolution keeps the graph's pixel sizes (pens,
    // icons, bands) as the window has them; text is drawn in points.
    auto printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    // A PDF target ignores the printer name, copies and collate.
    if (!target.pdfPath.empty()) {
        printer->setOutputFormat(QPrinter::PdfFormat);
        printer->setOutputFileName(PathToQString(target.pdfPath));
        return printer;
    }
    if (!target.printer.empty()) printer->setPrinterName(QString::fromStdString(target.printer));
    // Copies below 1 become 1.
    printer->setCopyCount(std::max(1, target.copies));
    printer->setCollateCopies(target.collate);
    return printer;
}

void TellPrintedTo(const std::string& pdfPath) {
    // An empty path says nothing.
    if (!pdfPath.empty())
        ShowUnicodeMessage("No printer is installed: the print was saved as " + PathText(pdfPath), MsgButtons::Ok,
                           MsgIcon::Information);
}

void TellPrintNotStarted(const QPrinter& printer) {
    // A PDF that cannot be written is named, as every file that cannot be opened.
    const QString file = printer.outputFormat() == QPrinter::PdfFormat ? printer.outputFileName() : QString();
    if (file.isEmpty())
        ShowMessage("StartDoc failed");
    else
        ShowFileMessage(LoadString(kStrCantOpenFileSave), PathFromQString(file), MsgButtons::Ok, MsgIcon::Stop);
}

} // namespace tq
