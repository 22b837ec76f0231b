#include "platform/SerialPort.h"
#include "testsupport/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

using namespace tq;

namespace {

// The master side of a pseudo-terminal stands in for the device.
class Pty : public ::testing::Test {
protected:
    void SetUp() override
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(::grantpt(master), 0);
        ASSERT_EQ(::unlockpt(master), 0);
        slave = ::ptsname(master);
    }
    void TearDown() override { ::close(master); }
    int master = -1;
    std::string slave;
};

} // namespace

TEST_F(Pty, OpensRaw19200EightNOne)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(slave)) << port.error();
    termios tio{};
    ASSERT_EQ(::tcgetattr(port.fd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B19200);
    EXPECT_EQ(::cfgetispeed(&tio), B19200);
    EXPECT_EQ(tio.c_cflag & CSIZE, tcflag_t(CS8));
    EXPECT_EQ(tio.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_TRUE(tio.c_cflag & CLOCAL);
    EXPECT_EQ(tio.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(tio.c_oflag & OPOST, 0u);
    EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG), 0u);
}

TEST_F(Pty, MovesBytesBothWaysUnchanged)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(slave));
    // Bytes a cooked terminal would alter: CR, LF, XON/XOFF, DEL, high bytes.
    const uint8_t out[] = {0x0D, 0x0A, 0x11, 0x13, 0x7F, 0xA2, 0x00, 0xFF};
    ASSERT_EQ(port.Write(out, sizeof out, 200), int(sizeof out));
    EXPECT_TRUE(port.Drain(500));
    uint8_t got[16];
    ASSERT_EQ(::read(master, got, sizeof got), ssize_t(sizeof out));
    EXPECT_EQ(0, memcmp(got, out, sizeof out));

    ASSERT_EQ(::write(master, out, sizeof out), ssize_t(sizeof out));
    ASSERT_EQ(ReadExactly(port, got, sizeof out, 500), int(sizeof out));
    EXPECT_EQ(0, memcmp(got, out, sizeof out));
}

TEST_F(Pty, ReadTimesOutAndPurgeDropsInput)
{
    SerialPort port;
    ASSERT_TRUE(port.Open(slave));
    uint8_t b;
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(port.Read(&b, 1, 100), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(90));

    ASSERT_EQ(::write(master, "abc", 3), 3);
    // The terminal hands written bytes over on its own time.
    EXPECT_TRUE(tqtest::WaitUntil([&] { return port.BytesWaiting() == 3; }));
    port.Purge();
    EXPECT_EQ(port.BytesWaiting(), 0);
}

TEST_F(Pty, SecondOpenIsRefusedUntilClosed)
{
    SerialPort a, b;
    ASSERT_TRUE(a.Open(slave));
    EXPECT_FALSE(b.Open(slave));
    EXPECT_FALSE(b.IsOpen());
    a.Close();
    EXPECT_TRUE(b.Open(slave)) << b.error();
}

TEST(SerialPortErrors, MissingAndNonTerminalPathsFail)
{
    SerialPort port;
    EXPECT_FALSE(port.Open("/nonexistent/tty"));
    EXPECT_FALSE(port.Open("/dev/null"));   // not a terminal
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.Read(nullptr, 1, 0), -1);
    setenv("TRAKMERE_COMPORTS", "3=/nonexistent/tty", 1);
    EXPECT_FALSE(port.OpenNumber(4));
    EXPECT_FALSE(port.OpenNumber(3));
    unsetenv("TRAKMERE_COMPORTS");
}

// An adapter pulled out and plugged back in: the dead line is not asked again
// and again, and the device is found again by the port's path.
TEST_F(Pty, HungUpLineIsLetGoAndFoundAgainByPath)
{
    const std::string link = ::testing::TempDir() + "tq_serial_link_" + std::to_string(::getpid());
    ::unlink(link.c_str());
    ASSERT_EQ(::symlink(slave.c_str(), link.c_str()), 0);
    SerialPort port;
    ASSERT_TRUE(port.Open(link)) << port.error();

    ::close(master);
    master = -1;
    ::unlink(link.c_str());
    char buf[16];
    for (int i = 0; i < 4; ++i) EXPECT_EQ(port.Read(buf, sizeof buf, 100), -1);
    EXPECT_TRUE(port.IsLost());
    EXPECT_TRUE(port.IsOpen());
    EXPECT_LE(port.readCalls(), 2u);  // the reads that found the hang-up; none while lost

    SetUp();  // a new terminal appears under the same name
    ASSERT_EQ(::symlink(slave.c_str(), link.c_str()), 0);
    int got = 0;
    for (int i = 0; i < 20 && got <= 0; ++i) {
        // Bytes sent before the port is reopened are flushed by the open.
        ASSERT_EQ(::write(master, "xyz", 3), 3);
        got = port.Read(buf, sizeof buf, 200);
    }
    EXPECT_EQ(got, 3);
    EXPECT_FALSE(port.IsLost());
    port.Close();
    ::unlink(link.c_str());
}
