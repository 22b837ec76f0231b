// VQConfig3's whole run (start-up, search, download, sheet, close) against
// vqsim devices on pseudo-terminals, the device last behind silent ones.

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QTabWidget>
#include <QDir>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <typeinfo>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ProgramRunTest.h"
#include "platform/MessageSink.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "testsupport/VqsimProcess.h"
#include "vqapp/App.h"
#include "vqchain/LogChain.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqdevice/DeviceTables.h"
#include "vqdevice/Identification.h"
#include "vqpages/AnalogOutPage.h"
#include "vqpages/BoostControllerPage.h"
#include "vqpages/DisplayPages.h"
#include "vqpages/GaugePages.h"
#include "vqpages/InputBoxPages.h"
#include "vqpages/MainPage.h"
#include "vqpages/ObdPages.h"
#include "znxart/DevicePicture.h"

namespace {

using namespace vq;

// One vqsim program on a pseudo-terminal.
class Sim : public tqtest::VqsimProcess {
public:
    Sim(int type, const QStringList& extra, const std::string& log)
        : VqsimProcess(QStringList{"--type", QString::number(type)} << extra
                       << (log.empty() ? QStringList{} : QStringList{"--log", QString::fromStdString(log)})) {}
};

struct RunResult {
    bool foundMessageSeen = false;
    bool sheetShown = false;
    std::map<int, std::string> values;
    std::vector<std::string> tabs;
    std::string infoName;
    std::vector<std::string> commands;
    QImage shot;
    int showTab = -1;           // the tab to show before the shot
    bool openAdvanced = false;  // on an output page: open "Advanced..." and grab it
    QImage dialogShot;
    std::map<int, std::string> pageTexts;  // its edits, by id
    std::function<void(CPropertyPage*)> onPage;  // runs on the shown tab before the shot
    std::string pageChoice;  // an input page's function, the display's leftmost LED
    std::string attached;    // the title of the sensor dialog below an input page
};

RunResult* g_run = nullptr;

// The build folder's "screenshots", made when missing.
std::filesystem::path ScreenshotFolder() {
    const char* bin = std::getenv("TRAKMERE_BINARY_DIR");
    const std::filesystem::path out = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(out);
    return out;
}

// In a screenshot run ($VQ_SCREENSHOTS): the image as "vqconfig3_<name>.png" there.
void SaveShot(const QImage& image, const std::string& name) {
    if (!std::getenv("VQ_SCREENSHOTS")) return;
    EXPECT_TRUE(image.save(QString::fromStdString((ScreenshotFolder() / ("vqconfig3_" + name + ".png")).string())));
}

void ObserveSheet(Csheet* sheet, CVQMainpage* page) {
    WhenSheetRuns(sheet, [sheet, page] {
        g_run->sheetShown = sheet->isVisible();
        for (int id : {1011, 1012, 1013, 1048}) g_run->values[id] = page->Value(id)->text().toStdString();
        for (int i = 0; i < sheet->PageCount(); ++i) g_run->tabs.push_back(sheet->Page(i)->Caption().toStdString());
        if (auto* info = dynamic_cast<CVQInfo*>(sheet->InfoDialog())) g_run->infoName = info->NameText();
        if (g_run->showTab >= 0 && sheet->SetActivePage(g_run->showTab)) {
            if (auto* aux = dynamic_cast<CAuxPage*>(sheet->ActivePage())) {
                g_run->pageChoice = aux->ControlAs<QComboBox>(1214)->currentText().toStdString();
                if (auto* box = aux->SensorDialog() ? aux->SensorDialog()->findChild<QGroupBox*>() : nullptr)
                    g_run->attached = box->title().toStdString();
            }
            if (auto* input = dynamic_cast<CYJInput*>(sheet->ActivePage()))
                g_run->pageChoice = input->ControlAs<QLineEdit>(1353)->text().toStdString();
            if (g_run->onPage) g_run->onPage(sheet->ActivePage());
            if (auto* page = dynamic_cast<CVQDacsetPage*>(sheet->ActivePage())) {
                for (int id : {1001, 1003, 1005, 1006})
                    g_run->pageTexts[id] = page->ControlAs<QLineEdit>(id)->text().toStdString();
                if (g_run->openAdvanced) {
                    WhenDialogRuns(
                        sheet,
                        [sheet] {
                            QWidget* modal = QApplication::activeModalWidget();
                            return modal != sheet ? qobject_cast<QDialog*>(modal) : nullptr;
                        },
                        [](QDialog* dialog) {
                            g_run->dialogShot = dialog->grab().toImage();
                            dialog->close();
                        });
                    page->ControlAs<QPushButton>(1157)->click();
                }
            }
        }
        g_run->shot = sheet->grab().toImage();
        sheet->done(QDialog::Rejected);
    });
}

class AppEndToEnd : public ProgramRunTest {
protected:
    AppEndToEnd() : ProgramRunTest(&ObserveSheet) {}

