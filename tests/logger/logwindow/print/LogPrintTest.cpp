// Log prints and running text printed to PDF offscreen and read back with
// pdftotext and pdfinfo: landscape pages, page labels, file name, session
// comments carried over, numbered notes, page counts of the ranges, a job
// stopped part-way, and text that cannot loop.

#include "logprint/LogPrint.h"
#include "logprint/TextPrinter.h"

#include "../GraphFixture.h"
#include "logwindow/GraphPens.h"
#include "platform/MessageSink.h"
#include "testsupport/TempDir.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <regex>

using namespace tq;
using namespace tq::test;

namespace {

// Prints a two-session log, a layout page, running text and a picture page to PDF files through
// QPrinter. It reads them back with the poppler tools pdftotext and pdfinfo to check page counts,
// orientation, headers, comments, numbered notes, word boxes and the stop of a job. Tests that
// read PDFs skip when those tools are missing. Run gathers a shell command's output, and the Pdf
// helpers parse it with regular expressions, giving -1, {0, 0} or no words when nothing matches.
// main makes the Qt application and the graph pens before any test.
bool HavePoppler() { return std::system("command -v pdftotext > /dev/null 2>&1 && command -v pdfinfo > /dev/null 2>&1") == 0; }

std::string Run(const std::string& cmd) {
    std::string out;
    // Output is read in 4096-byte chunks until the end. If the pipe cannot open, the result is
    // empty.
    if (FILE* f = popen(cmd.c_str(), "r")) {
        std::array<char, 4096> buf;
        size_t n;
        while ((n = fread(buf.data(), 1, buf.size(), f)) > 0) out.append(buf.data(), n);
        pclose(f);
    }
    return out;
}

// The text of a PDF with every run of blanks and line ends as one blank.
std::string PdfText(const std::string& pdf) {
    return std::regex_replace(Run("pdftotext -layout '" + pdf + "' - 2>/dev/null"), std::regex("\\s+"), " ");
}

int PdfPages(const std::string& pdf) {
    std::smatch m;
    const std::string info = Run("pdfinfo '" + pdf + "' 2>/dev/null");
    // The -1 for a failed or unmatched run can never equal a real page count, so the comparison
    // fails.
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

// Width and height in points of one page.
std::pair<double, double> PdfPageSize(const std::string& pdf, int page) {
    std::smatch m;
    // The -f and -l options limit pdfinfo to the one page, so the size line it prints is that
    // page's.
    const std::string info = Run("pdfinfo -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' 2>/dev/null");
    if (!std::regex_search(info, m, std::regex("size:\\s+([0-9.]+) x ([0-9.]+)"))) return {0, 0};
    return {std::stod(m[1]), std::stod(m[2])};
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one past each hit, so overlapping occurrences count too.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The words of one page with their boxes (points, y downwards).
struct WordBox {
    std::string word;
    double x0, y0, x1, y1;
    bool Overlaps(const WordBox& o) const {
        const double slack = 0.5;  // boxes of neighbouring words may touch
        // Boxes must overlap by more than the slack on both axes, so shared edges and rounding
        // slivers do not count.
        return x0 + slack < o.x1 && o.x0 + slack < x1 && y0 + slack < o.y1 && o.y0 + slack < y1;
    }
};
std::vector<WordBox> PdfWords(const std::string& pdf, int page) {
    const std::string n = std::to_string(page);
    const std::string html = Run("pdftotext -bbox -f " + n + " -l " + n + " '" + pdf + "' - 2>/dev/null");
    static const std::regex word(
        "<word xMin=\"([0-9.]+)\" yMin=\"([0-9.]+)\" xMax=\"([0-9.]+)\" yMax=\"([0-9.]+)\">([^<]*)</word>");
    std::vector<WordBox> out;
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it)
        out.push_back({(*it)[5], std::stod((*it)[1]), std::stod((*it)[2]), std::stod((*it)[3]), std::stod((*it)[4])});
    return out;
}

std::unique_ptr<QPrinter> PdfPrinter(const std::string& path) {
    auto p = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
    // With the PDF format and a file name set, the job writes straight to that file.
    p->setOutputFormat(QPrinter::PdfFormat);
    p->setOutputFileName(QString::fromStdString(path));
    return p;
}

// Two sessions of 250 and 120 samples; notes of both kinds in the first.
struct PrintLogFixture {
    GraphLog log;
    SessionRecord* first;
    SessionRecord* second;
    PrintLogFixture() {
        log.AddChannel(0, 0, 8000)->unit = "rpm";
        log.AddChannel(1, 10, 20, 1024, 0, 0, 255)->unit = "AFR";
        log.doc.filePath = "/logs/dyno-day.tql";
        first = log.AddSession(250, [](int slot, int i) { return (i * (slot + 3)) % 1024; });
        second = log.AddSession(120, [](int, int i) { return i * 5; });
        // Resizing to 250 makes indexes 30, 90 and 200 valid. Only kind 1 notes, at 30 and 200,
        // are expected in the note list.
        first->comments.resize(250);
        first->comments[30] = SampleComment::Make(1, "Knock heard here");
        first->comments[200] = SampleComment::Make(1, "Boost leak suspected");
        first->comments[90] = SampleComment::Make(2, "Picture only");
        // Longer than the comment area of one page.
        for (int i = 0; i < 150; ++i) first->comment += "Remark " + std::to_string(i) + ". ";
    }
    LogPrintSource Source(int shown) {
        LogPrintSource src;
        src.doc = &log.doc;
        src.current = first;
        // shownSamples is what the window shows across, and the timescale option prints that many
        // samples per page.
        src.shownSamples = shown;
        src.displayName = "dyno-day";
        return src;
    }
};

} // namespace

TEST(LogPrint, PagesHeaderCommentAndNumberedNotes) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
    PrintLogFixture f;
    tqtest::TempDir dir("logprint");
    const std::string pdf = dir / "all.pdf";
    LogPrintOptions opt;
    opt.range = PrintRange::AllSessions;
    opt.notes = true;
    opt.currentTimescale = true;
    auto printer = PdfPrinter(pdf);
    const LogPrintResult r = PrintLog(*printer, f.Source(100), opt);
    ASSERT_TRUE(r.started);
    // 250 samples at 100 a page, then 120: three pages and two; the notes after.
    EXPECT_EQ(r.pages, 5);
    EXPECT_EQ(r.notePages, 1);
    // Five log pages plus one note page. The log pages are landscape and the note page is
    // portrait.
    EXPECT_EQ(PdfPages(pdf), 6);
    const auto landscape = PdfPageSize(pdf, 1), portrait = PdfPageSize(pdf, 6);
    EXPECT_GT(landscape.first, landscape.second);
    EXPECT_LT(portrait.first, portrait.second);
    if (const char* keep = std::getenv("TQ_KEEP_PRINT")) QFile::copy(QString::fromStdString(pdf), QString::fromLatin1(keep));
    const std::string text = PdfText(pdf);
    // Each page label appears once. The file path and the unknown recording time head each of the
    // five log pages.
    for (int p = 1; p <= 5; ++p) EXPECT_EQ(Count(text, "Page " + std::to_string(p)), 1u) << p;
    EXPECT_EQ(Count(text, "/logs/dyno-day.tql"), 5u);
    EXPECT_EQ(Count(text, "Recorded: Unknown"), 5u);
    // Every Session Comment heading but one is a continuation, so the comment starts once and runs
    // onto later pages.
    EXPECT_EQ(Count(text, "Session Comment"), Count(text, "Session Comment cont...") + 1);
    EXPECT_GE(Count(text, "Session Comment cont..."), 1u);
    size_t at = 0;
    // Each remark is searched from the previous hit, so all 150 must appear and in order.
    for (int i = 0; i < 150; ++i) {
        at = text.find("Remark " + std::to_string(i) + ".", at);
        ASSERT_NE(at, std::string::npos) << "remark " << i;
    }
    // At 0.08192 s a sample, samples 30 and 200 give 2.4576 and 16.384 s, shown to two decimals.
    EXPECT_NE(text.find("Note 1 (Session 1 2.46 sec)"), std::string::npos);
    EXPECT_NE(text.find("Knock heard here"), std::string::npos);
    EXPECT_NE(text.find("Note 2 (Session 1 16.38 sec)"), std::string::npos);
    EXPECT_EQ(text.find("Picture only"), std::string::npos);  // only notes of the first kind are listed
    EXPECT_EQ(text.find("Note 3"), std::string::npos);
}

