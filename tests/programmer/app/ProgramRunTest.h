#pragma once
// Base of the tests that run VQConfig3's whole start-up in this process: each
// test gets its own registry and working folder, keeps other tests' network
// devices out of the search, answers messages from a script and watches the
// sheet through the observer it names.

#include <QDeadlineTimer>
#include <QDialog>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/MessageSink.h"
#include "testsupport/Deadline.h"
#include "testsupport/QtTestApp.h"
#include "testsupport/TempDir.h"
#include "vqapp/App.h"
#include "vqchain/LogChain.h"

// Calls act once `find` gives a dialog that runs its own event loop. The
// sheet observer is called before the sheet's exec, and the program goes on
// talking to the device (setting its clock, reading pages) before and while
// the sheet shows, handling events meanwhile: a fixed delay can end a dialog
// whose loop has not started yet, and that loop then never ends. `owner`
// keeps the polling timer; it gives up after the tests' deadline.
inline void WhenDialogRuns(QObject* owner, std::function<QDialog*()> find, std::function<void(QDialog*)> act) {
    const int outer = QThread::currentThread()->loopLevel();
    auto* timer = new QTimer(owner);
    const QDeadlineTimer deadline(tqtest::kDeadlineMs);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, outer, find, act, deadline] {
        QDialog* dialog = find();
        const bool running = dialog && dialog->isVisible() && QThread::currentThread()->loopLevel() > outer;
        if (!running && !deadline.hasExpired()) return;
        timer->stop();
        timer->deleteLater();
        if (running) act(dialog);
    });
    timer->start(10);
}

inline void WhenSheetRuns(QDialog* sheet, std::function<void()> act) {
    WhenDialogRuns(sheet, [sheet] { return sheet; }, [act](QDialog*) { act(); });
}

class ProgramRunTest : public ::testing::Test {
protected:
    using SheetObserver = void (*)(vq::Csheet*, vq::CVQMainpage*);
    explicit ProgramRunTest(SheetObserver observer) : m_observer(observer) {}

    void SetUp() override {
        tqtest::TestApplication();
        std::filesystem::create_directories(m_dir / "registry");
        setenv("TRAKMERE_REGISTRY_DIR", (m_dir / "registry").c_str(), 1);
        // Keep other tests' network devices out of the search.
        setenv("TRAKMERE_DISCOVERY_PORT", std::to_string(20000 + getpid() % 20000).c_str(), 1);
        m_oldDir = std::filesystem::current_path();
        std::filesystem::current_path(m_dir);
        m_previousSink = tq::SetMessageSink(&m_sink);
        vq::CLogChain::ResetProcessStateForTest();
        vq::CVQConfig2App::SetSheetObserver(m_observer);
    }
    void TearDown() override {
        vq::CVQConfig2App::SetSheetObserver(nullptr);
        tq::SetMessageSink(m_previousSink);
        std::filesystem::current_path(m_oldDir);
        unsetenv("TRAKMERE_COMPORTS");
    }

    tqtest::TempDir m_temp{"vqapp"};
    std::filesystem::path m_dir = m_temp.path();
    std::filesystem::path m_oldDir;
    tq::ScriptedMessageSink m_sink;
    tq::MessageSink* m_previousSink = nullptr;

private:
    SheetObserver m_observer;
};
