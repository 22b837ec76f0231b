// VQConfig3 against devices that fall quiet or crawl: the window goes on
// handling its events while a device command waits, Cancel and Escape end the
// waits, an interface that stops answering its poll is marked, and a download
// that did not arrive is reported. Every check is an ordering (what was still
// pending or unsent when something happened), never a time limit.

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "ProgramRunTest.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqapp/App.h"
#include "vqdevice/Identification.h"
#include "vqdevice/ImageStores.h"
#include "vqlink/DeviceCommand.h"
#include "vqpages/GaugePage.h"
#include "vqpages/MainPage.h"
#include "vqpages/ObdPages.h"
#include "vqpages/PropertySheet.h"
#include "vqsim/SimServer.h"

namespace {

using namespace vq;

// One simulated device on a pseudo-terminal, served in this process so that
// the test sees what the device still has to send.
struct PtyDevice {
    explicit PtyDevice(int type) : device(std::make_shared<vqsim::SimDevice>(type)), server(device) {
        pty = server.OpenPty();
    }
    int Count(uint8_t letter) const {
        int n = 0;
        for (const vqsim::SimCommand& c : device->CommandLog()) n += c.command == letter;
        return n;
    }
    std::shared_ptr<vqsim::SimDevice> device;
    vqsim::SimServer server;
    std::string pty;
};

std::function<void(Csheet*, CVQMainpage*)> g_onSheet;
void ObserveSheet(Csheet* sheet, CVQMainpage* page) {
    if (g_onSheet) g_onSheet(sheet, page);
}

// Calls check every few milliseconds on the user-interface thread until it
// returns true; a generous limit keeps a broken program from hanging the run.
void PollUntil(QObject* owner, std::function<bool()> check) {
    auto* timer = new QTimer(owner);
    auto left = std::make_shared<int>(3000);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, check, left] {
        if (!check() && --*left > 0) return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start(20);
}

void SaveShot(QWidget* w, const char* name) {
    const char* bin = std::getenv("TRAKMERE_BINARY_DIR");
    const std::filesystem::path out = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(out);
    w->grab().save(QString::fromStdString((out / name).string()));
}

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
            QTimer::singleShot(60000, sheet, [sheet] { sheet->done(QDialog::Rejected); });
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

// While the poll waits, a click on OK is held back (the sheet stays), while
// Escape or the Close button close the sheet at once.
TEST_F(ResponsiveEndToEnd, LeavingClosesTheSheetWhileAPollReplyIsStillOnItsWay) {
    for (const bool escape : {true, false}) {
        SCOPED_TRACE(escape ? "Escape" : "Close");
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
        std::unique_ptr<PendingPollWatcher> watcher;
        g_onSheet = [&](Csheet* sheet, CVQMainpage*) {
            watcher = std::make_unique<PendingPollWatcher>(d, 3, sheet, [&, sheet](unsigned) {
                QTest::mouseClick(sheet->OkButton(), Qt::LeftButton);
                okHeldBack = sheet->isVisible();
                if (escape) QTest::keyClick(sheet, Qt::Key_Escape);
                else QTest::mouseClick(sheet->CancelButton(), Qt::LeftButton);
            });
        };
        RunProgram(d);
        watcher.reset();

        EXPECT_TRUE(okHeldBack);
        EXPECT_GE(d.Count('j'), 3);
        // The program ended before the device had sent the whole reply.
        EXPECT_TRUE(d.server.OutputWaiting());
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
        QTimer::singleShot(60000, sheet, [sheet] { sheet->done(QDialog::Rejected); });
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
