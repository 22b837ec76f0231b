#pragma once
// What the screen shows of a widget (not what it would paint now), and
// screenshots of it into the build folder.
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QString>
#include <QWidget>

#include <cstdlib>

namespace tqtest {

inline QImage OnScreen(QWidget* widget) {
    QWidget* top = widget->window();
    const QPoint at = widget->mapTo(top, QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(top->winId(), at.x(), at.y(), widget->width(), widget->height())
        .toImage();
}

// The widget as the screen shows it, saved under the build folder.
inline void SaveOnScreen(QWidget* widget, const char* name) {
    if (const char* dir = std::getenv("TRAKMERE_BINARY_DIR")) OnScreen(widget).save(QString(dir) + "/" + name);
}

} // namespace tqtest
