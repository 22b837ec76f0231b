// The sheet, its dispatch and the main page against an in-process simulated device.

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QListView>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QTabBar>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <set>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/ReplacingSave.h"
#include "testsupport/ScreenshotFolder.h"
#include "testsupport/TempDir.h"
#include "vqapp/App.h"
#include "vqchain/ChainRecords.h"
#include "vqchain/MainChain.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/Link.h"
#include "vqpages/MainPage.h"
#include "vqsim/SimLink.h"

namespace {

using namespace vq;
using App = CVQConfig2App;

// Each row pairs a device type and firmware version with the member-function pointer that
// SheetBuilderFor must return, compared by pointer equality. Some rows sit on both sides of a
// version boundary. Type 6 gets the main page at 0x0100 but the Vq2 sheet at 0x0101, and type 7
// switches from the main page to the PgzL sheet between 0x100B and 0x100C. Types 8, 33 and 255
// have no row of their own and must fall back to the main page.
TEST(SheetDispatch, TypeAndFirmwareChooseTheBuilder) {
    struct Case {
        int type, version;
        App::Builder builder;
    };
    const Case cases[] = {
        {0, 0x1500, &App::RunVq1Sheet},       {5, 0, &App::RunVq1Sheet},
        {6, 0x0100, &App::RunMainPageSheet},  {6, 0x0101, &App::RunVq2Sheet},
        {7, 0x100B, &App::RunMainPageSheet},  {7, 0x100C, &App::RunPgzLSheet},
        {14, 0x0900, &App::RunMainPageSheet}, {15, 0x0901, &App::RunBw1Sheet},
        {2, 0x10F5, &App::RunInputsSheet},    {12, 0, &App::RunInputsSheet},
        {27, 0, &App::RunAnalogOutSheet},     {32, 0, &App::RunBoostControllerSheet},
        {8, 0, &App::RunMainPageSheet},       {255, 0, &App::RunMainPageSheet},
        {33, 0, &App::RunMainPageSheet},      {24, 0, &App::RunPgzAPSheet},
    };
    // A member-function pointer cannot be printed, so the type is streamed to show which row
    // failed.
    for (const Case& c : cases) EXPECT_TRUE(App::SheetBuilderFor(c.type, c.version) == c.builder) << c.type;
}

// PortText maps port 3 to "COM 3", and 257 and 258 to the USB and network names. CleanNumberText
// rewrites its argument in place and returns a code. It returns 0 when the text was already a
// number. "1a3.5.2" returns 1 and becomes "13.52", losing the letter and the second dot. "abc" and
// "-7" both return -1, and the minus sign is still stripped from "-7".
TEST(SheetDispatch, SmallTexts) {
    EXPECT_EQ(PortText(3), "COM 3");
    EXPECT_EQ(PortText(257), "USB");
    EXPECT_EQ(PortText(258), "Network");
    struct Case {
        const char* in;
        int result;
        const char* out;
    };
    const Case cases[] = {{"13.5", 0, "13.5"}, {"1a3.5.2", 1, "13.52"}, {"abc", -1, "abc"}, {"-7", -1, "7"}};
    for (const Case& c : cases) {
        std::string text = c.in;
        EXPECT_EQ(CleanNumberText(text), c.result) << c.in;
        EXPECT_EQ(text, c.out);
    }
}

// A page that refuses to be left while told so.
class StickyPage : public CPropertyPage {
public:
    // activations counts OnSetActive calls. Returning false from OnKillActive is how a page
    // refuses to be left.
    explicit StickyPage(const QString& caption) : CPropertyPage(caption) {}
    bool OnSetActive() override { ++activations; return true; }
    bool OnKillActive() override { return !sticky; }
    bool sticky = false;
    int activations = 0;
};

// The sheet must not move to another tab, or close through OK, while its current page refuses to
// be left.
TEST(Sheet, ARefusingPageKeepsItsTabAndTheSheetOpen) {
    tqtest::TestApplication();
    Csheet sheet(106);
    auto* a = new StickyPage("A");
    auto* b = new StickyPage("B");
    sheet.AddPage(a);
    sheet.AddPage(b);
    // A zero-delay single shot runs the body only once exec has started its event loop, so the
    // clicks reach a shown dialog. The body must end the dialog itself, or exec never returns.
    QTimer::singleShot(0, &sheet, [&] {
        a->sticky = true;
        auto* bar = sheet.findChild<QTabBar*>();
        // Both the sheet's ActiveIndex and the tab bar's own currentIndex are checked, so the
        // visible tab cannot drift away from the page that stayed.
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        EXPECT_EQ(sheet.ActiveIndex(), 0);
        EXPECT_EQ(bar->currentIndex(), 0);
        // OK asks the active page to be left as well, so a refusal keeps the dialog open.
        sheet.OkButton()->click();
        EXPECT_TRUE(sheet.isVisible());
        a->sticky = false;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
        EXPECT_EQ(sheet.ActiveIndex(), 1);
        // The refused click must not have activated B: its single activation comes from the second
        // click alone.
        EXPECT_EQ(b->activations, 1);
        sheet.CancelButton()->click();
    });
    EXPECT_EQ(sheet.exec(), QDialog::Rejected);
    // A's only activation happens when exec first shows it, and the refused switch does not
    // activate it again.
    EXPECT_EQ(a->activations, 1);
}

class MainPageTest : public ::testing::Test {
protected:
    // SetUp points the registry variable into the temporary folder before the chain is initialised
    // and loaded. It makes that folder the working directory, so files written to relative paths
    // stay inside it. It installs the scripted sink so message boxes take queued answers instead
    // of waiting for a user. It sets identify pauses to zero so identification does not wait.
    void SetUp() override {
        tqtest::TestApplication();
        setenv("TRAKMERE_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
        m_old = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        m_previous = tq::SetMessageSink(&m_sink);
        SetIdentifyPauses(0, 0);
        MainChain().Init(CLogChain::kMainCapacity);
        MainChain().Load();
    }
    // ClosePort drops the simulated link adopted in Connect. The rest undoes SetUp, and the pauses
    // go back to 100 and 250. The working directory is restored here, before m_temp is destroyed
    // along with the fixture.
    void TearDown() override {
        ClosePort();
        tq::SetMessageSink(m_previous);
        std::filesystem::current_path(m_old);
        SetIdentifyPauses(100, 250);
    }
    // Connects a simulated device of the type and reads its images.
    std::shared_ptr<vqsim::SimDevice> Connect(int type, vqsim::SimIdentity identity = {}) {
        // Port 3 is the one that shows as "COM 3" on the main page. IdentifyDevice is expected to
        // return 1 for every simulated type used here. The app's device name is then taken from
        // the simulator so that both agree.
        auto device = std::make_shared<vqsim::SimDevice>(type, identity);
        AdoptLink(std::make_unique<vqsim::SimLink>(device), 3);
        EXPECT_EQ(IdentifyDevice(3), 1);
        DownloadDeviceConfig();
        SetDeviceName(device->Name());
        return device;
    }

    // Runs a sheet with the main page; body sees the page and its CVQInfo and closes the sheet.
    int RunMainPage(int caption, const std::function<void(Csheet&, CVQMainpage*, CVQInfo*)>& body) {
        // The body receives the page and the sheet's InfoDialog cast to CVQInfo, which can be
        // null. It must call done or click a button, or exec blocks forever. The returned value is
        // exec's result.
        Csheet sheet(106);
        auto* page = new CVQMainpage(caption);
        sheet.AddPage(page);
        QTimer::singleShot(0, &sheet, [&] { body(sheet, page, dynamic_cast<CVQInfo*>(sheet.InfoDialog())); });
        const int result = sheet.exec();
        return result;
    }

    // m_temp is declared before m_dir, so it is constructed first and m_dir can read its path.
    tqtest::TempDir m_temp{"vqmain"};
    std::filesystem::path m_dir = m_temp.path();
    std::filesystem::path m_old;
    tq::ScriptedMessageSink m_sink;
    tq::MessageSink* m_previous = nullptr;
};

// Byte 0 of the image is zeroed and the image read again, so the app sees a gauge without a ratio.
// Opening the main page must write 147 back into that byte.
TEST_F(MainPageTest, AnAirFuelGaugeWithoutARatioGets147) {
    auto device = Connect(7, {0x100C, {}, {}, {}, {}, {}, {}});
    std::vector<uint8_t> image = device->ConfigImage();
    image[0] = 0;
    device->SetConfigImage(image);
    DownloadDeviceConfig();
    RunMainPage(1193, [&](Csheet& sheet, CVQMainpage* page, CVQInfo*) {
        EXPECT_EQ(page->Value(1048)->text(), "COM 3");
        EXPECT_FALSE(page->Button(1298)->isVisible());
        sheet.done(QDialog::Rejected);
    });
    EXPECT_EQ(device->ConfigImage()[0], 147);
}

// A gauge whose image did not arrive, and a meter that no longer answers 'l':
// the list shows no ratio, cannot be changed, and no 14.7 is written.
TEST_F(MainPageTest, ARatioThatWasNotReadIsNeitherShownNorWritten) {
    // Type 7 is the gauge and type 0 is the meter. The silent switch stops the simulator
    // answering, so reading the images is expected to fail for the gauge and to succeed for the
    // meter.
    for (int type : {7, 0}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        auto device = Connect(type, {0x100C, {}, {}, {}, {}, {}, {}});
        device->Switches().silent = true;
        EXPECT_EQ(DownloadDeviceConfig(), type == 0);
        SetDeviceName(type == 0 ? "VQ-1" : device->Name());
        // Clearing the log makes the check below see only the commands sent while the page was
        // open.
        device->ClearCommandLog();
        RunMainPage(1193, [&](Csheet& sheet, CVQMainpage*, CVQInfo* info) {
            EXPECT_TRUE(info && !info->RatioList()->isEnabled());
            EXPECT_TRUE(info && info->RatioList()->currentIndex() == -1);
            sheet.done(QDialog::Rejected);
        });
        for (const vqsim::SimCommand& c : device->CommandLog())
            EXPECT_TRUE(c.command != 'C' && c.command != 'L') << char(c.command);
        // The identity must keep a stoichRatio of 0, meaning no ratio was invented.
        EXPECT_EQ(CurrentIdentity().stoichRatio, 0);
    }
}

// The customRatio hook stands in for the user's choice and returns 135, which the list shows as
// 13.5 at index 7. Each ratio change asks for confirmation, so a Yes is queued before each call.
// The custom value lands in both byte 0 and byte 41. Going back to index 0 rewrites byte 0 to 147
// but leaves byte 41 at 135.
TEST_F(MainPageTest, ACustomRatioOnABoostControllerAlsoGoesIntoByte41) {
    auto device = Connect(28);
    MainPageActions().customRatio = [](int) { return std::optional<int>(135); };
    RunMainPage(1193, [&](Csheet& sheet, CVQMainpage*, CVQInfo* info) {
        ASSERT_NE(info, nullptr);
        m_sink.Answer(tq::MsgResult::Yes);
        info->OnRatioChange(7);
        EXPECT_EQ(device->ConfigImage()[0], 135);
        EXPECT_EQ(device->ConfigImage()[41], 135);
        EXPECT_EQ(info->RatioList()->currentIndex(), 7);
        EXPECT_EQ(info->RatioList()->itemText(7), "(13.5) Custom Setting");
        m_sink.Answer(tq::MsgResult::Yes);
        info->OnRatioChange(0);
        EXPECT_EQ(device->ConfigImage()[0], 147);
        EXPECT_EQ(device->ConfigImage()[41], 135);
        sheet.done(QDialog::Rejected);
    });
    // The hook is global, so it is cleared for the tests that follow.
    MainPageActions().customRatio = nullptr;
}

// A chain record under the device's current name is added first, so the rename can be seen to move
// it.
TEST_F(MainPageTest, AnEmptyNameKeepsThePageAndANewNameRenamesTheChainRecord) {
    auto device = Connect(3);
    MainChain().AddNewDevice(3, device->Name(), 1, 0);
    const std::string oldName = device->Name();
    const int result = RunMainPage(1192, [&](Csheet& sheet, CVQMainpage*, CVQInfo* info) {
        ASSERT_NE(info, nullptr);
        // With an empty name even Cancel is refused. The sink's last text starts with the prompt,
        // and only its first 35 characters are compared. A Cancel with a name filled in then
        // closes the sheet and still applies the name.
        info->NameEdit()->setText("");
        sheet.CancelButton()->click();
        EXPECT_TRUE(sheet.isVisible());
        ASSERT_FALSE(m_sink.ShownTexts().empty());
        EXPECT_EQ(m_sink.ShownTexts().back().substr(0, 35), "Please enter a name for the device.");
        info->NameEdit()->setText("GAUGE7");
        sheet.CancelButton()->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(device->Name(), "GAUGE7");
    EXPECT_NE(MainChain().FindByName("GAUGE7"), nullptr);
    EXPECT_EQ(MainChain().FindByName(oldName), nullptr);
}

// For type 0 the page shows GetDeviceIcon(1, false, nullptr) and hides the name field. ApplyName
// returns 1 even with "OTHER" typed, and the name stays "VQ-1".
TEST_F(MainPageTest, TheFirstGenerationMeterIsAlwaysVQ1) {
    Connect(0);
    SetDeviceName("VQ-1");
    RunMainPage(1192, [&](Csheet& sheet, CVQMainpage* page, CVQInfo* info) {
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(page->SecondIcon(), GetDeviceIcon(1, false, nullptr));
        EXPECT_FALSE(info->NameEdit()->isVisibleTo(info));
        info->NameEdit()->setText("OTHER");
        EXPECT_EQ(info->ApplyName(), 1);
        sheet.done(QDialog::Rejected);
    });
    EXPECT_EQ(DeviceName(), "VQ-1");
}

// The page is built without a sheet, and OnFactoryDefaults is called directly. A No answer must
// leave the limits and colours exactly as read.
TEST_F(MainPageTest, FactoryDefaultsWriteTheDisplayLimitsAndColoursOnlyWhenConfirmed) {
    auto device = Connect(4);
    const std::vector<uint8_t> limits = device->Limits(), colours = device->Colours();
    CVQMainpage page(1193);
    m_sink.Answer(tq::MsgResult::No);
    page.OnFactoryDefaults();
    EXPECT_EQ(device->Limits(), limits);
    EXPECT_EQ(device->Colours(), colours);

    m_sink.Answer(tq::MsgResult::Yes);
    page.OnFactoryDefaults();
    const std::vector<uint8_t> expectedLimits = {0x21, 0xE0, 0, 0, 0, 0, 0, 0, 0, 0, 0x80, 0, 0x80, 0, 0, 0, 0,
                                                 0x1F, 0x7C, 0xFF, 0x03, 0, 0, 0xB4, 0, 0x34, 0x03, 0, 0, 0, 0,
                                                 0xFF, 0x03};
    EXPECT_EQ(device->Limits(), expectedLimits);
    // 21 words, low byte first: eight blues, the blends, eight reds.
    std::vector<uint8_t> expectedColours;
    // 16 bytes, then 10, then 16 make the 42 bytes of the 21 words.
    for (int i = 0; i < 8; ++i) expectedColours.insert(expectedColours.end(), {0x1F, 0x00});
    expectedColours.insert(expectedColours.end(), {0x1F, 0x20, 0x1F, 0x42, 0xFF, 0x7F, 0x10, 0x7E, 0xE6, 0x7C});
    for (int i = 0; i < 8; ++i) expectedColours.insert(expectedColours.end(), {0x00, 0x7C});
    EXPECT_EQ(device->Colours(), expectedColours);
}

// An unrecognised device's settings are the chain's record of it (or its
// bare record when the chain has none): Save writes that record, Load takes
// the file back into it, and nothing is written to the device, whose writes
// are unknown.
TEST_F(MainPageTest, SettingsFilesOfUnknownDevicesRoundTrip) {
    // Type 1 is connected but its type index is forced to 255. The name carries a slash and a
    // control byte to exercise the cleaning of file names. The chooseFile hook records the offered
    // name and always returns odd.tqc inside the offered folder.
    auto device = Connect(1);
    CurrentIdentity().typeIndex = 255;  // a code the table does not hold
    SetDeviceName("ODD/\x01NE");
    std::filesystem::path chosen;
    std::string offeredName;
    MainPageActions().chooseFile = [&](bool, const std::filesystem::path& folder, const std::string& name) {
        offeredName = name;
        chosen = folder / "odd.tqc";
        return std::optional<std::filesystem::path>(chosen);
    };
    CVQMainpage page(1193);
    page.ShowDeviceInfo(1);
    EXPECT_EQ(page.Value(1011)->text(), "Unknown");
    // For this unknown device the type shows as "Unknown".
    EXPECT_FALSE(page.Button(1300)->isEnabled());  // Factory Defaults

    // Unknown to the chain too: the file holds the device's bare record.
    page.Button(1298)->click();
    ASSERT_TRUE(std::filesystem::exists(chosen));
    m_sink.Answer(tq::MsgResult::No);
    page.Button(1299)->click();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Do you want to program the device with these settings?");
    // The file is removed so that the next existence check proves a fresh save.
    std::filesystem::remove(chosen);

    // A type-2 record under the same name gives the chain something to save.
    MainChain().AddNewDevice(2, "ODD/\x01NE", 1, 0);
    ChainDevice* record = MainChain().FindByName("ODD/\x01NE");
    ASSERT_NE(record, nullptr);
    ASSERT_FALSE(record->channels.empty());
    const std::string savedName = GetText(record->channels[0].block.name);
    page.Button(1298)->click();
    // The slash and the control byte are dropped from the offered file name, leaving "ODDNE".
    EXPECT_EQ(offeredName, "ODDNE");
    ASSERT_TRUE(std::filesystem::exists(chosen));
    EXPECT_NE(chosen.string().find("Device Settings/Unknown-setng"), std::string::npos);

    // The record is spoiled by renaming channel 0 and dropping a channel. Load must bring back the
    // full channel count for type 2 and the saved name. The device's command log must stay empty
    // even though the programming question was answered Yes.
    SetText(record->channels[0].block.name, "changed");
    record->channels.pop_back();
    device->ClearCommandLog();
    m_sink.Answer(tq::MsgResult::Yes);
    page.Button(1299)->click();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Do you want to program the device with these settings?");
    record = MainChain().FindByName("ODD/\x01NE");
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->channels.size(), size_t(ChannelsPerDeviceType(2)));
    EXPECT_EQ(GetText(record->channels[0].block.name), savedName);
    EXPECT_TRUE(device->CommandLog().empty());

    // Another device's file is still refused.
    record->rec.type = 9;
    page.Button(1299)->click();
    EXPECT_EQ(m_sink.ShownTexts().back(), "Settings not for this device");
    MainPageActions().chooseFile = nullptr;
}

// A data folder that cannot hold "Device Settings": Save and Load tell once
// which folder failed, ask for no file and write nothing anywhere else, the
// folder the program started in included.
// The settings file dialog reads as the user expects and lists the files
// whichever case their extension has, and nothing else.
TEST_F(MainPageTest, TheSettingsFileDialogShowsAReadableFilterMatchingEitherCase) {
    // The hook returns no file. It is used only to learn the folder, then cleared so the next Load
    // opens a real QFileDialog.
    Connect(1);
    CurrentIdentity().typeIndex = 255;  // Save and Load are offered
    std::filesystem::path folder;
    MainPageActions().chooseFile = [&](bool, const std::filesystem::path& f, const std::string&) {
        folder = f;
        return std::optional<std::filesystem::path>();
    };
    CVQMainpage page(1193);
    page.ShowDeviceInfo(1);
    page.Button(1299)->click();  // Load Settings: only to learn the folder
    MainPageActions().chooseFile = nullptr;
    ASSERT_FALSE(folder.empty());
    for (const char* name : {"a.tqc", "B.TQC", "c.Tqc", "d.txt"}) std::ofstream(folder / name) << "x";

    QString filterShown;
    QStringList listed;
    QTimer poll;
    int polls = 0;
    // The timer looks for the modal dialog by Qt's widget names "fileTypeCombo" and "listView". It
    // returns quietly until both widgets and a model exist.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dlg = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dlg) return;
        auto* types = dlg->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* list = dlg->findChild<QListView*>(QStringLiteral("listView"));
        if (!types || !list || !list->model()) return;
        QStringList files;
        const QModelIndex root = list->rootIndex();
        for (int r = 0; r < list->model()->rowCount(root); ++r)
            files << list->model()->index(r, 0, root).data().toString();
        // QStringList::sort is case-sensitive, so "B.TQC" sorts before "a.tqc".
        files.sort();
        // Other tests' files may share the folder: only these four are looked at.
        files = files.filter(QRegularExpression(QStringLiteral("^(a\\.tqc|B\\.TQC|c\\.Tqc|d\\.txt)$")));
        // The folder is read on a thread of the dialog's own: wait for it.
        if (files.size() < 3 && ++polls < 100) return;
        filterShown = types->currentText();
        listed = files;
        // Rejecting the dialog lets the Load click below return.
        dlg->reject();
    });
    poll.start(50);
    page.Button(1299)->click();
    poll.stop();
    EXPECT_EQ(filterShown.toStdString(), "Device settings Files (*.tqc)");
    // d.txt must not appear, while all three spellings of .tqc must.
    EXPECT_EQ(listed.join(", ").toStdString(), "B.TQC, a.tqc, c.Tqc");
    for (const char* name : {"a.tqc", "B.TQC", "c.Tqc", "d.txt"}) std::filesystem::remove(folder / name);
}

// Save Settings through its own dialog: a typed name gets ".tqc" whatever
// dots it holds, and the question whether to replace a file names the file
// that is then written.
TEST_F(MainPageTest, SavedSettingsKeepTheirTypeAndTheReplaceQuestionNamesTheFileWritten) {
    namespace fs = std::filesystem;
    struct Case {
        const char* typed;
        const char* written;
        bool exists;  // the file is there before the save
    };
    // "x.2026" has an extension other than tqc, so ".tqc" is appended. "y.TQC" is kept as typed.
    // "z" has no file before the save, so no replace question is expected.
    const Case cases[] = {
        {"x.2026", "x.2026.tqc", true},
        {"y.TQC", "y.TQC", true},
        {"z", "z.tqc", false},
    };
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string saved = oldData ? oldData : "";
    // XDG_DATA_HOME is pointed into the test folder so GetSettingsFolder resolves there. The old
    // value is put back at the end, or the variable is unset if it was absent.
    setenv("XDG_DATA_HOME", (m_dir / "data").c_str(), 1);
    Connect(1);
    CurrentIdentity().typeIndex = 255;  // Save and Load are offered
    CVQMainpage page(1193);
    page.ShowDeviceInfo(1);
    const std::optional<fs::path> folder = page.GetSettingsFolder();
    ASSERT_TRUE(folder);
    std::set<QWidget*> shots;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        if (c.exists) std::ofstream(*folder / c.written) << "old";
        // ReplacingSave is given the typed name, and its Look runs on every 20 ms tick while the
        // save's dialogs are up.
        tqtest::ReplacingSave answer{QString::fromLatin1(c.typed)};
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            // The first case's dialog and question, as they first show.
            if (QWidget* shown = QApplication::activeModalWidget(); shown && &c == cases && shots.insert(shown).second)
                shown->grab().save(QString::fromStdString(tqtest::ScreenshotFolder() + "/vq-save-settings-" +
                                                          std::to_string(shots.size()) + ".png"));
            answer.Look();
        });
        poll.start(20);
        page.Button(1298)->click();
        poll.stop();
        // The dialog proposes the device name plus ".tqc".
        EXPECT_EQ(answer.Proposed().toStdString(), DeviceName() + ".tqc");
        EXPECT_EQ(answer.ReplaceQuestion().toStdString(),
                  c.exists ? std::string(c.written) + " already exists.\nDo you want to replace it?" : "");
        // "old" is 3 bytes, so a larger file shows the settings replaced it.
        EXPECT_GT(fs::file_size(*folder / c.written), 3u);  // the settings, not "old"
        // No stray file may appear under the typed name unless it is the name written.
        EXPECT_FALSE(fs::exists(*folder / c.typed) && std::string(c.typed) != c.written);
    }
    if (oldData) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
}

