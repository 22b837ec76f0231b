/*
 * Starts the Qt application with C number formatting, routes messages through a Qt sink during
 * setup, then exits or runs the event loop.
 */
#include <QApplication>
#include <clocale>

#include "platform/QtMessageSink.h"
#include "vqapp/App.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    tq::QtMessageSink sink;
    tq::SetMessageSink(&sink);
    vq::CVQConfig2App program;
    // InitInstance does all the work and returns false, so the program ends with 0 without
    // entering the event loop.
    const bool keepRunning = program.InitInstance();
    tq::SetMessageSink(nullptr);
    return keepRunning ? app.exec() : 0;
}
