/*
 * Builds the channel configuration sheet and its two lead pages. At construction the sheet checks
 * for chain channels: if there are any, it shows the chain picture page and rebuilds the
 * InConfigure pages each time the selection moves to another device; otherwise it shows the meter
 * accessory page followed by one page per meter slot. Each page sits at the same index in m_pages,
 * the stack and the tab bar. SetCurrentPage asks the leaving page's OnKillActive before switching
 * and then calls OnSetActive on the new page. Finish applies every channel page, while OK applies
 * only the pages that were shown.
 */
#include "chanconfig/widgets/Chanwizard.h"

#include "chanconfig/InputTypes.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"
#include "platform/StringTable.h"
#include "znx/znx.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <mutex>

namespace tq {

namespace {

constexpr char kDontShowText[] = "Don't show this wizard again for future downloads";

QCheckBox* DontShowBox(QWidget* parent) {
    auto* box = new QCheckBox(QString::fromLatin1(kDontShowText), parent);
    box->setObjectName("check1375");
    return box;
}

} // namespace

// ------------------------------------------------------------ chain picture

CChainPicture::CChainPicture(ChainDevicesModel& model, QWidget* parent) : QWidget(parent), m_model(model) {
    setObjectName("picture1212");
    // paintEvent indexes m_icons by the position in devices(), so the device list must not change
    // after this point.
    for (const ChainDevicesModel::Device& d : model.devices()) m_icons.push_back(TypeIconPixmap(d.type));
    setMinimumSize(sizeHint());
}

void CChainPicture::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRect r = rect();
    p.fillRect(r, Qt::white);
    p.setClipRect(r);
    QFont font(QStringLiteral("Ariel"));
    font.setPointSize(8);
    p.setFont(font);
    const QFontMetrics fm(font);
    const int y = r.top() + r.height() / 2;
    const int step = ChainDevicesModel::kCellWidth;
    const int first = m_model.firstVisible();
    // With no scroll the connector for device i runs from the centre of the previous icon to the
    // centre of icon i. It is drawn first, so the icons cover its ends. Its arrowhead e ends 3
    // pixels left of icon i.
    const int x0 = r.left() - first * step + 32;
    const auto& devices = m_model.devices();
    for (int i = 0; i < int(devices.size()); ++i) {
        const ChainDevicesModel::Device& d = devices[size_t(i)];
        const int x = (i - first) * step + r.left() + 16;
        const QString typeName = FromCp1252(DeviceTypeName(d.type));
        const QString name = FromCp1252(d.name);
        auto text = [&](const QString& t, int top) {
            // Each label is centred 24 pixels right of its cell's left edge and gets the highlight
            // colours when its device is selected.
            const QRect box(x + 24 - fm.horizontalAdvance(t) / 2 - 1, top, fm.horizontalAdvance(t) + 2, fm.height());
            if (d.selected) {
                p.fillRect(box, palette().highlight());
                p.setPen(palette().highlightedText().color());
            } else {
                p.setPen(Qt::black);
            }
            p.drawText(box, Qt::AlignCenter, t);
        };
        text(typeName, y - fm.height() - 18);
        text(name, y + 18);
        p.setPen(Qt::black);
        p.setBrush(Qt::black);
        if (i > 0) {
            const int e = x0 - 19 + step * i;
            p.drawLine(e - 29, y, e + 19, y);
            p.drawPolygon(QPolygon({QPoint(e, y - 3), QPoint(e + 3, y), QPoint(e - 1, y + 4)}));
        }
        // A null pixmap means the type has no catalogue icon; only the connector and labels are
        // drawn.
        if (!m_icons[size_t(i)].isNull())
            p.drawPixmap(QRect(x, y - 16, 32, 32), m_icons[size_t(i)]);
    }
    // The trailing arrow starts at the centre of the last icon and ends 32 pixels further right.
    const int e = x0 - step + step * int(devices.size());
    p.drawLine(e, y, e + 32, y);
    p.drawPolygon(QPolygon({QPoint(e + 29, y - 3), QPoint(e + 32, y), QPoint(e + 28, y + 4)}));
}

void CChainPicture::mousePressEvent(QMouseEvent* e) {
    if (e->y() <= 0 || e->y() >= height()) return;
    const int before = m_model.Selected();
    const bool other = m_model.Click(e->x());
    // In preset mode Click refuses every press, so nothing repaints.
    if (m_model.Selected() != before || other) update();
    // Only a move to another device fires the callback; a repeated click on the same device does
    // not.
    if (other && deviceChosen) deviceChosen();
}

