/*
 * Converts between QString for display and the byte paths the platform code uses, going through
 * Qt's local file-name encoding.
 */
#include "platform/FilePathQt.h"

#include <QFile>

namespace tq {

std::string PathFromQString(const QString& shown) { return QFile::encodeName(shown).toStdString(); }

QString PathToQString(const std::string& path) {
    // Bytes that are not UTF-8 are instead read folder by folder through PathText.
    return IsUtf8(path) ? QFile::decodeName(QByteArray::fromStdString(path)) : QString::fromStdString(PathText(path));
}

} // namespace tq
