#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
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
#include "vqfirmware/UpdateFirmware.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqpages/MainPage.h"
#include "vqpages/AnalogOutputs.h"
#include "vqpages/InputBoxPages.h"
#include "vqpages/MeterDialogs.h"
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
    g_decimalSeparator = LocaleDecimalSeparator();
    return g_decimalSeparator;
}

char DecimalSeparator() { return g_decimalSeparator; }
const std::string& AirFuelUnitText() { return g_airFuelUnit; }

class ResponsiveCommands::InputFilter : public QObject {
protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
            return static_cast<QKeyEvent*>(e)->key() != Qt::Key_Escape;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return !RejectsItsDialog(target);
        case QEvent::Wheel:
        case QEvent::Shortcut:
            return true;
        default:
            return false;
        }
    }

private:
    static bool RejectsItsDialog(QObject* target) {
        auto* button = qobject_cast<QAbstractButton*>(target);
        auto* box = button ? qobject_cast<QDialogButtonBox*>(button->parentWidget()) : nullptr;
        return box && box->buttonRole(button) == QDialogButtonBox::RejectRole;
    }
};

ResponsiveCommands::ResponsiveCommands() : m_filter(std::make_unique<InputFilter>()) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    CommandWaiter waiter;
    waiter.wait = [this](const std::function<bool()>& done) {
        // The busy cursor says why clicks are not taken.
        if (m_depth++ == 0) {
            qApp->installEventFilter(m_filter.get());
            QApplication::setOverrideCursor(Qt::BusyCursor);
        }
        // A slow tick besides the worker's wake-up, so that no wake-up can
        // leave the thread asleep for good.
        QTimer tick;
        tick.start(50);
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (--m_depth == 0) {
            QApplication::restoreOverrideCursor();
            qApp->removeEventFilter(m_filter.get());
        }
    };
    waiter.wake = [dispatcher] {
        if (dispatcher) dispatcher->wakeUp();
    };
    SetResponsiveThread(std::move(waiter));
}

ResponsiveCommands::~ResponsiveCommands() { SetResponsiveThread({}); }

bool CVQConfig2App::InitInstance() {
    ResponsiveCommands responsive;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    PurgeReceive();
    SetFoundPort(-1);
    g_airFuelUnit = tq::LoadString(tq::kStrAfr);
    InstallMeterDialogHooks();
    InstallInputBoxHooks();
    ReadZelpodIni();
    MainChain().Init(CLogChain::kMainCapacity);
    MainChain().Load();
    FindFirmwareFolder();
    MainPageActions().updateFirmware = [](CVQMainpage* page) { OnUpdateFirmware(page, g_firmwareFolder); };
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
