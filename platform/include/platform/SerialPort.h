#pragma once
// A serial port over termios, set up the way the device chain speaks:
// raw 19200 baud 8N1, no flow control of any kind.

#include "platform/ByteChannel.h"

#include <chrono>
#include <cstdint>
#include <string>

namespace tq {

class SerialPort : public ByteChannel {
public:
    SerialPort() = default;
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens a device path exclusively (TIOCEXCL and an flock, so a second
    // program, root included, cannot share it) and configures it. On failure
    // nothing stays open and error() says why.
    bool Open(const std::string& path, int baud = 19200);
    // Opens the port the port map gives for a COM number.
    bool OpenNumber(int portNumber, int baud = 19200);

    // A port whose line hung up stays open in name: it is reopened by its
    // path now and then, so an adapter plugged back in is found again.
    bool IsOpen() const override { return m_fd >= 0 || m_lost; }
    // True while the line is hung up (peer gone, adapter unplugged) and not yet found again.
    bool IsLost() const { return m_lost; }
    void Close() override;
    int Write(const void* data, size_t n, int timeoutMs) override;
    // While the line is hung up this waits out the time-out (trying to reopen
    // the port at most every kReopenIntervalMs) and returns -1.
    int Read(void* data, size_t n, int timeoutMs) override;
    static constexpr int kReopenIntervalMs = 1000;
    void Purge() override;

    // Bytes received and not yet read (FIONREAD), -1 when closed.
    int BytesWaiting() const;
    // Waits until the output queue is empty or the time-out passes. Polls
    // TIOCOUTQ: tcdrain would block forever on a pseudo-terminal nobody reads.
    bool Drain(int timeoutMs);

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }
    // read() calls made on this port since it was opened (tests bound it).
    uint64_t readCalls() const { return m_readCalls; }

private:
    bool Fail(const std::string& what);
    bool OpenPath(const std::string& path);
    void LoseLine();
    // Reopens a lost port when an attempt is due; true once the line is back.
    bool TryReopen();
    int m_fd = -1;
    int m_baud = 19200;
    bool m_lost = false;
    std::chrono::steady_clock::time_point m_nextReopen{};
    uint64_t m_readCalls = 0;
    std::string m_path;
    std::string m_error;
};

} // namespace tq
