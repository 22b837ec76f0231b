#pragma once
// Hands a document or a web address to the program the desktop has set up
// for it, as the shell's "open" does. xdg-open on its own (and Qt's
// QDesktopServices, which only starts it) reports success whatever happens
// next, so the program set up for the type is asked for first: when there is
// none, nothing is started and the caller tells the user so.

#include <string>

namespace tq {

enum class DesktopOpen {
    Started,   // handed to the program set up for it
    NoProgram, // no program is set up for its type, or no launcher is installed
};

// A local file; its type is found from its name and contents.
DesktopOpen OpenFileOnDesktop(const std::string& path);
// A web address ("https://..."): the program set up for its scheme.
DesktopOpen OpenAddressOnDesktop(const std::string& address);

// The web address an Internet shortcut file (".url": an "[InternetShortcut]"
// section with a "URL=" line) points to; empty when it names none.
std::string InternetShortcutAddress(const std::string& path);

} // namespace tq
