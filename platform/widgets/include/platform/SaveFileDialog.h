#pragma once
// The programs' save question: the file a typed name stands for, with the
// extension of the chosen file type, settled before the user is asked
// whether to replace an existing file.

#include <QFileDialog>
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

// Starts in `folder` with `name` proposed (with the first type's extension
// unless it ends in one of the types' already; only the folder when `name`
// is empty), asks before an existing file is replaced, and gives the name
// the extension of the file type chosen under it unless the user typed one
// of the types' extensions himself. A name or path longer than the file
// system takes is told (as PathFitsOrTell tells it) when Save is pressed,
// and the question stays open for another. `options` are added to the
// dialog's own (it is never the desktop's native dialog, whose accept cannot
// be followed). The chosen path; empty when cancelled.
QString AskSaveFileName(QWidget* parent, const QString& title, const QString& folder, const QString& name,
                        const QString& filters, QFileDialog::Options options = {});

// The same question for callers that keep paths as the file system's bytes
// (folder and proposed name too, see FilePath.h).
std::string AskSavePath(QWidget* parent, const QString& title, const std::string& folder, const std::string& name,
                        const QString& filters);

// The open question of those callers: the chosen file's path, empty when
// cancelled or refused as too long.
std::string AskOpenPath(QWidget* parent, const QString& title, const std::string& folder, const QString& filters);

} // namespace tq
