#pragma once
// Pictures of the device families, drawn rather than stored so that one
// drawing serves every size the programs show: the 32-pixel icons of device
// lists and chain pictures (libznx carries them as PNG files made from these
// drawings) and the programmer's large picture of the connected device, which
// carries the device's name on its label. Qt Gui only: no widgets.

#include <QImage>
#include <QSize>
#include <QString>

class QPainter;
class QRectF;

namespace tq {

enum class DeviceFamily { Meter, InputBox, Gauge, Display, Interface, Controller, Adapter, Thermocouple, Unknown };

// The family of a type of the device table (0..32); Unknown for anything else.
DeviceFamily FamilyOfDeviceType(int type);

// Paints the family's picture centred in the area, as large as a square fits.
// The name is lettered on the device once the picture is large enough to
// read it (from 48 pixels up); smaller pictures leave it out.
void PaintDevicePicture(QPainter& p, const QRectF& area, DeviceFamily family, const QString& name = {});

// The picture on a transparent image of the size.
QImage DevicePicture(DeviceFamily family, const QSize& size, const QString& name = {});

} // namespace tq