TEST(LogPrint, RangesGiveTheirPageCounts) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
    PrintLogFixture f;
    tqtest::TempDir dir("logprint");
    // "timescale": the window's samples a page; otherwise a page takes as
    // many samples as the window's time zoom (1 pixel a sample here) puts
    // across its plot, which holds the 250 samples of the first session.
    const struct {
        const char* name;
        PrintRange range;
        bool fit, timescale;
        int from, to, shown, pages;
    } cases[] = {
        {"current session", PrintRange::CurrentSession, false, true, 0, 0, 100, 3},
        {"current session at the window zoom", PrintRange::CurrentSession, false, false, 0, 0, 100, 1},
        {"fit into one page", PrintRange::AllSessions, true, false, 0, 0, 100, 1},
        {"all sessions at the window zoom", PrintRange::AllSessions, false, false, 0, 0, 100, 2},
        {"seconds 2..10", PrintRange::Seconds, false, true, 2, 10, 40, 3},  // samples 24..122
        {"from beyond the end", PrintRange::Seconds, false, true, 100, 200, 40, 1},
        {"what the window shows", PrintRange::Shown, false, false, 0, 0, 60, 1},
        {"nothing across the window", PrintRange::CurrentSession, false, true, 0, 0, 0, 1},
    };
    // For seconds 2..10 at 40 samples a page, samples 24..122 make 99 samples, which need three
    // pages.
    for (const auto& c : cases) {
        LogPrintOptions opt;
        opt.range = c.range;
        opt.fitOnePage = c.fit;
        opt.currentTimescale = c.timescale;
        opt.fromSeconds = c.from;
        opt.toSeconds = c.to;
        opt.notes = true;
        const std::string pdf = dir / (std::string(c.name) + ".pdf");
        auto printer = PdfPrinter(pdf);
        const LogPrintResult r = PrintLog(*printer, f.Source(c.shown), opt);
        EXPECT_EQ(r.pages, c.pages) << c.name;
        // The PDF holds the log pages plus any note pages.
        EXPECT_EQ(PdfPages(pdf), c.pages + r.notePages) << c.name;
        if (c.range == PrintRange::Seconds && c.from == 100) {
            // 100 s lies past the first session's 20.48 s, so no note falls in range.
            EXPECT_EQ(r.notePages, 0);
        }
    }
    // 250 samples are 20.48 s, which the false form cuts to 20 and the true form rounds up to 21.
    // 122 samples are 9.99424 s, which rounds up to 10.
    EXPECT_EQ(SamplesToPrintSeconds(250, false), 20);
    EXPECT_EQ(SamplesToPrintSeconds(250, true), 21);
    EXPECT_EQ(SamplesToPrintSeconds(122, true), 10);  // 9.99424 s
    // 2 s is 24.41 samples and gives 24. 10 s is 122.07 samples and gives 122.
    EXPECT_EQ(PrintSecondsToSamples(2, false), 24);
    EXPECT_EQ(PrintSecondsToSamples(10, true), 122);
}

