#pragma once
// The save question of the log window's Save As and Export commands.

#include <QString>

#include <string>

class QWidget;

namespace tq {

// Starts in `folder` with `name` proposed, asks before an existing file is
// replaced, and gives a name typed without extension the extension of the
// file type chosen under it ("Log files (*.log);;DIF Files (*.dif)": the
// first type is chosen at first). An extension the user types stays.
// The chosen path; empty when cancelled.
std::string AskSaveFileName(QWidget* parent, const QString& title, const std::string& folder, const std::string& name,
                            const QString& filters);

} // namespace tq