// -------------------------------------------------------------- chain page

CZNXWizard::CZNXWizard(CLogDocument* doc, const std::string& presetList, QWidget* parent)
    : CSheetPage(parent), m_model(*doc, presetList) {
    setObjectName("dialog1544");
    pageTitle = FromCp1252(LoadString(kStrConfigureChannels));
    auto* top = new QVBoxLayout(this);
    m_hint = new QLabel(this);
    top->addWidget(m_hint);
    m_picture = new CChainPicture(m_model, this);
    top->addWidget(m_picture);
    m_scroll = new QScrollBar(Qt::Horizontal, this);
    m_scroll->setObjectName("scroll1359");
    top->addWidget(m_scroll);
    m_dontShow = DontShowBox(this);
    top->addWidget(m_dontShow);
    top->addStretch();
    // ScrollTo clamps the value, and the range itself is set each time the page is activated.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this](int v) {
        m_model.ScrollTo(v);
        m_picture->update();
    });
    connect(m_dontShow, &QCheckBox::clicked, this, [this](bool on) {
        if (sheet) sheet->SaveDontShowFlag(on);
    });
    // Edits pending on the old device's pages are applied, after a question, before the rebuild
    // deletes those pages; in the reverse order they would be lost.
    m_picture->deviceChosen = [this] {
        if (!sheet) return;
        sheet->ApplyDeviceChanges();
        sheet->RebuildChannelPages();
    };
}

void CZNXWizard::OnSetActive() {
    // A page step of 1 makes each click on the bar move exactly one cell.
    m_scroll->setRange(0, m_model.ScrollMax());
    m_scroll->setPageStep(1);
    m_scroll->setSingleStep(1);
    m_hint->setObjectName(m_model.preset() ? "static1377" : "static1376");
    m_hint->setText(m_model.preset() ? "The selected devices need to be configured"
                                     : "Click on the ZNX device whose channel characteristics you want to configure");
    // The checkbox is set here, not in the constructor, because the meter sheet loads its flag
    // only after building this kind of page.
    if (sheet) m_dontShow->setChecked(sheet->dontShow());
}

// -------------------------------------------------------------- meter page

CVQ1Wizard::CVQ1Wizard(CLogDocument* doc, QWidget* parent) : CSheetPage(parent) {
    setObjectName("dialog1543");
    setWindowTitle("Configure VQ-1 Channels");
    pageTitle = windowTitle();
    {
        // The channel is read under the document lock, and its device name is cut to 8 characters.
        std::lock_guard<std::recursive_mutex> lock(doc->lock);
        if (const CChannel* c = doc->Analog(MeterChannelSlot(*doc))) {
            m_deviceType = c->deviceType;
            m_deviceName = c->deviceName.substr(0, 8);
            m_accessoryId = c->accessory;
            m_modeRange = c->modeRange;
        }
    }
    auto* top = new QVBoxLayout(this);
    auto* device = new QHBoxLayout;
    m_deviceFrame = new QWidget(this);
    m_deviceFrame->setObjectName("frame1345");
    m_deviceFrame->setFixedSize(36, 36);
    device->addWidget(m_deviceFrame);
    auto* names = new QVBoxLayout;
    auto* name = new QLabel(FromCp1252(m_deviceName), this);
    name->setObjectName("static1346");
    auto* kind = new QLabel(FromCp1252(DeviceTypeText(m_deviceType)), this);
    kind->setObjectName("static1347");
    names->addWidget(name);
    names->addWidget(kind);
    device->addLayout(names);
    device->addStretch();
    top->addLayout(device);
    top->addWidget(new QLabel("Please Select the device attached to the VQ-1s AUX input", this));
    auto* accessory = new QHBoxLayout;
    m_accessoryFrame = new QWidget(this);
    m_accessoryFrame->setObjectName("frame1349");
    m_accessoryFrame->setFixedSize(36, 36);
    accessory->addWidget(m_accessoryFrame);
    m_accessory = new QComboBox(this);
    m_accessory->setObjectName("combo1208");
    accessory->addWidget(m_accessory);
    accessory->addStretch();
    top->addLayout(accessory);
    m_dontShow = DontShowBox(this);
    top->addWidget(m_dontShow);
    top->addStretch();
    connect(m_accessory, QOverload<int>::of(&QComboBox::activated), this, &CVQ1Wizard::OnAccessoryChosen);
    connect(m_dontShow, &QCheckBox::clicked, this, [this](bool on) {
        if (sheet) sheet->SaveDontShowFlag(on);
    });
}

