/*
 * Shows an upload's progress in a modal dialog while FirmwareUpload::Run works on its own thread.
 * The constructor installs observer callbacks that run on that thread and only queue work onto the
 * dialog's thread. exec starts the thread and enters the event loop. The thread's last queued
 * call, FinishUpload, joins it, reports any error and closes the dialog. The dialog cannot be
 * dismissed while the thread runs.
 */
#include "vqfirmware/UpdateProgram.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <string>

#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "vqfirmware/FirmwareFile.h"

namespace vq {

const char* const kNoProgramLeft = "The device has no working program now. Upload the firmware file again.";

class CUpdateProgram::ProgressBar : public QWidget {
public:
    explicit ProgressBar(QWidget* parent) : QWidget(parent) { setMinimumSize(320, 22); }
    int percent = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setPen(Qt::black);
        p.drawRect(rect().adjusted(0, 0, -1, -1));
        const QRect inner = rect().adjusted(1, 1, -1, -1);
        // The filled width is proportional to the percent: an inner width of 318 at 50% fills 159
        // pixels.
        const int filled = inner.width() * percent / 100;
        if (filled > 0) p.fillRect(QRect(inner.left(), inner.top(), filled, inner.height()), QColor(0, 0, 255));
        // At 100% the fill covers the whole inner area, so no white is drawn.
        if (percent < 100)
            p.fillRect(QRect(inner.left() + filled, inner.top(), inner.width() - filled, inner.height()), Qt::white);
    }
};

CUpdateProgram::CUpdateProgram(FirmwareUpload* upload, int port, QWidget* parent)
    : QDialog(parent), m_upload(upload), m_port(port) {
    // Named after the button that started it; no close button to offer.
    setWindowTitle(QStringLiteral("Update Firmware"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    auto* layout = new QVBoxLayout(this);
    m_state = new QLabel(QStringLiteral("Programming Device..."), this);
    m_percentText = new QLabel(this);
    m_bar = new ProgressBar(this);
    m_state->setObjectName("text1041");
    m_percentText->setObjectName("text1042");
    layout->addWidget(m_state);
    layout->addWidget(m_percentText);
    layout->addWidget(m_bar);
    ShowProgress(0);

    // The thread only posts; the widgets change here.
    UploadObserver observer = m_upload->Observer();
    observer.progress = [this](size_t done, size_t total) {
        // Posts only when the whole-number percent changes, so frequent reports queue at most one
        // update per percent. A zero total counts as 100.
        const int percent = total ? int(std::min<size_t>(100, done * 100 / total)) : 100;
        if (m_postedPercent.exchange(percent) == percent) return;
        QMetaObject::invokeMethod(this, [this, done] { ShowProgress(done); }, Qt::QueuedConnection);
    };
    observer.verifying = [this] {
        // Resetting to -1 makes the first progress report after verifying starts post an update,
        // even if it repeats the last percent.
        m_postedPercent = -1;
        QMetaObject::invokeMethod(this, [this] {
            m_state->setText(tq::FromCp1252(FirmwareText(kMsgVerifying)));
            ShowProgress(0);
        }, Qt::QueuedConnection);
    };
    m_upload->SetObserver(observer);
}

CUpdateProgram::~CUpdateProgram() {
    // An upload stopped half-way leaves the device without a program: even
    // here the thread runs to its end.
    if (m_thread.joinable()) m_thread.join();
    // The callbacks capture this, so they are cleared before the dialog goes away; the pause hook
    // is kept.
    m_upload->SetObserver({nullptr, nullptr, m_upload->Observer().pause});
}

int CUpdateProgram::exec() {
    m_thread = std::thread([this] {
        const int result = m_upload->Run(m_port);
        QMetaObject::invokeMethod(this, [this, result] { FinishUpload(result); }, Qt::QueuedConnection);
    });
    return QDialog::exec();
}

void CUpdateProgram::reject() {
    // Rejects such as the Escape key are ignored until FinishUpload has joined the thread.
    if (!m_thread.joinable()) QDialog::reject();
}

void CUpdateProgram::FinishUpload(int result) {
    m_thread.join();
    m_result = result;
    // Positive results are error messages. kDone closes the dialog with Accepted; any other result
    // closes it with Rejected.
    if (result > 0) {
        std::string text = FirmwareText(result);
        // The old program is gone and the new one incomplete: the device
        // only starts its loader until an upload succeeds.
        if (m_upload->LeftWithoutProgram()) text += std::string("\n") + kNoProgramLeft;
        tq::ShowMessage(text, tq::MsgButtons::Ok, tq::MsgIcon::Stop, FirmwareText(kMsgErrorCaption));
    }
    done(result == FirmwareUpload::kDone ? QDialog::Accepted : QDialog::Rejected);
}

void CUpdateProgram::ShowProgress(size_t position) {
    const size_t total = m_upload->ProgressTotal();
    // The percent comes from the byte position, capped at 100; a zero total shows 0.
    m_percent = total ? int(std::min<size_t>(100, position * 100 / total)) : 0;
    m_percentText->setText(QString::asprintf(FirmwareText(kMsgPercentComplete), m_percent, '%'));
    DrawProgressBar(m_percent);
}

void CUpdateProgram::DrawProgressBar(int percent) {
    m_bar->percent = std::clamp(percent, 0, 100);
    m_bar->update();
}

QRect CUpdateProgram::GetItemClientRect(const QWidget* control) const {
    return QRect(control->mapTo(this, QPoint(0, 0)), control->size());
}

QWidget* CUpdateProgram::Bar() const { return m_bar; }

// Maps the ids used in the labels' object names to the labels themselves; any other id gives null.
QLabel* CUpdateProgram::Text(int id) const {
    switch (id) {
    case 1041: return m_state;
    case 1042: return m_percentText;
    default: return nullptr;
    }
}

} // namespace vq
