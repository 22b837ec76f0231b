#include <QMessageBox>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <thread>

#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqapp/App.h"
#include "vqchain/MainChain.h"
#include "vqchain/ZelpodIni.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqlink/Link.h"
#include "vqpages/PropertySheet.h"

namespace vq {

namespace {
std::filesystem::path g_firmwareFolder;
char g_decimalSeparator = '.';
std::string g_airFuelUnit = "AFR";
} // namespace

void FindFirmwareFolder() {
    std::error_code ec;
    const std::filesystem::path work = std::filesystem::current_path(ec);
    const std::filesystem::path folder = work / "VQ1 Firmware";
    g_firmwareFolder = std::filesystem::is_directory(folder, ec) ? folder : work;
}

const std::filesystem::path& FirmwareFolder() { return g_firmwareFolder; }

char GetDecimalSeparator() {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f", 1.0);
    g_decimalSeparator = text[1];
    return g_decimalSeparator;
}

char DecimalSeparator() { return g_decimalSeparator; }
const std::string& AirFuelUnitText() { return g_airFuelUnit; }

bool CVQConfig2App::InitInstance() {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    PurgeReceive();
    SetFoundPort(-1);
    g_airFuelUnit = tq::LoadString(tq::kStrAfr);
    ReadZelpodIni();
    MainChain().Init(CLogChain::kMainCapacity);
    MainChain().Load();
    FindFirmwareFolder();
    if (!EnumeratePorts()) {
        tq::ShowMessage(tq::LoadString(tq::kStrNoSerialPort), tq::MsgButtons::Ok, tq::MsgIcon::Stop, tq::LoadString(tq::kStrError));
    } else {
        {
            CSearchDialog search;
            search.exec();
        }
        if (FoundPort() != -1) {
            // Number text stays in the C form whatever the user's locale.
            std::setlocale(LC_NUMERIC, "C");
            RunSheetForDevice();
        }
    }
    if (SearchState() != 0) {
        SearchState() = 2;
        while (SearchState() != 0) std::this_thread::yield();
    }
    ClosePort();
    MainChain().Free();
    FreeZelpodTable();
    return false;
}

} // namespace vq
