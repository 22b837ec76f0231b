/*
 * A dialog that lists the device list's entries, stores the chosen one in the shared acquisition
 * state and connects through ConnectSelectedDevice. Building it stops acquisition. Its result is 1
 * only after a successful connect. Quit also closes with 0, and the caller tells it apart from
 * Don't connect through quitRequested.
 */
#include "SerialConnectionDlg.h"

#include "acquisition/AcquisitionThread.h"
#include "acquisition/DeviceList.h"
#include "document/AcquisitionState.h"
#include "platform/Cp1252Qt.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tq {

CSerialConnectionDlg::CSerialConnectionDlg(bool hideQuit, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Serial Connection"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Select COM Port:"), this));
    m_combo = new QComboBox(this);
    layout->addWidget(m_combo);
    m_autoconnect = new QCheckBox(QStringLiteral("Autoconnect on this port\n in the future when Trakmere starts"), this);
    layout->addWidget(m_autoconnect);
    auto* buttons = new QHBoxLayout;
    m_connect = new QPushButton(QStringLiteral("Connect"), this);
    m_connect->setDefault(true);
    m_dontConnect = new QPushButton(QStringLiteral("Don't connect"), this);
    m_quitButton = new QPushButton(QStringLiteral("Quit"), this);
    buttons->addWidget(m_connect);
    buttons->addWidget(m_dontConnect);
    buttons->addWidget(m_quitButton);
    layout->addLayout(buttons);
    if (hideQuit) m_quitButton->hide();

    AcquisitionState& st = Acquisition();
    const int count = GetDeviceListCount();
    int select = 0;
    for (int i = 0; i < count; ++i) {
        char name[256];
        GetDeviceListName(i, name);
        int id = GetDeviceListId(i);
        m_combo->addItem(FromCp1252(name), id);
        // The stored selectedDevice is the list id minus one, so an entry with id 3 matches a
        // stored 2.
        if (id == st.selectedDevice.load() + 1) select = i;
    }
    // Showing the first entry in place of a stored device that is not listed
    // now chooses nothing: the stored one stays unless the user picks or connects.
    if (count > 0) m_combo->setCurrentIndex(select);
    // The link belongs to whoever connects next.
    StopAcquisition();
    m_quit = false;
    m_autoconnect->setChecked(st.autoconnect.load() != 0);

    // This is connected after the initial setCurrentIndex, so filling the list does not overwrite
    // the stored device.
    connect(m_combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CSerialConnectionDlg::OnSelectionChanged);
    connect(m_connect, &QPushButton::clicked, this, &CSerialConnectionDlg::OnConnect);
    connect(m_dontConnect, &QPushButton::clicked, this, &CSerialConnectionDlg::OnDontConnect);
    connect(m_quitButton, &QPushButton::clicked, this, &CSerialConnectionDlg::OnQuit);
}

void CSerialConnectionDlg::OnSelectionChanged(int index)
{
    // An index of -1 means no entry is current and stores nothing; otherwise the id is stored
    // minus one.
    if (index >= 0) Acquisition().selectedDevice = m_combo->itemData(index).toInt() - 1;
}

int CSerialConnectionDlg::ConnectSelectedPort() { return ConnectSelectedDevice(); }

void CSerialConnectionDlg::OnConnect()
{
    // The current entry is written again because the user may connect without ever changing the
    // selection.
    OnSelectionChanged(m_combo->currentIndex());
    // A failed connect leaves the dialog open for another choice.
    if (!ConnectSelectedPort()) return; // stays open for another choice
    // Autoconnect is stored only after a successful connect or on Don't connect; Quit leaves the
    // stored value as it was.
    Acquisition().autoconnect = m_autoconnect->isChecked() ? 1 : 0;
    done(1);
}

void CSerialConnectionDlg::OnDontConnect()
{
    Acquisition().autoconnect = m_autoconnect->isChecked() ? 1 : 0;
    done(0);
}

void CSerialConnectionDlg::OnQuit()
{
    m_quit = true;
    done(0);
}

} // namespace tq
