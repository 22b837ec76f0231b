#include <QAbstractButton>
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWheelEvent>
#include <QWindow>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <algorithm>
#include <optional>
#include <thread>
#include <vector>

#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqapp/App.h"
#include "vqapp/HeldInput.h"
#include "vqchain/MainChain.h"
#include "vqchain/ZelpodIni.h"
#include "vqdevice/DeviceIdentity.h"
#include "vqfirmware/UpdateFirmware.h"
#include "vqlink/DeviceCommand.h"
#include "vqlink/Link.h"
#include "vqpages/MainPage.h"
#include "vqpages/AnalogOutputs.h"
#include "vqpages/InputBoxPages.h"
#include "vqpages/MeterDialogs.h"
#include "vqpages/PropertySheet.h"

namespace vq {

namespace {
std::filesystem::path g_firmwareFolder;
char g_decimalSeparator = '.';
std::string g_airFuelUnit = "AFR";
} // namespace

void FindFirmwareFolder() {
    std::error_code ec;
    const std::filesystem::path work = std::filesystem::current_path(ec);
    const std::filesystem::path folder = work / "VQ1 Firmware";
    g_firmwareFolder = std::filesystem::is_directory(folder, ec) ? folder : work;
}

const std::filesystem::path& FirmwareFolder() { return g_firmwareFolder; }

char GetDecimalSeparator() {
    g_decimalSeparator = LocaleDecimalSeparator();
    return g_decimalSeparator;
}

char DecimalSeparator() { return g_decimalSeparator; }
const std::string& AirFuelUnitText() { return g_airFuelUnit; }

class ResponsiveCommands::InputFilter : public QObject {
public:
    InputFilter() { qApp->installEventFilter(this); }
    ~InputFilter() override { qApp->removeEventFilter(this); }

    void WaitStarts() {
        // The busy cursor says why clicks do not act yet.
        if (m_depth++ > 0) return;
        m_modalAtStart = QApplication::activeModalWidget();
        QApplication::setOverrideCursor(Qt::BusyCursor);
    }
    void WaitEnded() {
        if (--m_depth > 0) return;
        QApplication::restoreOverrideCursor();
        if (!m_held.Empty()) ReplayWhenBack();
    }

protected:
    bool eventFilter(QObject* target, QEvent* e) override {
        const std::optional<InputMark> mark = Classify(target, e);
        if (!mark || PartOfPassing(target, e)) return false;
        const InputVerdict verdict =
            m_held.Offer(*mark, m_depth > 0, Held{target, Clone(e), QApplication::activeModalWidget()});
        if (verdict == InputVerdict::Deliver && target->isWindowType()) m_passing = Passing::Of(e);
        return verdict != InputVerdict::Deliver;
    }

private:
    struct Held {
        QPointer<QObject> target;
        std::unique_ptr<QEvent> event;
        QPointer<QWidget> modal;  // the dialog that had the input when it came
    };
    // An input event on its way to a window: the widgets' events Qt makes
    // from it (same type and time) pass as it did.
    struct Passing {
        QEvent::Type type = QEvent::None;
        ulong timestamp = 0;
        static Passing Of(const QEvent* e) {
            const auto* input = dynamic_cast<const QInputEvent*>(e);
            return input ? Passing{e->type(), input->timestamp()} : Passing{};
        }
    };

    bool PartOfPassing(QObject* target, const QEvent* e) const {
        if (e == m_replayed) return true;
        const auto* input = dynamic_cast<const QInputEvent*>(e);
        return input && m_passing.type != QEvent::None && target->isWidgetType() && e->type() == m_passing.type &&
               input->timestamp() == m_passing.timestamp;
    }

    std::optional<InputMark> Classify(QObject* target, const QEvent* e) const {
        InputMark mark;
        switch (e->type()) {
        case QEvent::MouseButtonPress: mark.kind = InputKind::Press; break;
        case QEvent::MouseButtonDblClick: mark.kind = InputKind::DoubleClick; break;
        case QEvent::MouseButtonRelease: mark.kind = InputKind::Release; break;
        case QEvent::KeyPress: mark.kind = InputKind::Press; break;
        case QEvent::KeyRelease: mark.kind = InputKind::Release; break;
        case QEvent::Wheel:
        case QEvent::Shortcut: break;
        default: return std::nullopt;
        }
        if (const auto* key = dynamic_cast<const QKeyEvent*>(e)) {
            // Keys pair apart from the mouse buttons.
            mark.channel = -1 - key->key();
            mark.leaves = key->key() == Qt::Key_Escape;
        } else if (const auto* mouse = dynamic_cast<const QMouseEvent*>(e)) {
            mark.channel = int(mouse->button());
            mark.leaves = RejectsItsDialog(WidgetUnder(target, mouse->pos()));
        } else {
            mark.leaves = RejectsItsDialog(target);
        }
        // A question that leaving raised in the middle of a wait must be answerable.
        mark.leaves = mark.leaves || OpenedDuringTheWait(target);
        return mark;
    }

    static QWidget* WindowWidget(QObject* target) {
        if (auto* widget = qobject_cast<QWidget*>(target)) return widget->window();
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->windowHandle() == target) return top;
        return nullptr;
    }
    // The widget a mouse event is for: the window's child under the pointer.
    static QWidget* WidgetUnder(QObject* target, QPoint pos) {
        if (auto* widget = qobject_cast<QWidget*>(target)) return widget;
        QWidget* top = WindowWidget(target);
        QWidget* child = top ? top->childAt(pos) : nullptr;
        return child ? child : top;
    }
    static bool RejectsItsDialog(QObject* target) {
        auto* button = qobject_cast<QAbstractButton*>(target);
        auto* box = button ? qobject_cast<QDialogButtonBox*>(button->parentWidget()) : nullptr;
        return box && box->buttonRole(button) == QDialogButtonBox::RejectRole;
    }
    bool OpenedDuringTheWait(QObject* target) const {
        QWidget* modal = QApplication::activeModalWidget();
        return m_depth > 0 && modal && modal != m_modalAtStart && WindowWidget(target) == modal;
    }

