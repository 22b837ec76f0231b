/*
 * Checks the connection dialog against a three-entry list: one pseudo-terminal as COM7, then the
 * USB and network adapters. It covers which entry the dialog opens on and how the selection and
 * the autoconnect box are written back to the acquisition state. It also covers how Don't Connect
 * and Quit are told apart, and that passing true hides Quit.
 */
#include "SerialConnectionDlg.h"

#include "acquisition/DeviceList.h"
#include "document/AcquisitionState.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

using namespace tq;

namespace {

// argc and argv are static because QApplication keeps references to them for its whole life; the
// one application is made on the first call.
QApplication& App()
{
    static int argc = 1;
    static char name[] = "dialog_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// A list of one port (a pseudo-terminal), the USB and the network adapter.
class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        master = ::posix_openpt(O_RDWR | O_NOCTTY);
        ::grantpt(master);
        ::unlockpt(master);
        // The master stays open until TearDown, so the slave path can still be opened while the
        // list is built.
        setenv("TRAKMERE_COMPORTS", (std::string("7=") + ::ptsname(master)).c_str(), 1);
        runtime = std::filesystem::temp_directory_path() / ("tq_dlg_" + std::to_string(::getpid()));
        std::filesystem::create_directories(runtime);
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        probes.usb = [] { return true; };
        probes.network = [] { return true; };
        SetDeviceProbesForTest(&probes);
        ASSERT_EQ(BuildDeviceList(), 3);
        Acquisition().runState = 0;
    }
    void TearDown() override
    {
        SetDeviceProbesForTest(nullptr);
        unsetenv("TRAKMERE_COMPORTS");
        ::close(master);
        std::filesystem::remove_all(runtime);
    }
    int master = -1;
    std::filesystem::path runtime;
    DeviceProbes probes;
};

} // namespace

TEST_F(DialogFixture, OpensOnTheStoredDeviceAndFollowsTheSelection)
{
    // The stored selection is the device id minus one, so this picks index 1, the USB adapter.
    Acquisition().selectedDevice = kDeviceIdUsb - 1;
    Acquisition().autoconnect = 1;
    CSerialConnectionDlg dlg(false);
    ASSERT_EQ(dlg.portCombo()->count(), 3);
    EXPECT_EQ(dlg.portCombo()->currentIndex(), 1);
    EXPECT_EQ(dlg.portCombo()->itemText(2), "Quellarc Network Device");
    EXPECT_TRUE(dlg.autoconnectBox()->isChecked());
    EXPECT_FALSE(dlg.quitButton()->isHidden());

    dlg.portCombo()->setCurrentIndex(0);
    // Choosing COM7 stores 7 minus one.
    EXPECT_EQ(Acquisition().selectedDevice.load(), 6); // COM7
    dlg.autoconnectBox()->setChecked(false);
    dlg.dontConnectButton()->click();
    EXPECT_EQ(dlg.result(), 0);
    EXPECT_EQ(Acquisition().autoconnect.load(), 0);
    EXPECT_FALSE(dlg.quitRequested());
}

TEST_F(DialogFixture, UnknownStoredDeviceShowsTheFirstKeepsTheStoredOneAndQuitIsReported)
{
    // 41 matches no entry, so the combo falls back to index 0, but the stored value is not
    // overwritten.
    Acquisition().selectedDevice = 41;
    {
        CSerialConnectionDlg dlg(false);
        EXPECT_EQ(dlg.portCombo()->currentIndex(), 0);
        dlg.dontConnectButton()->click();
        EXPECT_EQ(Acquisition().selectedDevice.load(), 41);
    }
    CSerialConnectionDlg dlg(false);
    EXPECT_EQ(Acquisition().selectedDevice.load(), 41);
    // Quit also ends with result 0; only quitRequested tells it apart from Don't Connect.
    dlg.quitButton()->click();
    EXPECT_TRUE(dlg.quitRequested());
    EXPECT_EQ(dlg.result(), 0);

    CSerialConnectionDlg download(true);
    EXPECT_TRUE(download.quitButton()->isHidden());
}
