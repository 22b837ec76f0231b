#pragma once
// A serial port over termios, set up the way the device chain speaks:
// raw 19200 baud 8N1, no flow control of any kind.

#include "platform/ByteChannel.h"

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

    bool IsOpen() const override { return m_fd >= 0; }
    void Close() override;
    int Write(const void* data, size_t n, int timeoutMs) override;
    int Read(void* data, size_t n, int timeoutMs) override;
    void Purge() override;

    // Bytes received and not yet read (FIONREAD), -1 when closed.
    int BytesWaiting() const;
    // Waits until the output queue is empty or the time-out passes. Polls
    // TIOCOUTQ: tcdrain would block forever on a pseudo-terminal nobody reads.
    bool Drain(int timeoutMs);

    int fd() const { return m_fd; }
    const std::string& path() const { return m_path; }
    const std::string& error() const { return m_error; }

private:
    bool Fail(const std::string& what);
    int m_fd = -1;
    std::string m_path;
    std::string m_error;
};

} // namespace tq