TEST_F(MainPageTest, AnUnusableSettingsFolderIsNamedOnceAndNothingIsWritten) {
    namespace fs = std::filesystem;
    const char* oldData = std::getenv("XDG_DATA_HOME");
    const std::string saved = oldData ? oldData : "";
    struct Case {
        const char* what;
        std::function<fs::path(const fs::path& root)> block;  // returns the folder named
    };
    // Each case blocks the settings folder differently and returns the path the message must name.
    // A regular file standing where a directory is needed makes creation fail. In the first and
    // third cases that path is the folder the program wanted, not the file that blocks it.
    const Case cases[] = {
        {"no data folder",
         [](const fs::path& root) {
             std::ofstream(root / "home-is-a-file") << "x";
             setenv("XDG_DATA_HOME", (root / "home-is-a-file" / "share").c_str(), 1);
             return root / "home-is-a-file" / "share" / "quellarczivizididev";
         }},
        {"\"Device Settings\" is a file",
         [](const fs::path& root) {
             fs::create_directories(root / "share" / "quellarczivizididev");
             std::ofstream(root / "share" / "quellarczivizididev" / "Device Settings") << "x";
             setenv("XDG_DATA_HOME", (root / "share").c_str(), 1);
             return root / "share" / "quellarczivizididev" / "Device Settings";
         }},
        // The folder is named as the user spells it, not as Windows-1252 bytes.
        {"a home folder \"jürgen\" that is a file",
         [](const fs::path& root) {
             std::ofstream(root / "j\xC3\xBCrgen") << "x";
             setenv("XDG_DATA_HOME", (root / "j\xC3\xBCrgen" / "share").c_str(), 1);
             return root / "j\xC3\xBCrgen" / "share" / "quellarczivizididev";
         }},
    };
    Connect(1);
    CurrentIdentity().typeIndex = 255;  // Save and Load are offered
    bool asked = false;
    // The hook sets asked if the program ever gets as far as offering a file.
    MainPageActions().chooseFile = [&](bool, const fs::path&, const std::string&) {
        asked = true;
        return std::optional<fs::path>();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own root, caseN, which is created before the entries in m_dir are
        // counted.
        const fs::path root = m_dir / ("case" + std::to_string(&c - cases));
        fs::create_directories(root);
        const fs::path named = c.block(root);
        const auto before = std::distance(fs::directory_iterator(m_dir), fs::directory_iterator());
        const size_t shown = m_sink.Shown().size();
        CVQMainpage page(1193);
        page.ShowDeviceInfo(1);
        // Three clicks (Save, Load, Save) must together produce exactly one new message.
        page.Button(1298)->click();
        page.Button(1299)->click();
        page.Button(1298)->click();
        ASSERT_EQ(m_sink.Shown().size(), shown + 1);
        EXPECT_EQ(m_sink.Shown().back().text,
                  "Device settings cannot be kept: this folder cannot be created or written:\n" + named.string());
        EXPECT_EQ(m_sink.Shown().back().coding, tq::TextCoding::Utf8);
        EXPECT_FALSE(asked);
        // The working directory is still m_dir and no entry was added there, so nothing fell back
        // to the folder the program started in.
        EXPECT_EQ(fs::current_path(), m_dir);
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), fs::directory_iterator()), before);
    }
    if (oldData) setenv("XDG_DATA_HOME", saved.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
    MainPageActions().chooseFile = nullptr;
}

