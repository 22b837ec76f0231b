#pragma once
// The run of one VQConfig3 write against a slow or silent device, and the
// user's ways of leaving the sheet meanwhile: what the write tests share.

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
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
#include "vqpages/MeterDialogs.h"
#include "vqpages/ObdPages.h"
#include "vqpages/ThermocouplePage.h"

namespace writerun {

using namespace vq;
using namespace slowdevice;

// Questions that start a write are answered Yes; once the user has asked to
// leave, a question (program the changes?) is answered No. Every message is
// recorded.
class Answers : public tq::ScriptedMessageSink {
public:
    tq::MsgResult ShowMessage(const tq::MessageRequest& request) override {
        ScriptedMessageSink::ShowMessage(request);
        when.push_back(std::chrono::steady_clock::now());
        if (request.buttons == tq::MsgButtons::YesNo) return left ? tq::MsgResult::No : tq::MsgResult::Yes;
        return tq::DefaultAnswer(request.buttons);
    }
    std::atomic<bool> left{false};
    std::vector<std::chrono::steady_clock::time_point> when;  // of each message shown
};

// The ways to leave: on the sheet, or on the "Programming..." window a write shows.
enum class Leave { Close, Escape, CloseButton, EscapeOnIndicator, CloseButtonOfIndicator };
inline const char* Name(Leave way) {
    switch (way) {
    case Leave::Close: return "Close";
    case Leave::Escape: return "Escape";
    case Leave::CloseButton: return "the window's close button";
    case Leave::EscapeOnIndicator: return "Escape on \"Programming...\"";
    default: return "the close button of \"Programming...\"";
    }
}

// The "Programming..." window shown now, if any.
inline CProgrammingIndic* ShownIndicator() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* indicator = dynamic_cast<CProgrammingIndic*>(top); indicator && indicator->isVisible())
            return indicator;
    return nullptr;
}

// What the window manager sends when a window's close button is clicked.
inline void ClickCloseButton(QWidget* window) {
    QCloseEvent close;
    QCoreApplication::sendEvent(window->windowHandle(), &close);
}

inline void LeaveSheet(Csheet* sheet, Leave way) {
    CProgrammingIndic* indicator = ShownIndicator();
    switch (way) {
    case Leave::Close: UserClick(sheet->CancelButton()); break;
    case Leave::Escape: UserKey(sheet, Qt::Key_Escape); break;
    case Leave::CloseButton: ClickCloseButton(sheet); break;
    case Leave::EscapeOnIndicator:
        if (indicator) UserKey(indicator, Qt::Key_Escape);
        break;
    case Leave::CloseButtonOfIndicator:
        if (indicator) ClickCloseButton(indicator);
        break;
    }
}

template <class T>
inline T* Find(CPropertyPage* page, int id) {
    if (auto* map = dynamic_cast<ControlMap*>(page)) return map->ControlAs<T>(id);
    if (auto* gauge = dynamic_cast<GaugePage*>(page)) return gauge->ControlAs<T>(id);
    if (auto* analog = dynamic_cast<CVQDacsetPage*>(page)) return analog->ControlAs<T>(id);
    if (auto* obd = dynamic_cast<ObdPage*>(page)) return obd->ControlAs<T>(id);
    return nullptr;
}

// The page's visible "Program" button.
inline QPushButton* ProgramButton(CPropertyPage* page) {
    for (QPushButton* b : page->findChildren<QPushButton*>())
        if (b->text() == "Program" && b->isVisible()) return b;
    return nullptr;
}

// Picks another entry of a list as the user does, the first whose text holds
// `want` when given.
inline bool PickOther(QComboBox* list, const QString& want = {}) {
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
    int leaveAt = 1;              // the command of the sequence the user leaves in (silent device: the unanswered one)
    int replyDelayMs = 300;       // how long the device takes to answer, from the write's start on
    int leaveAfterMs = 0;         // how far into that command's wait the user leaves
};

inline const std::string& CantAccess() {
    static const std::string text = tq::LoadString(kMsgCantAccessDevice);
    return text;
}

class WriteRunTest : public ProgramRunTest {
protected:
    WriteRunTest() : ProgramRunTest(&ObserveSheet) {}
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
        bool indicatorAtLeave = false;  // a "Programming..." window was shown as the user left
        bool indicatorAfterLeave = false;  // and still was once the leave had been handled
        std::vector<int> toldAfterMs;   // when each message of `told` came, from the leave
    };

    // Starts the row's write against a device that answers after the row's
    // delay (silent: after `answered` commands of the write, none), and leaves
    // the sheet the given way while the write's command waits.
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
        std::chrono::steady_clock::time_point leftAt;
        const size_t leaveAt = size_t(silent ? row.answered : row.leaveAt);
        const char gated = row.sequence[std::min(leaveAt, row.sequence.size() - 1)];
        g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
            QTimer::singleShot(2 * tqtest::kDeadlineMs, sheet, [sheet] { sheet->done(QDialog::Rejected); });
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
                    device->Switches().replyDelayMs = row.replyDelayMs;
                    if (silent && row.answered == 0) device->Switches().silent = true;
                    else if (silent) device->Switches().silentAfter = row.answered;
                    gate.Arm(
                        gated, sheet,
                        [&, sheet] {
                            atLeave = device->CommandLog().size();
                            shownAtLeave = answers.Shown().size();
                            leftAt = std::chrono::steady_clock::now();
                            answers.left = true;
                            out.indicatorAtLeave = ShownIndicator() != nullptr;
                            LeaveSheet(sheet, way);
                            out.indicatorAfterLeave = ShownIndicator() != nullptr;
                        },
                        row.leaveAfterMs);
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
        for (size_t i = shownAtLeave; i < shown.size(); ++i) {
            const bool question = shown[i].buttons == tq::MsgButtons::YesNo;
            (question ? out.asked : out.told).push_back(shown[i].text);
            if (!question)
                out.toldAfterMs.push_back(
                    int(std::chrono::duration_cast<std::chrono::milliseconds>(answers.when[i] - leftAt).count()));
        }
        return out;
    }
};

} // namespace writerun
