/*
 * Tests how serial port numbers map to device paths, using a fake sysfs and /dev tree that the
 * fixture builds and passes in as PortMapRoots. As the expected numbers show, ttyS n gets n+1,
 * ttyUSB n gets 101+n and ttyACM n gets 201+n, and enumeration returns its ports in number order.
 * A port list in an environment variable replaces the tree entirely. Its parser, and the parser
 * for the USB pipe settings, are checked against bad input.
 */
#include "platform/PortMap.h"
#include "platform/UsbPipe.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace tq;

namespace {

void WriteFile(const fs::path& p, const std::string& text)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text << "\n";
}

// A small sysfs + /dev tree: two legacy ttyS nodes of which one has a UART,
// a USB serial adapter with a product name, a modem-class ACM port, a virtual
// console, and a ttyUSB whose device node is gone.
class PortTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The override variable is cleared first, because while set it would replace the whole
        // tree under test.
        unsetenv("TRAKMERE_COMPORTS");
        root = fs::temp_directory_path() / ("tq_ports_" + std::to_string(::getpid()));
        fs::remove_all(root);
        roots.sysClassTty = (root / "sys").string();
        roots.dev = (root / "dev").string();
        WriteFile(root / "sys/ttyS0/type", "4");
        WriteFile(root / "sys/ttyS1/type", "0");
        WriteFile(root / "sys/ttyS12/type", "4");
        WriteFile(root / "devices/usb1/1-1/product", "FT232R USB UART");
        fs::create_directories(root / "devices/usb1/1-1/1-1:1.0/ttyUSB0");
        fs::create_directories(root / "sys/ttyUSB0");
        // The device link leads into a USB device folder whose ancestor holds the product name,
        // and that name becomes the port's description.
        fs::create_directory_symlink(root / "devices/usb1/1-1/1-1:1.0/ttyUSB0", root / "sys/ttyUSB0/device");
        fs::create_directories(root / "sys/ttyUSB3");
        fs::create_directories(root / "sys/ttyACM1");
        fs::create_directories(root / "sys/tty5");
        fs::create_directories(root / "sys/ttyUSBx");
        for (const char* node : {"ttyS0", "ttyS1", "ttyS12", "ttyUSB0", "ttyACM1", "tty5"})
            WriteFile(root / "dev" / node, "");
    }
    void TearDown() override
    {
        unsetenv("TRAKMERE_COMPORTS");
        fs::remove_all(root);
    }
    fs::path root;
    PortMapRoots roots;
};

} // namespace

TEST_F(PortTree, EnumeratesRealPortsInComOrder)
{
    auto ports = EnumerateSerialPortDevices(roots);
    // Only four of the seven entries are listed: ttyS1 reports type 0, ttyUSB3 has no node under
    // dev, and tty5 and ttyUSBx are left out.
    ASSERT_EQ(ports.size(), 4u);
    EXPECT_EQ(ports[0].number, 1);
    EXPECT_EQ(ports[0].path, roots.dev + "/ttyS0");
    EXPECT_EQ(ports[1].number, 13);
    EXPECT_EQ(ports[2].number, 101);
    EXPECT_EQ(ports[2].description, "FT232R USB UART");
    EXPECT_EQ(ports[3].number, 202);
    EXPECT_EQ(ports[3].path, roots.dev + "/ttyACM1");
}

TEST_F(PortTree, NumberToPath)
{
    EXPECT_EQ(SerialPortPath(1, roots), roots.dev + "/ttyS0");
    EXPECT_EQ(SerialPortPath(2, roots), "");      // ttyS1 has no UART
    // Mapping a number needs no listed port: 104 gives ttyUSB3 and 201 gives ttyACM0, and neither
    // of them is enumerated.
    EXPECT_EQ(SerialPortPath(104, roots), roots.dev + "/ttyUSB3");
    EXPECT_EQ(SerialPortPath(201, roots), roots.dev + "/ttyACM0");
    EXPECT_EQ(SerialPortPath(0, roots), "");
    EXPECT_EQ(SerialPortPath(-55, roots), "");
}

TEST_F(PortTree, EnvironmentReplacesTheWholeMap)
{
    setenv("TRAKMERE_COMPORTS", "7=/dev/ttyUSB0,1=/dev/pts/3", 1);
    auto ports = EnumerateSerialPortDevices(roots);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[0].number, 1);
    EXPECT_EQ(ports[0].path, "/dev/pts/3");
    EXPECT_EQ(ports[1].number, 7);
    EXPECT_EQ(SerialPortPath(7, roots), "/dev/ttyUSB0");
    // Port 13 came from the tree before, but with the override set it is unknown.
    EXPECT_EQ(SerialPortPath(13, roots), "");
}

TEST(PortMapOverride, MalformedItemsAreSkipped)
{
    struct Case {
        const char* text;
        std::vector<int> numbers;
    } cases[] = {
        {"", {}},
        {"3=/dev/a", {3}},
        {"3=/dev/a,,x=/dev/b,4=", {3}},
        {"0=/dev/a,-2=/dev/b,5/dev/c,12=/dev/d", {12}},
        {"2=/dev/a,2=/dev/b", {2}},       // first of a duplicate wins
        {"9999999=/dev/a,8=/dev/e", {8}}, // absurd numbers refused
    };
    // Each string yields the numbers it keeps, in order. Empty items, items with a missing number
    // or path, items without '=', and zero, negative or huge numbers are all dropped.
    for (const auto& c : cases) {
        auto ports = ParsePortMapOverride(c.text);
        std::vector<int> got;
        for (const auto& p : ports) got.push_back(p.number);
        EXPECT_EQ(got, c.numbers) << c.text;
    }
    EXPECT_EQ(ParsePortMapOverride("2=/dev/a,2=/dev/b")[0].path, "/dev/a");
}

TEST(UsbPipeSettingsText, ParsesOrRefuses)
{
    UsbPipeSettings s;
    ASSERT_TRUE(ParseUsbPipeSettings("abcd:12", &s));
    // Vendor and product are read as hex, and with only two fields the endpoints keep their
    // defaults, so the in endpoint is 0x82.
    EXPECT_EQ(s.vendorId, 0xABCD);
    EXPECT_EQ(s.productId, 0x12);
    EXPECT_EQ(s.inEndpoint, 0x82);
    ASSERT_TRUE(ParseUsbPipeSettings("1:2:81:2", &s));
    EXPECT_EQ(s.inEndpoint, 0x81);
    EXPECT_EQ(s.outEndpoint, 0x02);
    // These are refused: too few fields, three fields, a non-hex digit, a vendor longer than four
    // hex digits, an in endpoint without bit 0x80, and an out endpoint with it.
    for (const char* bad : {"", "1", "1:2:3", "x:2", "12345:1", "1:2:01:02", "1:2:81:82"}) {
        UsbPipeSettings keep;
        EXPECT_FALSE(ParseUsbPipeSettings(bad, &keep)) << bad;
        // A refused text leaves the settings exactly as they were.
        EXPECT_EQ(keep.vendorId, UsbPipeSettings().vendorId);
    }
}
