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

// String `stringId` naming the file (see FileMessageText).
void ShowFileMessage(int stringId, const std::string& path);
// Tells the user why a file could not be opened, read or written: the C
// library's text for errno, else string `fallbackString`.
void ShowFileError(int fallbackString, const std::string& path);
// ShowFileError(kStrCantOpenFileSave) after a failed write.
void ShowWriteFailure(const std::string& path);
// "Can't open file" with the system's reason (errno) when a file could not
// be created at all (a folder that cannot be written, a name too long).
void ShowCreateFailure(const std::string& path);
// The one of the two that fits the result of a WriteReplacing.
void ShowSaveFailure(SafeWriteResult r, const std::string& path);

} // namespace tq