void CVQ1Wizard::FillAccessories() {
    // Blocking signals keeps the clear and the reselection from emitting the list's signals.
    QSignalBlocker block(m_accessory);
    m_accessory->clear();
    char name[64] = {};
    int selected = -1;
    const int n = ZnxGetAccessoryCount(m_deviceType);
    for (int i = 0; i < n; ++i) {
        uint8_t id = 0;
        if (ZnxGetAccessory(m_deviceType, i, &id, name) != 0) continue;
        // An entry whose lookup fails is skipped, and the first entry with the stored accessory id
        // is preselected.
        if (id == m_accessoryId && selected < 0) selected = m_accessory->count();
        m_accessory->addItem(FromCp1252(name), int(id));
    }
    m_accessory->setVisible(m_accessory->count() > 0);
    if (m_accessory->count() == 0) {
        m_accessoryIcon = QPixmap();
        return;
    }
    // When the stored accessory is not offered, the first entry's id is taken instead, without
    // marking the page changed.
    if (selected < 0) {
        selected = 0;
        m_accessoryId = uint8_t(m_accessory->itemData(0).toInt());
    }
    m_accessory->setCurrentIndex(selected);
    m_accessoryIcon = TypeIconPixmap(m_accessoryId);
}

void CVQ1Wizard::OnSetActive() {
    m_deviceIcon = TypeIconPixmap(m_deviceType);
    FillAccessories();
    if (sheet) m_dontShow->setChecked(sheet->dontShow());
    update();
}

void CVQ1Wizard::OnAccessoryChosen(int item) {
    if (item < 0 || item >= m_accessory->count()) return;
    m_accessoryId = uint8_t(m_accessory->itemData(item).toInt());
    // A new accessory resets the mode and range to 0.
    m_modeRange = 0;
    FillAccessories();
    update();
    m_changed = true;
}

bool CVQ1Wizard::OnKillActive() {
    if (!m_changed || !sheet) return true;
    // Only the working copies of at most kMeterPages channel pages change here; nothing reaches
    // the document before an apply. Each page is flagged to reapply its conversion.
    for (int i = 0; i < sheet->pageCount() && i < kMeterPages; ++i) {
        InConfigure* page = sheet->channelPage(i);
        CChannel& c = page->work();
        c.deviceName = m_deviceName;
        c.deviceType = m_deviceType;
        c.accessory = m_accessoryId;
        c.modeRange = m_modeRange;
        page->reapplyConversion = true;
        if (page->initialised()) {
            // A page already shown takes the accessory at once; the rest on showing.
            ChooseAccessory(c, m_accessoryId);
            page->FillInputTypeLists();
        }
    }
    // The flag is cleared so that leaving the page again without a new choice does not overwrite
    // later edits made on the channel pages.
    m_changed = false;
    return true;
}

void CVQ1Wizard::paintEvent(QPaintEvent* e) {
    CSheetPage::paintEvent(e);
    QPainter p(this);
    // The icons are painted over the 36-pixel placeholder frames, and the accessory icon only
    // while its list is visible.
    if (!m_deviceIcon.isNull()) p.drawPixmap(m_deviceFrame->geometry().topLeft(), m_deviceIcon);
    if (!m_accessoryIcon.isNull() && m_accessory->isVisible())
        p.drawPixmap(m_accessoryFrame->geometry().topLeft(), m_accessoryIcon);
}

// -------------------------------------------------------------------- sheet

