/*
 * Implements the process-wide set of fixed-length image buffers, each with a valid flag that only
 * a complete read sets. Reads go through ReadImageStore, which clears before reading, and writes
 * go through WriteImageStore, which refuses an invalid store. The 'c' and 'C' helpers map an image
 * length to its store with ForLength.
 */
#include "vqdevice/ImageStores.h"

#include <algorithm>

#include "vqlink/DeviceCommand.h"

namespace vq {

void ImageStore::Clear() {
    std::fill(m_bytes.begin(), m_bytes.end(), uint8_t(0));
    m_valid = false;
}

// The extension and display stores have no length here, so 42 always means image42, never
// displayColour, and 64 gives null.
ImageStore* ImageStores::ForLength(size_t length) {
    switch (length) {
    case 1: return &image1;
    case 15: return &image15;
    case 16: return &image16;
    case 21: return &image21;
    case 23: return &image23;
    case 30: return &image30;
    case 38: return &image38;
    case 40: return &image40;
    case 42: return &image42;
    case 49: return &image49;
    case 69: return &sensorInterface;
    case 139: return &image139;
    case 148: return &inputBox;
    default: return nullptr;
    }
}

void ImageStores::ClearAll() {
    for (ImageStore* s : {&image1, &image15, &image16, &image21, &image23, &image30, &image38,
                          &image40, &image42, &image49, &image139, &inputBox, &inputBoxExtension,
                          &sensorInterface, &displayLimits, &displayColour, &displayMemory,
                          &displayBlock3500, &displayBlock3580})
        s->Clear();
}

ImageStores& Stores() {
    static ImageStores stores;
    return stores;
}

int ReadImageStore(uint8_t command, ImageStore& store) {
    // Clearing first means a short reply leaves zeros after the received bytes and the store
    // invalid, while n still reports how many bytes arrived.
    store.Clear();
    int n = DeviceCommand(command, nullptr, 0, store.data(), store.size());
    if (n == int(store.size())) store.MarkValid();
    return n;
}

int ReadConfigImage(size_t length) {
    ImageStore* store = Stores().ForLength(length);
    return store ? ReadImageStore('c', *store) : 0;
}

int WriteImageStore(uint8_t command, const ImageStore& store, uint8_t* ack) {
    // Nothing is sent for an invalid store. The reply byte's value is not judged here; only its
    // arrival makes the result 1.
    if (!store.valid()) return 0;
    uint8_t reply = 0;
    int n = DeviceCommand(command, store.data(), store.size(), &reply, 1);
    if (n != 1) return 0;
    if (ack) *ack = reply;
    return 1;
}

int WriteConfigImage(size_t length, uint8_t* ack) {
    ImageStore* store = Stores().ForLength(length);
    return store ? WriteImageStore('C', *store, ack) : 0;
}

} // namespace vq