    // Runs the program once with the device on the last of the ports.
    RunResult Run(int type, const char* firmware, int silentPorts, int showTab = -1,
                  std::function<void(CPropertyPage*)> onPage = {}) {
        RunResult result;
        result.showTab = showTab;
        result.onPage = std::move(onPage);
        result.openAdvanced = m_openAdvanced;
        g_run = &result;
        const std::string log = (m_dir / ("sim" + std::to_string(type) + ".log")).string();
        std::vector<std::unique_ptr<Sim>> silent;
        std::string map;
        for (int i = 0; i < silentPorts; ++i) {
            silent.push_back(std::make_unique<Sim>(1, QStringList{"--silent"}, ""));
            map += std::to_string(i + 1) + "=" + silent.back()->Pty() + ",";
        }
        QStringList extra;
        if (firmware) extra << "--firmware" << firmware;
        if (m_variant) extra << "--variant" << m_variant;
        extra << m_extraArgs;
        Sim device(type, extra, log);
        EXPECT_FALSE(device.Pty().empty());
        map += std::to_string(silentPorts + 1) + "=" + device.Pty();
        setenv("TRAKMERE_COMPORTS", map.c_str(), 1);

        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* search = dynamic_cast<CSearchDialog*>(w))
                    if (search->Text()->text() == "Found device. Downloading settings.") result.foundMessageSeen = true;
        });
        watch.start(5);
        CVQConfig2App program;
        EXPECT_FALSE(program.InitInstance());
        watch.stop();

        // The device's log of what it received, once the last command has
        // arrived: the closing commands get no reply, so the program may end
        // before the device has read them.
        tqtest::WaitUntil([&] {
            std::ifstream in(log);
            result.commands.clear();
            for (std::string line; std::getline(in, line);)
                if (line.rfind("cmd ", 0) == 0) result.commands.push_back(line.substr(4));
            return !result.sheetShown || ClosingCommandsArrived(type, result);
        });
        g_run = nullptr;
        return result;
    }

    // The device has the commands the program sends unanswered as the sheet
    // closes: 'X', after which the meter (type 6) whose full sheet ran (it
    // set the clock, 'T') gets 's' to store its settings; a first-generation
    // gauge gets none, nor does a device whose sheet never ran.
    static bool ClosingCommandsArrived(int type, const RunResult& r) {
        if (type == 0 || type == 3 || type == 5) return true;
        return !r.commands.empty() && r.commands.back()[0] == (type == 6 && Sent(r, 'T') ? 's' : 'X');
    }

    static bool Sent(const RunResult& r, char letter) {
        for (const std::string& c : r.commands)
            if (!c.empty() && c[0] == letter) return true;
        return false;
    }

    const char* m_variant = nullptr;
    QStringList m_extraArgs;
    bool m_openAdvanced = false;
};

TEST_F(AppEndToEnd, FindsTheDeviceBehindSilentPortsAndRunsItsSheet) {
    if (std::getenv("VQ_SCREENSHOTS")) GTEST_SKIP() << "screenshot run";
    RunResult r = Run(7, "100C", 2);
    EXPECT_TRUE(r.foundMessageSeen);
    ASSERT_TRUE(r.sheetShown);
    EXPECT_EQ(r.values[1011], DeviceTypeName(7));
    EXPECT_EQ(r.values[1012], FormatFirmwareVersion(0x100C));
    EXPECT_EQ(r.values[1013], ProcessorName(CurrentIdentity().processor));
    EXPECT_EQ(r.values[1048], "COM 3");
    EXPECT_EQ(r.tabs, (std::vector<std::string>{"Info", "Display", "Analog Out 1", "Analog Out 2"}));
    EXPECT_FALSE(r.infoName.empty());  // the name read with 'n'
    EXPECT_TRUE(Sent(r, 'n'));
    ASSERT_FALSE(r.commands.empty());
    EXPECT_EQ(r.commands.back().substr(0, 1), "X");
    EXPECT_EQ(m_sink.Unscripted(), 0u);
}

