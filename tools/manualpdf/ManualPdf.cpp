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
#include <QColor>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <QUrl>
#include <cstdio>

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
