// manualpdf SOURCE.md OUTPUT.pdf
// Lays out the manual's Markdown text and prints it to a PDF. Runs at build
// time, so it needs no display: without a platform named it takes the
// offscreen one. Pictures are looked up beside the source; each is drawn at
// most a text column wide.
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPdfWriter>
#include <QScreen>
#include <QAbstractTextDocumentLayout>
#include <QTextFrame>
#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr qreal kMaxPictureWidth = 440; // points of the text column, at the document's resolution

bool Fail(const char* what, const QString& path) {
    std::fprintf(stderr, "manualpdf: %s: %s\n", what, qPrintable(path));
    return false;
}

// Loads every picture the text names and keeps it no wider than the column.
bool PlacePictures(QTextDocument& doc, const QString& folder) {
    struct Found {
        int position, length;
        QTextImageFormat format;
    };
    std::vector<Found> found;
    for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            if (f.isValid() && f.charFormat().isImageFormat())
                found.push_back({f.position(), f.length(), f.charFormat().toImageFormat()});
        }
    for (Found& f : found) {
        const QString name = f.format.name();
        const QImage picture(folder + "/" + name);
        if (picture.isNull()) return Fail("picture missing or unreadable", folder + "/" + name);
        doc.addResource(QTextDocument::ImageResource, QUrl(name), picture);
        const qreal scale = std::min<qreal>(1.0, kMaxPictureWidth / picture.width());
        f.format.setWidth(picture.width() * scale);
        f.format.setHeight(picture.height() * scale);
        QTextCursor c(&doc);
        c.setPosition(f.position);
        c.setPosition(f.position + f.length, QTextCursor::KeepAnchor);
        c.setCharFormat(f.format);
    }
    return true;
}

// Formulas and file contents stand out: code in a fixed-pitch face, code
// blocks on a light ground, so that they read as what the user types.
void MarkCode(QTextDocument& doc) {
    for (QTextBlock b = doc.begin(); b != doc.end(); b = b.next()) {
        QTextCursor c(b);
        if (b.blockFormat().hasProperty(QTextFormat::BlockCodeFence)) {
            QTextBlockFormat f = b.blockFormat();
            f.setBackground(QColor(238, 238, 238));
            f.setLeftMargin(12);
            c.setBlockFormat(f);
        }
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            // The Markdown reader gives code the platform's fixed font, which
            // the offscreen platform does not have; code is what it gave a family.
            if (!fragment.isValid() || !fragment.charFormat().hasProperty(QTextFormat::FontFamily)) continue;
            QTextCharFormat f;
            f.setFontFamily(QStringLiteral("DejaVu Sans Mono"));
            f.setFontFamilies({QStringLiteral("DejaVu Sans Mono")}); // the list wins over the family
            c.setPosition(fragment.position());
            c.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
            c.mergeCharFormat(f);
        }
    }
}

// QTextDocument::print lays out a copy of the document on the device's
// page, inside margins of 2 cm given at the screen's resolution. The same is
// done here to see where the pages break.
std::unique_ptr<QTextDocument> PagedLikePrint(const QTextDocument& doc, QPagedPaintDevice& device) {
    std::unique_ptr<QTextDocument> paged(doc.clone());
    paged->documentLayout()->setPaintDevice(&device);
    const QScreen* screen = QGuiApplication::primaryScreen();
    const qreal dpiX = screen ? qRound(screen->logicalDotsPerInchX()) : 100;
    const qreal dpiY = screen ? qRound(screen->logicalDotsPerInchY()) : 100;
    QTextFrameFormat frame = paged->rootFrame()->frameFormat();
    frame.setLeftMargin(int((2 / 2.54) * dpiX));
    frame.setRightMargin(int((2 / 2.54) * dpiX));
    frame.setTopMargin(int((2 / 2.54) * dpiY));
    frame.setBottomMargin(int((2 / 2.54) * dpiY));
    paged->rootFrame()->setFrameFormat(frame);
    paged->setPageSize(QSizeF(device.width(), device.height()));
    return paged;
}

// The page a point of a paged document's layout lies on.
int PageAt(const QTextDocument& paged, qreal y) { return int(std::floor(y / paged.pageSize().height())); }

bool IsCode(const QTextBlock& b) { return b.blockFormat().hasProperty(QTextFormat::BlockCodeFence); }

bool BreaksBefore(const QTextBlock& b) {
    return b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore;
}

// A code block's lines may come as blocks of their own: they stay one piece.
QTextBlock LastOfPiece(QTextBlock b) {
    if (!IsCode(b)) return b;
    while (b.next().isValid() && IsCode(b.next()) && !BreaksBefore(b.next())) b = b.next();
    return b;
}

