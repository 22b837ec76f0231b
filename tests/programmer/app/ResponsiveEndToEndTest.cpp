// VQConfig3 against devices that fall quiet or crawl: the window goes on
// handling its events while a device command waits, Cancel and Escape end the
// waits, an interface that stops answering its poll is marked, and a download
// that did not arrive is reported. Every check is an ordering (what was still
// pending or unsent when something happened), never a time limit.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "ProgramRunTest.h"
#include "SlowDeviceSupport.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqapp/App.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqpages/GaugePage.h"
#include "vqpages/MainPage.h"
#include "vqpages/ObdConfig.h"
#include "vqpages/ObdPages.h"
#include "vqpages/PropertySheet.h"
#include "vqsim/SimServer.h"

namespace {

using namespace vq;
using namespace slowdevice;

class ResponsiveEndToEnd : public ProgramRunTest {
protected:
    ResponsiveEndToEnd() : ProgramRunTest(&ObserveSheet) {}
    void TearDown() override {
        g_onSheet = nullptr;
        ProgramRunTest::TearDown();
    }

    void RunProgram(const PtyDevice& d) {
        ASSERT_FALSE(d.pty.empty());
        setenv("TRAKMERE_COMPORTS", ("1=" + d.pty).c_str(), 1);
        CVQConfig2App program;
        EXPECT_FALSE(program.InitInstance());
    }

