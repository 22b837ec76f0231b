#pragma once
// Paths to and from QString, for the widgets (see FilePath.h).

#include "platform/FilePath.h"

#include <QString>

namespace tq {

// The file system's bytes of a name the user typed or picked.
std::string PathFromQString(const QString& shown);
// A path as the user reads it: decoded as the file system's name, or as
// Windows-1252 for a path older versions stored (see PathText).
QString PathToQString(const std::string& path);

} // namespace tq
