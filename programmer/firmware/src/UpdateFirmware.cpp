/*
 * Lets the user pick a firmware file, shows a warning, and runs the upload in a modal progress
 * dialog. OnUpdateFirmware refuses network connections and gets the image from ReadFirmwareFile,
 * which loads it and checks it against the current identity. After the warning it hands the image
 * to RunFirmwareUpload, which refreshes the device display and, for some types, the input page.
 */
#include "vqfirmware/UpdateFirmware.h"

#include <QFileDialog>

#include "platform/MessageSink.h"
#include "vqfirmware/FirmwareFile.h"
#include "vqfirmware/FirmwareUpload.h"
#include "vqfirmware/UpdateProgram.h"
#include "vqlink/Link.h"
#include "vqpages/InputBoxPages.h"
#include "vqpages/MainPage.h"

namespace vq {

bool ReadFirmwareFile(QWidget* owner, std::filesystem::path& folder, uint8_t subVariant,
                      std::vector<uint8_t>* image) {
    image->clear();
    QFileDialog dialog(owner, QString(), QString::fromStdString(folder.string()),
                       QStringLiteral("QLA Firmware Files (*.dld)"));
    dialog.setObjectName("firmwareFileDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
    const std::string path = dialog.selectedFiles().front().toStdString();
    std::string chosenFolder;
    // The remembered folder changes only when the chosen path can be split into a folder.
    if (SplitFolderFromPath(path, &chosenFolder, nullptr)) folder = chosenFolder;

    const DeviceIdentity& device = CurrentIdentity();
    int error = LoadFirmwareFile(path, device, subVariant, image);
    // Load errors and layout errors share one message path, and either one leaves the image empty.
    if (!error) error = CheckFirmwareImage(device, *image);
    if (error) {
        image->clear();
        tq::ShowMessage(FirmwareText(error), tq::MsgButtons::Ok, tq::MsgIcon::Stop);
        return false;
    }
    return true;
}

void RunFirmwareUpload(CVQMainpage* page, std::vector<uint8_t> image) {
    FirmwareUpload upload(CurrentIdentity(), std::move(image));
    {
        // Ending this scope destroys the dialog, whose destructor waits for the upload thread,
        // before the device info is shown again.
        CUpdateProgram dialog(&upload, OpenPortNumber(), page);
        dialog.exec();
    }
    page->ShowDeviceInfo(1);
    // The input boxes' first input page reads the new firmware's settings.
    const int type = CurrentIdentity().typeIndex;
    if (type == 2 || type == 9 || type == 10)
        if (auto* inputs = dynamic_cast<CAuxPage*>(page->FirstDevicePage())) inputs->RefreshAfterFirmwareUpdate();
}

void OnUpdateFirmware(CVQMainpage* page, std::filesystem::path& firmwareFolder) {
    if (OpenPortNumber() == kNetworkPort) {
        tq::ShowMessage(FirmwareText(kMsgNoUploadOverNetwork), tq::MsgButtons::Ok, tq::MsgIcon::Stop);
        return;
    }
    const DeviceIdentity device = CurrentIdentity();
    std::vector<uint8_t> image;
    // Only the low four bits of the sub-variant are passed to the file loader.
    if (!ReadFirmwareFile(page, firmwareFolder, device.subVariant & 0x0F, &image)) return;

    const int type = device.typeIndex;
    int warning = kMsgUploadWarning;
    if (type == 4) warning = kMsgUploadWarningDisplay;
    else if (type == 6 && device.firmwareVersion != 0x0100) warning = kMsgUploadWarningBootMode;
    // The meter may come back in boot mode as another USB device.
    const bool usbClosed = type == 6 && OpenPortNumber() == kUsbPort;
    if (usbClosed) ClosePort();
    const tq::MsgResult answer =
        tq::ShowMessage(FirmwareText(warning), tq::MsgButtons::OkCancel, tq::MsgIcon::Warning);
    // Nothing else may talk to the device while the upload does.
    if (type >= 13 && type <= 15) page->StopPolling();
    // The port is reopened before the answer is checked, so it is open again even after a cancel.
    if (usbClosed) OpenPort(kUsbPort);
    if (answer != tq::MsgResult::Ok) return;
    RunFirmwareUpload(page, std::move(image));
}

} // namespace vq