    bool Shown(int id) const {
        for (const std::string& text : m_sink.ShownTexts())
            if (text == tq::LoadString(id)) return true;
        return false;
    }
};

// Waits on its own thread until the program has a command of the
// user-interface thread pending after the device got `polls` polls, then
// hands `act` to the user-interface thread with the count of commands ended
// so far.
class PendingPollWatcher {
public:
    PendingPollWatcher(const PtyDevice& d, int polls, QObject* target, std::function<void(unsigned ended)> act)
        : m_thread([this, &d, polls, target, act] {
              while (!m_stop) {
                  if (d.Count('j') >= polls && DeviceCommandPending()) {
                      const unsigned ended = DeviceCommandsEnded();
                      QMetaObject::invokeMethod(target, [act, ended] { act(ended); }, Qt::QueuedConnection);
                      return;
                  }
                  std::this_thread::sleep_for(std::chrono::milliseconds(2));
              }
          }) {}
    ~PendingPollWatcher() {
        m_stop = true;
        m_thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(ResponsiveEndToEnd, APollWithoutAnswerLeavesTheWindowAliveAndMarksTheInterface) {
    PtyDevice d(13);
    // After its first poll the interface answers one more command, then none.
    std::atomic<bool> armed{false};
    d.server.SetCommandObserver([&](const vqsim::SimCommand& c) {
        if (c.command == 'j' && !armed.exchange(true)) d.device->Switches().silentAfter = 1;
    });

    bool handledWhilePending = false, busyWhilePending = false, markedAfterPoll = false, pollingAfterMark = true;
    bool busyLater = true;
    int pollsAtMark = -1, pollsLater = -1;
    bool pendingLater = true;
    std::unique_ptr<PendingPollWatcher> watcher;
    g_onSheet = [&](Csheet* sheet, CVQMainpage* page) {
        watcher = std::make_unique<PendingPollWatcher>(d, 3, sheet, [&](unsigned ended) {
            // Still the same poll waiting: this event did not wait for it.
            handledWhilePending = DeviceCommandPending() && DeviceCommandsEnded() == ended;
            const QCursor* cursor = QApplication::overrideCursor();
            busyWhilePending = cursor && cursor->shape() == Qt::BusyCursor;
        });
        PollUntil(sheet, [&, sheet, page] {
            if (!page->NotAnswering()) return false;
            markedAfterPoll = true;
            pollingAfterMark = page->Polling();
            pollsAtMark = d.Count('j');
            SaveShot(sheet, "vqconfig_not_answering.png");
            // Two more poll periods: no new poll may start.
            QTimer::singleShot(1200, sheet, [&, sheet] {
                pollsLater = d.Count('j');
                pendingLater = DeviceCommandPending();
                busyLater = QApplication::overrideCursor() != nullptr;
                sheet->done(QDialog::Rejected);
            });
            return true;
        });
    };
    RunProgram(d);
    watcher.reset();

    EXPECT_TRUE(handledWhilePending);
    EXPECT_TRUE(busyWhilePending);
    EXPECT_FALSE(busyLater);
    EXPECT_TRUE(markedAfterPoll);
    EXPECT_FALSE(pollingAfterMark);
    EXPECT_EQ(pollsAtMark, 3);
    EXPECT_EQ(pollsLater, 3);
    EXPECT_FALSE(pendingLater);
}

// Clicks the sheet's tab at index, or the one captioned caption, as the user
// does; returns the index clicked, -1 when there is none.
int ClickTab(Csheet* sheet, int index, const QString& caption = {}) {
    auto* tabs = sheet->findChild<QTabBar*>();
    for (int i = 0; tabs && i < tabs->count(); ++i) {
        if (caption.isEmpty() ? i != index : tabs->tabText(i) != caption) continue;
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(i).center());
        return i;
    }
    return -1;
}

// The interface's own settings pages poll its status too: a poll that goes
// unanswered there marks the interface and ends the polling, and coming back
// to the page polls once more.
TEST_F(ResponsiveEndToEnd, TheInterfacePagesStopPollingWhenTheInterfaceFallsSilent) {
    for (const char* caption : {"Protocol/Channels", "Inputs"}) {
        SCOPED_TRACE(caption);
        PtyDevice d(13);
        // On the page, the interface answers its first status request and
        // one more command, then none.
        std::atomic<bool> onPage{false}, armed{false};
        d.server.SetCommandObserver([&](const vqsim::SimCommand& c) {
            if (onPage && c.command == 'j' && !armed.exchange(true)) d.device->Switches().silentAfter = 1;
        });

        bool reached = false, markedThere = false, pollingAfterMark = true;
        bool markedAfterReturn = false;
        int pollsAtMark = -1, pollsLater = -1, pollsBeforeReturn = -1, pollsAfterReturn = -1;
        ObdPage* page = nullptr;
        // Input is held back while a command is pending: every click waits for a gap.
        auto settled = [&] { return !DeviceCommandPending() && page && !page->TimerActive(); };
        g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
            // However this goes, the sheet closes.
            QTimer::singleShot(2 * tqtest::kDeadlineMs, sheet, [sheet] { sheet->done(QDialog::Rejected); });
            PollUntil(sheet, [&, sheet] {
                if (DeviceCommandPending()) return false;
                const int index = ClickTab(sheet, -1, caption);
                page = dynamic_cast<ObdPage*>(sheet->Page(index));
                reached = page && sheet->ActiveIndex() == index;
                if (!reached) {
                    sheet->done(QDialog::Rejected);
                    return true;
                }
                onPage = true;
                PollUntil(sheet, [&, sheet] {
                    if (!page->NotAnswering() || DeviceCommandPending()) return false;
                    markedThere = page->findChild<QLabel*>("notAnswering")->isVisible();
                    pollingAfterMark = page->TimerActive();
                    pollsAtMark = d.Count('j');
                    SaveShot(sheet, caption == std::string("Inputs") ? "vqconfig_obd_inputs_not_answering.png"
                                                                     : "vqconfig_obd_protocol_not_answering.png");
                    // Two more poll periods without a poll, then away and back.
                    QTimer::singleShot(1200, sheet, [&, sheet] {
                        pollsLater = d.Count('j');
                        ClickTab(sheet, 0);
                        PollUntil(sheet, [&, sheet] {
                            if (DeviceCommandPending() || sheet->ActiveIndex() != 0) return false;
                            pollsBeforeReturn = d.Count('j');
                            ClickTab(sheet, -1, caption);
                            PollUntil(sheet, [&, sheet] {
                                // Polled again, and stopped again.
                                if (d.Count('j') == pollsBeforeReturn || !settled()) return false;
                                pollsAfterReturn = d.Count('j');
                                markedAfterReturn = page->NotAnswering();
                                sheet->done(QDialog::Rejected);
                                return true;
                            });
                            return true;
                        });
                    });
                    return true;
                });
                return true;
            });
        };
        RunProgram(d);

        ASSERT_TRUE(reached);
        EXPECT_TRUE(markedThere);
        EXPECT_FALSE(pollingAfterMark);
        EXPECT_GT(pollsAtMark, 0);
        EXPECT_EQ(pollsLater, pollsAtMark);
        EXPECT_GT(pollsAfterReturn, pollsBeforeReturn);
        EXPECT_TRUE(markedAfterReturn);
    }
}

// One notch of the wheel towards the user, over w.
void UserWheelDown(QWidget* w) {
    const QPoint at = InWindow(w);
    QWheelEvent turn(at, w->window()->mapToGlobal(at), {}, {0, -120}, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                     false);
    QCoreApplication::sendEvent(w->window()->windowHandle(), &turn);
}

// While the poll waits, a click on OK is held back (the sheet stays), while
// Escape or the Close button close the sheet at once; the OK held back acts
// on nothing once its sheet has gone.
TEST_F(ResponsiveEndToEnd, LeavingClosesTheSheetWhileAPollReplyIsStillOnItsWay) {
    enum class Way { Escape, Close, ThroughTheWindow };
    for (const Way way : {Way::Escape, Way::Close, Way::ThroughTheWindow}) {
        SCOPED_TRACE(int(way));
        PtyDevice d(13);
        // From the third poll on, the interface answers at ten bytes a second.
        std::atomic<int> polls{0};
        d.server.SetCommandObserver([&](const vqsim::SimCommand& c) {
            if (c.command == 'j' && ++polls == 2) {
                d.device->Switches().paceBytesPerSecond = 10;
                d.device->Switches().paced = true;
            }
        });
        bool okHeldBack = false;
        std::vector<int> results;
        int pollsAtLeave = -1, pollsAtClose = -1;
        std::unique_ptr<PendingPollWatcher> watcher;
        g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
            QObject::connect(sheet, &QDialog::finished, [&](int result) {
                results.push_back(result);
                pollsAtClose = d.Count('j');
            });
            // However this goes, the sheet closes.
            QTimer::singleShot(2 * tqtest::kDeadlineMs, sheet, [sheet] { sheet->done(QDialog::Rejected); });
            watcher = std::make_unique<PendingPollWatcher>(d, 3, sheet, [&, sheet](unsigned) {
                pollsAtLeave = d.Count('j');
                if (way == Way::ThroughTheWindow) {
                    UserClick(sheet->OkButton());
                    okHeldBack = sheet->isVisible();
                    UserClick(sheet->CancelButton());
                    return;
                }
                QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
                okHeldBack = sheet->isVisible();
                if (way == Way::Escape) QTest::keyClick(sheet, Qt::Key_Escape);
                else QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
            });
        };
        RunProgram(d);
        watcher.reset();

        EXPECT_TRUE(okHeldBack);
        EXPECT_EQ(results, std::vector<int>{QDialog::Rejected});
        EXPECT_EQ(pollsAtClose, pollsAtLeave);  // closed in the poll it was left in
        EXPECT_GE(d.Count('j'), 3);
        // The program ended before the device had sent the whole reply.
        EXPECT_TRUE(d.server.OutputWaiting());
    }
}


