#pragma once
// Replacing a file without ever losing the old one: the new content goes to
// a temporary file in the same folder, is flushed to disk and only then
// renamed over the target. On any failure the temporary file is removed and
// the target is left byte for byte as it was.

#include "files/TqFile.h"

#include <functional>
#include <string>

namespace tq {

enum class SafeWriteResult { Ok, CannotCreate, Failed };

// `body` writes the content into the open temporary file; `finish` (may be
// empty) may add to the closed temporary file by its path before the rename.
SafeWriteResult WriteReplacing(const std::string& path, const std::function<bool(TqFile&)>& body,
                               const std::function<bool(const std::string&)>& finish = {});

// Tells the user why a file could not be opened, read or written: the C
// library's text for errno, else string `fallbackString`.
void ShowFileError(int fallbackString);
// ShowFileError(kStrCantOpenFileSave) after a failed write.
void ShowWriteFailure();

} // namespace tq
