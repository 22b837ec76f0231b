#pragma once
// Printing a log: landscape pages that each show a stretch of a session as
// the window does (header, traces with their scales and time axis, the bit
// strip, numbered note icons, the session comment, a page number), then
// optionally the session notes as text. Also the one-page print of the
// histogram and X-Y plot windows, and the printer or PDF file a print goes to.

#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QPainter;
class QPrinter;

namespace tq {

class CLogDocument;
class CLogGraphModel;
struct SessionRecord;

enum class PrintRange { AllSessions = 0, CurrentSession = 1, Seconds = 2, Shown = 3 };

// Kept for the whole run of the program; the print dialog edits them.
struct LogPrintOptions {
    bool monochrome = false;
    bool notes = false;
    bool scalesOnAllPages = false;
    bool allInputsLaterSessions = false;
    bool currentTimescale = false;
    bool fitOnePage = false;
    PrintRange range = PrintRange::Shown;
    int fromSeconds = 0;
    int toSeconds = 0;
};
LogPrintOptions& ProgramPrintOptions();

// Whole seconds of a sample count: a start drops its fraction, an end is
// raised to the next whole second.
int SamplesToPrintSeconds(int samples, bool end);
// Samples of whole seconds: truncated for a start, rounded for an end.
int PrintSecondsToSamples(int seconds, bool end);

// What the window lends the job.
struct LogPrintSource {
    CLogDocument* doc = nullptr;
    SessionRecord* current = nullptr;
    const CLogGraphModel* view = nullptr;  // zoom, offsets, first sample (none: whole sessions)
    int shownSamples = 0;                  // samples across the window's plot
    std::string displayName;               // the log's name, also the document's
};

// Called before each page; false stops the job after the page being printed.
struct PrintProgress {
    std::function<bool(int page, int session)> page;
};

struct LogPrintResult {
    bool started = false;
    bool cancelled = false;
    int pages = 0;
    int notePages = 0;
    int samplesPerPage = 0;  // of the last page
    QRect plot;              // where the last page's traces went, in page pixels
    QSize page;              // the last page's printable size in pixels
};

LogPrintResult PrintLog(QPrinter& printer, const LogPrintSource& src, const LogPrintOptions& options,
                        const PrintProgress& progress = {});

// One portrait page: title and subtitle at the top, `draw` into the area
// (mapped to 500 x 500 units), the info lines below it ("label\tvalue").
enum class SinglePageKind { Histogram, XyPlot };
bool PrintSinglePage(QPrinter& printer, SinglePageKind kind, const std::string& title, const QString& subtitle,
                     const std::function<void(QPainter&)>& draw, const std::vector<std::string>& info);

// Where a print goes: an installed printer with its copies, or a PDF file.
struct PrintTarget {
    std::string printer;  // empty: the system's default printer
    int copies = 1;
    bool collate = false;
    std::string pdfPath;  // set: the print goes to this PDF file instead
};
// The installed printers, the default one first.
std::vector<std::string> InstalledPrinters();
std::unique_ptr<QPrinter> MakePrinter(const PrintTarget& target);

// Tells the user where a PDF print went.
void TellPrintedTo(const std::string& pdfPath);
// The message for a print that could not start; a PDF file is named.
void TellPrintNotStarted(const QPrinter& printer);

} // namespace tq
