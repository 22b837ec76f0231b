#pragma once
// The main page's Update Firmware: pick a firmware file, warn, upload.

#include <filesystem>
#include <vector>

#include "vqdevice/DeviceIdentity.h"

class QWidget;

namespace vq {

class CVQMainpage;

// Runs the Open dialog in the firmware folder (which then moves to the chosen
// file's folder), reads the image that fits the connected device and checks
// it against the upload's plan. False when cancelled or after the error was
// shown.
bool ReadFirmwareFile(QWidget* owner, std::filesystem::path& folder, uint8_t subVariant,
                      std::vector<uint8_t>* image);

// The whole button: refuses the network link, reads the file, warns, and
// runs the upload dialog; the page then shows the refreshed device info.
void OnUpdateFirmware(CVQMainpage* page, std::filesystem::path& firmwareFolder);

// The upload dialog on the image, then the refreshed device info.
void RunFirmwareUpload(CVQMainpage* page, std::vector<uint8_t> image);

} // namespace vq
