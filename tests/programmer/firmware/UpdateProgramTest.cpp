// The upload dialog on its own: nothing ends it early, the error message on
// the dialog's thread, and the bar.

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "FirmwareFixtures.h"
#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "vqdevice/Identification.h"
#include "vqfirmware/UpdateFirmware.h"
#include "vqfirmware/UpdateProgram.h"
#include "vqpages/MainPage.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqsim/SimLink.h"

using namespace vq;

namespace {

// Each test gets a type 7 simulated device, paced so that the upload takes visible time and
// identified on USB. Shown messages go to a scripted sink so errors can be checked.
class UpdateProgramDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // The Qt application must exist before any dialog is built.
        tqtest::TestApplication();
        // Zero identify pauses keep the SetUp identification quick; TearDown puts back 100 and
        // 250.
        SetIdentifyPauses(0, 0);
        vqsim::SimIdentity id;
        id.value = 0x1000;
        m_device = std::make_shared<vqsim::SimDevice>(7, id);
        // Slow enough that the dialog is seen at work.
        m_device->Switches().paced = true;
        m_device->Switches().paceBytesPerSecond = 19200;
        AdoptLink(std::make_unique<vqsim::SimLink>(m_device), kUsbPort);
        ASSERT_EQ(IdentifyDevice(kUsbPort), 1);
        // The previous sink is kept so TearDown can restore it.
        m_previous = tq::SetMessageSink(&m_sink);
    }
    void TearDown() override {
        tq::SetMessageSink(m_previous);
        ClosePort();
        SetCommandDeviceType(255);
        SetIdentifyPauses(100, 250);
    }

    // Short real waits in place of the plan's.
    static UploadObserver QuickPauses() {
        UploadObserver o;
        // Divides each plan pause by 50, so the 1000 ms waits after 'X' last 20 ms.
        o.pause = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms / 50)); };
        return o;
    }

    std::shared_ptr<vqsim::SimDevice> m_device;
    tq::ScriptedMessageSink m_sink;
    tq::MessageSink* m_previous = nullptr;
};

// Once the upload runs nothing ends it half-way: there is no Cancel, and
// Escape and closing the window are ignored until the thread is done.
TEST_F(UpdateProgramDialog, OnlyTheUploadsEndEndsTheDialog) {
    FirmwareUpload upload(CurrentIdentity(), fwtest::Pattern(0x1000, 1));
    upload.SetObserver(QuickPauses());
    CUpdateProgram dialog(&upload, kUsbPort);
    EXPECT_EQ(dialog.windowTitle(), "Update Firmware");
    EXPECT_TRUE(dialog.findChildren<QPushButton*>().isEmpty());
    bool tried = false, stayed = false;
    QTimer watch;
    // Once the bar passes 20%, the handler tries Escape, close and reject a single time; the
    // dialog must still be visible afterwards.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (tried || dialog.Percent() < 20) return;
        tried = true;
        QTest::keyClick(&dialog, Qt::Key_Escape);
        dialog.close();
        dialog.reject();
        stayed = dialog.isVisible();
    });
    watch.start(5);
    // exec returns only when the upload thread has finished, so Result is final here.
    dialog.exec();
    EXPECT_TRUE(tried);
    EXPECT_TRUE(stayed);
    EXPECT_EQ(dialog.Result(), FirmwareUpload::kDone);
    EXPECT_TRUE(m_sink.Shown().empty());
    EXPECT_FALSE(m_device->InLoader());
}

TEST_F(UpdateProgramDialog, AFailureIsShownOnTheDialogsThreadBeforeItEnds) {
    // A corrupted read-back fails verification, giving kMsgProgrammingFailed.
    m_device->Switches().corruptReadback = true;
    FirmwareUpload upload(CurrentIdentity(), fwtest::Pattern(0x1000, 1));
    upload.SetObserver(QuickPauses());
    CUpdateProgram dialog(&upload, kUsbPort);
    bool sawVerifying = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Polls the status label (1041) every millisecond to catch the verify phase before the
        // failure ends the dialog.
        if (dialog.Text(1041)->text() == "Verifying program...") sawVerifying = true;
    });
    watch.start(1);
    dialog.exec();
    EXPECT_EQ(dialog.Result(), kMsgProgrammingFailed);
    ASSERT_EQ(m_sink.Shown().size(), 1u);
    EXPECT_EQ(m_sink.Shown()[0].text,
              "programming failed!\nThe device has no working program now. Upload the firmware file again.");
    EXPECT_EQ(m_sink.Shown()[0].caption, "Error");
    EXPECT_TRUE(sawVerifying);
}

TEST_F(UpdateProgramDialog, BarFillsItsShareInBlueAndTheRestInWhite) {
    FirmwareUpload upload(CurrentIdentity(), fwtest::Pattern(0x1000, 1));
    CUpdateProgram dialog(&upload, kUsbPort);
    dialog.resize(400, 150);
    // 0x400 of a 0x1000 total is 25%.
    dialog.ShowProgress(0x1000 / 4);
    EXPECT_EQ(dialog.Text(1042)->text(), "25% complete");
    // The bar's client rect is reported in dialog coordinates, so its top-left matches the bar
    // mapped to the dialog.
    const QRect inBar = dialog.GetItemClientRect(dialog.Bar());
    EXPECT_EQ(inBar.topLeft(), dialog.Bar()->mapTo(&dialog, QPoint(0, 0)));
    const QImage bar = dialog.Bar()->grab().toImage();
    const int y = bar.height() / 2;
    // One eighth of the width lies inside the 25% share and must be blue; three quarters lies past
    // it and must be white.
    EXPECT_EQ(bar.pixelColor(bar.width() / 8, y), QColor(0, 0, 255));
    EXPECT_EQ(bar.pixelColor(bar.width() * 3 / 4, y), QColor(Qt::white));
}

TEST_F(UpdateProgramDialog, NetworkLinkIsRefusedBeforeAnyFileIsAsked) {
    // Adopts a network link so OnUpdateFirmware must refuse before it opens a file dialog.
    AdoptLink(std::make_unique<vqsim::SimLink>(m_device, LinkKind::Network), kNetworkPort);
    std::unique_ptr<CVQMainpage> page(CreateMainPage());
    bool fileDialog = false;
    QTimer guard;
    // Rejects any file dialog that appears, so a failing run records fileDialog instead of
    // blocking.
    QObject::connect(&guard, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* files = qobject_cast<QFileDialog*>(w); files && files->isVisible()) {
                fileDialog = true;
                files->reject();
            }
    });
    guard.start(10);
    std::filesystem::path folder = "/nonexistent";
    const size_t commands = m_device->CommandLog().size();
    OnUpdateFirmware(page.get(), folder);
    EXPECT_FALSE(fileDialog);
    ASSERT_EQ(m_sink.Shown().size(), 1u);
    // rfind at position 0 returning 0 means the message starts with this text.
    EXPECT_EQ(m_sink.Shown()[0].text.rfind("Firmware updates cannot be done over a network connection.", 0), 0u);
    // An unchanged command log count shows that no command reached the device.
    EXPECT_EQ(m_device->CommandLog().size(), commands);  // nothing was sent
}

} // namespace
