/*
 * Gives access to a USB device through one bulk IN and one bulk OUT endpoint. Settings come from
 * "vid:pid" or "vid:pid:in:out" hex text, optionally taken from an environment variable. The
 * libusb-backed pipe opens the first device matching the ids, claims its interface, and buffers
 * surplus read bytes. MockUsbPipe keeps incoming and written bytes in memory behind one mutex,
 * with a condition variable that wakes readers when bytes are pushed or the pipe is closed.
 */
#include "platform/UsbPipe.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <libusb.h>

namespace tq {

// Fields are split at ':' and each must be one to four hex digits. "0403:6001:81:02" gives vendor
// 0x0403, product 0x6001, IN endpoint 0x81 and OUT endpoint 0x02. Empty text, an empty field such
// as the one after a trailing colon, or a field count other than 2 or 4 fails.
bool ParseUsbPipeSettings(const std::string& text, UsbPipeSettings* out)
{
    std::vector<unsigned long> parts;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t colon = text.find(':', pos);
        std::string item = text.substr(pos, colon == std::string::npos ? std::string::npos : colon - pos);
        if (item.empty() || item.size() > 4) return false;
        char* end = nullptr;
        unsigned long v = std::strtoul(item.c_str(), &end, 16);
        if (!end || *end) return false;
        parts.push_back(v);
        if (colon == std::string::npos) break;
        pos = colon + 1;
    }
    if (parts.size() != 2 && parts.size() != 4) return false;
    if (parts[0] > 0xFFFF || parts[1] > 0xFFFF) return false;
    // The result is built in a copy and written back only at the end, so *out is unchanged on
    // failure. With two fields the endpoints keep the values *out already had.
    UsbPipeSettings s = *out;
    s.vendorId = uint16_t(parts[0]);
    s.productId = uint16_t(parts[1]);
    if (parts.size() == 4) {
        // In USB the 0x80 bit of an endpoint address marks device-to-host, so the IN endpoint must
        // have it and the OUT endpoint must not.
        if (parts[2] > 0xFF || parts[3] > 0xFF || !(parts[2] & 0x80) || (parts[3] & 0x80)) return false;
        s.inEndpoint = uint8_t(parts[2]);
        s.outEndpoint = uint8_t(parts[3]);
    }
    *out = s;
    return true;
}

UsbPipeSettings UsbPipeSettingsFromEnvironment(UsbPipeSettings defaults)
{
    // Text that does not parse leaves the defaults as they were.
    if (const char* env = std::getenv("TRAKMERE_USB"); env && *env) ParseUsbPipeSettings(env, &defaults);
    return defaults;
}

namespace {

class LibUsbPipe : public UsbPipe {
public:
    explicit LibUsbPipe(const UsbPipeSettings& s) : m_settings(s) {}
    ~LibUsbPipe() override { Close(); }

    // Each pipe gets its own libusb context. Kernel-driver auto-detach lets the interface be
    // claimed while a system driver holds it. Any failure goes through Close, so a failed Open
    // leaves nothing held.
    bool Open() override
    {
        Close();
        if (libusb_init(&m_ctx) != 0) {
            m_ctx = nullptr;
            return false;
        }
        m_handle = libusb_open_device_with_vid_pid(m_ctx, m_settings.vendorId, m_settings.productId);
        if (!m_handle) {
            Close();
            return false;
        }
        libusb_set_auto_detach_kernel_driver(m_handle, 1);
        if (libusb_claim_interface(m_handle, m_settings.interfaceNumber) != 0) {
            Close();
            return false;
        }
        m_claimed = true;
        return true;
    }

    bool IsOpen() const override { return m_handle != nullptr; }

    // Releases the interface before closing the handle, then ends the context. A second call finds
    // null members and only clears the buffer again.
    void Close() override
    {
        if (m_handle) {
            if (m_claimed) libusb_release_interface(m_handle, m_settings.interfaceNumber);
            libusb_close(m_handle);
        }
        m_claimed = false;
        m_handle = nullptr;
        m_pending.clear();
        if (m_ctx) libusb_exit(m_ctx);
        m_ctx = nullptr;
    }