// Shows each message in a real modal box over the window, as the program's
// own messages do, and gives the scripted answer by clicking its button
// through the box's window: at once, or once the page has polled the device
// from inside the box's loop. A box still open after half a minute is closed
// by force, which Forced() tells.
class ModalMessages : public tq::ScriptedMessageSink {
public:
    enum class When { AtOnce, AfterAPoll };
    ModalMessages(const PtyDevice& d, When when) : m_device(d), m_when(when) {}
    tq::MsgResult ShowMessage(const tq::MessageRequest& request) override {
        const tq::MsgResult answer = ScriptedMessageSink::ShowMessage(request);
        const bool yesNo = request.buttons == tq::MsgButtons::YesNo;
        QMessageBox box(QMessageBox::NoIcon, QString(), QString::fromStdString(request.text),
                        yesNo ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok, QApplication::activeModalWidget());
        QAbstractButton* button = box.button(answer == tq::MsgResult::Yes  ? QMessageBox::Yes
                                             : answer == tq::MsgResult::No ? QMessageBox::No
                                                                           : QMessageBox::Ok);
        const int polls = m_device.Count('j');
        const QDeadlineTimer giveUp(tqtest::kDeadlineMs);
        bool clicked = false;
        PollUntil(&box, [&] {
            if (!box.isVisible()) return true;
            if (giveUp.hasExpired()) {
                m_forced = true;
                box.done(0);
                return true;
            }
            if (clicked || (m_when == When::AfterAPoll && (m_device.Count('j') == polls || Busy()))) return false;
            clicked = true;
            UserClick(button);
            return false;
        });
        box.exec();
        return answer;
    }
    bool Forced() const { return m_forced; }

private:
    const PtyDevice& m_device;
    When m_when;
    bool m_forced = false;
};


