/*
 * Implements the small file dialogs and the path splitter they share. The writing dialog shows
 * itself on construction and pumps events whenever its name changes. The overwrite dialog ends
 * exec() with one of its Answer codes. The progress dialog serves as a FileProgress for work
 * running on the GUI thread. The caller calls Prepare, then SetProgress and SetSession per step,
 * and polls StopRequested. Cancel or closing the window sets that flag.
 */
#include "fileswidgets/FileDialogs.h"

#include "platform/Cp1252Qt.h"
#include "platform/FilePathQt.h"
#include "platform/StringTable.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tq {

namespace {
constexpr int kTitleLoading = 1133;
constexpr int kTitleSaving = 1134;

// Index of the last separator at position 1 or later; -1 when none.
long LastSeparator(const std::string& path) {
    // Scans from the end down to index 1, so a separator at index 0 is never found. For
    // "C:\logs\a.tq" it returns 7, giving folder "C:\logs" and name "a.tq"; "/x" gives -1, folder
    // "/x" and an empty name.
    for (size_t i = path.size(); i-- > 1;)
        if (path[i] == '\\' || path[i] == '/') return long(i);
    return -1;
}
} // namespace

void SplitFilePath(const std::string& path, std::string* folder, std::string* name) {
    long at = LastSeparator(path);
    if (folder) *folder = at < 0 ? path : path.substr(0, size_t(at));
    if (name) *name = at < 0 ? std::string() : path.substr(size_t(at) + 1);
}

CWritingFileDlg::CWritingFileDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Writing File"));
    setModal(false);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Writing File:"), this));
    m_name = new QLabel(this);
    m_name->setObjectName(QStringLiteral("static1357"));
    m_name->setMinimumWidth(240);
    layout->addWidget(m_name);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    show();
    raise();
}

void CWritingFileDlg::SetFileName(const std::string& path) {
    long at = LastSeparator(path);
    // A name without a separator leaves the previous text shown.
    if (at < 0) return;
    m_name->setText(PathToQString(path.substr(size_t(at) + 1)));
    // Lets the label repaint while the write holds the thread.
    QCoreApplication::processEvents();
}

QString CWritingFileDlg::FileNameText() const { return m_name->text(); }

CFileExistsDlg::CFileExistsDlg(const std::string& path, QWidget* parent) : QDialog(parent) {
    SplitFilePath(path, &m_folder, &m_fileName);
    setWindowTitle(QStringLiteral("File exists already"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("The File:"), this));
    auto* name = new QLabel(PathToQString(m_fileName), this);
    name->setObjectName(QStringLiteral("static1355"));
    layout->addWidget(name);
    layout->addWidget(new QLabel(QStringLiteral("Exists already at location:"), this));
    auto* folder = new QLabel(PathToQString(m_folder), this);
    folder->setObjectName(QStringLiteral("static1356"));
    layout->addWidget(folder);
    layout->addWidget(new QLabel(QStringLiteral("Would you like to overwrite it?"), this));
    auto* buttons = new QHBoxLayout;
    const struct {
        const char* text;
        int code;
    } answers[] = {{"Yes", Yes}, {"Yes to All", YesToAll}, {"No", No}, {"Cancel", Cancel}};
    for (const auto& a : answers) {
        auto* b = new QPushButton(QString::fromLatin1(a.text), this);
        b->setObjectName(QStringLiteral("button%1").arg(a.code));
        const int code = a.code;
        // `code` is captured by value, so exec() returns that button's Answer value.
        connect(b, &QPushButton::clicked, this, [this, code] { done(code); });
        buttons->addWidget(b);
    }
    layout->addLayout(buttons);
}

void ProgressBarPane::SetFraction(int done, int total) {
    m_done = done;
    m_total = total;
    // repaint rather than update paints at once, since the caller's loop keeps the event loop from
    // running.
    repaint();
}

void ProgressBarPane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect outer = rect();
    p.fillRect(outer, Qt::black);
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    p.fillRect(inner, Qt::white);
    // Only the frame and white interior are drawn when the total or done count is zero or less.
    if (m_total > 0 && m_done > 0) {
        // Done is clamped to total, and the product is widened to avoid int overflow. Example:
        // done 3, total 4 and inner width 238 give 714 / 4 = 178 pixels of blue.
        long long w = (long long)std::min(m_done, m_total) * inner.width() / m_total;
        p.fillRect(QRect(inner.left(), inner.top(), int(w), inner.height()), Qt::blue);
    }
}

CLoadingLogDlg::CLoadingLogDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(FromCp1252(LoadString(kTitleLoading)));
    auto* layout = new QGridLayout(this);
    m_bar = new ProgressBarPane(this);
    m_bar->setObjectName(QStringLiteral("static1110"));
    m_bar->setMinimumSize(240, 18);
    layout->addWidget(m_bar, 0, 0, 1, 3);
    layout->addWidget(new QLabel(QStringLiteral("Session:"), this), 1, 0);
    m_session = new QLabel(this);
    m_session->setObjectName(QStringLiteral("static1100"));
    layout->addWidget(m_session, 1, 1);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("button1080"));
    layout->addWidget(m_cancel, 1, 2);
    // Only sets the flag; the work stops when its loop next polls StopRequested.
    connect(m_cancel, &QPushButton::clicked, this, [this] { stopRequested = 1; });
}

void CLoadingLogDlg::Prepare(int t, bool s, bool c) {
    total = t;
    saving = s ? 1 : 0;
    cancelAllowed = c ? 1 : 0;
    setWindowTitle(FromCp1252(LoadString(saving ? kTitleSaving : kTitleLoading)));
    // Hiding Cancel does not stop closeEvent from setting stopRequested.
    m_cancel->setVisible(cancelAllowed != 0);
    m_bar->SetFraction(0, total);
    // The work runs on this thread: the dialog shows before the first step.
    show();
    raise();
    QCoreApplication::processEvents();
}

void CLoadingLogDlg::SetProgress(int done) {
    m_bar->SetFraction(done, total);
    // Lets the Cancel button be seen between steps of the caller's loop.
    QCoreApplication::processEvents();
}

void CLoadingLogDlg::SetSession(int n) { m_session->setText(QString::number(n)); }

QString CLoadingLogDlg::SessionText() const { return m_session->text(); }

void CLoadingLogDlg::closeEvent(QCloseEvent* e) {
    // Closing the window counts as a stop request.
    stopRequested = 1;
    QDialog::closeEvent(e);
}

} // namespace tq