// Top and bottom of a block's text lines; a block drawn on a ground of its
// own (code) spans its whole box, or the ground would reach the next page
// without its text.
qreal TextTop(const QTextBlock& b, const QAbstractTextDocumentLayout& layout) {
    const QRectF box = layout.blockBoundingRect(b);
    if (b.blockFormat().hasProperty(QTextFormat::BackgroundBrush) || b.layout()->lineCount() == 0) return box.top();
    return box.top() + b.layout()->lineAt(0).y();
}

qreal TextBottom(const QTextBlock& b, const QAbstractTextDocumentLayout& layout) {
    const QRectF box = layout.blockBoundingRect(b);
    const int lines = b.layout()->lineCount();
    if (b.blockFormat().hasProperty(QTextFormat::BackgroundBrush) || lines == 0) return box.bottom();
    const QTextLine last = b.layout()->lineAt(lines - 1);
    return box.top() + last.y() + last.height();
}

// The tops of the first `count` text lines after a block, as far as there are.
std::vector<qreal> LineTopsAfter(const QTextBlock& heading, const QAbstractTextDocumentLayout& layout, int count) {
    std::vector<qreal> tops;
    for (QTextBlock b = heading.next(); b.isValid() && int(tops.size()) < count; b = b.next())
        for (int i = 0; i < b.layout()->lineCount() && int(tops.size()) < count; ++i)
            tops.push_back(layout.blockBoundingRect(b).top() + b.layout()->lineAt(i).y());
    return tops;
}

// The first block that must start a new page, or -1: a heading whose first
// two lines of text are not on its page, or a piece shorter than a page
// (a paragraph, a list entry, a code block, a picture) that runs over a page
// break. What already starts a page and still does not fit stays.
int FirstToMove(const QTextDocument& paged) {
    const QAbstractTextDocumentLayout& layout = *paged.documentLayout();
    const QTextFrameFormat frame = paged.rootFrame()->frameFormat();
    const qreal pageText = paged.pageSize().height() - frame.topMargin() - frame.bottomMargin();
    for (QTextBlock b = paged.begin().next(); b.isValid(); b = b.next()) {
        if (BreaksBefore(b)) {
            b = LastOfPiece(b);
            continue;
        }
        const int page = PageAt(paged, TextTop(b, layout));
        if (b.blockFormat().headingLevel() > 0) {
            for (qreal top : LineTopsAfter(b, layout, 2))
                if (PageAt(paged, top) != page) return b.blockNumber();
            continue;
        }
        const QTextBlock last = LastOfPiece(b);
        const qreal bottom = TextBottom(last, layout);
        if (PageAt(paged, bottom - 0.5) != page && bottom - TextTop(b, layout) < pageText) {
            // The headings right above it go with it.
            QTextBlock first = b;
            while (first.previous().isValid() && first.previous().blockFormat().headingLevel() > 0 &&
                   !BreaksBefore(first))
                first = first.previous();
            if (!BreaksBefore(first)) return first.blockNumber();
        }
        b = last;
    }
    return -1;
}

// A heading stays with at least two lines of its text, and no piece shorter
// than a page is split: the block found goes to the next page. One block is
// moved at a time, since each move shifts everything after it.
void KeepTogether(QTextDocument& doc, QPagedPaintDevice& device) {
    for (int moved = 0; moved < doc.blockCount(); ++moved) {
        const int at = FirstToMove(*PagedLikePrint(doc, device));
        if (at < 0) return;
        QTextCursor c(doc.findBlockByNumber(at));
        QTextBlockFormat f = c.blockFormat();
        f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
        c.setBlockFormat(f);
    }
}

bool Render(const QString& sourcePath, const QString& outputPath) {
    QFile source(sourcePath);
    if (!source.open(QIODevice::ReadOnly)) return Fail("cannot read", sourcePath);
    QTextDocument doc;
    doc.setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 10));
    doc.setMarkdown(QString::fromUtf8(source.readAll()));
    if (!PlacePictures(doc, QFileInfo(sourcePath).absolutePath())) return false;
    MarkCode(doc);

    // Written under a temporary name: an interrupted build leaves no half manual.
    const QString temporary = outputPath + ".part";
    {
        QPdfWriter pdf(temporary);
        pdf.setTitle(QStringLiteral("Trakmere3 Manual"));
        pdf.setCreator(QStringLiteral("Trakmere3"));
        pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 18, 18, 18),
                                      QPageLayout::Millimeter));
        KeepTogether(doc, pdf);
        doc.print(&pdf);
    }
    QFile::remove(outputPath);
    if (!QFile::rename(temporary, outputPath)) return Fail("cannot write", outputPath);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: manualpdf SOURCE.md OUTPUT.pdf\n");
        return 2;
    }
    return Render(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])) ? 0 : 1;
}