// Clicks, keys and the wheel used while the program waits for the interface
// are held back until the handler that waited is done, then all act, in
// order: a "Clear and Refresh" clicked during a poll clears after it; a tab
// clicked while a clear waits changes the page once the ECU's refusal was
// answered and the list read again, not in the pause between (no poll goes
// out there: the clear and its read are one write); a key that picks more
// channels enables "Program" before the click on it.
TEST_F(ResponsiveEndToEnd, InputMadeWhileTheProgramWaitsActsAfterItInOrder) {
    PtyDevice d(13);
    ReplyGate gate(d.server);
    // Longer than the 500 ms poll period.
    CBW1DTCPage::SetClearPauseMs(1200);
    ModalMessages messages(d, ModalMessages::When::AtOnce);
    tq::ScopedMessageSink showingMessages(&messages);
    int clearsDuringPoll = -1, readsBefore = -1, tabDuringClear = -1, readsAtTabChange = -1;
    int countBefore = -1, protocolBefore = -1, countDuringPoll = -1, protocolDuringPoll = -1, writesDuringPoll = -1;
    int codes = -1, protocol = -1;
    std::vector<uint8_t> written;
    g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
        QTimer::singleShot(2 * tqtest::kDeadlineMs, sheet, [sheet] { sheet->done(QDialog::Rejected); });
        auto* tabs = sheet->findChild<QTabBar*>();
        codes = TabNamed(sheet, "Trouble Codes");
        protocol = TabNamed(sheet, "Protocol/Channels");
        auto* codesPage = dynamic_cast<CBW1DTCPage*>(sheet->Page(codes));
        auto* ecuPage = dynamic_cast<CBW1EcuPage*>(sheet->Page(protocol));
        if (!codesPage || !ecuPage) {
            QTimer::singleShot(0, sheet, [sheet] { sheet->done(QDialog::Rejected); });
            return;
        }
        QObject::connect(tabs, &QTabBar::currentChanged, sheet, [&](int index) {
            if (index == protocol && readsAtTabChange < 0) readsAtTabChange = d.Count('k');
        });
        QWidget* clear = codesPage->Control(1380);
        auto* channels = ecuPage->ControlAs<QComboBox>(1378);
        auto* protocols = ecuPage->ControlAs<QComboBox>(1377);
        auto* program = ecuPage->ControlAs<QPushButton>(kIdProgram);
        RunSteps(sheet, {
            [&, tabs] {
                if (Busy()) return false;
                UserClick(tabs, tabs->tabRect(codes).center());
                return true;
            },
            [&, sheet, clear] {
                if (sheet->ActiveIndex() != codes || d.Count('k') == 0 || Busy()) return false;
                readsBefore = d.Count('k');
                gate.Arm('j', sheet, [&, clear] {
                    UserClick(clear);
                    clearsDuringPoll = d.Count('K');
                });
                return true;
            },
            [&, sheet, tabs, clear] {
                if (d.Count('k') != readsBefore + 1 || Busy()) return false;
                gate.Arm('K', sheet, [&, sheet, tabs] {
                    UserClick(tabs, tabs->tabRect(protocol).center());
                    tabDuringClear = sheet->ActiveIndex();
                });
                d.device->SetClearRefused(true);
                UserClick(clear);
                return true;
            },
            [&, sheet, channels, protocols, program] {
                if (sheet->ActiveIndex() != protocol || Busy()) return false;
                countBefore = channels->currentIndex();
                protocolBefore = protocols->currentIndex();
                // One more channel by key, the next protocol by wheel, then
                // Program, greyed until they act.
                gate.Arm('j', sheet, [&, sheet, channels, protocols, program] {
                    channels->setFocus();
                    UserKey(sheet, Qt::Key_Down);
                    UserWheelDown(protocols);
                    UserClick(program);
                    writesDuringPoll = d.Count('C');
                    countDuringPoll = channels->currentIndex();
                    protocolDuringPoll = protocols->currentIndex();
                });
                return true;
            },
            [&, sheet] {
                if (d.Count('C') == 0 || Busy()) return false;
                for (const vqsim::SimCommand& c : d.device->CommandLog())
                    if (c.command == 'C') written = c.data;
                SaveShot(sheet, "vqconfig_obd_input_after_wait.png");
                sheet->done(QDialog::Rejected);
                return true;
            },
        });
    };
    RunProgram(d);
    CBW1DTCPage::SetClearPauseMs(250);

    EXPECT_EQ(clearsDuringPoll, 0);
    EXPECT_EQ(d.Count('K'), 2);
    EXPECT_EQ(tabDuringClear, codes);
    EXPECT_EQ(messages.ShownTexts().size(), 1u);  // the refusal
    EXPECT_FALSE(messages.Forced());
    // The page changed after the second clear's list was read, not in the pause between.
    EXPECT_EQ(readsAtTabChange, readsBefore + 2);
    EXPECT_EQ(writesDuringPoll, 0);
    EXPECT_EQ(countDuringPoll, countBefore);
    EXPECT_EQ(protocolDuringPoll, protocolBefore);
    ASSERT_EQ(written.size(), size_t(kObdImageLength));
    EXPECT_EQ(written[0], countBefore + 2);  // the list shows 1 to 16
    EXPECT_EQ(written[1], protocolBefore + 1);
    // No poll between a clear and the read that belongs to it.
    std::string clears;
    for (const vqsim::SimCommand& c : d.device->CommandLog())
        if (c.command == 'K' || c.command == 'k' || c.command == 'j') clears += char(c.command);
    EXPECT_EQ(clears.find("Kj"), std::string::npos) << clears;
}

