#include "vqpages/DeviceOps.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <cstring>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/PropertySheet.h"
#include "vqlink/DeviceCommand.h"

namespace vq {

const int kPresetRatios[7] = {147, 155, 64, 90, 172, 146, 98};

int PresetRatioIndex(int ratio10) {
    for (int i = 0; i < 7; ++i)
        if (kPresetRatios[i] == ratio10) return i;
    return -1;
}

void WriteStoichRatio(int ratio10, bool customByte) {
    DeviceWrite write;
    ImageStores& s = Stores();
    const uint8_t r = uint8_t(ratio10);
    const int type = CurrentIdentity().typeIndex;
    switch (type) {
    case 6: s.image49[0] = r; WriteConfigImage(49); break;
    case 7: case 27: s.image40[0] = r; WriteConfigImage(40); break;
    case 28: case 29: case 30: case 31:
        s.image42[0] = r;
        if (customByte && PresetRatioIndex(ratio10) < 0) s.image42[41] = r;
        WriteConfigImage(42);
        break;
    case 16: s.image16[1] = r; WriteConfigImage(16); break;
    case 32: s.image139[39] = r; WriteConfigImage(139); break;
    default: break;
    }
    // The image write stores the byte; 'L' is what makes the running device
    // take the new ratio. Only the HX-1 takes it from its image alone.
    if (type != 32) {
        uint8_t data[2];
        tq::StoreBE16(data, uint16_t(ratio10));
        uint8_t ack = 0;
        DeviceCommand('L', data, 2, &ack, 1);
        // The gauge keeps the ratio in its image too: keep the store in step.
        if (type == 21) s.image40[0] = r;
    }
    CurrentIdentity().stoichRatio = int16_t(ratio10);
}

void WriteDeviceName(const std::string& name) {
    uint8_t data[8] = {};
    std::memcpy(data, name.data(), name.size() < 8 ? name.size() : 8);
    SetDeviceName(name.substr(0, 8));
    uint8_t ack = 0;
    DeviceCommand('N', data, 8, &ack, 1);
}

int SimpleCommand(uint8_t command) {
    uint8_t reply = 0;
    return DeviceCommand(command, nullptr, 0, &reply, 1) == 1 ? reply : -1;
}

void PauseInExchange(int ms) {
    const QDeadlineTimer until(ms);
    QTimer end;  // its tick wakes the wait when the time is up
    end.setSingleShot(true);
    end.start(ms);
    if (WaitAsForACommand([&until] { return until.hasExpired(); })) return;
    QEventLoop loop;
    QObject::connect(&end, &QTimer::timeout, &loop, &QEventLoop::quit);
    if (end.isActive()) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace vq
