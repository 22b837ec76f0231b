/*
 * A modal progress dialog for a meter download. On first show it runs MeterLogDownloadThreadProc
 * on a thread with the document and the shared progress record. A timer then polls that record
 * every 100 ms to update the count and time labels. Cancel only sets the stop flag; the dialog
 * closes itself once the thread reports finished and has been joined.
 */
#include "MeterDownloadDlg.h"

#include "settings/LayoutHelpers.h"

#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace tq {

namespace {
constexpr int kPollMs = 100;
const char* const kCountText = "Data Sets downloaded";
}

CMeterDownloadDlg::CMeterDownloadDlg(CLogDocument& doc, MeterDownloadProgress& progress, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_progress(progress) {
    setWindowTitle(QStringLiteral("Downloading Log..."));
    setModal(true);
    m_count = new QLabel(this);
    m_time = new QLabel(this);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    auto* grid = new QGridLayout(this);
    grid->addWidget(m_count, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("representing:"), this), 1, 0);
    grid->addWidget(m_time, 1, 1);
    grid->addWidget(m_cancel, 2, 1, Qt::AlignRight);
    // Cancel goes through reject, which is overridden so that it does not close the dialog.
    connect(m_cancel, &QPushButton::clicked, this, &CMeterDownloadDlg::reject);
    m_timer = new QTimer(this);
    connect(m_timer, &QTimer::timeout, this, &CMeterDownloadDlg::Poll);
    // The flag is cleared before the thread starts, so a stop left over from an earlier run does
    // not end this one.
    m_progress.stop = false;
    // The labels are filled at once with whatever count is already recorded.
    Poll();
}

CMeterDownloadDlg::~CMeterDownloadDlg() {
    // Gone before the thread ended: it is told to stop and waited for, as it works on the document.
    if (!m_thread.joinable()) return;
    m_progress.stop = true;
    m_thread.join();
}

void CMeterDownloadDlg::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // showEvent can run more than once; a thread that has already started, or a download that has
    // finished, starts nothing new.
    if (m_thread.joinable() || m_progress.finished.load()) return;
    m_thread = std::thread([this] { MeterLogDownloadThreadProc(m_doc, m_progress); });
    m_timer->start(kPollMs);
}

void CMeterDownloadDlg::reject() {
    m_progress.stop = true;
    m_cancel->setEnabled(false);
}

void CMeterDownloadDlg::Poll() {
    const int n = m_progress.downloaded.load();
    m_count->setText(QStringLiteral("%1 %2").arg(n).arg(QLatin1String(kCountText)));
    m_time->setText(QString::fromStdString(FormatSampleTime(0, n)));
    if (!m_progress.finished.load()) return;
    m_timer->stop();
    // The thread is joined before done(), so it has finished with the document by the time exec
    // returns.
    if (m_thread.joinable()) m_thread.join();
    done(QDialog::Accepted);
}

MeterDownloadRunner MeterDownloadDialogRunner(QWidget* parent) {
    return [parent](CLogDocument& doc, MeterDownloadProgress& progress) {
        CMeterDownloadDlg dlg(doc, progress, parent);
        // exec blocks until Poll sees finished, so the destructor normally finds no thread left to
        // stop.
        dlg.exec();
    };
}

} // namespace tq
