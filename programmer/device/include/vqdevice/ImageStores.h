#pragma once
// The configuration images read from the connected device, one store per
// image, shared by every page of the sheet. A store is valid only after a
// complete read; a write of a store that was not read completely is refused,
// so a device is never programmed with a cleared or half-filled image.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vq {

// "Can't access device": what a page shows when a read, write or
// acknowledgement failed, or a write was refused.
constexpr int kMsgCantAccessDevice = 1175;

class ImageStore {
public:
    explicit ImageStore(size_t length) : m_bytes(length, 0) {}

    uint8_t* data() { return m_bytes.data(); }
    const uint8_t* data() const { return m_bytes.data(); }
    size_t size() const { return m_bytes.size(); }
    uint8_t& operator[](size_t i) { return m_bytes.at(i); }
    uint8_t operator[](size_t i) const { return m_bytes.at(i); }

    bool valid() const { return m_valid; }
    // Zeroes the bytes; the store is not valid until a read completes.
    void Clear();
    void MarkValid() { m_valid = true; }

private:
    std::vector<uint8_t> m_bytes;
    bool m_valid = false;
};

struct ImageStores {
    ImageStore image1{1}, image15{15}, image16{16}, image21{21}, image23{23}, image30{30},
        image38{38}, image40{40}, image42{42}, image49{49}, image139{139};
    ImageStore inputBox{148};          // the input-box image
    ImageStore inputBoxExtension{64};  // the input-box extension image
    ImageStore sensorInterface{69};    // the type-12 form as read
    ImageStore displayLimits{33};
    ImageStore displayColour{42};
    ImageStore displayMemory{2048};    // sixteen 128-byte blocks from 0x3600
    ImageStore displayBlock3500{128};
    ImageStore displayBlock3580{128};

    // The store that 'c' of this length reads into, or null.
    ImageStore* ForLength(size_t length);
    void ClearAll();
};

// The process-wide stores.
ImageStores& Stores();

// 'c' into the store of that length: clears it, reads, marks it valid when the
// whole image arrived. Returns the reply length or 0.
int ReadConfigImage(size_t length);
inline int ReadConfigImage1() { return ReadConfigImage(1); }
inline int ReadConfigImage15() { return ReadConfigImage(15); }
inline int ReadConfigImage16() { return ReadConfigImage(16); }
inline int ReadConfigImage21() { return ReadConfigImage(21); }
inline int ReadConfigImage23() { return ReadConfigImage(23); }
inline int ReadConfigImage30() { return ReadConfigImage(30); }
inline int ReadConfigImage38() { return ReadConfigImage(38); }
inline int ReadConfigImage40() { return ReadConfigImage(40); }
inline int ReadConfigImage42() { return ReadConfigImage(42); }
inline int ReadConfigImage49() { return ReadConfigImage(49); }
inline int ReadConfigImage139() { return ReadConfigImage(139); }

// Reads a store with a command that takes no data ('c', 'e', 'm', 'd', 'o' ...).
int ReadImageStore(uint8_t command, ImageStore& store);
// Writes the whole store with the command ('C', 'E', 'O', 'M', 'D' ...) and
// awaits the one-byte reply; returns 1 with the reply byte in *ack, else 0.
// Refused (0, nothing sent) when the store is not valid.
int WriteImageStore(uint8_t command, const ImageStore& store, uint8_t* ack = nullptr);
// 'C' with the store of that length.
int WriteConfigImage(size_t length, uint8_t* ack = nullptr);

} // namespace vq
