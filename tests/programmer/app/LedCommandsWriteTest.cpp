// The serial display's Colors page against a slow display: every handler
// that shows colours on the display (the sweep test, a press on an LED, a
// double click on an LED or a hold swatch) runs to its end when the user
// leaves in its middle, so the display is never left lit; the sheet closes
// once the handler has returned, and 'X' comes last. A display that falls
// silent after the leave stops the handler at its first unanswered command,
// and the user is told once.

#include <QTabBar>

#include <cstdio>

#include <gtest/gtest.h>

#include "WriteRunSupport.h"
#include "vqpages/LedColourPage.h"

namespace {

using namespace vq;
using namespace slowdevice;
using namespace writerun;
using Bytes = std::vector<uint8_t>;
using Commands = std::vector<std::string>;

// 'i' as the device must get it: the LED's index, then the colour low byte first.
std::string Led(int index, uint16_t colour) {
    char text[16];
    std::snprintf(text, sizeof text, "i %02x %02x %02x", index, colour & 0xFF, colour >> 8);
    return text;
}

uint16_t Word(const Bytes& bytes, size_t at) { return uint16_t(bytes[at] | bytes[at + 1] << 8); }

// The display's own colour of LED k, as its colour image holds it.
uint16_t ColourOf(const Bytes& colours, int k) { return Word(colours, size_t(2 * k)); }

QWidget* Ring(CYJ1LEDs* page) { return page->Control(1301); }
QPoint LedCentre(CYJ1LEDs* page, int k) { return page->LedShape(k).boundingRect().center(); }

void Press(QWidget* w, QPoint at) { QTest::mousePress(w->window()->windowHandle(), Qt::LeftButton, {}, InWindow(w, at)); }
void Release(QWidget* w, QPoint at) {
    QTest::mouseRelease(w->window()->windowHandle(), Qt::LeftButton, {}, InWindow(w, at));
}
void DoubleClick(QWidget* w, QPoint at) {
    QTest::mouseDClick(w->window()->windowHandle(), Qt::LeftButton, {}, InWindow(w, at));
}

// Holds the device's answer to the handler's n-th 'i' (from 1) while act runs.
void ArmAt(ReplyGate& gate, QObject* target, int n, std::function<void()> act) {
    if (n <= 1) return gate.Arm('i', target, std::move(act));
    gate.Arm('i', target, [&gate, target, n, act] { ArmAt(gate, target, n - 1, act); });
}

struct LedRow {
    const char* name;
    std::function<void(CYJ1LEDs*)> start;  // what the user does on the page
    int leaveIn;                           // the handler's 'i' (from 1) in whose wait the user leaves
    // Input the user makes in that wait before leaving, if any.
    std::function<void(CYJ1LEDs*)> inTheWait;
    // What the device gets from the start on, from its colour and limits images.
    std::function<Commands(const Bytes& colours, const Bytes& limits)> expected;
    int answered = -1;  // the commands the display answers before it falls silent; -1: it never does
    std::vector<std::string> told = {};  // once the user has asked to leave
};

std::vector<LedRow> Rows() {
    const auto sweep = [](CYJ1LEDs* page) { UserClick(page->Control(1311)); };
    const auto wholeSweep = [](const Bytes& colours, const Bytes&) {
        Commands c;
        for (int k = 0; k < kDisplayLeds; ++k) c.push_back(Led(k, ColourOf(colours, k)));
        c.push_back("i 00 00 00");
        c.push_back("X");
        return c;
    };
    std::vector<LedRow> rows;
    rows.push_back({"sweep test", sweep, 3, nullptr, wholeSweep});
    // The user double-clicks LED 10 (0x0a): the press shows it, the release
    // ends that, the double click shows it again for the colour dialog,
    // which does not open once the user has left, and ends it.
    rows.push_back({"double click on an LED", [](CYJ1LEDs* page) { DoubleClick(Ring(page), LedCentre(page, 10)); }, 3,
                    nullptr, [](const Bytes& colours, const Bytes&) {
                        const uint16_t c = ColourOf(colours, 10);
                        return Commands{Led(10, c), "i 00 00 00", Led(10, c), "i 0a 00 00", "X"};
                    }});
    // The press's command waits; the rest of the double click comes
    // meanwhile and is held, the leave goes through. The LED the press lit
    // goes off before the sheet does; the held clicks act on nothing.
    rows.push_back({"press on an LED", [](CYJ1LEDs* page) { Press(Ring(page), LedCentre(page, 10)); }, 1,
                    [](CYJ1LEDs* page) {
                        Release(Ring(page), LedCentre(page, 10));
                        Press(Ring(page), LedCentre(page, 10));
                        Release(Ring(page), LedCentre(page, 10));
                    },
                    [](const Bytes& colours, const Bytes&) {
                        return Commands{Led(10, ColourOf(colours, 10)), "i 00 00 00", "X"};
                    }});
    // The max-hold indicator is shown on LED 20 (0x14); its colour is bytes 19-20 of the limits image.
    rows.push_back({"double click on the max hold swatch",
                    [](CYJ1LEDs* page) { DoubleClick(page->Control(1310), {}); }, 1, nullptr,
                    [](const Bytes&, const Bytes& limits) {
                        return Commands{Led(20, Word(limits, 19)), "i 14 00 00", "X"};
                    }});
    // The display answers the first three LEDs and then nothing: the sweep
    // ends at the fourth, nothing goes after it but the closing 'X'.
    rows.push_back({"sweep test, display falls silent", sweep, 3, nullptr,
                    [](const Bytes& colours, const Bytes&) {
                        Commands c;
                        for (int k = 0; k < 4; ++k) c.push_back(Led(k, ColourOf(colours, k)));
                        c.push_back("X");
                        return c;
                    },
                    3, {CantAccess()}});
    return rows;
}

class LedCommandsWrite : public WriteRunTest {
protected:
    struct Outcome {
        bool started = false;
        std::vector<int> results;  // the sheet's, as it closed
        Commands afterStart;       // what the device got from the handler's start on
        Commands expected;
        std::vector<std::string> told, asked;  // once the user asked to leave
        bool dialogOpened = false;  // a colour dialog opened (it is closed at once)
    };

