// Trakmere3: the data logger's program.
#include <QApplication>
#include <string>
#include <vector>

#include "app/LoggerApp.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Trakmere3"));
    // All arguments, argv[0] included, are copied into strings; RunLogger's result becomes the
    // exit status.
    std::vector<std::string> args(argv, argv + argc);
    return tq::RunLogger(app, args);
}