// Escape while a poll waits, on a page with a change not programmed: the
// question whether to program it comes up in the middle of the wait, and its
// buttons take the user's click there.
TEST_F(ResponsiveEndToEnd, AQuestionRaisedByLeavingDuringAPollTakesItsAnswer) {
    PtyDevice d(13);
    ReplyGate gate(d.server);
    ModalMessages messages(d, ModalMessages::When::AtOnce);
    messages.Answer(tq::MsgResult::No);
    tq::ScopedMessageSink showingMessages(&messages);
    std::vector<int> results;
    int protocol = -1;
    g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
        QTimer::singleShot(2 * tqtest::kDeadlineMs, sheet, [sheet] { sheet->done(QDialog::Rejected); });
        QObject::connect(sheet, &QDialog::finished, [&](int result) { results.push_back(result); });
        auto* tabs = sheet->findChild<QTabBar*>();
        protocol = TabNamed(sheet, "Protocol/Channels");
        auto* ecuPage = dynamic_cast<CBW1EcuPage*>(sheet->Page(protocol));
        if (!ecuPage) {
            QTimer::singleShot(0, sheet, [sheet] { sheet->done(QDialog::Rejected); });
            return;
        }
        auto* channels = ecuPage->ControlAs<QComboBox>(1378);
        RunSteps(sheet, {
            [&, tabs] {
                if (Busy()) return false;
                UserClick(tabs, tabs->tabRect(protocol).center());
                return true;
            },
            [&, sheet, channels] {
                if (sheet->ActiveIndex() != protocol || Busy()) return false;
                channels->setFocus();
                UserKey(sheet, Qt::Key_Down);
                gate.Arm('j', sheet, [sheet] { UserKey(sheet, Qt::Key_Escape); });
                return true;
            },
        });
    };
    RunProgram(d);

    EXPECT_EQ(messages.ShownTexts(), std::vector<std::string>{tq::LoadString(kMsgSettingsChanged)});
    EXPECT_FALSE(messages.Forced());
    EXPECT_EQ(results, std::vector<int>{QDialog::Rejected});
    EXPECT_EQ(d.Count('C'), 0);  // answered No
}

