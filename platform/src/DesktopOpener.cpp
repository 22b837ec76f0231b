#include "platform/DesktopOpener.h"

#include "platform/AsciiText.h"

#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QStandardPaths>

#include <fstream>

namespace tq {

namespace {

// xdg-mime answers from the desktop's own lists; a slow desktop database is
// waited for, a hung one is not.
constexpr int kQueryMs = 10000;

bool ProgramSetUpFor(const QString& mimeType) {
    if (mimeType.isEmpty() || QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty()) return false;
    QProcess query;
    query.start(QStringLiteral("xdg-mime"), {QStringLiteral("query"), QStringLiteral("default"), mimeType});
    if (!query.waitForFinished(kQueryMs)) {
        query.kill();
        query.waitForFinished(kQueryMs);
        return false;
    }
    return query.exitStatus() == QProcess::NormalExit && query.exitCode() == 0 &&
           !query.readAllStandardOutput().trimmed().isEmpty();
}

DesktopOpen Launch(const QString& mimeType, const QString& target) {
    if (!ProgramSetUpFor(mimeType)) return DesktopOpen::NoProgram;
    return QProcess::startDetached(QStringLiteral("xdg-open"), {target}) ? DesktopOpen::Started
                                                                          : DesktopOpen::NoProgram;
}

std::string Trimmed(std::string s) {
    const char* blanks = " \t\r\n";
    s.erase(0, s.find_first_not_of(blanks));
    s.erase(s.find_last_not_of(blanks) + 1);
    return s;
}

} // namespace

DesktopOpen OpenFileOnDesktop(const std::string& path) {
    const QString file = QFileInfo(QString::fromStdString(path)).absoluteFilePath();
    return Launch(QMimeDatabase().mimeTypeForFile(file).name(), file);
}

DesktopOpen OpenAddressOnDesktop(const std::string& address) {
    const size_t colon = address.find(':');
    if (colon == std::string::npos || colon == 0) return DesktopOpen::NoProgram;
    const QString scheme = QString::fromStdString(address.substr(0, colon)).toLower();
    return Launch(QStringLiteral("x-scheme-handler/") + scheme, QString::fromStdString(address));
}

std::string InternetShortcutAddress(const std::string& path) {
    std::ifstream in(path);
    bool inSection = false;
    for (std::string line; std::getline(in, line);) {
        line = Trimmed(line);
        if (!line.empty() && line[0] == '[') inSection = StartsWithNoCase(line, "[InternetShortcut]");
        else if (inSection && StartsWithNoCase(line, "URL=")) return Trimmed(line.substr(4));
    }
    return {};
}

} // namespace tq