CChanwizard::CChanwizard(const std::string& deviceList, CLogDocument* doc, bool wizardStyle, int captionId,
                         QWidget* parent)
    : QDialog(parent), m_doc(doc), m_wizardStyle(wizardStyle) {
    setObjectName("ChannelWizard");
    auto* top = new QVBoxLayout(this);
    m_tabs = new QTabBar(this);
    // In wizard style the hidden tab bar still tracks the page index, because SetCurrentPage and
    // AddPage keep using it.
    m_tabs->setVisible(!wizardStyle);
    m_tabs->setExpanding(false);
    top->addWidget(m_tabs);
    m_stack = new QStackedWidget(this);
    top->addWidget(m_stack, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_back = new QPushButton("< &Back", this);
    m_next = new QPushButton("&Next >", this);
    m_finish = new QPushButton("Finish", this);
    m_ok = new QPushButton("OK", this);
    m_cancel = new QPushButton("Cancel", this);
    for (QPushButton* b : {m_back, m_next, m_finish, m_ok, m_cancel}) {
        b->setAutoDefault(false);
        buttons->addWidget(b);
    }
    top->addLayout(buttons);
    connect(m_back, &QPushButton::clicked, this, &CChanwizard::Back);
    connect(m_next, &QPushButton::clicked, this, &CChanwizard::Next);
    connect(m_finish, &QPushButton::clicked, this, &CChanwizard::Finish);
    connect(m_ok, &QPushButton::clicked, this, &CChanwizard::Ok);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // A tab the user turns to by click, wheel or arrow keys; the tabs the sheet adds or removes itself move nothing.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (!m_arrangingTabs && i >= 0 && i != m_current) SetCurrentPage(i);
    });

    bool chain;
    {
        std::lock_guard<std::recursive_mutex> lock(doc->lock);
        chain = HasChainChannels(*doc);
    }
    if (chain) {
        AddDevicePages(deviceList);
    } else {
        // A meter document swaps the generic channel-configuration caption for the meter one; any
        // other caption is kept.
        if (captionId == kStrChannelConfiguration) captionId = kStrMeterChannelConfiguration;
        AddChannelPages();
    }
    setWindowTitle(FromCp1252(LoadString(captionId)));
    // A chain document with no device to configure leaves the sheet with no pages, and m_current
    // stays at -1.
    if (!m_pages.empty()) SetCurrentPage(0);
    UpdateButtons();
}

CChanwizard::~CChanwizard() = default;

// The result depends on m_meterPage, so the call order matters: AddDevicePages loads while it is
// still null and gets the chain setting, and AddChannelPages loads after creating the meter page.
const char* CChanwizard::DontShowSetting() const { return m_meterPage ? kMeterWizardSetting : kChainWizardSetting; }

void CChanwizard::LoadDontShowFlag() { m_dontShow = ReadWizardDontShow(DontShowSetting()); }

void CChanwizard::SaveDontShowFlag(bool value) {
    m_dontShow = value;
    WriteWizardDontShow(DontShowSetting(), value);
}

void CChanwizard::SetHooks(const InputPageHooks& hooks) {
    m_hooks = hooks;
    for (InConfigure* p : m_channelPages) p->hooks = hooks;
}

InConfigure* CChanwizard::MakeChannelPage(int slot) {
    auto* page = new InConfigure(m_doc, slot, 0, this);
    page->wizardMode = true;
    page->hooks = m_hooks;
    page->sheet = this;
    return page;
}

void CChanwizard::AddPage(CSheetPage* page) {
    page->sheet = this;
    // Qt::Widget embeds the page, a QDialog, in the stack instead of giving it a window of its
    // own.
    page->setWindowFlags(Qt::Widget);
    m_pages.push_back(page);
    m_stack->addWidget(page);
    // The guard keeps the currentChanged signal that addTab can emit from switching pages.
    m_arrangingTabs = true;
    m_tabs->addTab(page->pageTitle);
    m_arrangingTabs = false;
}

void CChanwizard::AddChannelPages() {
    std::vector<int> slots;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        slots = MeterChannelSlots(*m_doc);
    }
    for (int slot : slots) m_channelPages.push_back(MakeChannelPage(slot));
    if (m_wizardStyle && !m_channelPages.empty()) m_channelPages.back()->lastPage = true;
    m_meterPage = new CVQ1Wizard(m_doc, this);
    AddPage(m_meterPage);
    for (InConfigure* p : m_channelPages) AddPage(p);
    LoadDontShowFlag();
}

void CChanwizard::AddDevicePages(const std::string& list) {
    LoadDontShowFlag();
    m_chainPage = new CZNXWizard(m_doc, list, this);
    if (m_chainPage->model().DevicesToConfigure() == 0) {
        // When no device needs configuring, the flag is forced on in memory only, without writing
        // it, and the sheet gets no pages.
        m_dontShow = true;
        delete m_chainPage;
        m_chainPage = nullptr;
        return;
    }
    AddPage(m_chainPage);
    RebuildChannelPages();
}