    Outcome Run(const LedRow& row, Leave way) {
        CLogChain::ResetProcessStateForTest();
        auto device = std::make_shared<vqsim::SimDevice>(4);
        vqsim::SimServer server(device);
        const std::string pty = server.OpenPty();
        ReplyGate gate(server);
        Answers answers;
        tq::ScopedMessageSink showing(&answers);
        Outcome out;
        size_t atStart = 0, shownAtLeave = 0;
        // No row opens a colour dialog; one that opens anyway is noted and
        // closed, so that it cannot keep the program from ending.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* dialog = dynamic_cast<CLEDColorset*>(top); dialog && dialog->isVisible()) {
                    out.dialogOpened = true;
                    dialog->reject();
                }
        });
        watch.start(50);
        g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
            QTimer::singleShot(60000, sheet, [sheet] { sheet->done(QDialog::Rejected); });
            QObject::connect(sheet, &QDialog::finished, [&](int result) { out.results.push_back(result); });
            const int tab = TabNamed(sheet, "Colors");
            auto* page = dynamic_cast<CYJ1LEDs*>(sheet->Page(tab));
            if (!page) {
                QTimer::singleShot(0, sheet, [sheet] { sheet->done(QDialog::Rejected); });
                return;
            }
            RunSteps(sheet, {
                [sheet, tab] {
                    if (Busy()) return false;
                    auto* tabs = sheet->findChild<QTabBar*>();
                    UserClick(tabs, tabs->tabRect(tab).center());
                    return true;
                },
                [&, sheet, page, tab] {
                    if (sheet->ActiveIndex() != tab || Busy()) return false;
                    static bool shot = false;
                    if (!std::exchange(shot, true)) SaveShot(sheet, "vqconfig_colors_page.png");
                    // The press and the double click must land on LED 10.
                    if (page->HitTestLed(LedCentre(page, 10)) != 10) {
                        sheet->done(QDialog::Rejected);
                        return true;
                    }
                    // Slow, yet clear of the 500 ms reply deadline on a busy machine.
                    device->Switches().replyDelayMs = 300;
                    if (row.answered == 0) device->Switches().silent = true;
                    else if (row.answered > 0) device->Switches().silentAfter = row.answered;
                    ArmAt(gate, sheet, row.leaveIn, [&, sheet, page] {
                        if (row.inTheWait) row.inTheWait(page);
                        shownAtLeave = answers.Shown().size();
                        answers.left = true;
                        LeaveSheet(sheet, way);
                    });
                    atStart = device->CommandLog().size();
                    out.started = true;
                    row.start(page);
                    return true;
                },
            });
        };
        setenv("TRAKMERE_COMPORTS", ("1=" + pty).c_str(), 1);
        CVQConfig2App program;
        EXPECT_FALSE(program.InitInstance());

        const std::vector<vqsim::SimCommand> log = device->CommandLog();
        for (size_t i = atStart; i < log.size(); ++i) out.afterStart.push_back(vqsim::SimDevice::FormatCommand(log[i]));
        out.expected = row.expected(device->Colours(), device->Limits());
        const std::vector<tq::MessageRequest> shown = answers.Shown();
        for (size_t i = shownAtLeave; i < shown.size(); ++i)
            (shown[i].buttons == tq::MsgButtons::YesNo ? out.asked : out.told).push_back(shown[i].text);
        return out;
    }
};

TEST_F(LedCommandsWrite, LeavingDuringTheLedCommandsTakesTheLeaveOnceTheHandlerHasReturned) {
    for (const LedRow& row : Rows()) {
        const bool silent = row.answered >= 0;
        for (const Leave way : {Leave::Close, Leave::Escape, Leave::CloseButton}) {
            // One way suffices for the silent display: the stop does not depend on it.
            if (silent && way != Leave::Escape) continue;
            SCOPED_TRACE(std::string(row.name) + ", " + Name(way));
            const Outcome out = Run(row, way);
            ASSERT_TRUE(out.started);
            EXPECT_EQ(out.results, std::vector<int>{QDialog::Rejected});
            EXPECT_EQ(out.afterStart, out.expected);
            EXPECT_EQ(out.told, row.told);
            EXPECT_EQ(out.asked, std::vector<std::string>{});
            EXPECT_FALSE(out.dialogOpened);
        }
    }
}

} // namespace
