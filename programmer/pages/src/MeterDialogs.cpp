/*
 * Small dialogs used by the meter pages: one edits an air-fuel ratio held in tenths, one warns
 * before a sensor is changed, and one shows that programming is under way. InstallMeterDialogHooks
 * puts the first two into the shared MainPageHooks, without replacing hooks already set, so page
 * code reaches them only through those hooks.
 */
#include "vqpages/MeterDialogs.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstdio>

#include "platform/Cp1252Qt.h"
#include "vqpages/AnalogOutputs.h"
#include "vqpages/MainPage.h"

namespace vq {

VQAfr::VQAfr(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Air Fuel Ratio Setting");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("New Air Fuel Ratio for Lambda = 1:", this));
    m_edit = new QLineEdit(this);
    // The object name lets other code find the edit box by this id.
    m_edit->setObjectName("1044");
    m_edit->setMaxLength(255);
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OnOK(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

void VQAfr::OnInitDialog() {
    char text[32];
    // Shows tenths with one decimal, so 147 is displayed as "14.7".
    std::snprintf(text, sizeof text, "%.1f", ratio10 / 10.0);
    m_edit->setText(text);
}

int VQAfr::exec() {
    // Re-reads ratio10 on each exec, so a value set before exec is shown.
    OnInitDialog();
    return QDialog::exec();
}

void VQAfr::OnOK() {
    std::string text = tq::ToCp1252(m_edit->text().left(255));
    // A leading blank, a comma or a minus sorts below the digit that takes
    // its place and refuses the entry; trailing junk does not.
    if (CleanNumberText(text) >= 0) {
        // Adding 0.05 before the truncation takes "14.7" to 147.5 and then 147. Results outside 1
        // to 254 keep the previous ratio10.
        const int n = int((ParseLocaleNumber(text, '.') + 0.05) * 10);
        if (n >= 1 && n <= 254) ratio10 = n;
    }
    // Closes as accepted even when the entry was refused, leaving ratio10 unchanged.
    QDialog::accept();
}

CSensorWarning::CSensorWarning(const std::string& oldSensor, const std::string& newSensor, QWidget* parent)
    : QDialog(parent) {
    setWindowTitle("New Sensor Warning");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Make sure that the selected New Sensor is connected.", this));
    layout->addWidget(new QLabel("The New Sensor must be in free air on the next power up for calibration. ", this));
    layout->addWidget(new QLabel("The Old Sensor calibration will be cleared.", this));
    auto addRow = [&](const char* prompt, const std::string& name, const char* id) {
        auto* row = new QHBoxLayout;
        row->addWidget(new QLabel(prompt, this));
        auto* value = new QLabel(tq::FromCp1252(name), this);
        // Object names 1045 and 1046 identify the two sensor name labels.
        value->setObjectName(id);
        row->addWidget(value, 1);
        layout->addLayout(row);
    };
    addRow("Old Sensor:", oldSensor, "1045");
    addRow("New Sensor:", newSensor, "1046");
    auto* buttons = new QDialogButtonBox(this);
    // Proceed takes the accept role, so only Proceed makes exec return Accepted.
    buttons->addButton("Proceed", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

CProgrammingIndic::CProgrammingIndic(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Programming...");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Programming Settings...", this));
}

void CProgrammingIndic::reject() {
    // Escape does not close the indicator itself; it ends the current sheet as rejected. With no
    // current sheet, it does nothing.
    if (Csheet* sheet = Csheet::Current()) sheet->done(QDialog::Rejected);
}

void CProgrammingIndic::closeEvent(QCloseEvent* event) {
    // The opener's own close ends it; the user's goes to the sheet.
    if (event->spontaneous()) QDialog::closeEvent(event);
    else event->accept();
}

void InstallMeterDialogHooks() {
    MainPageHooks& hooks = MainPageActions();
    // Each hook is filled only when empty, so hooks installed earlier are kept.
    if (!hooks.customRatio) {
        hooks.customRatio = [](int current) -> std::optional<int> {
            VQAfr dialog(Csheet::Current());
            dialog.ratio10 = current;
            // Cancel gives no value. OK always gives ratio10, which may be the unchanged current
            // value.
            if (dialog.exec() != QDialog::Accepted) return std::nullopt;
            return dialog.ratio10;
        };
    }
    if (!hooks.sensorWarning) {
        hooks.sensorWarning = [](const std::string& oldSensor, const std::string& newSensor) {
            CSensorWarning dialog(oldSensor, newSensor, Csheet::Current());
            return dialog.exec() == QDialog::Accepted;
        };
    }
}

} // namespace vq