void CChanwizard::RebuildChannelPages() {
    for (InConfigure* p : m_channelPages) {
        // Each old page leaves m_pages, the tabs and the stack together. Its tab index is read
        // from the stack before removeWidget, so this relies on the two staying in the same order.
        m_pages.erase(std::find(m_pages.begin(), m_pages.end(), p));
        m_arrangingTabs = true;
        m_tabs->removeTab(m_stack->indexOf(p));
        m_arrangingTabs = false;
        m_stack->removeWidget(p);
        delete p;
    }
    m_channelPages.clear();
    if (!m_chainPage) return;
    std::vector<int> slots;
    {
        std::lock_guard<std::recursive_mutex> lock(m_doc->lock);
        slots = m_chainPage->model().ChannelSlots(*m_doc);
    }
    for (int slot : slots) {
        InConfigure* p = MakeChannelPage(slot);
        m_channelPages.push_back(p);
        AddPage(p);
    }
    // The flag on the final channel page makes UpdateButtons show Finish there.
    if (!m_channelPages.empty()) m_channelPages.back()->lastPage = true;
    // This keeps m_current in range after pages were removed: for example, at index 3 with only 2
    // pages left it becomes 1.
    if (m_current >= int(m_pages.size())) m_current = int(m_pages.size()) - 1;
    UpdateButtons();
}

void CChanwizard::ApplyDeviceChanges() {
    InConfigure* first = nullptr;
    for (InConfigure* p : m_channelPages)
        if (p->reportedChanged()) {
            first = p;
            break;
        }
    if (!first) return;
    // The question names only the device of the first changed page.
    const std::string question = LoadString(kStrApplyDeviceChanges) + first->work().deviceName;
    if (ShowMessage(question, MsgButtons::YesNo, MsgIcon::Question) != MsgResult::Yes) return;
    for (InConfigure* p : m_channelPages)
        if (p->reportedChanged() && p->ValidateAll(true)) p->ApplyChanges();
}

void CChanwizard::ApplyAllPages() {
    for (InConfigure* p : m_channelPages) p->ApplyChanges();
}

int CChanwizard::PageTotal() const { return int(m_pages.size()); }

CSheetPage* CChanwizard::Page(int i) const { return i >= 0 && i < PageTotal() ? m_pages[size_t(i)] : nullptr; }

CSheetPage* CChanwizard::CurrentPage() const { return Page(m_current); }

bool CChanwizard::SetCurrentPage(int i) {
    CSheetPage* to = Page(i);
    if (!to) return false;
    // A click on a tab has already moved the tab bar, so a refusal puts it back on the current
    // page.
    if (CSheetPage* from = CurrentPage(); from && from != to && !from->OnKillActive()) {
        m_tabs->setCurrentIndex(m_current);
        return false;
    }
    m_current = i;
    m_stack->setCurrentWidget(to);
    m_tabs->setCurrentIndex(i);
    to->OnSetActive();
    // The page filled its fields just now: lay them out before it is painted.
    if (to->layout()) to->layout()->activate();
    UpdateButtons();
    return true;
}

void CChanwizard::UpdateButtons() {
    // With no pages m_current is -1 and PageTotal() - 1 is also -1, so the sheet counts as being
    // on its last page.
    const bool last = m_current >= PageTotal() - 1;
    const auto* page = dynamic_cast<const InConfigure*>(CurrentPage());
    // Finish replaces Next on the last page or on a channel page flagged as last, but it is
    // enabled only on a channel page.
    const bool finish = (page && page->lastPage) || last;
    m_back->setVisible(m_wizardStyle);
    m_next->setVisible(m_wizardStyle && !finish);
    m_finish->setVisible(m_wizardStyle && finish);
    m_ok->setVisible(!m_wizardStyle);
    m_back->setEnabled(m_current > 0);
    m_next->setEnabled(!last);
    m_finish->setEnabled(page != nullptr);
}

void CChanwizard::Back() {
    if (m_current > 0) SetCurrentPage(m_current - 1);
}

void CChanwizard::Next() {
    CSheetPage* page = CurrentPage();
    // Next does nothing on the last page, or when the page refuses to be left.
    if (!page || m_current + 1 >= PageTotal() || !page->OnWizardNext()) return;
    SetCurrentPage(m_current + 1);
}

void CChanwizard::Finish() {
    CSheetPage* page = CurrentPage();
    if (!page || !page->OnWizardFinish()) return;
    // Every channel page is applied, including pages that were never shown.
    ApplyAllPages();
    accept();
}

void CChanwizard::Ok() {
    if (CSheetPage* current = CurrentPage(); current && !current->OnKillActive()) return;
    // Every page that was shown checks and applies its entries; an invalid
    // one is brought to the front and the sheet stays.
    for (int i = 0; i < PageTotal(); ++i) {
        CSheetPage* page = m_pages[size_t(i)];
        auto* channel = dynamic_cast<InConfigure*>(page);
        // A channel page that was never shown has no entries to check and is skipped.
        if (channel && !channel->initialised()) continue;
        if (!page->OnApply()) {
            SetCurrentPage(i);
            return;
        }
    }
    accept();
}

} // namespace tq