    // Drops buffered input and clears a halt on both endpoints so transfers can resume.
    void ResetPipes() override
    {
        m_pending.clear();
        if (!m_handle) return;
        libusb_clear_halt(m_handle, m_settings.inEndpoint);
        libusb_clear_halt(m_handle, m_settings.outEndpoint);
    }

    int Write(const void* data, size_t n, int timeoutMs) override
    {
        if (!m_handle) return -1;
        int done = 0;
        int r = libusb_bulk_transfer(m_handle, m_settings.outEndpoint,
                                     static_cast<unsigned char*>(const_cast<void*>(data)), int(n), &done,
                                     unsigned(std::max(timeoutMs, 1)));
        // A timeout returns whatever was transferred, possibly 0; other errors give the partial
        // count or -1.
        if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return done ? done : -1;
        return done;
    }

    int Read(void* data, size_t n, int timeoutMs) override
    {
        if (!m_handle) return -1;
        // A new transfer is made only when the buffer is empty. A 10-byte read of a 64-byte piece
        // returns 10 and keeps 54, and the next reads return 10, 10, 10, 10, 10 and 4 without
        // touching the device.
        if (m_pending.empty()) {
            // The adapter delivers 64-byte pieces; keep what the caller did not take.
            unsigned char piece[64];
            int got = 0;
            int r = libusb_bulk_transfer(m_handle, m_settings.inEndpoint, piece, sizeof piece, &got,
                                         unsigned(std::max(timeoutMs, 1)));
            if (r != 0 && r != LIBUSB_ERROR_TIMEOUT) return -1;
            m_pending.insert(m_pending.end(), piece, piece + got);
        }
        size_t take = std::min(n, m_pending.size());
        std::copy(m_pending.begin(), m_pending.begin() + long(take), static_cast<uint8_t*>(data));
        m_pending.erase(m_pending.begin(), m_pending.begin() + long(take));
        return int(take);
    }

private:
    UsbPipeSettings m_settings;
    libusb_context* m_ctx = nullptr;
    libusb_device_handle* m_handle = nullptr;
    bool m_claimed = false;
    std::vector<uint8_t> m_pending;
};

} // namespace

std::unique_ptr<UsbPipe> CreateLibUsbPipe(const UsbPipeSettings& settings)
{
    return std::make_unique<LibUsbPipe>(settings);
}

// Opens only while present is set.
bool MockUsbPipe::Open()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = present;
    return m_open;
}

bool MockUsbPipe::IsOpen() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_open;
}

// Wakes any reader blocked in Read so it returns -1 instead of waiting out its timeout.
void MockUsbPipe::Close()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = false;
    m_arrived.notify_all();
}

void MockUsbPipe::ResetPipes()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_in.clear();
    ++m_resets;
}

// Ignores the timeout. failWrites or a closed pipe gives -1; otherwise every byte is recorded.
int MockUsbPipe::Write(const void* data, size_t n, int)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_open || failWrites) return -1;
    const auto* p = static_cast<const uint8_t*>(data);
    m_out.insert(m_out.end(), p, p + n);
    return int(n);
}

int MockUsbPipe::Read(void* data, size_t n, int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    if (!m_open) return -1;
    // Waits until bytes arrive, the pipe closes, or the timeout passes; a timeout with nothing
    // queued returns 0.
    m_arrived.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return !m_in.empty() || !m_open; });
    if (!m_open) return -1;
    size_t take = std::min(n, m_in.size());
    auto* p = static_cast<uint8_t*>(data);
    for (size_t i = 0; i < take; ++i) {
        p[i] = m_in.front();
        m_in.pop_front();
    }
    return int(take);
}

void MockUsbPipe::PushIncoming(const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_in.insert(m_in.end(), bytes.begin(), bytes.end());
    m_arrived.notify_all();
}

// Swapping hands over everything written so far and leaves the record empty for the next check.
std::vector<uint8_t> MockUsbPipe::TakeWritten()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<uint8_t> out;
    out.swap(m_out);
    return out;
}

} // namespace tq
