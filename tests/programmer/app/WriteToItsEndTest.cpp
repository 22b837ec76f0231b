// VQConfig3's writes to a slow or silent device. Every handler that changes
// the device's settings runs to its end before Close, Escape or the window's
// close button take the sheet away: the device's command log holds the whole
// write and then the closing 'X'. Once the user has asked to leave, a device
// that stops answering stops the write at its first unanswered command, the
// user is told, and the sheet goes without waiting out the rest of the
// write's commands.

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRunTest.h"
#include "SlowDeviceSupport.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqchain/LogChain.h"
#include "vqdevice/ImageStores.h"
#include "vqpages/AnalogOutPage.h"
#include "vqpages/DisplayPages.h"
#include "vqpages/GaugePage.h"
#include "vqpages/InputBoxPages.h"
#include "vqpages/MainPage.h"
#include "vqpages/ObdPages.h"
#include "vqpages/ThermocouplePage.h"

namespace {

using namespace vq;
using namespace slowdevice;

// Questions that start a write are answered Yes; once the user has asked to
// leave, a question (program the changes?) is answered No. Every message is
// recorded.
class Answers : public tq::ScriptedMessageSink {
public:
    tq::MsgResult ShowMessage(const tq::MessageRequest& request) override {
        ScriptedMessageSink::ShowMessage(request);
        if (request.buttons == tq::MsgButtons::YesNo) return left ? tq::MsgResult::No : tq::MsgResult::Yes;
        return tq::DefaultAnswer(request.buttons);
    }
    std::atomic<bool> left{false};
};

enum class Leave { Close, Escape, CloseButton };
const char* Name(Leave way) {
    switch (way) {
    case Leave::Close: return "Close";
    case Leave::Escape: return "Escape";
    default: return "the window's close button";
    }
}

void LeaveSheet(Csheet* sheet, Leave way) {
    switch (way) {
    case Leave::Close: UserClick(sheet->CancelButton()); break;
    case Leave::Escape: UserKey(sheet, Qt::Key_Escape); break;
    case Leave::CloseButton: {
        // What the window manager sends when its close button is clicked.
        QCloseEvent close;
        QCoreApplication::sendEvent(sheet->windowHandle(), &close);
        break;
    }
    }
}

template <class T>
T* Find(CPropertyPage* page, int id) {
    if (auto* map = dynamic_cast<ControlMap*>(page)) return map->ControlAs<T>(id);
    if (auto* gauge = dynamic_cast<GaugePage*>(page)) return gauge->ControlAs<T>(id);
    if (auto* analog = dynamic_cast<CVQDacsetPage*>(page)) return analog->ControlAs<T>(id);
    if (auto* obd = dynamic_cast<ObdPage*>(page)) return obd->ControlAs<T>(id);
    return nullptr;
}

// The page's visible "Program" button.
QPushButton* ProgramButton(CPropertyPage* page) {
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == "Program" && b->isVisible()) return b;
    return nullptr;
}

// Picks another entry of a list as the user does, the first whose text holds
// `want` when given.
bool PickOther(QComboBox* list, const QString& want = {}) {
    if (!list) return false;
    for (int i = 0; i < list->count(); ++i) {
        if (i == list->currentIndex() || (!want.isEmpty() && !list->itemText(i).contains(want))) continue;
        list->setCurrentIndex(i);
        list->activated(i);
        return true;
    }
    return false;
}

// One handler that writes to the device.
struct WriteRow {
    const char* name;
    int type;
    vqsim::SimIdentity identity;
    int tab;  // the page the handler is on
    // Makes the change to be written (Program becomes enabled); false when the page is not as expected.
    std::function<bool(CPropertyPage*)> prepare;
    // Starts the write as the user does; none: the page's Program button, which the change enabled.
    std::function<void(Csheet*, CPropertyPage*)> start;
    std::string sequence;  // the write's commands, in order
    int answered;          // silent device: the commands it answers before it falls silent
    std::string failure;   // what the user is told when the device fell silent during the write
    std::string readsAfter = {};  // reads the handler may start after its write, before the close
    std::string closing = "X";    // what the program sends as the sheet closes (nothing to a VQ-1)
};

const std::string& CantAccess() {
    static const std::string text = tq::LoadString(kMsgCantAccessDevice);
    return text;
}

