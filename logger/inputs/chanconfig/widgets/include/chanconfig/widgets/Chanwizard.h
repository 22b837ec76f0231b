#pragma once
// The channel configuration sheet: tabbed, or a wizard with Back, Next and
// Finish. A document with chain channels starts with a picture of the
// chain's devices; clicking one puts a Configure Input page per input of
// that device behind it. A single meter's document starts with the page on
// which the accessory at the meter's auxiliary input is chosen, followed by
// up to six channel pages.

#include "chanconfig/WizardModel.h"
#include "chanconfig/widgets/InConfigure.h"

#include <QDialog>
#include <QPixmap>

#include <memory>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollBar;
class QStackedWidget;
class QTabBar;

namespace tq {

class CChanwizard;

// The chain picture: one 48-pixel cell per device, scrolled by the bar below it.
class CChainPicture : public QWidget {
public:
    CChainPicture(ChainDevicesModel& model, QWidget* parent);
    std::function<void()> deviceChosen; // a click selected another device
    QSize sizeHint() const override { return {6 * ChainDevicesModel::kCellWidth + 40, 100}; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    ChainDevicesModel& m_model;
    std::vector<QPixmap> m_icons;
};

// "Configure Channels": the chain's devices.
class CZNXWizard : public CSheetPage {
public:
    CZNXWizard(CLogDocument* doc, const std::string& presetList, QWidget* parent = nullptr);
    ChainDevicesModel& model() { return m_model; }
    CChainPicture* picture() const { return m_picture; }
    QScrollBar* scrollBar() const { return m_scroll; }
    QCheckBox* dontShowBox() const { return m_dontShow; }
    QLabel* hint() const { return m_hint; }
    void OnSetActive() override;

private:
    ChainDevicesModel m_model;
    CChainPicture* m_picture;
    QScrollBar* m_scroll;
    QLabel* m_hint;
    QCheckBox* m_dontShow;
};

// "Configure VQ-1 Channels": the accessory at the meter's auxiliary input.
class CVQ1Wizard : public CSheetPage {
public:
    explicit CVQ1Wizard(CLogDocument* doc, QWidget* parent = nullptr);
    void OnSetActive() override;
    bool OnKillActive() override;
    bool OnWizardNext() override { return OnKillActive(); }
    void OnAccessoryChosen(int item);
    QComboBox* accessoryList() const { return m_accessory; }
    QCheckBox* dontShowBox() const { return m_dontShow; }
    uint8_t accessory() const { return m_accessoryId; }

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void FillAccessories();
    uint8_t m_deviceType = 0;
    std::string m_deviceName;
    uint8_t m_accessoryId = 255;
    uint8_t m_modeRange = 0;
    bool m_changed = false;
    QPixmap m_deviceIcon;
    QPixmap m_accessoryIcon;
    QWidget* m_deviceFrame;
    QWidget* m_accessoryFrame;
    QComboBox* m_accessory;
    QCheckBox* m_dontShow;
};

class CChanwizard : public QDialog {
public:
    // deviceList: names of devices that need configuring, joined with ","
    // (empty: none); captionId: the sheet's caption (37025 becomes 37024
    // for a single meter).
    CChanwizard(const std::string& deviceList, CLogDocument* doc, bool wizardStyle, int captionId,
                QWidget* parent = nullptr);
    ~CChanwizard() override;

    // Given to every channel page, now and later.
    void SetHooks(const InputPageHooks& hooks);

    bool dontShow() const { return m_dontShow; }
    bool wizardStyle() const { return m_wizardStyle; }
    // Channel pages in use.
    int pageCount() const { return int(m_channelPages.size()); }
    InConfigure* channelPage(int i) const { return m_channelPages[size_t(i)]; }
    CZNXWizard* chainPage() const { return m_chainPage; }
    CVQ1Wizard* meterPage() const { return m_meterPage; }
    // Every page in sheet order, the shown one among them.
    int PageTotal() const;
    CSheetPage* Page(int i) const;
    CSheetPage* CurrentPage() const;
    bool SetCurrentPage(int i);

    // The wizard's buttons and the tabbed sheet's OK.
    QPushButton* backButton() const { return m_back; }
    QPushButton* nextButton() const { return m_next; }
    QPushButton* finishButton() const { return m_finish; }
    QPushButton* okButton() const { return m_ok; }
    QTabBar* tabs() const { return m_tabs; }
    void Back();
    void Next();
    void Finish();
    void Ok();

    void ApplyAllPages();
    void ApplyDeviceChanges();
    void RebuildChannelPages();
    void SaveDontShowFlag(bool value);
    void LoadDontShowFlag();

private:
    void AddChannelPages();
    void AddDevicePages(const std::string& list);
    void AddPage(CSheetPage* page);
    InConfigure* MakeChannelPage(int slot);
    void UpdateButtons();
    const char* DontShowSetting() const;

    CLogDocument* m_doc;
    bool m_wizardStyle;
    bool m_dontShow = false;
    InputPageHooks m_hooks;
    std::vector<InConfigure*> m_channelPages;
    CZNXWizard* m_chainPage = nullptr;
    CVQ1Wizard* m_meterPage = nullptr;
    std::vector<CSheetPage*> m_pages;
    QTabBar* m_tabs;
    QStackedWidget* m_stack;
    QPushButton* m_back;
    QPushButton* m_next;
    QPushButton* m_finish;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    int m_current = -1;
    bool m_arrangingTabs = false;
};

} // namespace tq