// Every air/fuel type that keeps its ratio in an image is sent 'C' and then
// 'L', on the 14.7 fix-up of the first activation and on a chosen ratio; the
// HX-1 takes the image alone, the other gauge 'L' alone.
TEST_F(MainPageTest, TheRatioReachesTheDeviceWithItsLoadCommand) {
    struct Case {
        int type;
        uint16_t firmware;
        size_t ratioByte;
        const char* sequence;  // the writes that carry a ratio
    };
    // Each row gives a type, its firmware, the image byte that holds the ratio and the command
    // letters expected. Type 16 keeps its ratio in byte 1 and type 32 in byte 39. Type 32's
    // sequence has no 'L', so its data check below is skipped.
    const Case cases[] = {
        {6, 0x1200, 0, "CL"},  {7, 0x100C, 0, "CL"},  {16, 0x1100, 1, "CL"}, {27, 0x1100, 0, "CL"},
        {28, 0x1100, 0, "CL"}, {29, 0x1100, 0, "CL"}, {30, 0x1100, 0, "CL"}, {31, 0x1100, 0, "CL"},
        {32, 0x1100, 39, "C"},
    };
    // ratioWrites keeps the 'C' and 'L' commands in order and returns their letters with the data
    // of the last 'L'.
    auto ratioWrites = [](const vqsim::SimDevice& d) {
        std::string letters;
        std::vector<uint8_t> lastL;
        for (const vqsim::SimCommand& c : d.CommandLog()) {
            if (c.command != 'C' && c.command != 'L') continue;
            letters += char(c.command);
            if (c.command == 'L') lastL = c.data;
        }
        return std::make_pair(letters, lastL);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        vqsim::SimIdentity identity;
        identity.firmwareVersion = c.firmware;
        auto device = Connect(c.type, identity);
        std::vector<uint8_t> image = device->ConfigImage();
        // A zeroed ratio byte forces the 14.7 fix-up on the first activation.
        image[c.ratioByte] = 0;
        device->SetConfigImage(image);
        DownloadDeviceConfig();
        device->ClearCommandLog();
        RunMainPage(1193, [&](Csheet& sheet, CVQMainpage*, CVQInfo* info) {
            auto [letters, data] = ratioWrites(*device);
            EXPECT_EQ(letters, c.sequence);
            // The ratio travels as the second of two bytes after a zero: 147 for 14.7 and 155 for
            // 15.5.
            if (!data.empty()) EXPECT_EQ(data, (std::vector<uint8_t>{0x00, 147}));
            ASSERT_NE(info, nullptr);
            device->ClearCommandLog();
            m_sink.Answer(tq::MsgResult::Yes);
            // A Yes is queued because changing the ratio asks for confirmation.
            info->OnRatioChange(1);  // LPG
            std::tie(letters, data) = ratioWrites(*device);
            EXPECT_EQ(letters, c.sequence);
            if (!data.empty()) EXPECT_EQ(data, (std::vector<uint8_t>{0x00, 155}));
            sheet.done(QDialog::Rejected);
        });
        // After the sheet closes, the simulator's ratio is 155.
        EXPECT_EQ(device->Ratio10(), 155);
    }
    // The air/fuel gauge keeps its ratio where only 'L' reaches it.
    auto gauge = Connect(21, vqsim::SimIdentity{0x1020, {}, {}, {}, {}, {}, {}});
    RunMainPage(1193, [&](Csheet& sheet, CVQMainpage*, CVQInfo* info) {
        ASSERT_NE(info, nullptr);
        gauge->ClearCommandLog();
        // The identity's ratio is set to 155 and the list refilled, so choosing index 0 is a
        // change for this gauge.
        CurrentIdentity().stoichRatio = 155;
        info->FillRatioList();
        m_sink.Answer(tq::MsgResult::Yes);
        info->OnRatioChange(0);
        EXPECT_EQ(ratioWrites(*gauge).first, "L");
        sheet.done(QDialog::Rejected);
    });
}

