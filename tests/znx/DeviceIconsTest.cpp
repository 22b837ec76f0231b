// The catalogue's icons, which the logger shows for each device type, are the
// family pictures the programmer draws: a changed drawing without new icon
// files, or a type filed under another family, shows here.

#include <QGuiApplication>
#include <QImage>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "znx/znx.h"
#include "znxart/DevicePicture.h"

namespace {

int LargestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int d : {qRed(p) - qRed(q), qGreen(p) - qGreen(q), qBlue(p) - qBlue(q), qAlpha(p) - qAlpha(q)})
                worst = std::max(worst, std::abs(d));
        }
    return worst;
}

TEST(DeviceIcons, EveryTypesIconIsItsFamilysPicture) {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    for (int type = 0; type <= 32; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        int bytes = 0;
        const uint8_t* png = ZnxGetTypeIcon(uint8_t(type), &bytes);
        ASSERT_NE(png, nullptr);
        QImage icon;
        ASSERT_TRUE(icon.loadFromData(png, bytes, "PNG"));
        const tq::DeviceFamily family = tq::FamilyOfDeviceType(type);
        EXPECT_NE(int(family), int(tq::DeviceFamily::Unknown));
        const QImage drawn = tq::DevicePicture(family, QSize(32, 32)).convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(icon.size(), drawn.size());
        // PNG keeps straight alpha; the drawing is premultiplied: allow rounding.
        EXPECT_LE(LargestDifference(icon.convertToFormat(QImage::Format_ARGB32), drawn), 3);
    }
    EXPECT_EQ(int(tq::FamilyOfDeviceType(33)), int(tq::DeviceFamily::Unknown));
    EXPECT_EQ(int(tq::FamilyOfDeviceType(255)), int(tq::DeviceFamily::Unknown));
}

} // namespace
