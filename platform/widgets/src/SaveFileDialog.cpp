#include "platform/SaveFileDialog.h"

#include "platform/FilePathQt.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <utility>

namespace tq {

namespace {

// The extensions the file types name: "dif" of "DIF Files (*.dif)".
QStringList ExtensionsOfFilters(const QString& filters) {
    static const QRegularExpression pattern(QStringLiteral("\\*\\.([A-Za-z0-9]+)"));
    QStringList out;
    for (auto it = pattern.globalMatch(filters); it.hasNext();) out << it.next().captured(1);
    return out;
}

QString ExtensionOfFilter(const QString& filter) {
    const QStringList all = ExtensionsOfFilters(filter);
    return all.isEmpty() ? QString() : all.first();
}

// The extension is settled when the user presses Save, so that it follows
// the type chosen last, however it was chosen, and the question whether to
// replace an existing file is asked about the file that will be written.
class SaveFileDialog final : public QFileDialog {
public:
    SaveFileDialog(QWidget* parent, const QString& title, const QString& start, const QString& filters)
        : QFileDialog(parent, title, start, filters), m_filters(filters) {}

    void showEvent(QShowEvent* e) override {
        QFileDialog::showEvent(e);
        auto* types = findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (m_watching || !types || !edit) return;
        m_watching = true;
        m_edit = edit;
        // The toolkit greys Save, without a word, while the typed name is
        // longer than the file system takes; Save stays ready here, and
        // pressing it tells the user why the name cannot be written.
        if (auto* box = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox")))
            for (QAbstractButton* b : box->buttons())
                if (box->buttonRole(b) == QDialogButtonBox::AcceptRole) {
                    m_save = b;
                    b->installEventFilter(this);
                    KeepSaveReady();
                }
        connect(edit, &QLineEdit::textChanged, this, [this] { KeepSaveReady(); });
        // Picking a type swaps the name's last extension for the type's, a
        // dot of the name's own too ("run.2026" became "run.dif"). The name
        // is taken as it was before the pick (the index changes first; the
        // list's own keys and clicks come first when the same type is picked
        // again), and put back after the swap unless it ended in a type's
        // extension; Save then adds the new type's.
        connect(types, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this] { m_beforeTypeChange = m_edit->text(); });
        types->installEventFilter(this);
        types->view()->viewport()->installEventFilter(this);
        connect(types, QOverload<int>::of(&QComboBox::activated), this, [this] {
            const QString before = std::exchange(m_beforeTypeChange, QString());
            const QString suffix = QFileInfo(before).suffix();
            if (!suffix.isEmpty() && !ExtensionsOfFilters(m_filters).contains(suffix, Qt::CaseInsensitive))
                m_edit->setText(before);
        });
    }

    bool eventFilter(QObject* watched, QEvent* e) override {
        if (watched == m_save) {
            if (e->type() == QEvent::EnabledChange) KeepSaveReady();
            return QFileDialog::eventFilter(watched, e);
        }
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: m_beforeTypeChange = m_edit->text(); break;
        default: break;
        }
        return QFileDialog::eventFilter(watched, e);
    }

    void accept() override {
        // The dialog's own suffix rule gives up at any dot; WithTypeExtension settles those names.
        setDefaultSuffix(ExtensionOfFilter(selectedNameFilter()));
        const QStringList files = selectedFiles();
        if (!files.isEmpty() && !QFileInfo(files.first()).isDir()) {
            const QString typed = files.first();
            const QString settled = WithTypeExtension(typed, m_filters, selectedNameFilter());
            if (settled != typed) {
                if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    edit->setText(edit->text().contains(QLatin1Char('/')) ? settled : QFileInfo(settled).fileName());
                else
                    selectFile(settled);
            }
            // Told here, and the question stays open for a shorter name.
            if (!PathFitsOrTell(PathFromQString(settled))) return;
        }
        QFileDialog::accept();
    }

private:
    // The file Save would write, as accept() settles it.
    QString SettledFile() const {
        const QStringList files = selectedFiles();
        return files.isEmpty() ? m_edit->text() : WithTypeExtension(files.first(), m_filters, selectedNameFilter());
    }

    void KeepSaveReady() {
        if (!m_save || m_save->isEnabled() || PathFits(PathFromQString(SettledFile()))) return;
        // After the toolkit's own update, which may come later in the same turn.
        QPointer<QAbstractButton> save = m_save;
        QTimer::singleShot(0, this, [save] {
            if (save) save->setEnabled(true);
        });
    }

    QString m_filters;
    QAbstractButton* m_save = nullptr;
    QLineEdit* m_edit = nullptr;
    QString m_beforeTypeChange;
    bool m_watching = false;
};

} // namespace

QString WithTypeExtension(const QString& typed, const QString& filters, const QString& chosenFilter) {
    const QString suffix = QFileInfo(typed).suffix();
    if (!suffix.isEmpty() && ExtensionsOfFilters(filters).contains(suffix, Qt::CaseInsensitive)) return typed;
    const QString ext = ExtensionOfFilter(chosenFilter.isEmpty() ? filters : chosenFilter);
    if (ext.isEmpty() || typed.isEmpty()) return typed;
    // A name typed with a trailing dot has its extension after that dot.
    return typed.endsWith(QLatin1Char('.')) ? typed + ext : typed + QLatin1Char('.') + ext;
}

QString AskSaveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& name,
                        const QString& filters, QFileDialog::Options options) {
    // Proposed with its extension: a proposed name may hold a dot of its own
    // ("run.Session0"), and the extension changes with the chosen type.
    QString start = name.isEmpty() ? QString() : WithTypeExtension(name, filters, QString());
    if (!folder.isEmpty()) start = start.isEmpty() ? folder : folder + QLatin1Char('/') + start;
    SaveFileDialog dlg(parent, title, start, filters);
    dlg.setAcceptMode(QFileDialog::AcceptSave);
    dlg.setOptions(options | QFileDialog::DontUseNativeDialog);
    dlg.setDefaultSuffix(ExtensionOfFilter(filters));
    // Proposed again once the options are set: setting the types (as a
    // change of HideNameFilterDetails does) swaps the name's extension for
    // the type's last pattern, "VQN-2.[tT][qQ][cC]" of "(*.[tT][qQ][cC])".
    if (!name.isEmpty()) dlg.selectFile(start);
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) return {};
    return dlg.selectedFiles().first();
}

namespace {

std::string ChosenPath(const QString& chosen) {
    const std::string path = PathFromQString(chosen);
    return path.empty() || !PathFitsOrTell(path) ? std::string() : path;
}

} // namespace

std::string AskSavePath(QWidget* parent, const QString& title, const std::string& folder, const std::string& name,
                        const QString& filters) {
    return ChosenPath(AskSaveFileName(parent, title, PathToQString(folder), PathToQString(name), filters));
}

std::string AskOpenPath(QWidget* parent, const QString& title, const std::string& folder, const QString& filters) {
    return ChosenPath(QFileDialog::getOpenFileName(parent, title, PathToQString(folder), filters));
}

} // namespace tq
