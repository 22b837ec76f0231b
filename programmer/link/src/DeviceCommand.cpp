#include "vqlink/DeviceCommand.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "vqlink/Link.h"

namespace vq {
namespace {

std::atomic<bool> g_echoMode{false};
std::atomic<uint8_t> g_deviceType{255};

bool HasLongDeadline(uint8_t command) {
    switch (command) {
    case 'C': case 'D': case 'E': case 'K': case 'R': case 'W':
    case 'j': case 'k': case 'n': case 'w':
        return true;
    default:
        return false;
    }
}

using Ms = std::chrono::milliseconds;

// 19200 baud, 10 bits a byte.
constexpr size_t kWireBytesPerSecond = 1920;

void PauseMs(int ms) { std::this_thread::sleep_for(Ms(ms)); }

} // namespace

int ReplyDeadlineMs(uint8_t command, size_t length) {
    int ms = int((length * 100) / 192) + 500;
    if (HasLongDeadline(command)) ms += 5000;
    return ms;
}

int LinkReadReply(uint8_t command, uint8_t* buffer, size_t length) {
    if (length == 0 || !buffer) return 0;
    LinkTransport* link = CurrentLink();
    if (!link) return 0;
    const auto deadline = LinkClock::now() + std::chrono::milliseconds(ReplyDeadlineMs(command, length));
    size_t got = 0;
    while (got < length) {
        if (LinkClock::now() >= deadline) return 0;
        int n = link->Read(buffer + got, length - got, deadline);
        if (n < 0) return 0;
        got += size_t(n);
        if (n > 0 && got < length) {
            // The rest comes at wire speed: let a few bytes gather instead of
            // waking for every one of them.
            const auto gather = std::min<LinkClock::duration>(
                std::chrono::microseconds((length - got) * 1000000 / kWireBytesPerSecond), Ms(5));
            std::this_thread::sleep_until(std::min(LinkClock::now() + gather, deadline));
        }
    }
    return int(length);
}

int DeviceCommand(uint8_t command, const uint8_t* data, size_t dataLength,
                  uint8_t* reply, size_t replyLength) {
    if ((replyLength > 0 && !reply) || (dataLength > 0 && !data)) return 0;
    if (dataLength > kMaxCommandData) return 0;
    LinkTransport* link = CurrentLink();
    if (!link) return 0;

    link->Purge();

    size_t written = 0;
    if (!LinkWrite(&command, 1, &written) || written != 1) return 0;

    if (g_deviceType.load() == kPacedDeviceType) {
        // The OBD-II interface takes its data one byte at a time.
        const int pause = (command == 'W' || command == 'R') ? 1 : 10;
        PauseMs(pause);
        for (size_t i = 0; i < dataLength; ++i) {
            if (!LinkWrite(data + i, 1, &written)) return 0;
            PauseMs(pause);
        }
    } else if (dataLength > 0) {
        if (!LinkWrite(data, dataLength, &written)) return 0;
    }

    if (link->Kind() == LinkKind::Serial) {
        // The bytes' wire time plus the usual margin; a queue that does not
        // empty by then means the port is stuck.
        const auto drainDeadline =
            LinkClock::now() + std::chrono::milliseconds(ReplyDeadlineMs(0, dataLength + 1));
        if (!link->DrainOutput(drainDeadline)) return 0;
    }

    if (g_echoMode.load()) {
        // The echo of the command and its data; a missing echo only costs its
        // deadline.
        uint8_t echo[kMaxCommandData + 1];
        LinkReadReply(command, echo, dataLength + 1);
        if (dataLength > 0) PauseMs(100);
    }

    if (replyLength == 0) return 0;
    return LinkReadReply(command, reply, replyLength);
}

uint16_t SwapBytes16(uint16_t value) { return uint16_t((value >> 8) | (value << 8)); }

int SendLedColor(uint8_t ledIndex, uint16_t colour) {
    const uint8_t data[3] = {ledIndex, uint8_t(colour & 0xFF), uint8_t(colour >> 8)};
    uint8_t reply = 0;
    return DeviceCommand('i', data, sizeof data, &reply, 1);
}

void SetEchoMode(bool on) { g_echoMode = on; }
bool EchoMode() { return g_echoMode.load(); }
void SetCommandDeviceType(uint8_t typeIndex) { g_deviceType = typeIndex; }
uint8_t CommandDeviceType() { return g_deviceType.load(); }

} // namespace vq
