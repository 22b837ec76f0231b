#pragma once
// The one QApplication of a widget test program, created on first use.

#include <QApplication>

namespace tqtest {

inline QApplication* TestApplication() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

// First base of a widget test fixture: the application exists before any
// member widget is made.
struct AppFirst {
    AppFirst() { TestApplication(); }
};

} // namespace tqtest