TEST(LogPrint, PageLayoutKeepsTextApartAndTheGraphFillsThePage) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
    // Six inputs of one unit and range share a scale whose label is far
    // longer than the plot is high; the page shows the second minute.
    GraphLog log;
    log.doc.filePath = "/logs/egt.tql";
    log.AddChannel(0, 0, 8000)->unit = "rpm";
    for (int slot = 1; slot <= 6; ++slot) {
        CChannel* c = log.AddChannel(slot, 0, 1000, 1024, 0, uint8_t(40 * slot), 200);
        c->name = "Exhaust temperature cylinder " + std::to_string(slot);
        c->unit = "degC";
    }
    SessionRecord* s = log.AddSession(1000, [](int slot, int i) { return (i + 60 * slot) % 1024; });
    tqtest::TempDir dir("logprint");
    const std::string pdf = dir / "layout.pdf";
    LogPrintSource src;
    src.doc = &log.doc;
    src.current = s;
    src.displayName = "egt";
    LogPrintOptions opt;
    opt.range = PrintRange::Seconds;
    opt.fromSeconds = 60;
    opt.toSeconds = 80;
    // Seconds 60..80 are fitted to one page, so the axis shows minute:second times such as 1:05.
    opt.fitOnePage = true;
    auto printer = PdfPrinter(pdf);
    const LogPrintResult r = PrintLog(*printer, src, opt);
    ASSERT_EQ(r.pages, 1);
    if (const char* keep = std::getenv("TQ_KEEP_LAYOUT")) QFile::copy(QString::fromStdString(pdf), QString::fromLatin1(keep));

    const std::vector<WordBox> words = PdfWords(pdf, 1);
    ASSERT_GT(words.size(), 20u);
    const WordBox* page = nullptr;
    bool unit = false, minutes = false;
    for (const WordBox& w : words) {
        // Page marks the header, whose bottom the shared label must stay below. The words sec and
        // 1:05 show the unit and the minute format.
        if (w.word == "Page") page = &w;
        unit = unit || w.word == "sec";
        minutes = minutes || w.word == "1:05";
    }
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(unit);
    EXPECT_TRUE(minutes);  // seconds in two digits after the minutes
    // Every pair of words is compared, so any two texts drawn over each other fail with both words
    // named.
    for (size_t i = 0; i < words.size(); ++i) {
        for (size_t k = i + 1; k < words.size(); ++k)
            EXPECT_FALSE(words[i].Overlaps(words[k])) << words[i].word << " over " << words[k].word;
        // The shared scale's label stays below the header.
        if (words[i].word.find("cylinder") != std::string::npos || words[i].word.find("Exhaust") != std::string::npos) {
            EXPECT_GT(words[i].y0, page->y1) << words[i].word;
        }
    }
    // Without a session comment the traces take the page below the header.
    EXPECT_GT(r.plot.width(), r.page.width() * 3 / 4);
    EXPECT_GT(r.plot.height(), r.page.height() * 7 / 10) << r.plot.height() << " of " << r.page.height();
}

