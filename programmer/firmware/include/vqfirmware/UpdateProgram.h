#pragma once
// The upload dialog: "Programming Device..." (later "Verifying program..."),
// the percentage and a bar. The upload runs on its own thread, which only
// posts to this dialog; nothing ends the dialog but the thread's end (no
// Cancel, Escape and closing do nothing), and it shows the upload's error
// message (on this thread) first.

#include <QDialog>
#include <QRect>
#include <atomic>
#include <memory>
#include <thread>

#include "vqfirmware/FirmwareUpload.h"

class QLabel;

namespace vq {

// The second line of an upload's failure message once writing had begun.
extern const char* const kNoProgramLeft;

class CUpdateProgram : public QDialog {
public:
    // The upload must outlive the dialog's exec().
    CUpdateProgram(FirmwareUpload* upload, int port, QWidget* parent = nullptr);
    ~CUpdateProgram() override;

    // Starts the thread and runs modally until it has ended.
    int exec() override;
    // Escape and the window's close button: nothing while the upload runs.
    void reject() override;

    // Position in bytes of the current pass: "%d%c complete" and the bar.
    void ShowProgress(size_t position);
    void DrawProgressBar(int percent);
    int Percent() const { return m_percent; }
    // The result of the upload (FirmwareUpload::Run), once exec() returned.
    int Result() const { return m_result; }
    // A control's rectangle in the dialog's client coordinates.
    QRect GetItemClientRect(const QWidget* control) const;

    // Controls, for tests and screenshots: 1041 the state, 1042 the percentage.
    QLabel* Text(int id) const;
    QWidget* Bar() const;  // 1043

private:
    class ProgressBar;
    void FinishUpload(int result);

    FirmwareUpload* m_upload;
    int m_port;
    QLabel* m_state;
    QLabel* m_percentText;
    ProgressBar* m_bar;
    std::thread m_thread;
    std::atomic<int> m_postedPercent{-1};
    int m_percent = 0;
    int m_result = FirmwareUpload::kDone;
};

} // namespace vq
