#pragma once
// The save question of the log window's Save As and Export commands.

#include <QString>

#include <string>

class QWidget;

namespace tq {

// The file a save question gives back for the name the user typed: a name
// that ends in an extension one of `filters` writes ("Log files (*.log);;DIF
// Files (*.dif)": ".log" or ".dif", in any case) stays as typed; any other
// name gets the extension of `chosenFilter` added. A dot alone decides
// nothing: "run.2026" or the proposed "VQ1Log.Session0" are names, not types.
QString WithTypeExtension(const QString& typed, const QString& filters, const QString& chosenFilter);

// Starts in `folder` with `name` proposed, asks before an existing file is
// replaced, and gives the name the extension of the file type chosen under
// it (the first type is chosen at first) unless the user typed one of the
// types' extensions himself. The chosen path; empty when cancelled.
std::string AskSaveFileName(QWidget* parent, const QString& title, const std::string& folder, const std::string& name,
                            const QString& filters);

} // namespace tq
