/*
 * Shows message boxes and text prompts as modal Qt dialogs. Each public call runs its dialog on
 * the application's thread through OnUiThread, and a caller on another thread blocks until the
 * user answers. Request icons and button sets are mapped to Qt's, and the clicked standard button
 * is mapped back to a result. A box closed without a button gets EscapeAnswer's result. Message
 * text follows the request's coding, while prompts always use Cp1252.
 */
#include "platform/QtMessageSink.h"

#include "platform/Cp1252Qt.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QThread>

namespace tq {

namespace {

// Without an application, or when already on its thread, f runs directly. Otherwise the blocking
// queued call waits until f has run on the application thread, which keeps the by-reference
// capture of result valid. The result type must be default-constructible.
template <typename F>
auto OnUiThread(F f) -> decltype(f()) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) return f();
    decltype(f()) result{};
    QMetaObject::invokeMethod(app, [&] { result = f(); }, Qt::BlockingQueuedConnection);
    return result;
}

QMessageBox::Icon ToQtIcon(MsgIcon icon) {
    switch (icon) {
    case MsgIcon::Stop: return QMessageBox::Critical;
    case MsgIcon::Question: return QMessageBox::Question;
    case MsgIcon::Warning: return QMessageBox::Warning;
    case MsgIcon::Information: return QMessageBox::Information;
    case MsgIcon::None: break;
    }
    return QMessageBox::NoIcon;
}

struct ButtonMap {
    QMessageBox::StandardButton qt;
    MsgResult result;
};

// The first entry becomes the default button, and an unlisted value falls back to a lone Ok.
std::vector<ButtonMap> ButtonsOf(MsgButtons b) {
    using Q = QMessageBox;
    switch (b) {
    case MsgButtons::Ok: return {{Q::Ok, MsgResult::Ok}};
    case MsgButtons::OkCancel: return {{Q::Ok, MsgResult::Ok}, {Q::Cancel, MsgResult::Cancel}};
    case MsgButtons::AbortRetryIgnore:
        return {{Q::Abort, MsgResult::Abort}, {Q::Retry, MsgResult::Retry}, {Q::Ignore, MsgResult::Ignore}};
    case MsgButtons::YesNoCancel:
        return {{Q::Yes, MsgResult::Yes}, {Q::No, MsgResult::No}, {Q::Cancel, MsgResult::Cancel}};
    case MsgButtons::YesNo: return {{Q::Yes, MsgResult::Yes}, {Q::No, MsgResult::No}};
    case MsgButtons::RetryCancel: return {{Q::Retry, MsgResult::Retry}, {Q::Cancel, MsgResult::Cancel}};
    }
    return {{Q::Ok, MsgResult::Ok}};
}

// What closing the box without a button means: Cancel where there is one,
// else No, else the only button.
MsgResult EscapeAnswer(MsgButtons b) {
    if (IsAnswerOf(b, MsgResult::Cancel)) return MsgResult::Cancel;
    if (IsAnswerOf(b, MsgResult::No)) return MsgResult::No;
    if (b == MsgButtons::AbortRetryIgnore) return MsgResult::Abort;
    return MsgResult::Ok;
}

QString Text(const std::string& text, TextCoding coding) {
    return coding == TextCoding::Utf8 ? QString::fromStdString(text) : FromCp1252(text);
}

// An empty caption shows the application name instead. Prompts pass no coding, so their captions
// are read as Cp1252.
QString Caption(const std::string& caption, TextCoding coding = TextCoding::Cp1252) {
    return caption.empty() ? QCoreApplication::applicationName() : Text(caption, coding);
}

} // namespace

// Returns null when no window is active and no fallback was given, and the dialog is then
// top-level.
QWidget* QtMessageSink::Parent() const {
    QWidget* active = QApplication::activeWindow();
    return active ? active : m_fallbackParent;
}

MsgResult QtMessageSink::ShowMessage(const MessageRequest& request) {
    return OnUiThread([&] { return ShowOnUiThread(request); });
}

std::optional<std::string> QtMessageSink::Prompt(const PromptRequest& request) {
    return OnUiThread([&] { return PromptOnUiThread(request); });
}

MsgResult QtMessageSink::ShowOnUiThread(const MessageRequest& request) {
    QMessageBox box(ToQtIcon(request.icon), Caption(request.caption, request.coding), Text(request.text, request.coding),
                    QMessageBox::NoButton, Parent());
    const std::vector<ButtonMap> buttons = ButtonsOf(request.buttons);
    for (const ButtonMap& b : buttons) box.addButton(b.qt);
    box.setDefaultButton(buttons.front().qt);
    int clicked = box.exec();
    // exec returns the standard button that was clicked. Escape or closing the window matches no
    // button, so YesNo closed that way gives No.
    for (const ButtonMap& b : buttons)
        if (clicked == b.qt) return b.result;
    return EscapeAnswer(request.buttons);
}

std::optional<std::string> QtMessageSink::PromptOnUiThread(const PromptRequest& request) {
    bool ok = false;
    QString text = QInputDialog::getText(Parent(), Caption(request.caption), FromCp1252(request.question),
                                         QLineEdit::Normal, FromCp1252(request.initial), &ok);
    // Cancel yields no value, which keeps it apart from an empty answer; an empty answer comes
    // back as an empty string.
    if (!ok) return std::nullopt;
    return ToCp1252(text);
}

} // namespace tq