// A sensor type the list does not hold leaves it unselected; without the
// pages behind them the sensor list, the custom ratio and Update Firmware are
// greyed instead of snapping back or doing nothing.
TEST_F(MainPageTest, SensorListAndUnwiredCommands) {
    struct Case {
        int reported;
        int selected;
    };
    // Reported types 0 and 7 are not in the list and leave it at -1. Types 1 and 2 select indexes
    // 0 and 1.
    const Case cases[] = {{0, -1}, {7, -1}, {1, 0}, {2, 1}};
    for (const Case& c : cases) {
        // Every row connects a fresh device, replacing the previous link.
        auto device = Connect(29);
        device->SetSensorType(uint8_t(c.reported));
        RunMainPage(1193, [&](Csheet& sheet, CVQMainpage* page, CVQInfo* info) {
            ASSERT_NE(info, nullptr);
            EXPECT_EQ(info->SensorList()->currentIndex(), c.selected) << "reported " << c.reported;
            EXPECT_FALSE(info->SensorList()->isEnabled());
            // Button 1004 is Update Firmware and ratio item 7 is the custom setting. With the
            // hooks unset, both are disabled along with the sensor list.
            EXPECT_FALSE(page->Button(1004)->isEnabled());
            auto* model = qobject_cast<QStandardItemModel*>(info->RatioList()->model());
            ASSERT_NE(model, nullptr);
            EXPECT_FALSE(model->item(7)->isEnabled());
            sheet.done(QDialog::Rejected);
        });
    }
    // Setting all three hooks enables the sensor list, Update Firmware and the custom item.
    MainPageActions().sensorWarning = [](const std::string&, const std::string&) { return true; };
    MainPageActions().updateFirmware = [](CVQMainpage*) {};
    MainPageActions().customRatio = [](int) { return std::optional<int>(); };
    Connect(29);
    RunMainPage(1193, [&](Csheet& sheet, CVQMainpage* page, CVQInfo* info) {
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->SensorList()->isEnabled());
        EXPECT_TRUE(page->Button(1004)->isEnabled());
        auto* model = qobject_cast<QStandardItemModel*>(info->RatioList()->model());
        EXPECT_TRUE(model->item(7)->isEnabled());
        sheet.done(QDialog::Rejected);
    });
    // The whole hook set is replaced with a default one, so no hook set here leaks into later
    // tests.
    MainPageActions() = MainPageHooks{};
}