std::vector<WriteRow> WriteRows() {
    const auto edited = [](CPropertyPage* page) {
        auto* edit = page->findChild<QLineEdit*>();
        if (!edit) return false;
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_End);
        QTest::keyClicks(edit, "0");
        return true;
    };
    const auto clicked = [](int id) {
        return [id](CPropertyPage* page) {
            QWidget* w = Find<QWidget>(page, id);
            if (w) UserClick(w, QPoint(4, w->height() / 2));
            return w != nullptr;
        };
    };
    std::vector<WriteRow> rows;
    rows.push_back({"display input", 4, {}, 1,
                    [](CPropertyPage* page) { return PickOther(Find<QComboBox>(page, 1316), "VQ1_1"); }, nullptr,
                    "M" + std::string(18, 'W'), 3, CantAccess()});
    rows.push_back({"display minimum", 4, {}, 2, clicked(1323), nullptr, "M", 0, CantAccess()});
    rows.push_back({"display warning", 4, {}, 4, clicked(1340), nullptr, "M", 0, CantAccess()});
    rows.push_back({"display colours", 4, {}, 5, clicked(1312), nullptr, "DM", 1, CantAccess()});
    rows.push_back({"gauge", 19, {}, 1, edited, nullptr, "C", 0, CantAccess()});
    rows.push_back({"thermocouple", 11, {}, 1,
                    [](CPropertyPage* page) {
                        auto* fj4 = dynamic_cast<CFJ4Page1*>(page);
                        return fj4 && PickOther(fj4->RangeList());
                    },
                    nullptr, "C", 0, CantAccess()});
    rows.push_back({"OBD-II channels", 13, {}, 1,
                    [](CPropertyPage* page) { return PickOther(Find<QComboBox>(page, 1378)); }, nullptr, "C",
                    0, CantAccess()});
    {
        vqsim::SimIdentity early;
        early.firmwareVersion = 0x1400;
        early.variant = 2;
        const auto typed = [](CPropertyPage* page) {
            auto* edit = Find<QLineEdit>(page, 1006);  // the upper voltage
            if (!edit) return false;
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, edit->text().startsWith("4.5") ? "4.4" : "4.5");
            return true;
        };
        rows.push_back({"analog output", 0, early, 1, typed, nullptr, "OQ", 1, CantAccess(), {}, {}});
    }
    rows.push_back({"input box", 2, {}, 1, [](CPropertyPage* page) { return PickOther(Find<QComboBox>(page, 1214)); },
                    nullptr, "CE", 1, CantAccess()});
    // The settings file is the one Save Settings wrote just before.
    rows.push_back({"load settings", 2, {}, 0,
                    [](CPropertyPage* page) {
                        static_cast<CVQMainpage*>(page)->Button(1298)->click();
                        return true;
                    },
                    [](Csheet*, CPropertyPage* page) { static_cast<CVQMainpage*>(page)->Button(1299)->click(); },
                    "CE", 1, CantAccess()});
    rows.push_back({"air-fuel ratio", 16, {}, 0,
                    [](CPropertyPage*) { return true; },
                    [](Csheet* sheet, CPropertyPage*) {
                        auto* info = dynamic_cast<CVQInfo*>(sheet->InfoDialog());
                        if (info) PickOther(info->RatioList());
                    },
                    "CL", 1, kWriteNotAnswered, "c"});
    rows.push_back({"factory defaults", 4, {}, 0, [](CPropertyPage*) { return true; },
                    [](Csheet*, CPropertyPage* page) {
                        UserClick(static_cast<CVQMainpage*>(page)->Button(1300));
                    },
                    "MD", 1, kWriteNotAnswered});
    rows.push_back({"trouble codes clear", 13, {}, 3, [](CPropertyPage*) { return true; },
                    [](Csheet*, CPropertyPage* page) { UserClick(Find<QWidget>(page, 1380)); }, "K", 0,
                    "The ECU did not accept The Clear Diagnostic Trouble Codes (DTCs) command.  On some vehicles the "
                    "key ignition should be ON, but the engine NOT running, in order to execute this command."});
    return rows;
}

class WriteToItsEnd : public ProgramRunTest {
protected:
    WriteToItsEnd() : ProgramRunTest(&ObserveSheet) {}
    void SetUp() override {
        ProgramRunTest::SetUp();
        const std::filesystem::path file = m_dir / "box.tqc";
        MainPageActions().chooseFile = [file](bool, const std::filesystem::path&, const std::string&) {
            return std::optional<std::filesystem::path>(file);
        };
    }
    void TearDown() override {
        MainPageActions().chooseFile = nullptr;
        g_onSheet = nullptr;
        ProgramRunTest::TearDown();
    }

    struct Outcome {
        bool started = false;
        std::vector<int> results;       // the sheet's, as it closed
        std::string afterStart;         // the commands from the write's start on, polls left out
        std::vector<std::string> told;  // messages (not questions) once the user asked to leave
        std::vector<std::string> asked; // questions once the user asked to leave
        bool pollAfterLeave = false;
    };

