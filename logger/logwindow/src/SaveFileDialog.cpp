#include "logwindow/SaveFileDialog.h"

#include "platform/Cp1252Qt.h"

#include <QFileDialog>
#include <QRegularExpression>

namespace tq {

namespace {

// The extension of a file type: "dif" of "DIF Files (*.dif)"; empty when it names none.
QString ExtensionOfFilter(const QString& filter) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    const QRegularExpressionMatch m = pattern.match(filter);
    return m.hasMatch() ? m.captured(1) : QString();
}

// The extension a bare name gets is decided when the user presses Save, so
// that it follows the type chosen last, however it was chosen.
class SaveFileDialog final : public QFileDialog {
public:
    using QFileDialog::QFileDialog;
    void accept() override {
        setDefaultSuffix(ExtensionOfFilter(selectedNameFilter()));
        QFileDialog::accept();
    }
};

} // namespace

std::string AskSaveFileName(QWidget* parent, const QString& title, const std::string& folder, const std::string& name,
                            const QString& filters) {
    // Proposed with its extension: a proposed name may hold a dot of its own
    // ("run.Session0"), and the extension changes with the chosen type.
    const QString ext = ExtensionOfFilter(filters);
    QString start = FromCp1252(folder.empty() ? name : folder + "/" + name);
    if (!ext.isEmpty()) start += QLatin1Char('.') + ext;
    SaveFileDialog dlg(parent, title, start, filters);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOption(QFileDialog::DontUseNativeDialog);
    dlg.setObjectName(QStringLiteral("saveLogDialog"));
    dlg.setDefaultSuffix(ext);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return ToCp1252(dlg.selectedFiles().first());
}

} // namespace tq
