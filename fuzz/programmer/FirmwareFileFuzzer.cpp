// Firmware files from any bytes: the entry walk, the image length rules, the
// unscrambling and the upload plan's checks of the image.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "vqdevice/DeviceIdentity.h"
#include "vqfirmware/FirmwareFile.h"
#include "vqfirmware/FirmwareUpload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The device is the file's own first entry (unscrambled or scrambled
    // layout, by the last byte), so the walk gets past the matching often.
    uint8_t reply[vq::kIdentifyReplyLength] = {};
    const size_t at = size > 0 && (data[size - 1] & 1) ? 18 : 16;
    for (size_t i = 0; i < sizeof reply && at + i < size; ++i) reply[i] = data[at + i];
    vq::DeviceIdentity device;
    vq::ParseIdentifyReply(reply, &device);
    std::vector<uint8_t> image;
    if (vq::ParseFirmwareFile(data, size, device, reply[10], &image) != 0) return 0;
    if (vq::CheckFirmwareImage(device, image) != 0) return 0;
    vq::FirmwareUpload upload(device, image);
    (void)upload.ProgressTotal();
    return 0;
}
