#pragma once
// "Enter user chart name": the name of a new or renamed user chart. OK takes
// the name only when it is one a chart formula can refer to.

#include <QDialog>

#include <string>

class QLineEdit;

namespace tq {

class CChartNameDlg : public QDialog {
public:
    static constexpr int kDialogId = 247;
    static constexpr int kEditId = 1313;
    static constexpr int kMaxNameLength = 255;

    CChartNameDlg(const std::string& name, QWidget* parent);
    QLineEdit* NameEdit() const { return m_edit; }
    std::string Name() const;

    // OK: an empty name keeps the dialog open; one that is no formula name
    // is refused with its message and keeps it open too.
    void accept() override;

private:
    QLineEdit* m_edit = nullptr;
};

} // namespace tq
