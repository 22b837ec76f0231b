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
#include <QTextDocumentFragment>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QTextTable>
#include <QUrl>
#include <algorithm>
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

// The table row a block lies in; a table's heading row goes with the row
// under it, so that a table never starts with its headings alone.
struct Row {
    QTextTable* table = nullptr;
    int first = 0, last = 0;  // rows
};

Row RowOf(const QTextBlock& b) {
    QTextTable* table = QTextCursor(b).currentTable();
    if (!table) return {};
    const int row = table->cellAt(b.position()).row();
    return {table, row, row == 0 && table->rows() > 1 ? 1 : row};
}

// The first and last block of a cell.
QTextBlock FirstBlock(const QTextTableCell& cell) { return cell.firstCursorPosition().block(); }
QTextBlock LastBlock(const QTextTableCell& cell) { return cell.lastCursorPosition().block(); }

// Whether a block starts a page: by its own break, or as the first of a
// table that breaks before it.
bool BreaksBefore(const QTextBlock& b) {
    if (b.blockFormat().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore) return true;
    const QTextTable* table = QTextCursor(b).currentTable();
    return table && FirstBlock(table->cellAt(0, 0)) == b &&
           (table->format().pageBreakPolicy() & QTextFormat::PageBreak_AlwaysBefore);
}

// A code block's lines may come as blocks of their own, and a table row's
// cells are blocks of their own: each stays one piece.
QTextBlock LastOfPiece(QTextBlock b) {
    if (const Row row = RowOf(b); row.table) return LastBlock(row.table->cellAt(row.last, row.table->columns() - 1));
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
        qreal top = TextTop(b, layout), bottom = TextBottom(last, layout);
        if (const Row row = RowOf(b); row.table) {
            // Cells are laid out one by one: a row is split when any of its
            // cells reaches another page than the others.
            for (int r = row.first; r <= row.last; ++r)
                for (int c = 0; c < row.table->columns(); ++c) {
                    const QTextTableCell cell = row.table->cellAt(r, c);
                    top = std::min(top, TextTop(FirstBlock(cell), layout));
                    bottom = std::max(bottom, TextBottom(LastBlock(cell), layout));
                }
        }
        if (PageAt(paged, bottom - 0.5) != PageAt(paged, top) && bottom - top < pageText) {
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

// A table starts a page at a row: the first row takes the whole table
// there; a later one ends the table above it and goes on in a table of its
// own, so that no row is left stretched to the page's foot.
void StartPageAtRow(QTextDocument& doc, QTextTable& table, int row) {
    QTextTable* moved = &table;
    if (row > 0) {
        const int rows = table.rows(), columns = table.columns();
        QTextCursor rest(&doc);
        rest.setPosition(table.cellAt(row, 0).firstPosition());
        rest.setPosition(table.cellAt(rows - 1, columns - 1).lastPosition(), QTextCursor::KeepAnchor);
        const QTextDocumentFragment below = rest.selection();
        table.removeRows(row, rows - row);
        // A table is always followed by a block: the rows go in there.
        QTextCursor after(&doc);
        after.setPosition(table.lastPosition() + 1);
        const QTextBlock before = after.block();
        after.insertFragment(below);
        moved = nullptr;
        for (QTextBlock b = before; b.isValid() && !moved; b = b.next()) moved = QTextCursor(b).currentTable();
        if (!moved) return;
    }
    QTextTableFormat f = moved->format();
    f.setPageBreakPolicy(f.pageBreakPolicy() | QTextFormat::PageBreak_AlwaysBefore);
    moved->setFormat(f);
}

// A heading stays with at least two lines of its text, and no piece shorter
// than a page is split: the block found goes to the next page. One block is
// moved at a time, since each move shifts everything after it.
void KeepTogether(QTextDocument& doc, QPagedPaintDevice& device) {
    for (int moved = 0; moved < doc.blockCount(); ++moved) {
        const int at = FirstToMove(*PagedLikePrint(doc, device));
        if (at < 0) return;
        const QTextBlock block = doc.findBlockByNumber(at);
        if (const Row row = RowOf(block); row.table) {
            StartPageAtRow(doc, *row.table, row.first);
            continue;
        }
        QTextCursor c(block);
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