    static std::unique_ptr<QEvent> Clone(const QEvent* e) {
        if (const auto* mouse = dynamic_cast<const QMouseEvent*>(e)) return std::make_unique<QMouseEvent>(*mouse);
        if (const auto* key = dynamic_cast<const QKeyEvent*>(e)) return std::make_unique<QKeyEvent>(*key);
        if (const auto* wheel = dynamic_cast<const QWheelEvent*>(e)) return std::make_unique<QWheelEvent>(*wheel);
        return std::make_unique<QShortcutEvent>(*static_cast<const QShortcutEvent*>(e));
    }

    // A deferred delete is carried out only once control is back in the event
    // loop that ran when it was asked for: not inside the handler that waited,
    // nor in a dialog or pause that handler goes on to run.
    void ReplayWhenBack() {
        auto* point = new QObject(this);
        connect(point, &QObject::destroyed, this, [this] { Replay(); });
        point->deleteLater();
    }

    void Replay() {
        // A wait under way replays when it ends. Only input made in the
        // dialog that has the input now goes: input made before that dialog
        // opened waits until control is back where it was made (the wait
        // that held it replays it then), even once the dialog has closed in
        // the middle of this replay. A dialog that one of the input opens
        // replays its own input while this replay waits for it.
        QWidget* const dialog = QApplication::activeModalWidget();
        if (m_depth > 0 || std::count(m_replayingIn.begin(), m_replayingIn.end(), dialog) > 0) return;
        if (LeavePending()) return;
        m_replayingIn.push_back(dialog);
        const auto elsewhere = [dialog](const Held& h) { return StillThere(h.target) && h.modal.data() != dialog; };
        while (std::optional<Held> held = LeavePending() ? std::nullopt : m_held.TakeNext(elsewhere)) {
            if (!StillThere(held->target)) {
                m_held.DropTaken();
                continue;
            }
            const QEvent* const outer = std::exchange(m_replayed, held->event.get());
            const Passing outerPassing = std::exchange(m_passing, Passing::Of(m_replayed));
            // Given as the window system gave it, spontaneous as it was.
            QCoreApplication::instance()->notify(held->target, held->event.get());
            m_replayed = outer;
            m_passing = outerPassing;
        }
        m_replayingIn.pop_back();
    }

    // The user asked to leave during a write (one that held input started,
    // too): the close comes first, and input made before it acts on nothing
    // once the sheet is gone.
    static bool LeavePending() {
        const Csheet* sheet = Csheet::Current();
        return sheet && sheet->Leaving();
    }

    // Input for a window that closed, or a widget no longer shown, acts on nothing.
    static bool StillThere(QObject* target) {
        if (!target) return false;
        if (auto* window = qobject_cast<QWindow*>(target)) return window->isVisible();
        for (QObject* o = target; o; o = o->parent())
            if (auto* widget = qobject_cast<QWidget*>(o)) return widget->isVisible();
        return true;
    }

    HeldInput<Held> m_held;
    int m_depth = 0;  // waits in progress, nested ones included
    QWidget* m_modalAtStart = nullptr;
    Passing m_passing;
    const QEvent* m_replayed = nullptr;  // the held event being given now
    std::vector<QWidget*> m_replayingIn;  // the dialogs whose input is being given, outermost first
};

ResponsiveCommands::ResponsiveCommands() : m_filter(std::make_unique<InputFilter>()) {
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    CommandWaiter waiter;
    waiter.wait = [this](const std::function<bool()>& done) {
        m_filter->WaitStarts();
        // A slow tick besides the worker's wake-up, so that no wake-up can
        // leave the thread asleep for good.
        QTimer tick;
        tick.start(50);
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        m_filter->WaitEnded();
    };
    waiter.wake = [dispatcher] {
        if (dispatcher) dispatcher->wakeUp();
    };
    SetResponsiveThread(std::move(waiter));
}

ResponsiveCommands::~ResponsiveCommands() { SetResponsiveThread({}); }

bool CVQConfig2App::InitInstance() {
    ResponsiveCommands responsive;
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    PurgeReceive();
    SetFoundPort(-1);
    g_airFuelUnit = tq::LoadString(tq::kStrAfr);
    InstallMeterDialogHooks();
    InstallInputBoxHooks();
    ReadZelpodIni();
    MainChain().Init(CLogChain::kMainCapacity);
    MainChain().Load();
    FindFirmwareFolder();
    MainPageActions().updateFirmware = [](CVQMainpage* page) { OnUpdateFirmware(page, g_firmwareFolder); };
    if (!EnumeratePorts()) {
        tq::ShowMessage(tq::LoadString(tq::kStrNoSerialPort), tq::MsgButtons::Ok, tq::MsgIcon::Stop, tq::LoadString(tq::kStrError));
    } else {
        {
            CSearchDialog search;
            search.exec();
        }
        if (FoundPort() != -1) {
            // Number text stays in the C form whatever the user's locale.
            std::setlocale(LC_NUMERIC, "C");
            RunSheetForDevice();
        }
    }
    if (SearchState() != 0) {
        SearchState() = 2;
        while (SearchState() != 0) std::this_thread::yield();
    }
    ClosePort();
    MainChain().Free();
    FreeZelpodTable();
    return false;
}

} // namespace vq
