/*
 * Runs the identify handshake on an open link, then downloads the images the connected type's
 * pages edit into the shared image stores. IdentifyDevice has to run first: it fills the
 * process-wide identity whose type index and capability bits steer DownloadDeviceConfig.
 * DownloadDeviceConfig chooses its reads from the type table's read kind. The stoichiometric ratio
 * comes from a downloaded image or from the 'l' command. Pause lengths and the download result are
 * atomics, and the input-box reader hook sits behind a mutex.
 */
#include "vqdevice/Identification.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"

namespace vq {
namespace {

std::atomic<int> g_pauseBetweenIdentifies{100};
std::atomic<int> g_pauseBeforeDownload{250};
// Written by the search thread before it ends the search; read by the sheet after.
std::atomic<bool> g_downloaded{true};

std::mutex g_readerLock;
std::function<void()> g_inputBoxReader;

void PauseMs(int ms) {
    if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// One 'S' into a zeroed 16-byte buffer: the echo check parses from the second
// byte, and the sixteenth stays a defined zero.
bool AskIdentify(uint8_t (&reply)[16]) {
    std::memset(reply, 0, sizeof reply);
    // Succeeds only when exactly kIdentifyReplyLength bytes arrive; a short reply counts as no
    // answer.
    return DeviceCommand('S', nullptr, 0, reply, kIdentifyReplyLength) == int(kIdentifyReplyLength);
}

// Clamps one limit pair of the display's limits image (16-bit little-endian).
void ClampLimitPair(ImageStore& limits, size_t minOffset, size_t maxOffset) {
    uint8_t* b = limits.data();
    uint16_t maximum = tq::LoadLE16(b + maxOffset);
    // Example: a stored maximum of 1500 becomes 1023. A minimum of 1100, or 600 under a maximum of
    // 500, is then reset to 0.
    if (maximum > 1023) {
        maximum = 1023;
        tq::StoreLE16(b + maxOffset, maximum);
    }
    uint16_t minimum = tq::LoadLE16(b + minOffset);
    if (minimum > 1023 || minimum > maximum) tq::StoreLE16(b + minOffset, 0);
}

} // namespace

int IdentifyDevice(int port) {
    uint8_t reply[16];
    PurgeReceive();
    if (!AskIdentify(reply)) return 0;

    DeviceIdentity probe;
    ParseIdentifyReply(reply, &probe);
    // An unrecognised code is either a foreign device or our own 'S' echoed ahead of the reply.
    // Only a reply starting with 'S' is parsed again one byte further on.
    if (probe.typeIndex == kUnknownDeviceType) {
        if (reply[0] != 'S') return 0;
        // The link returned our 'S' ahead of the reply.
        ParseIdentifyReply(reply + 1, &probe);
        if (probe.typeIndex == kUnknownDeviceType) return 0;
        SetEchoMode(true);
    }

    // The second identify, after the pause, gives the identity that is kept; the first only
    // established that the link answers sensibly.
    PauseMs(g_pauseBetweenIdentifies.load());
    PurgeReceive();
    if (!AskIdentify(reply)) return 0;

    DeviceIdentity& identity = CurrentIdentity();
    ParseIdentifyReply(reply, &identity);  // an unknown code is accepted here
    // Reset so a device that is not air/fuel does not keep the previous device's ratio.
    identity.stoichRatio = 0;
    SetFoundPort(port);
    SetCommandDeviceType(identity.typeIndex);
    if (identity.airFuel) identity.stoichRatio = int16_t(ReadStoichRatio());
    return 1;
}

std::optional<int> TryReadStoichRatio() {
    ImageStores& s = Stores();
    auto from = [](const ImageStore& store, size_t offset) -> std::optional<int> {
        if (!store.valid()) return std::nullopt;
        return store[offset];
    };
    // Types whose image carries the ratio take one byte of it, so those ratios lie in 0..255. For
    // example, type 16 takes byte 1 of its 16-byte image and type 32 byte 39 of the 139-byte
    // image. Every other type asks with 'l' for a big-endian word.
    switch (CurrentIdentity().typeIndex) {
    case 6: return from(s.image49, 0);
    case 7: case 21: case 27: return from(s.image40, 0);
    case 28: case 29: case 30: case 31: return from(s.image42, 0);
    case 16: return from(s.image16, 1);
    case 32: return from(s.image139, 39);
    default: break;
    }
    uint8_t reply[2] = {};
    if (DeviceCommand('l', nullptr, 0, reply, 2) != 2) return std::nullopt;
    return tq::LoadBE16(reply);
}

int ReadStoichRatio() { return TryReadStoichRatio().value_or(0); }

void ReadInputBoxImages() {
    ImageStores& s = Stores();
    const DeviceIdentity& id = CurrentIdentity();
    PurgeReceive();
    // Both input-box stores are cleared, so for type 12, or a device without the extension, they
    // stay invalid instead of holding an earlier device's bytes.
    s.inputBox.Clear();
    s.inputBoxExtension.Clear();
    if (id.typeIndex == 12) {
        ReadImageStore('c', s.sensorInterface);
    } else {
        ReadImageStore('c', s.inputBox);
        PurgeReceive();
        // Capability byte 1: bit 0x02 announces the extension image, bit 0x04 a readable name.
        if (id.capabilities[1] & 0x02) ReadImageStore('e', s.inputBoxExtension);
    }
    if (id.capabilities[1] & 0x04) ReadDeviceName();
}

std::string ReadDeviceName() {
    SetDeviceName({});
    // Nine zeroed bytes, so the eight bytes read are always followed by a terminator.
    char name[9] = {};
    if (DeviceCommand('n', nullptr, 0, reinterpret_cast<uint8_t*>(name), 8) == 8) SetDeviceName(name);
    return DeviceName();
}

void SetInputBoxConfigReader(std::function<void()> reader) {
    std::lock_guard<std::mutex> lock(g_readerLock);
    g_inputBoxReader = std::move(reader);
}

void ReadDisplayImages() {
    ImageStores& s = Stores();
    ReadImageStore('m', s.displayLimits);
    // Clamping changes only bytes, not validity; after a failed read it meets a zeroed store and
    // leaves it as it is.
    ClampLimitPair(s.displayLimits, 23, 25);
    ClampLimitPair(s.displayLimits, 29, 31);
    ReadImageStore('d', s.displayColour);

    s.displayMemory.Clear();
    bool all = true;
    for (int n = 0; n < 16; ++n) {
        uint8_t address[2];
        // Block n sits at (n + 108) x 128: n = 0 gives 0x3600 and n = 15 gives 0x3D80, so the 2048
        // bytes cover 0x3600..0x3DFF.
        tq::StoreBE16(address, uint16_t((n + 108) * 128));
        all &= DeviceCommand('R', address, 2, s.displayMemory.data() + n * 128, 128) == 128;
    }
    if (all) s.displayMemory.MarkValid();

    ImageStore* blocks[2] = {&s.displayBlock3500, &s.displayBlock3580};
    for (int i = 0; i < 2; ++i) {
        uint8_t address[2];
        tq::StoreBE16(address, uint16_t(0x3500 + i * 0x80));
        blocks[i]->Clear();
        if (DeviceCommand('R', address, 2, blocks[i]->data(), 128) == 128) blocks[i]->MarkValid();
    }
}

bool DownloadDeviceConfig() {
    // False while the download runs, so ConfigDownloaded reports no finished download until the
    // end.
    g_downloaded = false;
    PauseMs(g_pauseBeforeDownload.load());
    PurgeReceive();
    DeviceIdentity& id = CurrentIdentity();
    if (id.airFuel) id.stoichRatio = int16_t(ReadStoichRatio());

    const DeviceType* type = FindDeviceType(id.typeIndex);
    ImageStores& s = Stores();
    bool whole = true;
    // A type index outside the table reads nothing and the download counts as whole.
    switch (type ? type->read : ImageRead::None) {
    case ImageRead::None:
        break;
    case ImageRead::ConfigImage:
        whole = ReadConfigImage(size_t(type->imageLength)) != 0;
        break;
    case ImageRead::InputBox: {
        std::function<void()> reader;
        {
            std::lock_guard<std::mutex> lock(g_readerLock);
            // The reader is copied and called outside the lock, so a reader that calls
            // SetInputBoxConfigReader does not deadlock on the non-recursive mutex.
            reader = g_inputBoxReader;
        }
        if (reader) reader(); else ReadInputBoxImages();
        // The extension is required only when the capability bit announces it, and never for type
        // 12, which has only its 69-byte form.
        const bool extension = id.typeIndex != 12 && (id.capabilities[1] & 0x02);
        whole = (id.typeIndex == 12 ? s.sensorInterface.valid() : s.inputBox.valid()) &&
                (!extension || s.inputBoxExtension.valid());
        break;
    }
    case ImageRead::Display:
        ReadDisplayImages();
        whole = s.displayLimits.valid() && s.displayColour.valid() && s.displayMemory.valid() &&
                s.displayBlock3500.valid() && s.displayBlock3580.valid();
        break;
    }
    g_downloaded = whole;
    return whole;
}

bool ConfigDownloaded() { return g_downloaded.load(); }

void SetIdentifyPauses(int betweenIdentifiesMs, int beforeDownloadMs) {
    // Example: -5 becomes 0 and 5000 becomes 1000.
    g_pauseBetweenIdentifies = std::clamp(betweenIdentifiesMs, 0, 1000);
    g_pauseBeforeDownload = std::clamp(beforeDownloadMs, 0, 1000);
}

} // namespace vq
