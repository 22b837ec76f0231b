#pragma once
// Firmware files and images built in memory for the reader and upload tests.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/ByteCodec.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqfirmware/FirmwareFile.h"

namespace fwtest {

// Bytes that differ per position and per seed, so a misplaced block shows.
inline std::vector<uint8_t> Pattern(size_t length, int seed) {
    std::vector<uint8_t> v(length);
    for (size_t i = 0; i < length; ++i) v[i] = uint8_t((i >> 8) * 13 + i * 7 + size_t(seed) * 29 + 1);
    return v;
}

struct EntryHeader {
    std::string code;          // four characters
    uint8_t processor = 2;
    uint8_t variant = 0;
    uint16_t size = 0;
    uint8_t subVariant = 0;
};

inline std::vector<uint8_t> Entry(const EntryHeader& h, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> e(16, 0);
    tq::StoreBE16(e.data(), 0x1234);
    std::memcpy(e.data() + 2, h.code.data(), 4);
    e[6] = h.processor;
    e[7] = h.variant;
    tq::StoreBE16(e.data() + 8, h.size);
    e[10] = h.subVariant;
    e.insert(e.end(), image.begin(), image.end());
    return e;
}

// The stored form of an image the reader unscrambles: each word XOR the
// previous plain word; an odd last byte XOR the low byte of the last one.
inline std::vector<uint8_t> Scramble(std::vector<uint8_t> plain) {
    uint16_t previous = 0;
    size_t i = 0;
    for (; i + 1 < plain.size(); i += 2) {
        const uint16_t word = tq::LoadLE16(&plain[i]);
        tq::StoreLE16(&plain[i], uint16_t(word ^ previous));
        previous = word;
    }
    if (i < plain.size()) plain[i] ^= uint8_t(previous);
    return plain;
}

inline std::vector<uint8_t> DldFile(const std::vector<std::vector<uint8_t>>& entries, bool scrambled = false) {
    std::vector<uint8_t> f(16, 0);
    std::memcpy(f.data(), vq::kFirmwareMagic, sizeof vq::kFirmwareMagic);
    f[15] = scrambled ? 1 : 0;
    if (scrambled) f.insert(f.end(), {0xAA, 0x55});
    for (const auto& e : entries) f.insert(f.end(), e.begin(), e.end());
    return f;
}

// A file of the types whose image runs from offset 32 to the end.
inline std::vector<uint8_t> WholeFile(const EntryHeader& h, const std::vector<uint8_t>& image) {
    std::vector<uint8_t> f = DldFile({Entry(h, {})});
    f.resize(32, 0);
    f.insert(f.end(), image.begin(), image.end());
    return f;
}

inline vq::DeviceIdentity Device(const std::vector<uint8_t>& identifyReply) {
    vq::DeviceIdentity id;
    vq::ParseIdentifyReply(identifyReply.data(), &id);
    return id;
}

// Family A: a count and that many blocks, then (type 6) a second list.
inline std::vector<uint8_t> BlockImage(size_t first, int secondOrMinusOne) {
    std::vector<uint8_t> image(2);
    tq::StoreLE16(image.data(), uint16_t(first));
    const auto a = Pattern(first * 256, 1);
    image.insert(image.end(), a.begin(), a.end());
    if (secondOrMinusOne >= 0) {
        image.resize(image.size() + 2);
        tq::StoreLE16(&image[image.size() - 2], uint16_t(secondOrMinusOne));
        const auto b = Pattern(size_t(secondOrMinusOne) * 256, 2);
        image.insert(image.end(), b.begin(), b.end());
    }
    return image;
}

} // namespace fwtest
