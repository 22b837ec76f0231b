/*
 * Checks how the device list is built from the port map in TRAKMERE_COMPORTS and from the USB and
 * network probes. Ports that open come first in number order, then the USB and network adapters,
 * up to the table size. Pseudo-terminals give openable serial lines, and the fixture installs
 * counting probes whose answers each test sets. XDG_RUNTIME_DIR points at a per-process directory
 * that is removed afterwards. Lookups past the end, the port check and the numeric-text helper are
 * covered as well.
 */
#include "acquisition/DeviceList.h"

#include "platform/NamedMarker.h"
#include "platform/SerialPort.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace tq;

namespace {

struct Pty {
    Pty()
    {
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        // ptsname returns a pointer into a static buffer, so the slave path is copied at once;
        // that path is what the port map names and what SerialPort opens.
        path = ::ptsname(master);
    }
    ~Pty() { ::close(master); }
    int master;
    std::string path;
};

class DeviceListFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test runs from sharing or deleting each other's
        // directory.
        runtime = std::filesystem::temp_directory_path() / ("tq_devlist_" + std::to_string(::getpid()));
        std::filesystem::create_directories(runtime);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // Each probe counts its calls and returns the flag the test sets, so a test can choose
        // what is present and also see whether a probe ran at all.
        probes.usb = [this] { ++usbProbes; return usbPresent; };
        probes.network = [this] { ++networkProbes; return networkPresent; };
        SetDeviceProbesForTest(&probes);
    }
    void TearDown() override
    {
        // Cleared so the list code holds no pointer to this fixture's probes once the fixture is
        // gone.
        SetDeviceProbesForTest(nullptr);
        unsetenv("TRAKMERE_COMPORTS");
        std::filesystem::remove_all(runtime);
    }
    std::vector<std::pair<int, std::string>> List()
    {
        std::vector<std::pair<int, std::string>> out;
        for (int i = 0; i < GetDeviceListCount(); ++i) {
            char name[256];
            GetDeviceListName(i, name);
            out.emplace_back(GetDeviceListId(i), name);
        }
        return out;
    }
    std::filesystem::path runtime;
    DeviceProbes probes;
    bool usbPresent = true, networkPresent = true;
    int usbProbes = 0, networkProbes = 0;
};

} // namespace

TEST_F(DeviceListFixture, PortsThatOpenThenUsbThenNetwork)
{
    Pty a, b, held;
    SerialPort holder; // another program has this one
    ASSERT_TRUE(holder.Open(held.path));
    // The map order 4, 2 differs from the number order; 3 names no device and 5 is already open,
    // so neither makes the list.
    std::string map = "4=" + b.path + ",2=" + a.path + ",3=/nonexistent/tty,5=" + held.path;
    setenv("TRAKMERE_COMPORTS", map.c_str(), 1);
    ASSERT_EQ(BuildDeviceList(), 4);
    auto list = List();
    EXPECT_EQ(list[0].first, 2);
    EXPECT_EQ(list[0].second.rfind("COM2 - ", 0), 0u);
    EXPECT_EQ(list[1].first, 4);
    EXPECT_EQ(list[2], std::make_pair(kDeviceIdUsb, std::string("Quellarc USB Device")));
    EXPECT_EQ(list[3], std::make_pair(kDeviceIdNetwork, std::string("Quellarc Network Device")));
    // The probe does not keep the USB marker.
    EXPECT_FALSE(NamedMarker::Exists(kUsbMarkerName));

    // Prefilled so the test sees that an index past the end clears the name.
    char name[256] = "x";
    GetDeviceListName(4, name);
    EXPECT_STREQ(name, "");
    EXPECT_EQ(GetDeviceListId(4), -1);
    EXPECT_EQ(GetDeviceListId(-1), -1);

    EXPECT_EQ(IsPortAvailable(2), 1);
    // A second success shows the check closed the port it opened.
    EXPECT_EQ(IsPortAvailable(2), 1); // closed again after the check
    EXPECT_EQ(IsPortAvailable(5), 0);
    EXPECT_EQ(IsPortAvailable(kDeviceIdUsb), 0);
    EXPECT_EQ(IsPortAvailable(kDeviceIdNetwork), 0);
}

TEST_F(DeviceListFixture, ProgrammerHoldingTheUsbMarkerLeavesBothAdaptersOut)
{
    Pty a;
    setenv("TRAKMERE_COMPORTS", ("1=" + a.path).c_str(), 1);
    NamedMarker programmer(kUsbMarkerName);
    ASSERT_EQ(programmer.Create(), NamedMarker::Result::Created);
    EXPECT_EQ(BuildDeviceList(), 1);
    // While another owner holds the marker, neither probe is called.
    EXPECT_EQ(usbProbes, 0);
    EXPECT_EQ(networkProbes, 0);
    programmer.Release();
    usbPresent = false;
    EXPECT_EQ(BuildDeviceList(), 2); // port and network
    EXPECT_EQ(GetDeviceListId(1), kDeviceIdNetwork);
}

TEST_F(DeviceListFixture, TableHoldsAHundredEntries)
{
    Pty a;
    std::string map;
    // Builds 1=path,2=path,...,105=path on one pseudo-terminal, so only the table cap limits the
    // list.
    for (int i = 1; i <= 105; ++i) map += (i > 1 ? "," : "") + std::to_string(i) + "=" + a.path;
    setenv("TRAKMERE_COMPORTS", map.c_str(), 1);
    EXPECT_EQ(BuildDeviceList(), kMaxDeviceListEntries);
    // Id 100 at index 99 shows the lowest numbers are kept and 101 to 105 are dropped.
    EXPECT_EQ(GetDeviceListId(99), 100);
}

TEST(DeviceListText, IsNumericText)
{
    struct Case {
        const char* text;
        int allowColon;
        int expected;
    } cases[] = {
        {"12", 0, 1}, {"", 0, 0}, {nullptr, 1, 0}, {"1:2", 0, 0}, {"1:2", 1, 1}, {"3A", 1, 0}, {"-1", 0, 0}, {" 1", 0, 0},
    };
    // Prints the text, or null, so a failing case can be told apart.
    for (const auto& c : cases) EXPECT_EQ(IsNumericText(c.text, c.allowColon), c.expected) << (c.text ? c.text : "null");
}
