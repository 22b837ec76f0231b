#include <sys/ioctl.h>
#include <sys/socket.h>
#include <termios.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/NamedMarker.h"
#include "platform/NetDiscovery.h"
#include "platform/PortMap.h"
#include "platform/SerialPort.h"
#include "platform/TcpStream.h"
#include "vqlink/Link.h"
#include "vqlink/RealLinks.h"
#include "vqlink/RingReaderLink.h"

namespace vq {
namespace {

constexpr int kReaderWaitMs = 100;     // a reader notices a close within this
constexpr int kConnectTimeoutMs = 2000;
constexpr int kDiscoveryTimeoutMs = 250;

// Milliseconds until the deadline, rounded up so a wait never ends early.
int MsUntil(LinkClock::time_point deadline) {
    const auto left = deadline - LinkClock::now();
    if (left <= LinkClock::duration::zero()) return 0;
    return int(std::ceil(std::chrono::duration<double, std::milli>(left).count()));
}

// Time allowed for handing bytes to the driver: their wire time at 19200 baud
// and half a second more.
int WriteTimeoutMs(size_t length) { return int(length * 100 / 192) + 500; }

// Hands all the bytes to the channel within that time; *written says how many went.
bool WriteTo(tq::ByteChannel& channel, const uint8_t* data, size_t length, size_t* written) {
    int n = channel.Write(data, length, WriteTimeoutMs(length));
    *written = n > 0 ? size_t(n) : 0;
    return n == int(length);
}

// Leaves a serial port as the devices expect to find it: RTS dropped and
// nothing queued either way (a pseudo-terminal has no modem lines; the
// request then does nothing).
void ReleaseSerialPort(tq::SerialPort& port) {
    if (port.fd() < 0) {  // closed, or hung up and not found again
        port.Close();
        return;
    }
    int rts = TIOCM_RTS;
    ::ioctl(port.fd(), TIOCMBIC, &rts);
    ::tcflush(port.fd(), TCIOFLUSH);
    port.Close();
}

class SerialLink : public LinkTransport {
public:
    ~SerialLink() override { ReleaseSerialPort(m_port); }
    bool Open(int port) { return m_port.OpenNumber(port); }
    LinkKind Kind() const override { return LinkKind::Serial; }
    bool Write(const uint8_t* data, size_t length, size_t* written) override {
        return WriteTo(m_port, data, length, written);
    }
    bool DrainOutput(LinkClock::time_point deadline) override { return m_port.Drain(MsUntil(deadline)); }
    int Read(uint8_t* buffer, size_t max, LinkClock::time_point deadline) override {
        return m_port.Read(buffer, max, MsUntil(deadline));
    }
    void Purge() override { m_port.Purge(); }

private:
    tq::SerialPort m_port;
};

class UsbLink : public RingReaderLink {
public:
    explicit UsbLink(std::unique_ptr<tq::UsbPipe> pipe) : m_marker(kUsbMarkerName), m_pipe(std::move(pipe)) {}
    ~UsbLink() override {
        StopReader();
        if (m_pipe) {
            m_pipe->ResetPipes();
            m_pipe->Close();
        }
        m_marker.Release();
    }

    bool Open() {
        if (m_marker.Create() != tq::NamedMarker::Result::Created) return false;
        if (!m_pipe || !m_pipe->Open()) return false;
        m_pipe->ResetPipes();
        StartReader(64);
        return true;
    }
    LinkKind Kind() const override { return LinkKind::Usb; }
    bool Write(const uint8_t* data, size_t length, size_t* written) override {
        return WriteTo(*m_pipe, data, length, written);
    }

protected:
    int ReadChunk(uint8_t* buffer, size_t max) override { return m_pipe->Read(buffer, max, kReaderWaitMs); }
    // The reader waits in short steps and sees the run flag go down; the pipe
    // is reset once it has ended.
    void Unblock() override {}

private:
    tq::NamedMarker m_marker;
    std::unique_ptr<tq::UsbPipe> m_pipe;
};

class NetworkLink : public RingReaderLink {
public:
    ~NetworkLink() override {
        StopReader();
        m_stream.Close();
    }
    bool Open(uint32_t address, uint16_t port) {
        if (!m_stream.Connect(address, port, kConnectTimeoutMs)) return false;
        StartReader(256);
        return true;
    }
    LinkKind Kind() const override { return LinkKind::Network; }
    bool Write(const uint8_t* data, size_t length, size_t* written) override {
        return WriteTo(m_stream, data, length, written);
    }

protected:
    int ReadChunk(uint8_t* buffer, size_t max) override { return m_stream.Read(buffer, max, kReaderWaitMs); }
    // Shutting the socket down makes a pending receive return at once.
    void Unblock() override {
        if (m_stream.IsOpen()) ::shutdown(m_stream.fd(), SHUT_RDWR);
    }

private:
    tq::TcpStream m_stream;
};

std::mutex g_usbFactoryLock;
std::function<std::unique_ptr<tq::UsbPipe>()> g_usbFactory;

std::unique_ptr<tq::UsbPipe> MakeUsbPipe() {
    std::function<std::unique_ptr<tq::UsbPipe>()> factory;
    {
        std::lock_guard<std::mutex> lock(g_usbFactoryLock);
        factory = g_usbFactory;
    }
    if (factory) return factory();
    return tq::CreateLibUsbPipe(tq::UsbPipeSettingsFromEnvironment());
}

} // namespace

std::unique_ptr<LinkTransport> OpenSerialLink(int port) {
    auto link = std::make_unique<SerialLink>();
    if (!link->Open(port)) return nullptr;
    return link;
}

std::unique_ptr<LinkTransport> OpenUsbLink() {
    auto link = std::make_unique<UsbLink>(MakeUsbPipe());
    if (!link->Open()) return nullptr;
    return link;
}

void SetUsbPipeFactory(std::function<std::unique_ptr<tq::UsbPipe>()> factory) {
    std::lock_guard<std::mutex> lock(g_usbFactoryLock);
    g_usbFactory = std::move(factory);
}

std::unique_ptr<LinkTransport> OpenNetworkLink() {
    tq::DiscoveredDevice device;
    if (!tq::DiscoverNetworkDevice(&device, kDiscoveryTimeoutMs) || device.inUse) return nullptr;
    auto link = std::make_unique<NetworkLink>();
    if (!link->Open(device.address, device.port)) return nullptr;
    return link;
}

bool ProbeNetworkDevice() {
    tq::DiscoveredDevice device;
    return tq::DiscoverNetworkDevice(&device, kDiscoveryTimeoutMs);
}

PortProvider RealPortProvider() {
    PortProvider provider;
    provider.presentPorts = [] {
        std::vector<int> present;
        // A serial port counts when it opens now (one held by another
        // program does not).
        for (const tq::SerialPortInfo& info : tq::EnumerateSerialPortDevices()) {
            if (info.number < kFirstComPort || info.number > kLastComPort) continue;
            tq::SerialPort probe;
            if (probe.Open(info.path)) present.push_back(info.number);
            ReleaseSerialPort(probe);
        }
        if (OpenUsbLink()) present.push_back(kUsbPort);  // opened and closed at once
        if (ProbeNetworkDevice()) present.push_back(kNetworkPort);  // listed also when in use
        return present;
    };
    provider.open = [](int port) -> std::unique_ptr<LinkTransport> {
        if (port >= kFirstComPort && port <= kLastComPort) return OpenSerialLink(port);
        if (port == kUsbPort) return OpenUsbLink();
        if (port == kNetworkPort) return OpenNetworkLink();
        return nullptr;
    };
    return provider;
}

} // namespace vq
