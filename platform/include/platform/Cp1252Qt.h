#pragma once
// Windows-1252 text to and from QString, for the widgets.

#include "platform/Cp1252.h"

#include <QString>

namespace tq {

QString FromCp1252(const std::string& text);
QString FromCp1252(const char* text); // up to the first NUL
std::string ToCp1252(const QString& text);

} // namespace tq
