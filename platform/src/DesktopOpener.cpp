/*
 * Opens a file or address in the desktop's default application by running xdg-open, but only after
 * xdg-mime reports a default handler for its MIME type or URL scheme. All of it runs
 * asynchronously. A query process owned by the caller's object starts first, and its finished
 * signal starts a launcher with no parent. A failure at any step calls the failure callback from
 * the event loop, and only while the caller's object still exists. InternetShortcutAddress reads
 * the URL line from an [InternetShortcut] file.
 */
#include "platform/DesktopOpener.h"

#include "platform/AsciiText.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>

#include <fstream>

namespace tq {

namespace {

// xdg-mime answers from the desktop's own lists; a slow desktop database is
// waited for (the window goes on meanwhile), a hung one is not.
constexpr int kQueryMs = 10000;

// Runs `failed` unless the caller's window has gone meanwhile.
void Fail(const QPointer<QObject>& context, const DesktopOpenFailed& failed) {
    // QPointer becomes null when its object is destroyed, so a late answer is dropped.
    if (context && failed) failed();
}

// The launcher stays until it ends by itself: a generic desktop's xdg-open
// waits for the viewer, which must outlive the window that asked for it.
void StartLauncher(const QString& target, const QPointer<QObject>& context, const DesktopOpenFailed& failed) {
    // Has no parent, so the launcher outlives the caller; each path that ends it calls deleteLater
    // itself.
    auto* launcher = new QProcess;
    QObject::connect(launcher, &QProcess::errorOccurred, launcher, [launcher, context, failed](QProcess::ProcessError e) {
        // Other errors are followed by finished, which handles them; a start failure is the one
        // case that emits no finished.
        if (e != QProcess::FailedToStart) return;
        Fail(context, failed);
        launcher->deleteLater();
    });
    QObject::connect(launcher, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), launcher,
                     [launcher, context, failed](int code, QProcess::ExitStatus status) {
                         // A crash or a nonzero exit from xdg-open reports failure.
                         if (status != QProcess::NormalExit || code != 0) Fail(context, failed);
                         launcher->deleteLater();
                     });
    launcher->start(QStringLiteral("xdg-open"), {target});
}

void Launch(const QString& mimeType, const QString& target, QObject* owner, DesktopOpenFailed failed) {
    const QPointer<QObject> context(owner);
    // With no type to query, or no xdg-open on PATH, the call fails at once.
    if (mimeType.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) {
        // Told after the command returns, as every other answer is.
        QTimer::singleShot(0, owner, [context, failed] { Fail(context, failed); });
        return;
    }
    // Parented to owner, so the query and its timer are destroyed with the caller's object.
    auto* query = new QProcess(owner);
    auto timer = new QTimer(query);
    timer->setSingleShot(true);
    // Killing a hung xdg-mime ends it abnormally, which the finished handler reports as a failure.
    QObject::connect(timer, &QTimer::timeout, query, [query] { query->kill(); });
    QObject::connect(query, &QProcess::errorOccurred, query, [query, context, failed](QProcess::ProcessError e) {
        if (e != QProcess::FailedToStart) return;
        Fail(context, failed);
        query->deleteLater();
    });
    QObject::connect(query, qOverload<int, QProcess::ExitStatus>(&QProcess::finished), query,
                     [query, target, context, failed](int code, QProcess::ExitStatus status) {
                         // An exit code of 0 is not enough: empty output also counts as no
                         // handler.
                         const bool setUp = status == QProcess::NormalExit && code == 0 &&
                                            !query->readAllStandardOutput().trimmed().isEmpty();
                         query->deleteLater();
                         // Nothing is started and no one is told once the caller's object is gone.
                         if (!context) return;
                         if (setUp) StartLauncher(target, context, failed);
                         else Fail(context, failed);
                     });
    query->start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    // kQueryMs is 10000, so a query gets ten seconds before it is killed.
    timer->start(kQueryMs);
}

// Only space, tab, CR and LF are trimmed; an all-blank string becomes empty, because
// find_last_not_of then gives npos and npos + 1 is 0.
std::string Trimmed(std::string s) {
    const char* blanks = " \t\r\n";
    s.erase(0, s.find_first_not_of(blanks));
    s.erase(s.find_last_not_of(blanks) + 1);
    return s;
}

} // namespace

void OpenFileOnDesktop(const std::string& path, QObject* context, DesktopOpenFailed failed) {
    // The path is made absolute before its MIME type is looked up and before it is handed to
    // xdg-open.
    const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    Launch(QMimeDatabase().mimeTypeForFile(file).name(), file, context, std::move(failed));
}

void OpenAddressOnDesktop(const std::string& address, QObject* context, DesktopOpenFailed failed) {
    // The scheme is everything before the first colon, lower-cased: "Mailto:x" queries
    // x-scheme-handler/mailto. No colon, or a colon at the start, leaves no scheme, and the call
    // fails.
    const size_t colon = address.find(':');
    const QString scheme =
        colon == std::string::npos || colon == 0 ? QString() : QString::fromStdString(address.substr(0, colon)).toLower();
    Launch(scheme.isEmpty() ? QString() : QStringLiteral("x-scheme-handler/") + scheme, QString::fromStdString(address),
           context, std::move(failed));
}

std::string InternetShortcutAddress(const std::string& path) {
    std::ifstream in(path);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        line = Trimmed(line);
        // Each section header starts or ends the wanted section, so only URL= lines between
        // [InternetShortcut] and the next header count; keys match case-insensitively and the
        // first match wins; no match, or an unreadable file, gives an empty string.
        if (!line.empty() && line[0] == '[') inSection = StartsWithNoCase(line, "[InternetShortcut]");
        else if (inSection && StartsWithNoCase(line, "URL=")) return Trimmed(line.substr(4));
    }
    return {};
}

} // namespace tq
