// The sheet of each device type. Every builder fills a SheetPlan and hands it
// to RunSheet, which puts the main page first and the plan's pages after it.
//
// Adding a device page to a builder: push one SheetPage onto plan.pages, in
// tab order. `make` constructs the page; it runs after the device name was
// read, while the sheet is being built, and must not talk to the device (pages
// read their device when they become active). `title`, when not empty,
// replaces the page's own caption on its tab. plan.firstDevicePage is the
// index into plan.pages of the page the main page returns to after loading
// settings or a firmware upload (the first one unless changed; -1 for none).
// plan.built sees every constructed page, in tab order, before the sheet runs:
// for pages that need each other or copies of the image stores.

#include <QDateTime>
#include <QTimer>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqapp/App.h"
#include "vqchain/MainChain.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqpages/AnalogOutPage.h"
#include "vqpages/BoostControllerPage.h"
#include "vqpages/DeviceOps.h"
#include "vqpages/GaugePages.h"
#include "vqpages/DisplayPages.h"
#include "vqpages/InputBoxPages.h"
#include "vqpages/LedColourPage.h"
#include "vqpages/MainPage.h"
#include "vqpages/ObdPages.h"
#include "vqpages/RpmPages.h"
#include "vqpages/ThermocouplePage.h"

namespace vq {

namespace {

void (*g_sheetObserver)(Csheet*, CVQMainpage*) = nullptr;

struct SheetPage {
    std::function<CPropertyPage*()> make;
    QString title;  // empty: the page's own caption
};

struct SheetPlan {
    int mainCaption = 1193;
    bool readName = true;   // 'n' before the pages are built
    bool setClock = false;  // 'T' before the sheet runs
    bool sendClose = true;  // 'X' after it
    bool sendStore = false; // 's' after 'X'
    std::vector<SheetPage> pages;  // the tabs after the main page
    int firstDevicePage = 0;       // index into pages; -1: none
    std::function<void(const std::vector<CPropertyPage*>&)> built;
};

void SendClock() {
    const QDateTime now = QDateTime::currentDateTime();
    const int year = now.date().year();
    const uint8_t data[6] = {uint8_t(now.date().month()), uint8_t(now.date().day()),
                             uint8_t(year >= 2000 ? year - 2000 : year - 1900), uint8_t(now.time().hour()),
                             uint8_t(now.time().minute()), uint8_t(now.time().second())};
    uint8_t ack = 0;
    DeviceCommand('T', data, sizeof data, &ack, 1);
}

void RunSheet(const SheetPlan& plan) {
    auto sheet = std::make_unique<Csheet>(106);
    Csheet::SetCurrent(sheet.get());
    auto* mainPage = new CVQMainpage(plan.mainCaption);
    if (plan.readName) ReadDeviceName();
    sheet->AddPage(mainPage);
    std::vector<CPropertyPage*> pages;
    for (const SheetPage& entry : plan.pages) {
        CPropertyPage* page = entry.make();
        if (!entry.title.isEmpty()) page->SetCaption(entry.title);
        sheet->AddPage(page);
        pages.push_back(page);
    }
    if (plan.firstDevicePage >= 0 && plan.firstDevicePage < int(pages.size()))
        mainPage->SetFirstDevicePage(pages[size_t(plan.firstDevicePage)]);
    if (plan.built) plan.built(pages);
    if (!ConfigDownloaded()) {
        // Pages over cleared images would show made-up values and could write
        // them back: they stay read-only, and the user is told why once the
        // sheet is up.
        for (CPropertyPage* page : pages)
            if (page->UsesDownloadedSettings()) page->setEnabled(false);
        QTimer::singleShot(0, sheet.get(), [] { tq::ShowMessage(tq::kStrSettingsNotRead, tq::MsgButtons::Ok, tq::MsgIcon::Warning); });
    }
    if (g_sheetObserver) g_sheetObserver(sheet.get(), mainPage);
    if (plan.setClock) SendClock();
    sheet->exec();
    if (plan.sendClose) DeviceCommand('X', nullptr, 0, nullptr, 0);
    if (plan.sendStore) DeviceCommand('s', nullptr, 0, nullptr, 0);
    // The port closes next. Bytes that left the host may still be on their way
    // through an adapter or a pseudo-terminal, and closing drops them: give the
    // closing commands a moment to reach the device.
    if (LinkTransport* link = CurrentLink()) {
        link->DrainOutput(LinkClock::now() + std::chrono::milliseconds(500));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    Csheet::SetCurrent(nullptr);
}

// The output page of caption 104 edits the first output, 105 the second.
SheetPage AnalogOutPage(int caption, const QString& title = {}) {
    return {[caption] { return new CVQDacsetPage(caption); }, title};
}

void AddBothAnalogOutPages(SheetPlan& plan) {
    plan.pages.push_back(AnalogOutPage(104));
    plan.pages.push_back(AnalogOutPage(105));
}

// The boost controller family drives the second output only.
void RunControllerSheet(const QString& title) {
    SheetPlan plan;
    plan.pages.push_back({[] { return new WFB1SetPage; }, title});
    plan.pages.push_back(AnalogOutPage(105, "Analog Out"));
    RunSheet(plan);
}

template <class Page>
SheetPage Titled(const QString& title) {
    return {[] { return new Page; }, title};
}

void AddObdPages(SheetPlan& plan) {
    plan.pages.push_back(Titled<CBW1EcuPage>("Protocol/Channels"));
    plan.pages.push_back(Titled<CBW1InputsPage>("Inputs"));
    plan.pages.push_back(Titled<CBW1DTCPage>("Trouble Codes"));
}

void RunGaugeSheet(std::initializer_list<SheetPage> pages) {
    SheetPlan plan;
    plan.pages.assign(pages);
    RunSheet(plan);
}

// Four identify characters without their trailing blank.
std::string TypeCode(int type) {
    const DeviceType* t = FindDeviceType(type);
    std::string code = t ? std::string(t->code, strnlen(t->code, 4)) : std::string();
    while (!code.empty() && code.back() == ' ') code.pop_back();
    return code;
}

} // namespace

void CVQConfig2App::SetSheetObserver(void (*observer)(Csheet*, CVQMainpage*)) { g_sheetObserver = observer; }

CVQConfig2App::Builder CVQConfig2App::SheetBuilderFor(int t, int v) {
    switch (t) {
    case 0: case 3: case 5: return &CVQConfig2App::RunVq1Sheet;
    case 4: return &CVQConfig2App::RunYj1Sheet;
    case 6: return v == 0x0100 ? &CVQConfig2App::RunMainPageSheet : &CVQConfig2App::RunVq2Sheet;
    case 7: return v >= 0x100C ? &CVQConfig2App::RunPgzLSheet : &CVQConfig2App::RunMainPageSheet;
    case 11: return &CVQConfig2App::RunFj4Sheet;
    case 13: return &CVQConfig2App::RunBw1Sheet;
    case 14: case 15: return v == 0x0900 ? &CVQConfig2App::RunMainPageSheet : &CVQConfig2App::RunBw1Sheet;
    case 16: return &CVQConfig2App::RunPgzDO2Sheet;
    case 17: return &CVQConfig2App::RunPgzDOilSheet;
    case 18: return &CVQConfig2App::RunPgzDFluidSheet;
    case 19: return &CVQConfig2App::RunPgzDEgtSheet;
    case 20: return &CVQConfig2App::RunPgzDBoostSheet;
    case 21: case 27: return &CVQConfig2App::RunAnalogOutSheet;
    case 22: return &CVQConfig2App::RunPgzATSheet;
    case 23: case 24: return &CVQConfig2App::RunPgzAPSheet;
    case 25: return &CVQConfig2App::RunPgzABSheet;
    case 26: return &CVQConfig2App::RunPgzAESheet;
    case 28: case 32: return &CVQConfig2App::RunBoostControllerSheet;
    case 29: return &CVQConfig2App::RunWidebandSettingsSheet;
    case 30: return &CVQConfig2App::RunBoostSafetySheet;
    case 31: return &CVQConfig2App::RunNitrousSafetySheet;
    case 2: case 9: case 10: case 12: return &CVQConfig2App::RunInputsSheet;
    default: return &CVQConfig2App::RunMainPageSheet;  // 1, 8 and unknown codes
    }
}

void CVQConfig2App::RunSheetForDevice() {
    const DeviceIdentity& id = CurrentIdentity();
    (this->*SheetBuilderFor(id.typeIndex, id.firmwareVersion))();
}

void CVQConfig2App::RunVq1Sheet() {
    const int type = CurrentIdentity().typeIndex;
    CLogChain& chain = MainChain();
    if (type == 0) {
        SetDeviceName("VQ-1");
        if (!chain.FindByName("VQ-1")) chain.AddNewDevice(0, "VQ-1", 1, 0);
        if (chain.CollectDevicesOfType(1, 0) == 0) chain.AddNewDevice(1, "VQN-2", 0, 1);
    } else if (type == 3) {
        const std::string name = ReadDeviceName();
        if (name.empty()) {
            const std::string unique = chain.MakeUniqueName(TypeCode(3)).substr(0, 8);
            chain.AddNewDevice(3, unique, 1, 0);
            WriteDeviceName(unique);
        } else if (!chain.FindByName(name)) {
            chain.AddNewDevice(3, name, 1, 0);
        }
    }
    SheetPlan plan;
    plan.mainCaption = 1192;
    plan.readName = false;
    plan.sendClose = false;
    const DeviceIdentity& id = CurrentIdentity();
    if ((id.variant & 0x02) && id.airFuel) AddBothAnalogOutPages(plan);
    if (type == 0) plan.pages.push_back({[] { return new CRPMCONV; }, {}});
    RunSheet(plan);
}

void CVQConfig2App::RunYj1Sheet() {
    SheetPlan plan;
    plan.readName = false;
    plan.pages.push_back({[] { return new CYJInput; }, {}});
    plan.pages.push_back({[] { return new CYJMinMax(false); }, {}});
    plan.pages.push_back({[] { return new CYJMinMax(true); }, {}});
    plan.pages.push_back({[] { return new CYJWarning; }, {}});
    plan.pages.push_back({[] { return new CYJ1LEDs; }, {}});
    plan.built = [](const std::vector<CPropertyPage*>& pages) {
        const ImageStores& s = Stores();
        uint8_t leds[256];
        std::memcpy(leds, s.displayBlock3500.data(), 128);
        std::memcpy(leds + 128, s.displayBlock3580.data(), 128);
        static_cast<CYJInput*>(pages.front())->SetTableCopies(s.displayMemory.data(), leds);
    };
    RunSheet(plan);
}

void CVQConfig2App::RunMainPageSheet() {
    SheetPlan plan;
    plan.readName = false;
    RunSheet(plan);
}

void CVQConfig2App::RunVq2Sheet() {
    SheetPlan plan;
    plan.setClock = true;
    plan.sendStore = true;
    AddObdPages(plan);
    AddBothAnalogOutPages(plan);
    RunSheet(plan);
}

// "Input 1", "Input 2", ...
static QString InputPageTitle(int input) { return QString::asprintf("%s %d", tq::LoadString(1202).c_str(), input + 1); }

void CVQConfig2App::RunInputsSheet() {
    const DeviceIdentity& id = CurrentIdentity();
    SheetPlan plan;
    plan.readName = false;  // the input-box read has the name already
    plan.setClock = id.typeIndex == 10;
    if ((id.firmwareVersion & 0xFFF0) >= 0x1100 || id.typeIndex == 12) {
        InputBoxWorking().orientation = Stores().inputBox[ibox::kOrientation];
        const int inputs = id.typeIndex == 12 ? 4 : kInputBoxInputs;
        for (int i = 0; i < inputs; ++i) plan.pages.push_back({[i] { return new CAuxPage(i); }, InputPageTitle(i)});
        plan.built = [](const std::vector<CPropertyPage*>& pages) {
            std::vector<CAuxPage*> inputs;
            for (CPropertyPage* page : pages) inputs.push_back(static_cast<CAuxPage*>(page));
            for (CAuxPage* page : inputs) page->SetPages(inputs);
            if (!inputs.empty()) inputs.front()->RegisterInChain();
        };
    }
    RunSheet(plan);
}

void CVQConfig2App::RunBw1Sheet() {
    SheetPlan plan;
    AddObdPages(plan);
    RunSheet(plan);
}
void CVQConfig2App::RunPgzDBoostSheet() {
    RunGaugeSheet({Titled<CPGZBBoost>("Pressure"), Titled<CPGZBRPM>("RPM"), Titled<CPGZBDisp>("Display")});
}
void CVQConfig2App::RunPgzDOilSheet() {
    RunGaugeSheet({Titled<CPGZPPressureDisp>("Pressure"), Titled<CPGZPTempDisp>("Temp")});
}
void CVQConfig2App::RunPgzDEgtSheet() { RunGaugeSheet({Titled<CPGZE_EGT>("Temp")}); }
void CVQConfig2App::RunPgzDFluidSheet() { RunGaugeSheet({Titled<CPGZFTemp>("Temp"), Titled<CPGZFVolts>("Volts")}); }
void CVQConfig2App::RunPgzDO2Sheet() { RunGaugeSheet({Titled<CPGZODispPage>("Display")}); }
void CVQConfig2App::RunPgzLSheet() {
    SheetPlan plan;
    plan.pages.push_back(Titled<CPGZLDisplPage>("Display"));
    AddBothAnalogOutPages(plan);
    RunSheet(plan);
}
void CVQConfig2App::RunAnalogOutSheet() {
    SheetPlan plan;
    AddBothAnalogOutPages(plan);
    RunSheet(plan);
}
void CVQConfig2App::RunBoostControllerSheet() { RunControllerSheet("Boost Controller Settings"); }
void CVQConfig2App::RunBoostSafetySheet() { RunControllerSheet("Boost Safety Settings"); }
void CVQConfig2App::RunNitrousSafetySheet() { RunControllerSheet("Nitrous Safety Settings"); }
void CVQConfig2App::RunWidebandSettingsSheet() { RunControllerSheet("Wideband Settings"); }
void CVQConfig2App::RunPgzAESheet() { RunGaugeSheet({Titled<CPGZAE>("EGT")}); }
void CVQConfig2App::RunPgzATSheet() { RunGaugeSheet({Titled<CPGZAT>("Temp")}); }
void CVQConfig2App::RunPgzABSheet() { RunGaugeSheet({Titled<CPGZAB>("Pressure")}); }
void CVQConfig2App::RunPgzAPSheet() { RunGaugeSheet({Titled<CPGZAP>("Pressure")}); }
void CVQConfig2App::RunFj4Sheet() {
    SheetPlan plan;
    for (int i = 0; i < 4; ++i) plan.pages.push_back({[i] { return new CFJ4Page1(i); }, InputPageTitle(i)});
    RunSheet(plan);
}

} // namespace vq
