#pragma once
// What the tests of VQConfig3 against a slow or silent device share: a vqsim
// device served in this process, input given as the window system gives the
// user's, a gate that holds one reply while the test acts, and steps run in
// turn on the user-interface thread.

#include <QApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QPoint>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/Deadline.h"
#include "vqlink/DeviceCommand.h"
#include "vqpages/PropertySheet.h"
#include "vqsim/SimServer.h"

namespace vq {
class CVQMainpage;
}

namespace slowdevice {

using vq::Csheet;
using vq::DeviceCommandPending;

// What a test does with the sheet the program built, before it runs.
inline std::function<void(Csheet*, vq::CVQMainpage*)> g_onSheet;
inline void ObserveSheet(Csheet* sheet, vq::CVQMainpage* page) {
    if (g_onSheet) g_onSheet(sheet, page);
}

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

// Calls check every few milliseconds on the user-interface thread until it
// returns true; the tests' deadline keeps a broken program from hanging the run.
inline void PollUntil(QObject* owner, std::function<bool()> check) {
    auto* timer = new QTimer(owner);
    const QDeadlineTimer deadline(tqtest::kDeadlineMs);
    QObject::connect(timer, &QTimer::timeout, owner, [timer, check, deadline] {
        if (!check() && !deadline.hasExpired()) return;
        timer->stop();
        timer->deleteLater();
    });
    timer->start(20);
}

inline void SaveShot(QWidget* w, const char* name) {
    const char* bin = std::getenv("TRAKMERE_BINARY_DIR");
    const std::filesystem::path out = std::filesystem::path(bin ? bin : ".") / "screenshots";
    std::filesystem::create_directories(out);
    w->grab().save(QString::fromStdString((out / name).string()));
}

// Input as the window system delivers the user's: to the window, which finds
// the widget under the pointer or with the focus.
inline QPoint InWindow(QWidget* w, QPoint at = {}) { return w->mapTo(w->window(), at.isNull() ? w->rect().center() : at); }
inline void UserClick(QWidget* w, QPoint at = {}) {
    QTest::mouseClick(w->window()->windowHandle(), Qt::LeftButton, {}, InWindow(w, at));
}
inline void UserKey(QWidget* window, Qt::Key key) { QTest::keyClick(window->windowHandle(), key); }

// Once armed, holds the device's answer to the next command with the given
// letter, hands `act` to the user-interface thread while the program waits
// for that answer, and lets the answer go when act has run: input made in act
// lands inside the wait however fast or slow the machine is.
class ReplyGate {
public:
    explicit ReplyGate(vqsim::SimServer& server) : m_state(std::make_shared<State>()) {
        server.SetCommandObserver([state = m_state](const vqsim::SimCommand& c) {
            std::unique_lock<std::mutex> lock(state->lock);
            if (c.command != state->letter || !state->act) return;
            QMetaObject::invokeMethod(state->target, std::exchange(state->act, nullptr), Qt::QueuedConnection);
            state->holding = true;
            // A broken program that never runs act still gets its answer.
            state->changed.wait_for(lock, std::chrono::milliseconds(tqtest::kDeadlineMs), [&] { return !state->holding; });
            state->holding = false;
        });
    }
    ~ReplyGate() { Release(); }
    // afterMs: act runs that long into the wait, the answer still held.
    void Arm(char letter, QObject* target, std::function<void()> act, int afterMs = 0) {
        std::lock_guard<std::mutex> lock(m_state->lock);
        m_state->letter = letter;
        m_state->target = target;
        m_state->act = [this, act, target, afterMs] {
            QTimer::singleShot(afterMs, target, [this, act] {
                act();
                Release();
            });
        };
    }

private:
    void Release() {
        std::lock_guard<std::mutex> lock(m_state->lock);
        m_state->holding = false;
        m_state->changed.notify_all();
    }
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        char letter = 0;
        QObject* target = nullptr;
        std::function<void()> act;
        bool holding = false;
    };
    std::shared_ptr<State> m_state;
};

// In the middle of an exchange with the device: a command is pending, or the
// window still waits for one (its busy cursor is up). Input made then is held.
inline bool Busy() { return DeviceCommandPending() || QApplication::overrideCursor(); }

// The index of the sheet's tab with this title, -1 when it has none.
inline int TabNamed(Csheet* sheet, const char* title) {
    auto* tabs = sheet->findChild<QTabBar*>();
    for (int i = 0; tabs && i < tabs->count(); ++i)
        if (tabs->tabText(i) == title) return i;
    return -1;
}

// Runs the steps in turn on the user-interface thread, each until it returns true.
inline void RunSteps(QObject* owner, std::vector<std::function<bool()>> steps) {
    auto list = std::make_shared<std::vector<std::function<bool()>>>(std::move(steps));
    auto at = std::make_shared<size_t>(0);
    PollUntil(owner, [list, at] {
        while (*at < list->size() && (*list)[*at]()) ++*at;
        return *at == list->size();
    });
}

} // namespace slowdevice
