#include "vqpages/PropertySheet.h"

#include <QDialogButtonBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "vqlink/DeviceCommand.h"

namespace vq {

namespace {
Csheet* g_currentSheet = nullptr;

// A tab bar that asks the sheet before a click changes the page.
class VetoTabBar : public QTabBar {
public:
    explicit VetoTabBar(Csheet* sheet) : m_sheet(sheet) {}

protected:
    void mousePressEvent(QMouseEvent* e) override {
        const int index = tabAt(e->pos());
        if (e->button() == Qt::LeftButton && index >= 0 && index != currentIndex()) {
            m_sheet->SetActivePage(index);
            return;
        }
        QTabBar::mousePressEvent(e);
    }
    void wheelEvent(QWheelEvent*) override {}

private:
    Csheet* m_sheet;
};
} // namespace

QString Str(int id) { return tq::FromCp1252(tq::LoadString(id)); }

CPropertyPage::CPropertyPage(const QString& caption) : m_caption(caption) {}

QWidget* CPropertyPage::InfoPlace() {
    if (!m_infoPlace) {
        m_infoPlace = new QWidget(this);
        auto* layout = new QVBoxLayout(m_infoPlace);
        layout->setContentsMargins(0, 0, 0, 0);
        // A smaller dialog sits at the top of the room kept for the largest.
        layout->addStretch(1);
    }
    return m_infoPlace;
}

void CPropertyPage::PlaceInfoDialogIn(QBoxLayout* layout) {
    layout->addWidget(InfoPlace());
    m_infoPlaced = true;
}

// What a closed sheet's handlers would still say: an exchange the user's close
// ended is no fault of the device, and a question is answered with the choice
// that does least.
class Csheet::QuietMessages : public tq::MessageSink {
public:
    tq::MsgResult ShowMessage(const tq::MessageRequest& request) override {
        switch (request.buttons) {
        case tq::MsgButtons::Ok: return tq::MsgResult::Ok;
        case tq::MsgButtons::YesNo: return tq::MsgResult::No;
        case tq::MsgButtons::AbortRetryIgnore: return tq::MsgResult::Abort;
        default: return tq::MsgResult::Cancel;
        }
    }
    std::optional<std::string> Prompt(const tq::PromptRequest&) override { return std::nullopt; }
};

const char* const kWriteNotAnswered =
    "The device did not answer. Its settings may be incomplete: program them again before relying on them.";

// Passes the messages on while a write the user asked to leave runs, and
// through the close after it: it notes what the user was told once the write
// stopped at a silent device, and from the close on does not say it again.
class Csheet::StopMessages : public tq::MessageSink {
public:
    StopMessages() : m_next(tq::CurrentMessageSink()) {}
    tq::MsgResult ShowMessage(const tq::MessageRequest& request) override {
        const bool plain = request.buttons == tq::MsgButtons::Ok;
        if (m_closing && plain && request.text == m_told) return tq::MsgResult::Ok;
        if (plain && m_told.empty() && StoppedAtSilence()) m_told = request.text;
        return m_next.ShowMessage(request);
    }
    std::optional<std::string> Prompt(const tq::PromptRequest& request) override { return m_next.Prompt(request); }
    bool Told() const { return !m_told.empty(); }
    void CloseFollows() { m_closing = true; }

private:
    tq::MessageSink& m_next;
    std::string m_told;
    bool m_closing = false;
};

DeviceWrite::DeviceWrite() : m_sheet(Csheet::Current()) {
    if (m_sheet) m_sheet->WriteStarts();
}

DeviceWrite::~DeviceWrite() {
    if (m_sheet) m_sheet->WriteEnded();
}

class Csheet::Tabs : public QTabWidget {
public:
    explicit Tabs(Csheet* sheet) { setTabBar(new VetoTabBar(sheet)); }
};

Csheet::Csheet(int captionId, QWidget* parent, int firstPage) : QDialog(parent), m_firstPage(firstPage) {
    setWindowTitle(Str(captionId));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    auto* layout = new QVBoxLayout(this);
    m_tabs = new Tabs(this);
    layout->addWidget(m_tabs, 1);
    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QDialogButtonBox::Ok);
    m_cancel = buttons->addButton(QDialogButtonBox::Cancel);
    layout->addWidget(buttons);
    connect(m_ok, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
    connect(m_tabs, &QTabWidget::currentChanged, this, [this](int index) { OnTabChanged(index); });
}

Csheet::~Csheet() {
    EndStop();
    Unquieten();
    if (g_currentSheet == this) g_currentSheet = nullptr;
}

Csheet* Csheet::Current() { return g_currentSheet; }
void Csheet::SetCurrent(Csheet* sheet) { g_currentSheet = sheet; }

void Csheet::AddPage(CPropertyPage* page) {
    page->m_sheet = this;
    m_pages.push_back(page);
    // The tab's frame holds the page and, unless the page placed it among
    // its controls, the place of its information dialog below them.
    auto* frame = new QWidget;
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(page, 1);
    if (!page->m_infoPlaced) {
        QWidget* place = page->InfoPlace();
        place->setParent(frame);
        layout->addWidget(place);
        page->m_infoPlace = place;
    }
    m_switching = true;
    m_tabs->addTab(frame, page->Caption());
    m_tabs->setCurrentIndex(m_active < 0 ? 0 : m_active);
    m_switching = false;
}

CPropertyPage* Csheet::Page(int i) const {
    return (i >= 0 && i < int(m_pages.size())) ? m_pages[size_t(i)] : nullptr;
}

bool Csheet::SetActivePage(int index) {
    if (!Page(index)) return false;
    if (index == m_active) return true;
    if (CPropertyPage* current = ActivePage(); current && !current->OnKillActive()) return false;
    m_active = index;
    m_switching = true;
    m_tabs->setCurrentIndex(index);
    m_switching = false;
    Page(index)->OnSetActive();
    return true;
}

void Csheet::OnTabChanged(int index) {
    if (m_switching || index == m_active) return;
    // Keyboard and other changes the tab bar does not ask about: undo a refused one.
    CPropertyPage* current = ActivePage();
    if (current && !current->OnKillActive()) {
        m_switching = true;
        m_tabs->setCurrentIndex(m_active);
        m_switching = false;
        return;
    }
    m_active = index;
    if (CPropertyPage* page = Page(index)) page->OnSetActive();
}

void Csheet::CancelToClose() {
    m_cancel->setText(QObject::tr("Close"));
    m_ok->setEnabled(true);
}

void Csheet::AttachInfoDialog(QWidget* dialog) {
    CloseInfoDialog();
    m_info = dialog;
    CPropertyPage* page = ActivePage() ? ActivePage() : Page(0);
    if (!dialog || !page) return;
    QWidget* place = page->InfoPlace();
    dialog->setParent(place);
    dialog->setWindowFlags(Qt::Widget);
    static_cast<QVBoxLayout*>(place->layout())->insertWidget(0, dialog);
    dialog->show();
    KeepRoomFor(page, dialog->sizeHint());
}

void Csheet::KeepRoomFor(CPropertyPage* page, const QSize& size) {
    if (!size.isValid()) return;
    QWidget* place = page->InfoPlace();
    place->setMinimumSize(place->minimumSize().expandedTo(size));
}

void Csheet::CloseInfoDialog() {
    if (!m_info) return;
    QWidget* info = m_info;
    m_info = nullptr;
    // A handler of the dialog may still be on the stack (the close came in
    // one of its waits): it goes once control is back in the event loop. It
    // leaves its page's layout now, so the next dialog never sits beside it.
    info->hide();
    if (QWidget* place = info->parentWidget(); place && place->layout()) place->layout()->removeWidget(info);
    info->deleteLater();
}

// The dialog lies inside the page's frame, where the page's layout keeps it
// wherever the sheet moves; there is nothing left to place.
void Csheet::PlaceInfoDialog(int) {}

void Csheet::setVisible(bool visible) {
    // Sized once, before it first shows, for its largest page with the
    // largest dialog that page attaches.
    if (visible && !isVisible())
        for (CPropertyPage* page : m_pages) KeepRoomFor(page, page->LargestInfoDialog());
    QDialog::setVisible(visible);
}

int Csheet::exec() {
    SetCurrent(this);
    m_closed = false;
    const int first = Page(m_firstPage) ? m_firstPage : 0;
    if (Page(first)) {
        m_active = first;
        m_switching = true;
        m_tabs->setCurrentIndex(first);
        m_switching = false;
        Page(first)->OnSetActive();
    }
    const int result = QDialog::exec();
    Unquieten();
    return result;
}

void Csheet::done(int result) {
    if (m_quiet) {
        QDialog::done(result);
        return;
    }
    // Already closing: what the page writes on being left runs to its end.
    if (m_closing) return;
    if (m_writes > 0) return CloseAfterWrite(result);
    // A poll or read still waiting for a device that went quiet must not hold
    // the sheet open: it ends now; what the page sends on being left goes out.
    AbortDeviceCommands();
    m_closing = true;
    CPropertyPage* page = ActivePage();
    const bool left = !page || m_leaveUnasked || page->OnKillActive();
    m_closing = false;
    if (!left) return;
    CloseInfoDialog();
    // A close that asked the page nothing (its device fell silent) did not
    // stop the page's polls either; they must not reach the device while the
    // closing commands go out, once exec has returned.
    m_closed = true;
    // Ends before the quiet messages start, which hold every command anyway.
    EndStop();
    Quieten();
    QDialog::done(result);
}

void Csheet::WriteStarts() { ++m_writes; }

void Csheet::CloseAfterWrite(int result) {
    if (m_closeAfterWrite) return;
    m_closeAfterWrite = result;
    StopAtFirstSilence(true);
    m_stopMessages = std::make_unique<StopMessages>();
    m_showingStopMessages = std::make_unique<tq::ScopedMessageSink>(m_stopMessages.get());
}

void Csheet::WriteEnded() {
    if (--m_writes > 0 || !m_closeAfterWrite) return;
    if (!StoppedAtSilence()) {
        EndStop();
    } else {
        if (!m_stopMessages->Told()) tq::ShowMessage(kWriteNotAnswered, tq::MsgButtons::Ok, tq::MsgIcon::Stop);
        // The device stays silent for the close that follows: what the page
        // sends on being left ends at once, and its failure is not told twice.
        m_stopMessages->CloseFollows();
    }
    // The close comes once the handler is done with what the write changed
    // (a page that no longer has changes to program asks nothing on leaving),
    // and never inside a wait of it: a deferred delete is carried out only
    // once control is back in the event loop that ran when the write ended.
    auto* back = new QObject(this);
    connect(back, &QObject::destroyed, this, [this] {
        const std::optional<int> result = std::exchange(m_closeAfterWrite, std::nullopt);
        // The user was told the device could not be reached: the close asks
        // nothing more of the page, whose questions would only write again.
        m_leaveUnasked = StoppedAtSilence();
        if (result && !m_quiet) done(*result);
        m_leaveUnasked = false;
        // Kept by its page: the device is asked again from now on.
        if (!m_closeAfterWrite) EndStop();
    });
    back->deleteLater();
}

void Csheet::EndStop() {
    if (!m_stopMessages) return;
    StopAtFirstSilence(false);
    m_showingStopMessages.reset();
    m_stopMessages.reset();
}

// A handler that waited for the device when the sheet closed (a clear, a read,
// a poll) goes on once its wait ends; by then the user has left the sheet.
void Csheet::Quieten() {
    m_quietMessages = std::make_unique<QuietMessages>();
    m_quiet = std::make_unique<tq::ScopedMessageSink>(m_quietMessages.get());
    AbortDeviceCommands();
    HoldDeviceCommands(true);
}

void Csheet::Unquieten() {
    if (!m_quiet) return;
    HoldDeviceCommands(false);
    m_quiet.reset();
    m_quietMessages.reset();
}

} // namespace vq