// A slow interface, "Clear and Refresh" clicked five times in a row, then
// Close while the clear, the list's read or a poll waits: the sheet closes
// once the clear it came in and the list's read after it have ended, the
// clicks still held act on nothing, nothing more goes to the device but the
// closing command, and the exchange the Close ended is not reported as the
// device's error.
TEST_F(ResponsiveEndToEnd, ClosingWhileHeldClearsWaitEndsThemWithoutAnError) {
    for (const char letter : {'K', 'k', 'j'}) {
        SCOPED_TRACE(std::string(1, letter));
        PtyDevice d(13);
        ReplyGate gate(d.server);
        tq::ScriptedMessageSink messages;
        tq::ScopedMessageSink showingMessages(&messages);
        std::vector<int> results;
        size_t commandsAtClose = 0;
        int clearsAtClose = -1, codes = -1;
        g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
            QTimer::singleShot(2 * tqtest::kDeadlineMs, sheet, [sheet] { sheet->done(QDialog::Rejected); });
            QObject::connect(sheet, &QDialog::finished, [&](int result) { results.push_back(result); });
            auto* tabs = sheet->findChild<QTabBar*>();
            codes = TabNamed(sheet, "Trouble Codes");
            auto* page = dynamic_cast<CBW1DTCPage*>(sheet->Page(codes));
            if (!page) {
                QTimer::singleShot(0, sheet, [sheet] { sheet->done(QDialog::Rejected); });
                return;
            }
            QWidget* clear = page->Control(1380);
            RunSteps(sheet, {
                [&, tabs] {
                    if (Busy()) return false;
                    UserClick(tabs, tabs->tabRect(codes).center());
                    return true;
                },
                [&, sheet, clear] {
                    if (sheet->ActiveIndex() != codes || d.Count('k') == 0 || Busy()) return false;
                    d.device->Switches().replyDelayMs = 300;
                    for (int n = 0; n < 5; ++n) QTimer::singleShot(150 * n, sheet, [clear] { UserClick(clear); });
                    return true;
                },
                [&, sheet] {
                    if (d.Count('K') == 0) return false;
                    gate.Arm(letter, sheet, [&, sheet] {
                        clearsAtClose = d.Count('K');
                        commandsAtClose = d.device->CommandLog().size();
                        UserClick(sheet->CancelButton());
                    });
                    return true;
                },
            });
        };
        RunProgram(d);

        EXPECT_EQ(results, std::vector<int>{QDialog::Rejected});
        EXPECT_GE(clearsAtClose, 1);
        EXPECT_EQ(messages.ShownTexts(), std::vector<std::string>{});
        std::string after;
        const std::vector<vqsim::SimCommand> log = d.device->CommandLog();
        for (size_t i = commandsAtClose; i < log.size(); ++i) after += char(log[i].command);
        EXPECT_EQ(after, letter == 'K' ? "kX" : "X");
    }
}

