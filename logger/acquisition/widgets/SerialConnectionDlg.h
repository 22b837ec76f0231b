#pragma once
// "Serial Connection": the user picks a port, the USB adapter or the network
// adapter from the device list and connects, or leaves without connecting.

#include <QDialog>

class QCheckBox;
class QComboBox;
class QPushButton;

namespace tq {

class CSerialConnectionDlg : public QDialog {
    Q_OBJECT
public:
    // hideQuit: the meter download asks without offering to quit the program.
    explicit CSerialConnectionDlg(bool hideQuit, QWidget* parent = nullptr);

    // Starts acquisition on the selected entry (or, in download mode, opens
    // the link for meter commands). 1 connected.
    int ConnectSelectedPort();
    bool quitRequested() const { return m_quit; }

    QComboBox* portCombo() const { return m_combo; }
    QCheckBox* autoconnectBox() const { return m_autoconnect; }
    QPushButton* connectButton() const { return m_connect; }
    QPushButton* dontConnectButton() const { return m_dontConnect; }
    QPushButton* quitButton() const { return m_quitButton; }

private:
    void OnSelectionChanged(int index);
    void OnConnect();
    void OnDontConnect();
    void OnQuit();

    QComboBox* m_combo;
    QCheckBox* m_autoconnect;
    QPushButton* m_connect;
    QPushButton* m_dontConnect;
    QPushButton* m_quitButton;
    bool m_quit = false;
};

} // namespace tq