    // Starts the row's write against a device that answers after 300 ms
    // (silent: after `answered` commands of the write, none), and leaves the
    // sheet the given way while the write's command waits.
    Outcome RunOn(const WriteRow& row, Leave way, bool silent) {
        CLogChain::ResetProcessStateForTest();
        auto device = std::make_shared<vqsim::SimDevice>(row.type, row.identity);
        vqsim::SimServer server(device);
        const std::string pty = server.OpenPty();
        ReplyGate gate(server);
        Answers answers;
        tq::ScopedMessageSink showing(&answers);
        Outcome out;
        size_t atStart = 0, atLeave = 0, shownAtLeave = 0;
        const char gated = row.sequence[size_t(silent ? row.answered : std::min<size_t>(1, row.sequence.size() - 1))];
        g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
            QTimer::singleShot(60000, sheet, [sheet] { sheet->done(QDialog::Rejected); });
            QObject::connect(sheet, &QDialog::finished, [&](int result) { out.results.push_back(result); });
            RunSteps(sheet, {
                [&, sheet] {
                    if (Busy()) return false;
                    if (row.tab > 0) {
                        auto* tabs = sheet->findChild<QTabBar*>();
                        UserClick(tabs, tabs->tabRect(row.tab).center());
                    }
                    return true;
                },
                [&, sheet] {
                    if (sheet->ActiveIndex() != row.tab || Busy()) return false;
                    CPropertyPage* page = sheet->ActivePage();
                    QPushButton* program = row.start ? nullptr : ProgramButton(page);
                    if (!row.prepare(page) || (!row.start && !(program && program->isEnabled()))) {
                        sheet->done(QDialog::Rejected);
                        return true;
                    }
                    out.started = true;
                    device->Switches().replyDelayMs = 300;
                    if (silent && row.answered == 0) device->Switches().silent = true;
                    else if (silent) device->Switches().silentAfter = row.answered;
                    gate.Arm(gated, sheet, [&, sheet] {
                        atLeave = device->CommandLog().size();
                        shownAtLeave = answers.Shown().size();
                        answers.left = true;
                        LeaveSheet(sheet, way);
                    });
                    atStart = device->CommandLog().size();
                    if (row.start) row.start(sheet, page);
                    else UserClick(program);
                    return true;
                },
            });
        };
        setenv("TRAKMERE_COMPORTS", ("1=" + pty).c_str(), 1);
        CVQConfig2App program;
        EXPECT_FALSE(program.InitInstance());

        const std::vector<vqsim::SimCommand> log = device->CommandLog();
        for (size_t i = atStart; i < log.size(); ++i) {
            if (log[i].command != 'j') out.afterStart += char(log[i].command);
            else if (i >= atLeave) out.pollAfterLeave = true;
        }
        const std::vector<tq::MessageRequest> shown = answers.Shown();
        for (size_t i = shownAtLeave; i < shown.size(); ++i)
            (shown[i].buttons == tq::MsgButtons::YesNo ? out.asked : out.told).push_back(shown[i].text);
        return out;
    }
};

// The write ends whole, then the sheet closes, asking nothing: the page has
// nothing left unprogrammed.
TEST_F(WriteToItsEnd, LeavingDuringAWriteClosesTheSheetOnceTheWriteHasEnded) {
    for (const WriteRow& row : WriteRows()) {
        for (const Leave way : {Leave::Close, Leave::Escape, Leave::CloseButton}) {
            SCOPED_TRACE(std::string(row.name) + ", " + Name(way));
            const Outcome out = RunOn(row, way, false);
            ASSERT_TRUE(out.started);
            EXPECT_EQ(out.results, std::vector<int>{QDialog::Rejected});
            const bool whole =
                out.afterStart == row.sequence + row.closing ||
                (!row.readsAfter.empty() && out.afterStart == row.sequence + row.readsAfter + row.closing);
            EXPECT_TRUE(whole) << out.afterStart;
            EXPECT_FALSE(out.pollAfterLeave);
            EXPECT_EQ(out.told, std::vector<std::string>{});
            EXPECT_EQ(out.asked, std::vector<std::string>{});
        }
    }
}

// The device falls silent during the write the user asked to leave: nothing
// goes to it after the first command it left unanswered but the closing
// 'X', the user is told, and the sheet closes.
TEST_F(WriteToItsEnd, ASilentDeviceStopsTheWriteAndTheUserIsToldBeforeTheSheetCloses) {
    const Leave ways[] = {Leave::Close, Leave::Escape, Leave::CloseButton};
    int n = 0;
    for (const WriteRow& row : WriteRows()) {
        const Leave way = ways[n++ % 3];
        SCOPED_TRACE(std::string(row.name) + ", " + Name(way));
        const Outcome out = RunOn(row, way, true);
        ASSERT_TRUE(out.started);
        EXPECT_EQ(out.results, std::vector<int>{QDialog::Rejected});
        EXPECT_EQ(out.afterStart, row.sequence.substr(0, size_t(row.answered) + 1) + row.closing);
        EXPECT_EQ(out.told, std::vector<std::string>{row.failure});
    }
}

} // namespace
