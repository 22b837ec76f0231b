#pragma once
// Identifying the device on the open link and downloading the images its
// pages edit.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace vq {

// Asks the device on the open link who it is ('S', twice). Recognises a link
// that echoes what it was sent and turns echo mode on. On success (1) the
// process-wide identity, the found port and the command layer's device type
// are set; else 0.
int IdentifyDevice(int port);

// The stoichiometric ratio x 10: from the image store of the types whose image
// holds it, else asked with 'l'. 0 when it cannot be read.
int ReadStoichRatio();
// The same, but nothing when the ratio could not be read: its image was not
// downloaded whole, or 'l' got no answer.
std::optional<int> TryReadStoichRatio();

// Reads the images of the connected type into their stores; true when every
// image its pages edit arrived whole (also for types that read none).
bool DownloadDeviceConfig();
// The result of the last download (true before any).
bool ConfigDownloaded();

// The serial display's limits, colours and memory blocks.
void ReadDisplayImages();

// The input-box read ('c' of 148 bytes and the 'e' extension, or the 69-byte
// form of type 12, then the name). The input pages install their own reader,
// which decodes what it reads; the default only fills the stores and the name.
void SetInputBoxConfigReader(std::function<void()> reader);
void ReadInputBoxImages();

// Clears the device name and reads it with 'n'; a name that cannot be read
// stays empty. Returns the name kept.
std::string ReadDeviceName();

// Pauses of the identification and download (100 ms between the two
// identifies, 250 ms before the download); tests and benchmarks may shorten
// them. Any value is clamped to 0..1000.
void SetIdentifyPauses(int betweenIdentifiesMs, int beforeDownloadMs);

} // namespace vq
