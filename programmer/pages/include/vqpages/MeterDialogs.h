#pragma once
// The meter's small dialogs: the custom air/fuel ratio, the warning before a
// meter is switched to another sensor, and the note shown while a device is
// being programmed.

#include <QDialog>
#include <string>

class QLineEdit;

namespace vq {

// "Air Fuel Ratio Setting": the ratio × 10, set before exec and read after OK.
class VQAfr : public QDialog {
public:
    explicit VQAfr(QWidget* parent = nullptr);
    void OnInitDialog();
    // Takes the typed ratio when it reads as 0.1..25.4; closes with OK in every case.
    void OnOK();
    void accept() override { OnOK(); }
    int exec() override;

    int ratio10 = 147;
    QLineEdit* Edit() const { return m_edit; }

private:
    QLineEdit* m_edit;
};

// "New Sensor Warning": OK ("Proceed") lets the opener switch the sensor.
class CSensorWarning : public QDialog {
public:
    CSensorWarning(const std::string& oldSensor, const std::string& newSensor, QWidget* parent = nullptr);
};

// "Programming...": shown while the opener sends the programming commands,
// for the write's whole length. Escape or the window's close button on it
// ask to leave the sheet, which goes once the write has ended.
class CProgrammingIndic : public QDialog {
public:
    explicit CProgrammingIndic(QWidget* parent);
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// Fills the main page's custom-ratio and sensor-warning actions with these dialogs.
void InstallMeterDialogHooks();

} // namespace vq
