#pragma once
// "Downloading Log...": shows how many data sets came from the meter and the
// time they represent while the download thread works, and lets the user
// cancel. It closes itself once the thread is done.

#include "acquisition/MeterDownload.h"

#include <QDialog>

#include <thread>

class QLabel;
class QPushButton;
class QTimer;

namespace tq {

class CMeterDownloadDlg : public QDialog {
    Q_OBJECT
public:
    CMeterDownloadDlg(CLogDocument& doc, MeterDownloadProgress& progress, QWidget* parent = nullptr);
    ~CMeterDownloadDlg() override;

    QLabel* countLabel() const { return m_count; }
    QLabel* timeLabel() const { return m_time; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;  // Cancel and Escape: the thread stops at its next page

private:
    void Poll();

    CLogDocument& m_doc;
    MeterDownloadProgress& m_progress;
    std::thread m_thread;
    QLabel* m_count;
    QLabel* m_time;
    QPushButton* m_cancel;
    QTimer* m_timer;
};

// The runner DownloadMeterLog uses in the program: the dialog, modal, over `parent`.
MeterDownloadRunner MeterDownloadDialogRunner(QWidget* parent);

} // namespace tq
