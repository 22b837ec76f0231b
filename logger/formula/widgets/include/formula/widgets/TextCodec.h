#pragma once
// Formula texts are Windows-1252 with CR LF line ends below the widgets;
// edit controls hold QStrings with "\n". Offsets convert between the two.

#include <QString>

#include <string>

namespace tq {

std::string FormulaFromEdit(const QString& text);
QString FormulaToEdit(const std::string& formula);
// The edit position of an offset in the formula text.
int EditPositionOf(const std::string& formula, int offset);

} // namespace tq