TEST_F(ResponsiveEndToEnd, CancelEndsAPacedDownloadAndTheSheetSaysTheSettingsWereNotRead) {
    PtyDevice d(4);
    // The display's memory blocks take over a second each at this pace.
    d.device->Switches().paceBytesPerSecond = 100;
    d.device->Switches().paced = true;

    bool foundMessageSeen = false, cancelled = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (cancelled || d.Count('R') == 0) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* search = dynamic_cast<CSearchDialog*>(w);
            if (!search || !search->isVisible()) continue;
            foundMessageSeen = search->Text()->text() == tq::LoadString(tq::kStrFoundDevice).c_str();
            for (QPushButton* b : search->findChildren<QPushButton*>())
                if (b->text() == "Cancel") b->click();
            cancelled = true;
        }
    });
    watch.start(5);

    bool replyStillOnItsWay = false, devicePageEnabled = true, mainPageEnabled = false;
    int blocksAsked = -1;
    g_onSheet = [&](Csheet* sheet, CVQMainpage* page) {
        replyStillOnItsWay = d.server.OutputWaiting();
        blocksAsked = d.Count('R');
        mainPageEnabled = page->isEnabled();
        devicePageEnabled = sheet->Page(1)->isEnabled();
        WhenSheetRuns(sheet, [sheet] {
            sheet->SetActivePage(1);
            SaveShot(sheet, "vqconfig_settings_not_read.png");
            sheet->done(QDialog::Rejected);
        });
    };
    RunProgram(d);
    watch.stop();

    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(foundMessageSeen);
    // The download ended with the first block's reply still being sent, and
    // asked for no further block.
    EXPECT_TRUE(replyStillOnItsWay);
    EXPECT_EQ(blocksAsked, 1);
    EXPECT_FALSE(ConfigDownloaded());
    EXPECT_TRUE(Shown(tq::kStrSettingsNotRead));
    EXPECT_TRUE(mainPageEnabled);
    EXPECT_FALSE(devicePageEnabled);
}

// A write the gauge never acknowledges: while Program waits for the reply
// the window goes on with its events (a timer of the sheet fires) under the
// busy cursor, and the wait ends with "Can't access device".
TEST_F(ResponsiveEndToEnd, AnUnacknowledgedWriteLeavesTheWindowAlive) {
    PtyDevice d(19);
    bool typed = false, tickDuringWrite = false, busyDuringWrite = false, busyAfter = true;
    int writesSeen = -1;
    g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
        QTimer::singleShot(2 * tqtest::kDeadlineMs, sheet, [sheet] { sheet->done(QDialog::Rejected); });
        PollUntil(sheet, [&, sheet] {
            if (DeviceCommandPending()) return false;
            const int index = ClickTab(sheet, -1, "Temp");
            CPropertyPage* page = sheet->Page(index);
            auto* edit = page ? page->findChild<QLineEdit*>() : nullptr;
            auto* gauge = dynamic_cast<GaugePage*>(page);
            auto* program = gauge ? gauge->ControlAs<QPushButton>(kIdProgram) : nullptr;
            if (!edit || !program) {
                sheet->done(QDialog::Rejected);
                return true;
            }
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_End);
            QTest::keyClicks(edit, "0");
            typed = program->isEnabled();
            // A timer of the window, looking whether it runs while the write waits.
            auto* tick = new QTimer(sheet);
            QObject::connect(tick, &QTimer::timeout, sheet, [&] {
                if (!DeviceCommandPending() || d.Count('C') == 0) return;
                tickDuringWrite = true;
                const QCursor* cursor = QApplication::overrideCursor();
                busyDuringWrite = busyDuringWrite || (cursor && cursor->shape() == Qt::BusyCursor);
            });
            tick->start(20);
            d.device->Switches().silent = true;  // the gauge takes the write, and says nothing
            QTest::mouseClick(program, Qt::LeftButton);
            tick->stop();
            writesSeen = d.Count('C');
            busyAfter = QApplication::overrideCursor() != nullptr;
            sheet->done(QDialog::Rejected);
            return true;
        });
    };
    m_sink.Answer(tq::MsgResult::Ok);
    m_sink.Answer(tq::MsgResult::No);  // leaving the page with the change unprogrammed
    RunProgram(d);

    ASSERT_TRUE(typed);
    EXPECT_EQ(writesSeen, 1);
    EXPECT_TRUE(tickDuringWrite);
    EXPECT_TRUE(busyDuringWrite);
    EXPECT_FALSE(busyAfter);
    EXPECT_TRUE(Shown(kMsgCantAccessDevice));
}

} // namespace
