// Writes the device catalogue's 32-pixel icons (znx/icons/*.png) from the
// drawn family pictures, so that the logger's device lists and the
// programmer show the same devices. Run after changing a picture:
//   deviceicons znx/icons [preview.png]
// The optional preview puts every family at the icon size and at the
// programmer's picture size side by side.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <utility>

#include "znxart/DevicePicture.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: deviceicons <icon folder> [preview.png]\n");
        return 2;
    }
    QGuiApplication app(argc, argv);
    using tq::DeviceFamily;
    // One file per icon of the catalogue, in the catalogue's terms.
    const std::pair<const char*, DeviceFamily> icons[] = {
        {"meter", DeviceFamily::Meter},           {"controller", DeviceFamily::Controller},
        {"inputbox", DeviceFamily::InputBox},     {"display", DeviceFamily::Display},
        {"gauge", DeviceFamily::Gauge},           {"obd", DeviceFamily::Interface},
        {"thermocouple", DeviceFamily::Thermocouple}, {"boost", DeviceFamily::Controller},
        {"interface", DeviceFamily::Adapter},     {"logger", DeviceFamily::InputBox},
        {"rpmconverter", DeviceFamily::Adapter},  {"thermoamp", DeviceFamily::Adapter},
        {"pressuresensor", DeviceFamily::Adapter},
    };
    const QString folder = QString::fromLocal8Bit(argv[1]);
    for (const auto& [name, family] : icons) {
        const QString path = folder + "/" + name + ".png";
        if (!tq::DevicePicture(family, QSize(32, 32)).save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    if (argc > 2) {
        const DeviceFamily families[] = {DeviceFamily::Meter,      DeviceFamily::InputBox,     DeviceFamily::Gauge,
                                         DeviceFamily::Display,    DeviceFamily::Interface,    DeviceFamily::Controller,
                                         DeviceFamily::Adapter,    DeviceFamily::Thermocouple, DeviceFamily::Unknown};
        const int count = int(sizeof families / sizeof families[0]);
        QImage sheet(count * 190, 300, QImage::Format_ARGB32);
        sheet.fill(QColor(236, 236, 236));
        QPainter p(&sheet);
        for (int i = 0; i < count; ++i) {
            p.drawImage(i * 190 + 79, 4, tq::DevicePicture(families[i], QSize(32, 32)));
            p.drawImage(i * 190 + 5, 40, tq::DevicePicture(families[i], QSize(180, 150), QStringLiteral("NAME-%1").arg(i)));
            // The icon magnified, pixel for pixel.
            p.drawImage(i * 190 + 47, 196, tq::DevicePicture(families[i], QSize(32, 32)).scaled(96, 96));
        }
        p.end();
        if (!sheet.save(QString::fromLocal8Bit(argv[2]))) return 1;
    }
    return 0;
}
