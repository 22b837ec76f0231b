#pragma once
// Answering the program's save question (Save As, Export, Print to PDF) as
// a user does: the name typed into the dialog, then Save or Cancel; and the
// text of a PDF a print wrote, read back.
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MenuBarChoice.h"
#include "SimulatedChain.h"
#include "app/LogWindowWiring.h"
#include "dashboard/DashboardDlg.h"
#include "logwindow/LogGraphDlg.h"

namespace tqtest {

// The save question on screen, if any.
inline QFileDialog* ShownFileDialog() {
    for (QWidget* t : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<QFileDialog*>(t); d && d->isVisible()) return d;
    return nullptr;
}

// Types `path` into the open file dialog on screen and accepts it; false
// while none is shown.
inline bool ChooseFile(const std::string& path) {
    QFileDialog* d = ShownFileDialog();
    auto* name = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name) return false;
    name->setText(QString::fromStdString(path));
    QTimer::singleShot(0, d, [d] { QMetaObject::invokeMethod(d, "accept"); });
    return true;
}

// Where the question started and the name it proposed.
struct SaveQuestion {
    std::string folder;  // canonical
    std::string proposed;
};

// Answers the shown question: `typed` (UTF-8) replaces the proposed name (null keeps
// it), then Save, or Cancel when `save` is false. False while none is shown.
inline bool AnswerSaveQuestion(const char* typed, bool save, SaveQuestion* seen = nullptr) {
    QFileDialog* d = ShownFileDialog();
    auto* name = d ? d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")) : nullptr;
    if (!name) return false;
    if (seen) *seen = {QDir(d->directory()).canonicalPath().toStdString(), name->text().toStdString()};
    if (typed) name->setText(QString::fromUtf8(typed));
    QMetaObject::invokeMethod(d, save ? "accept" : "reject", Qt::QueuedConnection);
    return true;
}

// File > Save As from the log window's menu, `typed` (UTF-8: a name, or a
// path with its folder) answered, done once the window's log is `path` on disk.
inline std::vector<StepRunner::Step> SaveAsSteps(tq::CLogGraphDlg*& w, const std::string& typed,
                                                 const std::string& path) {
    return {
        {"File > Save As", 3000,
         [&w] {
             QTimer::singleShot(0, w, [&w] { Choose(w->MenuBar(), tq::kCmdSaveAs); });
             return true;
         }},
        {"saved as " + typed, 5000, [typed] { return AnswerSaveQuestion(typed.c_str(), true); }},
        {"the log window's log written as " + path, 8000,
         [&w, path] {
             return std::filesystem::exists(path) && tqtest::NoDialogRunning() &&
                    w->Document()->filePath == path;
         }},
    };
}

// What a failed step does: the dialogs on screen are cancelled, one at a
// time, then the program closes; a log's question to save is answered with
// `rescuePath`, without a dialog.
inline void CancelDialogsAndClose(const std::string& rescuePath) {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
        d->reject();
        QTimer::singleShot(100, [rescuePath] { CancelDialogsAndClose(rescuePath); });
        return;
    }
    tq::LogWindowEnv().chooseSavePath = [rescuePath](tq::CLogGraphDlg&, const std::string&) { return rescuePath; };
    if (auto* dash = tq::dash::TheDashboard()) dash->close();
}

// The text of a PDF as pdftotext lays it out; empty when there is none.
inline std::string PdfText(const std::string& pdf) {
    std::string out;
    if (FILE* p = popen(("pdftotext -layout '" + pdf + "' - 2>/dev/null").c_str(), "r")) {
        char buf[4096];
        for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        pclose(p);
    }
    return out;
}

} // namespace tqtest
