// The programmer's links against vqsim on pseudo-terminals and loopback
// sockets, and the USB adapter through its mock pipe.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "testsupport/ParentBound.h"
#include "platform/NamedMarker.h"
#include "platform/UsbPipe.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqlink/RealLinks.h"
#include "vqsim/SimServer.h"

using namespace vq;
using vqsim::SimDevice;
using vqsim::SimServer;
using Ms = std::chrono::milliseconds;

namespace {

// Whole milliseconds elapsed, truncated by duration_cast, so a lower-bound check such as 507 ms
// passes only once the full 507 ms has gone.
Ms Since(LinkClock::time_point start) { return std::chrono::duration_cast<Ms>(LinkClock::now() - start); }

// Each test runs with a fresh temporary directory as XDG_RUNTIME_DIR, and with the port provider,
// echo mode, device type, identity and image stores reset, so nothing a previous test left behind
// changes its outcome.
class RealLinks : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array and not a
        // string literal.
        char dir[] = "/tmp/vqlinkXXXXXX";
        ASSERT_TRUE(mkdtemp(dir));
        m_runtimeDir = dir;
        setenv("XDG_RUNTIME_DIR", dir, 1);
        ResetPortProvider();
        Reset();
    }
    // Undoes everything the tests may set: the open port, the USB pipe factory, the silent
    // pseudo-terminals, the port map and discovery variables, and the identify pauses, which tests
    // lower to 0, 0 and which go back to 100, 250 here.
    void TearDown() override {
        ClosePort();
        SetUsbPipeFactory(nullptr);
        for (int fd : m_silent) close(fd);
        unsetenv("TRAKMERE_COMPORTS");
        unsetenv("TRAKMERE_DISCOVERY_PORT");
        unsetenv("TRAKMERE_DISCOVERY_ADDR");
        Reset();
        SetIdentifyPauses(100, 250);
        std::system(("rm -rf " + m_runtimeDir).c_str());
    }
    static void Reset() {
        SetEchoMode(false);
        SetCommandDeviceType(255);
        // CurrentIdentity returns a reference, so assigning a default-constructed identity clears
        // whatever the last identification stored.
        CurrentIdentity() = DeviceIdentity{};
        Stores().ClearAll();
    }
    // A pseudo-terminal whose other side never answers.
    std::string SilentPty() {
        int master = -1, slave = -1;
        char name[64];
        // The slave end is closed at once so no process ever answers; the master stays open in
        // m_silent until TearDown, which keeps the slave path named by `name` openable for the
        // link.
        EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
        close(slave);
        m_silent.push_back(master);
        return name;
    }
    // The map is a comma-separated list of "port=path" entries, as the tests below build it.
    static void MapPorts(const std::string& map) { setenv("TRAKMERE_COMPORTS", map.c_str(), 1); }

    std::string m_runtimeDir;
    std::vector<int> m_silent;
};

// Runs a simulated device behind the mock USB pipe: what the link writes goes
// into the device, its answer is pushed back as incoming bytes.
class MockUsbDevice {
public:
    explicit MockUsbDevice(int type) : device(std::make_shared<SimDevice>(type)) {}
    ~MockUsbDevice() {
        stop = true;
        if (pump.joinable()) pump.join();
    }
    // The pump thread polls the mock pipe every millisecond, hands anything written to the
    // simulated device and pushes each reply chunk back as incoming bytes. It holds a raw pointer
    // to a pipe the caller then owns, so it has to be stopped before that pipe is destroyed.
    std::unique_ptr<tq::UsbPipe> MakePipe() {
        auto pipe = std::make_unique<tq::MockUsbPipe>();
        tq::MockUsbPipe* raw = pipe.get();
        pump = std::thread([this, raw] {
            while (!stop) {
                std::vector<uint8_t> written = raw->TakeWritten();
                if (written.empty()) {
                    std::this_thread::sleep_for(Ms(1));
                    continue;
                }
                std::vector<vqsim::SimChunk> out;
                device->Receive(written.data(), written.size(), &out);
                for (const auto& chunk : out) raw->PushIncoming(chunk.bytes);
            }
        });
        return pipe;
    }
    std::shared_ptr<SimDevice> device;
    // Atomic because the pump thread reads it while the test thread sets it.
    std::atomic<bool> stop{false};
    std::thread pump;
};

} // namespace

