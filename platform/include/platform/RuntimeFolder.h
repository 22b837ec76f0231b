#pragma once
// Where this user's lock files and markers live: $XDG_RUNTIME_DIR, else a
// folder of our own in /tmp ("/tmp/quellarczivizididev-<uid>"), made 0700 and
// used only when it is a real folder that this user owns and nobody else can
// write to. In a shared /tmp another user could otherwise create our lock
// files first, or delete them under us.

#include <string>

namespace tq {

// The folder, without a trailing slash; empty when no safe one can be had
// (the reason is in *error when given).
std::string RuntimeFolder(std::string* error = nullptr);

// The same checks for a given folder: creates it 0700 when missing; true when
// it is a directory (not a link) owned by the effective user with no access
// for group or others.
bool EnsurePrivateFolder(const std::string& path, std::string* error = nullptr);

} // namespace tq
