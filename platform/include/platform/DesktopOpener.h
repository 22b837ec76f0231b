#pragma once
// Hands a document or a web address to the program the desktop has set up
// for it, as the shell's "open" does. xdg-open on its own (and Qt's
// QDesktopServices, which only starts it) reports success whatever happens
// next, so the program set up for the type is asked for first, and the
// launcher's own exit status is read afterwards. Both run while the caller's
// window goes on: a slow desktop database never freezes it.

#include <functional>
#include <string>

class QObject;

namespace tq {

// `failed` runs later on the caller's thread, at most once, when no program
// is set up for the type, no launcher is installed, or the launcher ends with
// a failure of its own (a nonzero exit status). It never runs once `context`
// is gone.
using DesktopOpenFailed = std::function<void()>;

// A local file; its type is found from its name and contents.
void OpenFileOnDesktop(const std::string& path, QObject* context, DesktopOpenFailed failed);
// A web address ("https://..."): the program set up for its scheme.
void OpenAddressOnDesktop(const std::string& address, QObject* context, DesktopOpenFailed failed);

// The web address an Internet shortcut file (".url": an "[InternetShortcut]"
// section with a "URL=" line) points to; empty when it names none.
std::string InternetShortcutAddress(const std::string& path);

} // namespace tq
