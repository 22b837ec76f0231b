#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <chrono>

#include "platform/StringTable.h"
#include "vqapp/App.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqpages/PropertySheet.h"

namespace vq {

std::atomic<int>& SearchState() {
    static std::atomic<int> state{0};
    return state;
}

CSearchDialog::CSearchDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Searching for Device"));
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(QStringLiteral("Please connect the device to a serial port and switch it on"), this);
    m_text->setObjectName("text1018");
    m_text->setWordWrap(true);
    m_text->setMinimumWidth(320);
    layout->addWidget(m_text);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    cancel->setAutoDefault(false);
    layout->addWidget(cancel, 0, Qt::AlignHCenter);
    connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
}

CSearchDialog::~CSearchDialog() { StopAndJoin(); }

int CSearchDialog::exec() {
    m_stopAsked = false;
    // Searching from here on: a Cancel before the thread runs must still stop it.
    SearchState() = 1;
    m_thread = std::thread(DeviceSearchThread, this);
    return QDialog::exec();
}

void CSearchDialog::StopAndJoin() {
    if (SearchState() != 0) {
        m_stopAsked = true;
        SearchState() = 2;
    }
    if (m_thread.joinable()) m_thread.join();
}

void CSearchDialog::reject() {
    // The stop is taken at once, also in the middle of the download: its
    // waits end now instead of at their deadlines. A device already found
    // keeps its sheet, which tells that its settings were not read.
    HoldDeviceCommands(true);
    StopAndJoin();
    HoldDeviceCommands(false);
    QDialog::reject();
}

// The dialog has no OK action: Enter must not end it.
void CSearchDialog::keyPressEvent(QKeyEvent* e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) return;
    QDialog::keyPressEvent(e);
}

void CSearchDialog::ShowFoundMessage() { m_text->setText(Str(tq::kStrFoundDevice)); }

void DeviceSearchThread(CSearchDialog* dialog) {
    std::atomic<int>& state = SearchState();
    int port = kFirstComPort;
    int seen;
    do {
        ClosePort();
        if (port > kNetworkPort) {
            port = kFirstComPort;
            // A whole round without a device: rest a moment instead of spinning.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        if (GetPortState(port) && OpenPort(port) && IdentifyDevice(port)) {
            state = 2;
            SetFoundPort(port);
            ClosePort();
            const bool again = OpenPort(port) && IdentifyDevice(port);
            if (!again) {
                // The device went away between the two identifies: keep searching.
                SetFoundPort(-1);
                ClosePort();
                // Searching again, unless a stop came meanwhile: the stop is
                // read after the store, so a Cancel is never overwritten.
                state = 1;
                if (dialog->m_stopAsked) state = 2;
            } else {
                QMetaObject::invokeMethod(dialog, [dialog] { dialog->ShowFoundMessage(); }, Qt::QueuedConnection);
                DownloadDeviceConfig();
                // Ends the dialog as Cancel does, without waiting for this thread.
                QMetaObject::invokeMethod(dialog, [dialog] { dialog->QDialog::reject(); }, Qt::QueuedConnection);
            }
        }
        seen = state;
        ++port;
    } while (seen < 2);
    state = 0;
}

} // namespace vq