// A gauge whose identify reply says it keeps no name shows its name greyed;
// one that keeps it has the typed name written and read back.
TEST_F(MainPageTest, TheNameFieldFollowsTheDevicesNameCapability) {
    // The two identities differ only in the second byte of their last field, 0 against 4.
    auto plain = Connect(7, vqsim::SimIdentity{0x100C, {}, {}, {}, {}, {}, std::vector<uint8_t>{0, 0, 0, 0}});
    RunMainPage(1193, [&](Csheet& sheet, CVQMainpage*, CVQInfo* info) {
        ASSERT_NE(info, nullptr);
        EXPECT_FALSE(info->NameEdit()->isEnabled());
        sheet.done(QDialog::Rejected);
    });

    auto named = Connect(7, vqsim::SimIdentity{0x100C, {}, {}, {}, {}, {}, std::vector<uint8_t>{0, 4, 0, 0}});
    const int result = RunMainPage(1193, [&](Csheet& sheet, CVQMainpage*, CVQInfo* info) {
        ASSERT_NE(info, nullptr);
        EXPECT_TRUE(info->NameEdit()->isEnabled());
        // The field is wide enough for eight W characters.
        EXPECT_GE(info->NameEdit()->minimumWidth(),
                  info->NameEdit()->fontMetrics().horizontalAdvance(QStringLiteral("WWWWWWWW")));
        named->ClearCommandLog();
        info->NameEdit()->setText("AFRGAUGE");
        // Cancel still writes the new name to the device.
        sheet.CancelButton()->click();
    });
    EXPECT_EQ(result, QDialog::Rejected);
    EXPECT_EQ(named->Name(), "AFRGAUGE");
    std::string letters;
    for (const vqsim::SimCommand& c : named->CommandLog()) letters += char(c.command);
    // An 'N' followed directly by an 'n' must appear in the full command log.
    EXPECT_NE(letters.find("Nn"), std::string::npos) << letters;
    EXPECT_EQ(DeviceName(), "AFRGAUGE");
}

} // namespace