TEST(LogPrint, StopPrintingAbortsTheJob) {
    PrintLogFixture f;
    tqtest::TempDir dir("logprint");
    const std::string pdf = dir / "stopped.pdf";
    LogPrintOptions opt;
    opt.range = PrintRange::AllSessions;
    opt.notes = true;
    opt.currentTimescale = true;
    auto printer = PdfPrinter(pdf);
    PrintProgress progress;
    std::vector<int> seen;
    // The callback gets the page and session about to print and returns whether to go on. Page 1
    // goes on and page 2 stops, recorded as 11 and 21.
    progress.page = [&](int page, int session) {
        seen.push_back(page * 10 + session);
        return page < 2;
    };
    const LogPrintResult r = PrintLog(*printer, f.Source(100), opt, progress);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.pages, 2);
    EXPECT_EQ(seen, (std::vector<int>{11, 21}));
    // The stopped job is aborted, so no PDF is left even though two pages were begun.
    EXPECT_FALSE(QFile::exists(QString::fromStdString(pdf)));
}

TEST(TextPrinter, BreaksLongTextAcrossPagesAndNeverLoops) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
    tqtest::TempDir dir("textprint");
    const std::string pdf = dir / "text.pdf";
    auto printer = PdfPrinter(pdf);
    std::string paragraph;
    for (int i = 0; i < 1500; ++i) paragraph += "word" + std::to_string(i) + " ";
    // The 5000-letter word has no blank to break at and must be cut where lines end. A and Z mark
    // its two ends.
    std::string longWord(5000, 'x');
    longWord[0] = 'A';
    longWord[4999] = 'Z';
    int pages = 0;
    {
        // The inner block ends tp before the PDF is read back.
        CTextPrinter tp;
        ASSERT_TRUE(tp.StartOnPrinter(*printer));
        // Empty text before any page starts no page.
        tp.PrintText("", false, false, false);
        EXPECT_EQ(tp.PagesStarted(), 0);
        tp.NewPage();
        const int fresh = tp.LinesLeft();
        // A fresh page holds as many lines as whole font heights fit in its area.
        EXPECT_EQ(fresh, tp.Area().height() / QFontMetrics(QFont("Ariel", 10), printer.get()).height());
        tp.PrintText(paragraph, false, false, false);
        tp.PrintText(longWord, true, false, false);
        EXPECT_EQ(tp.Pending(), "");
        pages = tp.PagesStarted();
    }
    EXPECT_GE(pages, 3);
    EXPECT_EQ(PdfPages(pdf), pages);
    const std::string text = PdfText(pdf);
    // Every word whole and in order, the long one cut only where a line ends.
    size_t at = 0;
    for (int i = 0; i < 1500; ++i) {
        const std::string word = "word" + std::to_string(i);
        at = text.find(word, at);
        ASSERT_NE(at, std::string::npos) << i;
        at += word.size();
        // A digit after the match would mean word1 was found inside word10.
        ASSERT_FALSE(std::isdigit(static_cast<unsigned char>(text[at]))) << i;
    }
    std::string xs;
    // Only x, A and Z are kept after the last word, so line breaks inside the long word do not
    // matter, and the letters must rebuild it exactly.
    for (char c : text.substr(at))
        if (c == 'x' || c == 'A' || c == 'Z') xs += c;
    EXPECT_EQ(xs.size(), longWord.size());
    EXPECT_TRUE(xs == longWord);
}