TEST_F(RealLinks, EveryTypeIsIdentifiedOverAPseudoTerminalPlainlyAndInEchoMode) {
    // Zero identify pauses keep the loop over every type, in both modes, quick.
    SetIdentifyPauses(0, 0);
    for (bool echo : {false, true}) {
        for (int type = 0; type < kDeviceTypeCount; ++type) {
            SCOPED_TRACE(testing::Message() << "type " << type << (echo ? " echo" : ""));
            // Reset inside the loop so the echo mode and identity found for one type cannot carry
            // over to the next.
            Reset();
            auto device = std::make_shared<SimDevice>(type);
            device->Switches().echo = echo;
            SimServer server(device);
            MapPorts("5=" + server.OpenPty());
            ASSERT_EQ(OpenPort(5), 1);
            ASSERT_EQ(IdentifyDevice(5), 1);
            EXPECT_EQ(CurrentIdentity().typeIndex, type);
            // The device is not told which mode to use: identification has to detect the echo on
            // its own.
            EXPECT_EQ(EchoMode(), echo);
            ClosePort();
        }
    }
}

TEST_F(RealLinks, SerialTimingDeadlinePacingAndStaleBytes) {
    auto device = std::make_shared<SimDevice>(13);
    SimServer server(device);
    MapPorts("2=" + server.OpenPty());
    ASSERT_EQ(OpenPort(2), 1);
    SetIdentifyPauses(0, 0);
    ASSERT_EQ(IdentifyDevice(2), 1);

    // The OBD-II interface gets its data a byte per 10 ms.
    std::vector<uint8_t> image(38, 0x24);
    uint8_t ack = 0;
    auto start = LinkClock::now();
    ASSERT_EQ(DeviceCommand('C', image.data(), image.size(), &ack, 1), 1);
    // 38 data bytes plus the command byte at 10 ms each give the 39 × 10 = 390 ms lower bound.
    EXPECT_GE(Since(start), Ms(390));
    EXPECT_EQ(device->ConfigImage(), image);

    // Bytes that arrived unasked do not shift the next reply.
    server.Inject({0xEE, 0xEE, 0xEE, 0xEE, 0xEE});
    // The pause lets the injected bytes reach the link before the command is sent, so they are
    // stale when it runs.
    std::this_thread::sleep_for(Ms(100));
    uint8_t reply[15];
    ASSERT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 15);
    EXPECT_EQ(std::vector<uint8_t>(reply, reply + 15), device->IdentifyReply());

    // An identify reply that never comes ends after its deadline.
    device->Switches().silent = true;
    start = LinkClock::now();
    EXPECT_EQ(DeviceCommand('S', nullptr, 0, reply, 15), 0);
    // 507 ms is ReplyDeadlineMs for an 'S' with a 15-byte reply.
    EXPECT_GE(Since(start), Ms(507));
    EXPECT_LT(Since(start), Ms(1000));
}

TEST_F(RealLinks, DisplayDownloadOverAPacedPseudoTerminalFillsItsStores) {
    auto device = std::make_shared<SimDevice>(4);
    device->Switches().paced = true;
    SimServer server(device);
    MapPorts("3=" + server.OpenPty());
    ASSERT_EQ(OpenPort(3), 1);
    SetIdentifyPauses(0, 0);
    ASSERT_EQ(IdentifyDevice(3), 1);
    DownloadDeviceConfig();
    const ImageStores& s = Stores();
    EXPECT_TRUE(s.displayLimits.valid());
    EXPECT_TRUE(s.displayColour.valid());
    EXPECT_TRUE(s.displayMemory.valid());
    EXPECT_TRUE(s.displayBlock3500.valid());
    const auto memory = device->DisplayMemory();
    // The 128 bytes at 0x3500 to 0x3580 of the device's display memory must match the downloaded
    // block byte for byte.
    EXPECT_TRUE(std::equal(memory.begin() + 0x3500, memory.begin() + 0x3580, s.displayBlock3500.data()));
}

TEST_F(RealLinks, EnumerationListsThePortsThatOpen) {
    SimServer server(std::make_shared<SimDevice>(6));
    // Port 3 opens; port 8 names a path that does not exist.
    MapPorts("3=" + server.OpenPty() + ",8=/dev/vq-no-such-port");
    SetUsbPipeFactory([] {
        auto pipe = std::make_unique<tq::MockUsbPipe>();
        pipe->present = false;
        return pipe;
    });
    setenv("TRAKMERE_DISCOVERY_ADDR", "127.0.0.1", 1);
    setenv("TRAKMERE_DISCOVERY_PORT", "9", 1);  // nobody answers there
    // Only port 3 opens here: the USB pipe reports no adapter and the discovery request goes
    // unanswered.
    EXPECT_EQ(EnumeratePorts(), 1);
    EXPECT_EQ(GetPortState(3), 1);
    EXPECT_EQ(GetPortState(8), 0);
    EXPECT_EQ(GetPortState(kUsbPort), 0);
    EXPECT_EQ(GetPortState(kNetworkPort), 0);
    // The probe found no adapter, and the marker is not left in place.
    EXPECT_FALSE(tq::NamedMarker::Exists(kUsbMarkerName));  // the failed probe let it go

    SetUsbPipeFactory([] { return std::make_unique<tq::MockUsbPipe>(); });
    EXPECT_EQ(EnumeratePorts(), 1);
    EXPECT_EQ(GetPortState(kUsbPort), 1);
    // Even after a probe that found the adapter, enumeration does not keep the marker, so a later
    // OpenPort can still claim it.
    EXPECT_FALSE(tq::NamedMarker::Exists(kUsbMarkerName));
}

