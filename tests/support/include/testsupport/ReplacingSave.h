#pragma once
// A save question answered as a user does, one look at the screen at a
// time (from a timer or a test step): the name typed into the file dialog,
// Save pressed, and when the dialog then asks whether to replace a file the
// question noted and answered Yes.

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QString>

namespace tqtest {

class ReplacingSave {
public:
    explicit ReplacingSave(QString typed) : m_typed(std::move(typed)) {}

    // True once the dialog has closed after Save.
    bool Look() {
        QFileDialog* dialog = nullptr;
        QMessageBox* question = nullptr;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible()) continue;
            if (auto* d = qobject_cast<QFileDialog*>(w)) dialog = d;
            else if (auto* m = qobject_cast<QMessageBox*>(w); m && qobject_cast<QFileDialog*>(m->parentWidget()))
                question = m;
        }
        if (question) {
            m_question = question->text();
            question->button(QMessageBox::Yes)->click();
            return false;
        }
        if (!m_saved) {
            auto* name = dialog ? dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
            if (!name) return false;
            m_folder = dialog->directory().absolutePath();
            m_proposed = name->text();
            name->setText(m_typed);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            m_saved = true;
            return false;
        }
        return !dialog;
    }

    // The folder the dialog showed when the name was typed.
    const QString& Folder() const { return m_folder; }
    // The name the dialog proposed.
    const QString& Proposed() const { return m_proposed; }
    // The replace question's text; empty when none was asked.
    const QString& ReplaceQuestion() const { return m_question; }

private:
    QString m_typed;
    QString m_folder;
    QString m_proposed;
    QString m_question;
    bool m_saved = false;
};

} // namespace tqtest