TEST(SinglePagePrint, TitleDrawingAndAlignedInfo) {
    if (!HavePoppler()) GTEST_SKIP() << "poppler-utils are not installed";
    tqtest::TempDir dir("singlepage");
    const std::string pdf = dir / "hist.pdf";
    auto printer = PdfPrinter(pdf);
    QRect window;
    // The drawing callback sees a 500 by 500 logical window. The tab in each info line reads back
    // as one blank.
    const bool ok = PrintSinglePage(*printer, SinglePageKind::Histogram, "AFR histogram", "street.log, session 1",
                                    [&](QPainter& p) {
                                        window = p.window();
                                        p.drawText(QPoint(250, 250), QStringLiteral("middle"));
                                    },
                                    {"Average\t13.20", "Number pts\t4096"});
    ASSERT_TRUE(ok);
    EXPECT_EQ(window, QRect(0, 0, 500, 500));
    EXPECT_EQ(PdfPages(pdf), 1);
    const auto size = PdfPageSize(pdf, 1);
    EXPECT_LT(size.first, size.second);
    const std::string text = PdfText(pdf);
    for (const char* want : {"AFR histogram", "street.log, session 1", "middle", "Average 13.20", "Number pts 4096"})
        EXPECT_NE(text.find(want), std::string::npos) << want;
}

TEST(TextPrinter, ARegionKeepsWhatDidNotFit) {
    QImage img(400, 200, QImage::Format_RGB32);
    QPainter p(&img);
    CTextPrinter tp;
    // A 60-pixel region holds only a few lines of the 1000-character text.
    tp.SetArea(p, QRect(0, 0, 400, 60));
    std::string text;
    for (int i = 0; i < 200; ++i) text += "more ";
    tp.PrintText(text, false, false, false);
    ASSERT_FALSE(tp.Pending().empty());
    EXPECT_LT(tp.Pending().size(), text.size());
    // What did not fit is the text's exact tail and starts on a whole word.
    EXPECT_EQ(text.substr(text.size() - tp.Pending().size()), tp.Pending());
    EXPECT_EQ(tp.Pending().substr(0, 4), "more");
}

int main(int argc, char** argv) {
    // The application must exist before any printer, font or pen. The pens are made once for all
    // tests and freed after them.
    QGuiApplication app(argc, argv);
    CreateGraphPens();
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    DeleteGraphPens();
    return rc;
}
