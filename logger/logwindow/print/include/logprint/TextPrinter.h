#pragma once
// Running plain text onto printer pages: a print area with half-inch
// margins, paragraphs broken into lines that fit its width, new pages when
// the area is full, and the text that did not fit kept for the caller. Used
// for session comments and notes of the log print and for text listings.

#include <QFont>
#include <QRect>

#include <memory>
#include <string>

class QPainter;
class QPrinter;

namespace tq {

class CTextPrinter {
public:
    CTextPrinter();
    virtual ~CTextPrinter();
    CTextPrinter(const CTextPrinter&) = delete;
    CTextPrinter& operator=(const CTextPrinter&) = delete;

    // A portrait document of its own on the printer; false ("StartDoc failed"
    // was shown) when it cannot be started.
    bool StartOnPrinter(QPrinter& printer);
    // Goes on in a document somebody else holds: the next page is portrait.
    bool StartOnPrintJob(QPrinter& printer, QPainter& painter);
    // A region of a page somebody else opened: no pages of its own.
    void SetArea(QPainter& painter, const QRect& area);

    void NewPage();
    int LinesLeft() const;
    // Prints one paragraph (Windows-1252); an empty text prints nothing.
    void PrintText(const std::string& text, bool bold, bool italic, bool underline);
    void SetFontSize(int tenthsOfPoint) { m_fontTenths = tenthsOfPoint; }
    // No page may be started any more (the user stopped the job).
    void Stop() { m_stopped = true; }

    const std::string& Pending() const { return m_pending; }
    int PagesStarted() const { return m_pages; }
    const QRect& Area() const { return m_area; }

private:
    QFont Font(bool bold, bool italic, bool underline) const;
    int LineHeight(const QFont& f) const;
    void SetPrintArea();

    QPrinter* m_printer = nullptr;
    QPainter* m_painter = nullptr;
    std::unique_ptr<QPainter> m_own;
    bool m_borrowed = false;
    bool m_regionOnly = false;
    bool m_pageOpen = false;
    bool m_nextPageIsFirst = false;  // a new document comes with its first page
    bool m_stopped = false;
    int m_fontTenths = 100;
    QRect m_area;
    int m_free = 0;
    std::string m_pending;
    int m_pages = 0;
};

} // namespace tq
