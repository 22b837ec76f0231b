/*
 * Modal dialog that asks for a user chart name, showing the given name preselected in a
 * length-limited edit. OK closes the dialog only when CChartModel::CheckChartName accepts the
 * name. An empty name leaves the dialog open silently, and an illegal one shows a message first.
 * Name() converts the edit text back to CP1252.
 */
#include "charts/window/ChartNameDlg.h"

#include "charts/table/ChartModel.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "widgetlayout/WidgetLayout.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tq {

namespace {
constexpr int kStrIllegalName = 36391;
} // namespace

CChartNameDlg::CChartNameDlg(const std::string& name, QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("Enter user chart name"));
    setObjectName(QStringLiteral("chartNameDialog"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("New user chart name:"), this));
    m_edit = new QLineEdit(FromCp1252(name), this);
    // kMaxNameLength caps what the user can type, so the check never sees a longer name.
    m_edit->setMaxLength(kMaxNameLength);
    SetControlId(m_edit, kEditId);
    m_edit->selectAll();
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

std::string CChartNameDlg::Name() const { return ToCp1252(m_edit->text()); }

void CChartNameDlg::accept() {
    switch (CChartModel::CheckChartName(Name())) {
    // Returning without calling QDialog::accept keeps the dialog open.
    case ChartNameCheck::Empty: return;
    case ChartNameCheck::Illegal: ShowMessage(kStrIllegalName); return;
    case ChartNameCheck::Ok: QDialog::accept(); return;
    }
}

} // namespace tq
