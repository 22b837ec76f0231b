#pragma once
// Answering the program's save question (Save As, Export, Print to PDF) as
// a user does: the name typed into the dialog, then Save or Cancel.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

#include <string>

namespace tqtest {

// The save question on screen, if any.
inline QFileDialog* ShownFileDialog() {
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) return d;
    return nullptr;
}

// Where the question started and the name it proposed.
struct SaveQuestion {
    std::string folder;  // canonical
    std::string proposed;
};

// Answers the shown question: `typed` replaces the proposed name (null keeps
// it), then Save, or Cancel when `save` is false. False while none is shown.
inline bool AnswerSaveQuestion(const char* typed, bool save, SaveQuestion* seen = nullptr) {
    QFileDialog* d = ShownFileDialog();
    auto* name = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name) return false;
    if (seen) *seen = {QDir(d->directory()).canonicalPath().toStdString(), name->text().toStdString()};
    if (typed) name->setText(QString::fromLatin1(typed));
    QMetaObject::invokeMethod(d, save ? "accept" : "reject", Qt::QueuedConnection);
    return true;
}

} // namespace tqtest