TEST_F(RealLinks, SearchPassesThreeSilentPortsAndFindsTheDeviceOnTheFourth) {
    SimServer server(std::make_shared<SimDevice>(10));
    // Ports 1 to 3 are silent, so each costs a full identify deadline with the default pauses
    // before port 4 answers.
    MapPorts("1=" + SilentPty() + ",2=" + SilentPty() + ",3=" + SilentPty() + ",4=" + server.OpenPty());
    int found = -1;
    for (int port = 1; port <= 4 && found < 0; ++port) {
        if (OpenPort(port) && IdentifyDevice(port)) found = port;
        else ClosePort();
    }
    EXPECT_EQ(found, 4);
    EXPECT_EQ(FoundPort(), 4);
    EXPECT_EQ(CurrentIdentity().typeIndex, 10);
}

TEST_F(RealLinks, NetworkAdapterIsDiscoveredAndIdentifiedOverTcp) {
    auto device = std::make_shared<SimDevice>(28);
    SimServer server(device);
    // Port 0 lets the server pick free ports; the TCP port it returns is what the discovery reply
    // advertises.
    const int tcp = server.ListenTcp(0);
    ASSERT_GT(tcp, 0);
    const int udp = server.StartDiscovery(0, uint16_t(tcp), false);
    ASSERT_GT(udp, 0);
    setenv("TRAKMERE_DISCOVERY_PORT", std::to_string(udp).c_str(), 1);
    setenv("TRAKMERE_DISCOVERY_ADDR", "127.0.0.1", 1);
    // An empty map leaves no serial ports, so only the network path can find the device.
    MapPorts("");

    ASSERT_EQ(OpenPort(kNetworkPort), 1);
    SetIdentifyPauses(0, 0);
    ASSERT_EQ(IdentifyDevice(kNetworkPort), 1);
    EXPECT_EQ(CurrentIdentity().typeIndex, 28);
    DownloadDeviceConfig();
    EXPECT_TRUE(Stores().image42.valid());
    ClosePort();

    // A device that reports itself in use is listed but not opened.
    SimServer busy(device);
    // A second discovery responder for the same TCP server, this time answering that the device is
    // busy.
    const int busyUdp = busy.StartDiscovery(0, uint16_t(tcp), true);
    setenv("TRAKMERE_DISCOVERY_PORT", std::to_string(busyUdp).c_str(), 1);
    EXPECT_EQ(OpenPort(kNetworkPort), 0);
    // The probe still reports the device even though opening it was refused.
    EXPECT_TRUE(ProbeNetworkDevice());
}

TEST_F(RealLinks, UsbAdapterIsClaimedWithTheMarkerAndFreedWhenItsHolderDies) {
    MockUsbDevice usb(6);
    SetUsbPipeFactory([&] { return usb.MakePipe(); });
    ASSERT_EQ(OpenPort(kUsbPort), 1);
    EXPECT_TRUE(tq::NamedMarker::Exists(kUsbMarkerName));
    SetIdentifyPauses(0, 0);
    ASSERT_EQ(IdentifyDevice(kUsbPort), 1);
    EXPECT_EQ(CurrentIdentity().typeIndex, 6);
    // The pump works on the pipe that closing the port destroys: stop it first.
    usb.stop = true;
    usb.pump.join();
    ClosePort();
    EXPECT_FALSE(tq::NamedMarker::Exists(kUsbMarkerName));

    // Another process holds the adapter: it cannot be opened until that
    // process is gone, even when it was killed.
    SetUsbPipeFactory([] { return std::make_unique<tq::MockUsbPipe>(); });
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The child creates the marker, reports through `ready` whether it succeeded, then sleeps
    // until it is killed.
    pid_t holder = tqtest::ForkEndingWithParent();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        tq::NamedMarker marker(kUsbMarkerName);
        const char ok = marker.Create() == tq::NamedMarker::Result::Created ? 1 : 0;
        (void)!write(ready[1], &ok, 1);
        for (;;) pause();
    }
    char ok = 0;
    // Blocking on the pipe ensures the marker exists before the parent tries to open the port.
    ASSERT_EQ(read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 1);
    EXPECT_EQ(OpenPort(kUsbPort), 0);
    // SIGKILL gives the holder no chance to clean up, and waitpid reaps it first, so the open that
    // follows shows the claim ends with its holder.
    kill(holder, SIGKILL);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(OpenPort(kUsbPort), 1);
    close(ready[0]);
    close(ready[1]);
}