TEST_F(AppEndToEnd, EverySheetBuilderRunsAgainstItsDevice) {
    if (std::getenv("VQ_SCREENSHOTS")) GTEST_SKIP() << "screenshot run";
    SetIdentifyPauses(20, 20);
    using Tabs = std::vector<std::string>;
    struct Case {
        int type;
        const char* firmware;
        Tabs tabs;
        bool closes;
    };
    const Tabs info = {"Info"}, bothOutputs = {"Info", "Analog Out 1", "Analog Out 2"};
    const Tabs obd = {"Info", "Protocol/Channels", "Inputs", "Trouble Codes"};
    const Tabs meter2 = {"Info", "Protocol/Channels", "Inputs", "Trouble Codes", "Analog Out 1", "Analog Out 2"};
    const Tabs display = {"Info", "Input", "Min. Hold", "Max. Hold", "Alarm", "Colors"},
               fourInputs = {"Info", "Input 1", "Input 2", "Input 3", "Input 4"},
               fiveInputs = {"Info", "Input 1", "Input 2", "Input 3", "Input 4", "Input 5"};
    // One type of each builder.
    const Case cases[] = {
        {0, nullptr, {"Info/Set AFR", "RPM-Converter"}, false},
        {4, nullptr, display, true},      {1, nullptr, info, true},        {13, nullptr, obd, true},
        {6, "1200", meter2, true},
        {20, nullptr, {"Info", "Pressure", "RPM", "Display"}, true},
        {17, nullptr, {"Info", "Pressure", "Temp"}, true},
        {19, nullptr, {"Info", "Temp"}, true},
        {18, nullptr, {"Info", "Temp", "Volts"}, true},
        {16, nullptr, {"Info", "Display"}, true},
        {21, nullptr, bothOutputs, true},
        {28, nullptr, {"Info", "Boost Controller Settings", "Analog Out"}, true},
        {30, nullptr, {"Info", "Boost Safety Settings", "Analog Out"}, true},
        {31, nullptr, {"Info", "Nitrous Safety Settings", "Analog Out"}, true},
        {29, nullptr, {"Info", "Wideband Settings", "Analog Out"}, true},
        {26, nullptr, {"Info", "EGT"}, true},
        {22, nullptr, {"Info", "Temp"}, true},
        {25, nullptr, {"Info", "Pressure"}, true},
        {23, nullptr, {"Info", "Pressure"}, true},
        {2, "1100", fiveInputs, true},    {11, nullptr, fourInputs, true}, {2, "1000", info, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        CLogChain::ResetProcessStateForTest();
        RunResult r = Run(c.type, c.firmware, 0);
        ASSERT_TRUE(r.sheetShown);
        EXPECT_EQ(r.values[1011], DeviceTypeName(c.type));
        EXPECT_EQ(r.values[1048], "COM 1");
        EXPECT_EQ(r.tabs, c.tabs);
        EXPECT_EQ(Sent(r, 'X'), c.closes) << [&] { std::string all; for (auto& s : r.commands) all += s + " / "; return all; }();
        if (c.type == 6) {
            EXPECT_TRUE(Sent(r, 'T'));
            EXPECT_EQ(r.commands.back().substr(0, 1), "s");
        } else if (c.closes) {
            ASSERT_FALSE(r.commands.empty());
            EXPECT_EQ(r.commands.back().substr(0, 1), "X");
        }
    }
    EXPECT_EQ(m_sink.Unscripted(), 0u);
    SetIdentifyPauses(100, 250);
}

// A meter's sheet shows its analog output page with the device's curve, and
// leaving it unchanged programs nothing. Under the display the pages are
// saved as screenshots.
TEST_F(AppEndToEnd, MetersShowTheirAnalogOutputPage) {
    SetIdentifyPauses(20, 20);
    struct Case {
        int type;
        const char* variant;
        std::vector<std::string> tabs;
        std::map<int, std::string> texts;
        char read;  // the command that reads the outputs, 0 for the image read at start
        int tab = 1;
        const char* shot = "analog_out";
    };
    const std::map<int, std::string> wide = {{1001, "0.500"}, {1003, "1.523"}, {1005, "0.000"}, {1006, "5.000"}};
    const Case cases[] = {
        {3, "2", {"Info/Set AFR", "Analog Out 1", "Analog Out 2"}, wide, 'o'},
        {27, nullptr, {"Info", "Analog Out 1", "Analog Out 2"}, wide, 0},
        // The first meter: quarter-volt words, and the RPM converter after its outputs.
        {0, "2", {"Info/Set AFR", "Analog Out 1", "Analog Out 2", "RPM-Converter"},
         {{1001, "0.500"}, {1003, "1.523"}, {1005, "0.000"}, {1006, "4.996"}}, 'q'},
        {0, "2", {"Info/Set AFR", "Analog Out 1", "Analog Out 2", "RPM-Converter"}, {}, 0, 3, "rpm_converter"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        CLogChain::ResetProcessStateForTest();
        m_variant = c.variant;
        m_openAdvanced = c.type == 27;
        RunResult r = Run(c.type, nullptr, 0, c.tab);
        m_variant = nullptr;
        m_openAdvanced = false;
        if (c.type == 27) EXPECT_FALSE(r.dialogShot.isNull());  // "Advanced..." opens its dialog
        ASSERT_TRUE(r.sheetShown);
        EXPECT_EQ(r.tabs, c.tabs);
        EXPECT_EQ(r.pageTexts, c.texts);
        if (c.read) EXPECT_TRUE(Sent(r, c.read));
        EXPECT_FALSE(Sent(r, 'O'));
        EXPECT_FALSE(Sent(r, 'C'));
        SaveShot(r.shot, std::string(c.shot) + "_type" + std::to_string(c.type));
        if (!r.dialogShot.isNull()) SaveShot(r.dialogShot, "analog_advanced_type" + std::to_string(c.type));
    }
    EXPECT_EQ(m_sink.Unscripted(), 0u);
    SetIdentifyPauses(100, 250);
}

// A gauge, the OBD-II interface and the boost controller: their pages are
// reached through the sheet's tabs, show what the device holds, and what is
// typed and programmed reaches the device. Under the display the pages are
// saved as screenshots.
TEST_F(AppEndToEnd, GaugeInterfaceAndControllerPagesProgramTheirDevices) {
    SetIdentifyPauses(20, 20);
    auto type = [](const char* text) {
        return [text](QLineEdit* edit) {
            edit->setFocus();
            edit->clear();
            QTest::keyClicks(edit, text);
        };
    };
    struct Case {
        int type;
        const char* firmware;
        int tab;
        const char* shot;
        std::function<void(CPropertyPage*)> action;
        std::string expectedCommand;  // a line of the device's log, "" for none
    };
    std::map<std::string, std::string> seen;
    const Case cases[] = {
        // Boost gauge: "Pressure" shows 20 PSI; 25 typed and programmed is code 272.
        {20, nullptr, 1, "boost_gauge_pressure",
         [&](CPropertyPage* p) {
             auto* page = dynamic_cast<CPGZBBoost*>(p);
             ASSERT_NE(page, nullptr);
             seen["boost"] = page->ControlAs<QLineEdit>(1413)->text().toStdString();
             type("25")(page->ControlAs<QLineEdit>(1413));
             page->ControlAs<QPushButton>(kIdProgram)->click();
         },
         "C 00 00 00 90 01 10 01"},
        {20, nullptr, 3, "boost_gauge_display", {}, ""},
        {7, "100C", 1, "afr_gauge_display", {}, ""},
        {18, nullptr, 2, "fluid_gauge_volts", {}, ""},
        // OBD-II interface: the trouble codes the ECU holds.
        {13, nullptr, 3, "obd_trouble_codes",
         [&](CPropertyPage* p) {
             auto* page = dynamic_cast<CBW1DTCPage*>(p);
             ASSERT_NE(page, nullptr);
             seen["codes"] = page->Lines().join(" / ").toStdString();
         },
         "k"},
        {13, nullptr, 1, "obd_protocol_channels", {}, ""},
        {13, nullptr, 2, "obd_inputs", {}, "j"},
        // Boost controller: a maximum pressure of 10 PSI is code 165.
        {28, nullptr, 1, "boost_controller",
         [&](CPropertyPage* p) {
             auto* page = dynamic_cast<WFB1SetPage*>(p);
             ASSERT_NE(page, nullptr);
             seen["max"] = page->ControlAs<QLineEdit>(1444)->text().toStdString();
             type("10")(page->ControlAs<QLineEdit>(1444));
             page->ControlAs<QPushButton>(kIdProgram)->setFocus();  // the box is left first
             page->ControlAs<QPushButton>(kIdProgram)->click();
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        CLogChain::ResetProcessStateForTest();
        RunResult r = Run(c.type, c.firmware, 0, c.tab, c.action);
        ASSERT_TRUE(r.sheetShown);
        if (!c.expectedCommand.empty()) {
            bool found = false;
            for (const std::string& line : r.commands) found = found || line.rfind(c.expectedCommand, 0) == 0;
            EXPECT_TRUE(found) << c.expectedCommand;
        }
        if (c.type == 28) {
            ASSERT_TRUE(Sent(r, 'C'));
            for (const std::string& line : r.commands) {
                if (line[0] == 'C') {
                    EXPECT_EQ(line.substr(2 + 3 * 26, 5), "a5 00") << line;  // word 26 = 165
                }
            }
        }
        SaveShot(r.shot, c.shot);
    }
    EXPECT_EQ(seen["boost"], "20.0");
    EXPECT_EQ(seen["codes"], "P0171 - System Too Lean (B1) / P0420 - Catalyst System Efficiency Below Threshold (B1)");
    EXPECT_EQ(seen["max"], "8.0");
    EXPECT_EQ(m_sink.Unscripted(), 0u);
    SetIdentifyPauses(100, 250);
}

// An input box shows its inputs' functions with the sensor dialog below the
// page, the display its input page; leaving them unchanged writes nothing.
// Under the display the pages are saved as screenshots.
TEST_F(AppEndToEnd, InputBoxAndDisplayShowTheirPages) {
    SetIdentifyPauses(20, 20);
    struct Case {
        int type;
        const char* firmware;
        int tab;
        std::string choice, attached;
        const char* shot;
    };
    const Case cases[] = {
        {2, "1100", 1, "RPM (0..10230)", "", "input_box_input1"},
        {2, "1100", 5, "Speed sensor", "Speed sensor setup", "input_box_input5"},
        {12, nullptr, 2, "Measure Frequency", "Frequency measurement", "sensor_interface_input2"},
        {4, nullptr, 1, "10.0", "", "display_input"},
        {4, nullptr, 2, "", "", "display_min_hold"},
        {4, nullptr, 4, "", "", "display_alarm"},
        {4, nullptr, 5, "", "", "display_colors"},
        {11, nullptr, 1, "", "", "thermocouple_input1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        CLogChain::ResetProcessStateForTest();
        RunResult r = Run(c.type, c.firmware, 0, c.tab);
        ASSERT_TRUE(r.sheetShown);
        if (!c.choice.empty() && c.type != 4) EXPECT_EQ(r.pageChoice, c.choice);
        if (c.type == 4 && c.tab == 1) EXPECT_FALSE(r.pageChoice.empty());  // the AFR LED range
        EXPECT_EQ(r.attached, c.attached);
        EXPECT_FALSE(Sent(r, 'C'));
        EXPECT_FALSE(Sent(r, 'M'));
        EXPECT_FALSE(Sent(r, 'W'));
        SaveShot(r.shot, c.shot);
    }
    EXPECT_EQ(m_sink.Unscripted(), 0u) << [&] { std::string all; for (auto& t : m_sink.ShownTexts()) all += t + " / "; return all; }();
    SetIdentifyPauses(100, 250);
}

// The input box's sheet keeps one size whichever tab is clicked and
// whichever dialog its input attaches, the acceleration dialog with its
// pictures included. Every tab is saved as a screenshot.
TEST_F(AppEndToEnd, TheInputBoxSheetKeepsItsSizeOnEveryTab) {
    SetIdentifyPauses(20, 20);
    const std::filesystem::path out = ScreenshotFolder();
    std::vector<QSize> sizes;
    std::vector<std::string> captions;
    std::string accelTitle;
    int pictures = 0;
    m_sink.Answer(tq::MsgResult::No);  // leaving the changed input unprogrammed
    RunResult r = Run(2, "1100", 0, 0, [&](CPropertyPage* first) {
        Csheet* sheet = first->Sheet();
        auto* tabs = sheet->findChild<QTabBar*>();
        ASSERT_NE(tabs, nullptr);
        auto shoot = [&](const std::string& name) {
            QApplication::processEvents();
            sizes.push_back(sheet->size());
            sheet->grab().save(QString::fromStdString((out / ("vqconfig3_input_box_tab_" + name + ".png")).string()));
        };
        for (int i = 0; i < tabs->count(); ++i) {
            QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
            captions.push_back(tabs->tabText(i).toStdString());
            shoot(std::to_string(i));
        }
        // The last input chooses an acceleration range, as the user does.
        auto* page = dynamic_cast<CAuxPage*>(sheet->ActivePage());
        ASSERT_NE(page, nullptr);
        auto* list = page->ControlAs<QComboBox>(1214);
        list->setFocus();
        QTest::keyClick(list, Qt::Key_Home);
        auto* accel = dynamic_cast<CAccelSens*>(page->SensorDialog());
        ASSERT_NE(accel, nullptr);
        accelTitle = accel->ControlAs<QGroupBox>(1230)->title().toStdString();
        for (int id : {207, 162, 208}) pictures += accel->Control(id) && accel->Control(id)->isVisible();
        shoot("acceleration");
    });
    ASSERT_TRUE(r.sheetShown);
    EXPECT_EQ(captions, (std::vector<std::string>{"Info", "Input 1", "Input 2", "Input 3", "Input 4", "Input 5"}));
    ASSERT_EQ(sizes.size(), 7u);
    for (const QSize& size : sizes) EXPECT_EQ(size, sizes.front());
    EXPECT_EQ(accelTitle, "Acceleration sensor");
    EXPECT_EQ(pictures, 3);
    EXPECT_FALSE(Sent(r, 'C'));
    EXPECT_EQ(m_sink.Unscripted(), 0u) << [&] { std::string all; for (auto& t : m_sink.ShownTexts()) all += t + " / "; return all; }();
    SetIdentifyPauses(100, 250);
}

// The interface reports a table of codes: the "Trouble Codes" tab names every
// generic one in the standard's words, shortened as the page needs, and
// leaves the others bare or with their maker's group.
TEST_F(AppEndToEnd, TheTroubleCodesTabDescribesTheReportedCodes) {
    SetIdentifyPauses(20, 20);
    const QStringList expected = {
        "P0001 - Fuel Volume Reg. Circuit Open",
        "P0171 - System Too Lean (B1)",
        "P0300 - Random/Multiple Cylinder Misfire Detected",
        "P0420 - Catalyst System Efficiency Below Threshold (B1)",
        "U0100 - Lost Comm. ECM/PCM 'A'",
        "P0128 - Coolant Thermostat (Coolant Temp. Below Regulating Temp.)",
        "P0500 - Vehicle Speed Sensor 'A'",
        "P2187 - System Too Lean at Idle",
        "P3497 - Cylinder Deactivation System",
        "U0001 - High Speed CAN Communication Bus",
        "U0121 - Lost Comm. Anti-Lock Brake System (ABS) Control Module",
        "P000A",
        "P1234 - Make Specific (Fuel and Air Metering)",
        "C0123",
        "B1000",
    };
    QStringList reported;
    for (const QString& line : expected) reported << line.left(5);
    m_extraArgs = QStringList{"--trouble-codes", reported.join(',')};
    QStringList lines;
    RunResult r = Run(13, nullptr, 0, 3, [&](CPropertyPage* p) {
        auto* page = dynamic_cast<CBW1DTCPage*>(p);
        ASSERT_NE(page, nullptr);
        lines = page->Lines();
    });
    m_extraArgs.clear();
    ASSERT_TRUE(r.sheetShown);
    EXPECT_EQ(lines, expected);
    EXPECT_TRUE(Sent(r, 'k'));
    SaveShot(r.shot, "obd_trouble_code_table");
    EXPECT_EQ(m_sink.Unscripted(), 0u);
    SetIdentifyPauses(100, 250);
}

// What the user sees wrong in a page's layout: a control outside the page's
// frame (the tab's pane) or outside the widget it belongs to, a box too
// narrow for its text, a list that offers an item twice, and a band across
// the frame where nothing is, taller than a row of controls plus the room
// the sheet gives this page beyond its own need (the sheet keeps one size,
// that of its tallest page, and a page's dialog the room of its largest).
std::vector<std::string> LayoutFaults(Csheet* sheet) {
    std::vector<std::string> faults;
    auto* tabs = sheet->findChild<QTabWidget*>();
    QWidget* pane = tabs ? tabs->currentWidget() : nullptr;
    if (!pane) return {"no page shown"};
    const QRect frame(pane->mapTo(sheet, QPoint(0, 0)), pane->size());
    auto name = [](const QWidget* w) {
        QString text;
        if (auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
        else if (auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
        else if (auto* box = qobject_cast<const QGroupBox*>(w)) text = box->title();
        else if (auto* edit = qobject_cast<const QLineEdit*>(w)) text = edit->text();
        return std::string(w->metaObject()->className()) + " \"" + text.left(30).toStdString() + "\"";
    };
    auto isContainer = [](const QWidget* w) {
        return typeid(*w) == typeid(QWidget) || qobject_cast<const QGroupBox*>(w) ||
               dynamic_cast<const CPropertyPage*>(w) || qobject_cast<const QStackedWidget*>(w);
    };
    // A row of controls with the room its layout gives it above and below.
    const int row = QLineEdit().sizeHint().height() + 2 * sheet->style()->pixelMetric(QStyle::PM_LayoutTopMargin);
    std::vector<std::pair<int, int>> spans;  // rows where something shows
    for (QWidget* w : sheet->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(sheet) || w->isWindow() || w->size().isEmpty()) continue;
        bool chrome = w == tabs || w->isAncestorOf(pane);
        for (QWidget* a = w; a && !chrome; a = a->parentWidget())
            chrome = qobject_cast<QTabBar*>(a) || qobject_cast<QDialogButtonBox*>(a);
        if (chrome) continue;
        const QRect at(w->mapTo(sheet, QPoint(0, 0)), w->size());
        if (!pane->isAncestorOf(w)) {
            if (!isContainer(w)) faults.push_back(name(w) + " outside the page frame");
            continue;
        }
        if (!frame.contains(at)) faults.push_back(name(w) + " reaches out of the page frame");
        else if (w->parentWidget() && !w->parentWidget()->rect().contains(w->geometry()))
            faults.push_back(name(w) + " reaches out of " + name(w->parentWidget()));
        if (auto* list = qobject_cast<QComboBox*>(w)) {
            QStringList items;
            for (int i = 0; i < list->count(); ++i) items << list->itemText(i);
            if (items.removeDuplicates() > 0) faults.push_back(name(w) + " lists an item twice");
        }
        if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            QStyleOptionFrame option;
            option.initFrom(edit);
            const QRect text = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
            if (edit->fontMetrics().horizontalAdvance(edit->text()) > text.width() - 4)
                faults.push_back(name(w) + " is too narrow for its text");
        }
        if (!isContainer(w)) spans.emplace_back(at.top(), at.bottom());
        else if (qobject_cast<QGroupBox*>(w)) spans.emplace_back(at.top(), at.top() + row / 2);
    }
    // The room kept for a larger dialog than the one shown is the sheet's too.
    int unused = 0;
    if (const QWidget* place = sheet->ActivePage()->InfoDialogPlace()) {
        QWidget* info = sheet->InfoDialog();
        unused = std::max(0, place->minimumHeight() - (info ? info->sizeHint().height() : 0));
    }
    const int slack = std::max(0, frame.height() - (pane->sizeHint().height() - unused));
    std::sort(spans.begin(), spans.end());
    int covered = frame.top();
    spans.emplace_back(frame.bottom(), frame.bottom());
    for (const auto& [top, bottom] : spans) {
        if (top - covered > row + slack)
            faults.push_back("empty band of " + std::to_string(top - covered) + " px at " +
                             std::to_string(covered - frame.top()) + " (room " + std::to_string(slack) + ")");
        covered = std::max(covered, bottom);
    }
    return faults;
}

// Every page of every device type vqsim stands in for, as it first shows:
// each control lies inside its page's frame and shows its whole text, no list
// offers an item twice, no band of the frame stands empty beyond the room
// the sheet's one size leaves, and the sheet keeps the size it first showed
// with. Under the display every page is saved as a screenshot.
TEST_F(AppEndToEnd, EveryPageOfEveryDeviceLiesInsideItsFrame) {
    SetIdentifyPauses(20, 20);
    for (int type = 0; type <= 32; ++type) {
        SCOPED_TRACE("type " + std::to_string(type));
        CLogChain::ResetProcessStateForTest();
        m_variant = type == 0 || type == 3 ? "2" : nullptr;
        std::vector<std::string> faults;
        RunResult r = Run(type, nullptr, 0, 0, [&](CPropertyPage* first) {
            Csheet* sheet = first->Sheet();
            // The size it first shows with is the one the display has taken:
            // before the window is exposed, a busy X server can still report
            // the size the window was made with.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(sheet));
            QApplication::processEvents();
            const QSize firstShown = sheet->size();
            auto* tabs = sheet->findChild<QTabBar*>();
            for (int i = 0; tabs && i < tabs->count(); ++i) {
                QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
                // A text set as the page shows reaches the sheet's layout
                // through one layout request per level of widgets.
                for (int round = 0; round < 4; ++round) {
                    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    QApplication::processEvents();
                }
                const std::string page = "type" + std::to_string(type) + "_" + std::to_string(i);
                for (const std::string& f : LayoutFaults(sheet)) faults.push_back(page + ": " + f);
                // On an X server the window takes a new size only once the
                // server has answered: the least size its layout asks for
                // shows a growth at once.
                const QSize needed = sheet->size().expandedTo(sheet->minimumSize());
                if (needed != firstShown)
                    faults.push_back(page + ": the sheet is " + std::to_string(needed.width()) + "x" +
                                     std::to_string(needed.height()) + ", not " + std::to_string(firstShown.width()) +
                                     "x" + std::to_string(firstShown.height()) + " as it first showed");
                SaveShot(sheet->grab().toImage(), "page_" + page);
            }
        });
        m_variant = nullptr;
        ASSERT_TRUE(r.sheetShown);
        for (const std::string& f : faults) ADD_FAILURE() << f;
    }
    SetIdentifyPauses(100, 250);
}

// The controllers' page under every unit: each box shows its whole value,
// and no change of unit moves a control or resizes the sheet.
TEST_F(AppEndToEnd, TheControllerPageKeepsItsSizeUnderEveryUnit) {
    SetIdentifyPauses(20, 20);
    for (const int type : {28, 30, 31}) {
        SCOPED_TRACE("type " + std::to_string(type));
        CLogChain::ResetProcessStateForTest();
        m_sink.Answer(tq::MsgResult::No);  // leaving the page with the unit changed
        std::vector<std::string> faults;
        std::vector<QSize> sizes;
        RunResult r = Run(type, nullptr, 0, 1, [&](CPropertyPage* p) {
            auto* page = dynamic_cast<WFB1SetPage*>(p);
            ASSERT_NE(page, nullptr);
            Csheet* sheet = page->Sheet();
            QApplication::processEvents();
            sizes.push_back(sheet->size());
            for (const int unit : {1061, 1425, 1424, 1423, 1060}) {  // Lambda, BAR, kPa, PSI, AFR
                QWidget* button = page->Control(unit);
                if (!button->isVisible()) continue;
                QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
                QApplication::processEvents();
                sizes.push_back(sheet->size());
                for (const std::string& f : LayoutFaults(sheet)) faults.push_back(std::to_string(unit) + ": " + f);
            }
        });
        ASSERT_TRUE(r.sheetShown);
        EXPECT_EQ(faults, std::vector<std::string>{});
        for (const QSize& size : sizes) EXPECT_EQ(size, sizes.front());
    }
    SetIdentifyPauses(100, 250);
}

TEST_F(AppEndToEnd, CancelBeforeAnyDeviceEndsWithoutASheet) {
    if (std::getenv("VQ_SCREENSHOTS")) GTEST_SKIP() << "screenshot run";
    Sim silent(1, {"--silent"}, "");
    setenv("TRAKMERE_COMPORTS", ("1=" + silent.Pty()).c_str(), 1);
    RunResult result;
    g_run = &result;
    QObject owner;
    WhenDialogRuns(
        &owner,
        [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* search = dynamic_cast<CSearchDialog*>(w)) return static_cast<QDialog*>(search);
            return static_cast<QDialog*>(nullptr);
        },
        [](QDialog* search) { search->reject(); });
    CVQConfig2App program;
    EXPECT_FALSE(program.InitInstance());
    EXPECT_FALSE(result.sheetShown);
    EXPECT_EQ(SearchState().load(), 0);
    g_run = nullptr;
}

// A device whose second identify reply carries a code the table does not
// hold is taken as unknown: its sheet is the main page alone, Factory
// Defaults is greyed, and what Save writes Load takes back, without a
// write to the device.
TEST_F(AppEndToEnd, AnUnknownDeviceSavesAndLoadsItsSettings) {
    SetIdentifyPauses(20, 20);
    const std::filesystem::path file = m_dir / "unknown.tqc";
    MainPageActions().chooseFile = [&](bool, const std::filesystem::path&, const std::string&) {
        return std::optional<std::filesystem::path>(file);
    };
    bool factoryGreyed = false, saved = false;
    std::string loadAnswer;
    m_extraArgs = QStringList{"--alternate-code", "QQ77"};
    RunResult r = Run(1, nullptr, 0, 0, [&](CPropertyPage* p) {
        auto* page = dynamic_cast<CVQMainpage*>(p);
        ASSERT_NE(page, nullptr);
        factoryGreyed = !page->Button(1300)->isEnabled();
        page->Button(1298)->click();
        saved = std::filesystem::exists(file);
        m_sink.Answer(tq::MsgResult::Yes);
        page->Button(1299)->click();
        if (!m_sink.ShownTexts().empty()) loadAnswer = m_sink.ShownTexts().back();
    });
    m_extraArgs.clear();
    MainPageActions().chooseFile = nullptr;
    ASSERT_TRUE(r.sheetShown);
    EXPECT_EQ(r.values[1011], "Unknown");
    EXPECT_EQ(r.tabs, (std::vector<std::string>{"Info"}));
    EXPECT_TRUE(factoryGreyed);
    EXPECT_TRUE(saved);
    EXPECT_EQ(loadAnswer, "Do you want to program the device with these settings?");
    EXPECT_FALSE(Sent(r, 'C'));
    EXPECT_FALSE(Sent(r, 'M'));
    EXPECT_FALSE(Sent(r, 'D'));
    SaveShot(r.shot, "main_page_unknown");
    SetIdentifyPauses(100, 250);
}

// The main page pictures the connected device's family with its name, in
// the size the picture control is given. Under the display the pages are
// saved as screenshots.
TEST_F(AppEndToEnd, TheMainPagePicturesTheDevice) {
    SetIdentifyPauses(20, 20);
    struct Case {
        int type;
        const char* firmware;
        tq::DeviceFamily family;
        const char* shot;
    };
    const Case cases[] = {
        {6, "1200", tq::DeviceFamily::Meter, "meter"},
        {2, "1100", tq::DeviceFamily::InputBox, "input_box"},
        {7, "100C", tq::DeviceFamily::Gauge, "gauge"},
        {13, nullptr, tq::DeviceFamily::Interface, "obd_interface"},
        {11, nullptr, tq::DeviceFamily::Thermocouple, "thermocouple"},
        {28, nullptr, tq::DeviceFamily::Controller, "boost_controller"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shot);
        CLogChain::ResetProcessStateForTest();
        tq::DeviceFamily shown = tq::DeviceFamily::Unknown;
        QString name;
        QSize size;
        RunResult r = Run(c.type, c.firmware, 0, 0, [&](CPropertyPage* p) {
            auto* page = dynamic_cast<CVQMainpage*>(p);
            ASSERT_NE(page, nullptr);
            shown = page->PictureFamily();
            name = page->PictureName();
            size = page->PictureWidget()->size();
        });
        ASSERT_TRUE(r.sheetShown);
        EXPECT_EQ(int(shown), int(c.family));
        EXPECT_EQ(name.toStdString(), DeviceTypeName(c.type));
        EXPECT_EQ(size, kDevicePictureSize);
        SaveShot(r.shot, "main_page_" + std::string(c.shot));
    }
    SetIdentifyPauses(100, 250);
}

} // namespace
