#pragma once
// "Configure Input": the page on which the user sets one channel's name,
// unit, voltage-to-value mapping, colour and, for chain devices, the
// accessory, input mode and range. It runs as a modal dialog (OK, Cancel)
// or as a page of the channel configuration wizard, and always edits a
// working copy: only an apply takes it into the document.

#include "document/Channel.h"
#include "document/LogDocument.h"
#include "znx/records.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPixmap>

#include <functional>
#include <memory>
#include <string>

class QButtonGroup;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;

namespace tq {

class CChanwizard;
class CUnitConversionLibrary;
class InConfigure;

// The catalogue's icon of a device type or accessory; null when it has none.
QPixmap TypeIconPixmap(uint8_t code);

// What the page borrows from the rest of the program. Empty hooks grey
// their buttons.
struct InputPageHooks {
    // "Custom Lookup Table": edits the working copy's table, its voltage
    // cells offering the live input through `live`; true when it changed.
    std::function<bool(CChannel& work, const CChannel& stored, bool liveValues, const InputPageHooks& live,
                       QWidget* parent)>
        editLookupTable;
    // The colour button: picks the working copy's colour; true when it changed.
    std::function<bool(CLogDocument& doc, int index, CChannel& work, QWidget* parent)> pickColor;
    // The latest live frame, null when there is none.
    std::function<const znx::SampleFrame*()> liveFrame;
    // Whether the chain is online (live voltages are offered only then).
    std::function<bool()> chainOnline;
    // A modal apply changed a channel (the dashboard rebuilds its channel menus).
    std::function<void()> inputChanged;
    // Units of the unit list and their conversions; null lists the current unit only.
    CUnitConversionLibrary* units = nullptr;
};

// A page of the channel configuration sheet. The sheet tells it when it is
// shown, left and applied; each answer false keeps the user on the page.
class CSheetPage : public QDialog {
public:
    using QDialog::QDialog;
    virtual void OnSetActive() {}
    virtual bool OnKillActive() { return true; }
    virtual bool OnApply() { return true; }
    // Wizard buttons: false refuses.
    virtual bool OnWizardNext() { return OnKillActive(); }
    virtual bool OnWizardFinish() { return OnKillActive(); }
    QString pageTitle;
    CChanwizard* sheet = nullptr;
};

// The voltage fields: their menu can put in the input's present voltage.
class CInputVoltsEdit : public QLineEdit {
public:
    explicit CInputVoltsEdit(QWidget* parent = nullptr) : QLineEdit(parent) {}
    void SetSource(bool liveValues, const CChannel* channel, const InputPageHooks* hooks) {
        m_live = liveValues;
        m_channel = channel;
        m_hooks = hooks;
    }
    // The field's own menu, or null when the standard edit menu applies
    // (no live values, or no live frame).
    QMenu* CreateVoltsMenu();
    // "Set to current input voltage": false when the live slot has no fresh reading.
    bool SetToCurrentInputVoltage();

protected:
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    bool LiveOffered() const;
    bool m_live = false;
    const CChannel* m_channel = nullptr;
    const InputPageHooks* m_hooks = nullptr;
};

// The unit list: its drop-down first takes what was typed.
class CUnitCombo : public QComboBox {
public:
    using QComboBox::QComboBox;
    std::function<void()> beforePopup;
    void showPopup() override {
        if (beforePopup) beforePopup();
        QComboBox::showPopup();
    }
};

class InConfigure : public CSheetPage {
public:
    // The third argument is not used; it is kept for the callers that pass one.
    InConfigure(CLogDocument* doc, int index, int unused = 0, QWidget* parent = nullptr);
    ~InConfigure() override;

    // Set by the creator before the page is shown.
    bool liveValues = false;
    bool wizardMode = false;
    bool lastPage = false;
    bool reapplyConversion = false;
    InputPageHooks hooks;

    // Fills the controls from the working copy; runs once, when first shown.
    void OnInitDialog();
    bool initialised() const { return m_initialised; }

    // 1 when the working copy differed and went into the document.
    int ApplyChanges();
    bool ValidateName(bool store);
    bool ValidateUnit(bool store);
    bool ValidateRange(bool store);
    bool ValidateAll(bool store) { return ValidateName(store) && ValidateUnit(store) && ValidateRange(store); }
    // In wizard mode: checks the entries at once and tells the sheet whether the page changed.
    void NotifyChanged();
    void OnUnitChanged();
    // The accessory, mode or range list's item was chosen.
    void OnAccessoryChosen(int item);
    void OnModeChosen(int item);
    void OnRangeChosen(int item);
    // The catalogue's conversion of the chosen mode and range; nonzero when it has none.
    int ApplyInputConversion();
    void FillInputTypeLists();

    // The sheet.
    void OnSetActive() override;
    bool OnKillActive() override { return ValidateAll(false); }
    bool OnApply() override;
    bool OnWizardNext() override { return ValidateAll(true); }
    bool OnWizardFinish() override { return ValidateAll(true); }
    // Modal OK.
    void accept() override;

    CChannel& work() { return *m_work; }
    const CChannel& work() const { return *m_work; }
    CLogDocument* document() const { return m_doc; }
    int index() const { return m_index; }
    int changed() const { return m_changed; }
    bool reportedChanged() const { return m_reportedChanged; }

    // Controls, by their dialog ids.
    QLineEdit* nameEdit() const { return m_name; }
    CUnitCombo* unitCombo() const { return m_unit; }
    QLineEdit* lowValue() const { return m_lowValue; }
    QLineEdit* highValue() const { return m_highValue; }
    CInputVoltsEdit* lowVolts() const { return m_lowVolts; }
    CInputVoltsEdit* highVolts() const { return m_highVolts; }
    QRadioButton* expandRadio() const { return m_expand; }
    QRadioButton* limitRadio() const { return m_limit; }
    QPushButton* invertButton() const { return m_invert; }
    QPushButton* lookupButton() const { return m_lookup; }
    QPushButton* deleteTableButton() const { return m_deleteTable; }
    QPushButton* calculatorButton() const { return m_calculator; }
    QPushButton* colorButton() const { return m_color; }
    QComboBox* accessoryList() const { return m_accessory; }
    QComboBox* modeList() const { return m_mode; }
    QComboBox* rangeList() const { return m_range; }
    QPushButton* okButton() const { return m_ok; }
    QPushButton* cancelButton() const { return m_cancel; }

    // The commands of the page's buttons.
    void InvertScale();
    void DeleteTable();
    void EditLookupTable();
    void PickColor();
    void OpenConversionCalculator();

protected:
    void showEvent(QShowEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void BuildControls();
    void FillUnitList();
    void SetUnitText(const std::string& unit);
    void ShowRange();
    void ShowVolts();
    void UpdateSwatch();
    void UpdateControlStates();
    void ReadPendingValues();
    // One of the three lists' items was chosen: the channel takes it, then the conversion.
    void OnTypeChosen(QComboBox* list, int item, void (*choose)(CChannel&, uint8_t));
    void OnValueEdited(bool low);
    void ShowError(int id) const;
    float ReadField(QLineEdit* e) const;
    // The number of a value or voltage field: the channel's own while the
    // field holds the text the page wrote for it.
    float FieldOrOwn(QLineEdit* e, const QString& written, float own) const;
    void SetFieldText(QLineEdit* e, const std::string& text);

    CLogDocument* m_doc;
    int m_index;
    std::unique_ptr<CChannel> m_work;
    int m_changed = 0;
    // The texts the page last wrote into the value and voltage fields.
    struct WrittenTexts {
        QString lowValue, highValue, lowVolts, highVolts;
    } m_written;
    bool m_lowEdited = false;
    bool m_highEdited = false;
    bool m_unitTyped = true;
    bool m_ready = false;
    bool m_reportedChanged = false;
    bool m_initialised = false;
    QPixmap m_deviceIcon;
    QPixmap m_accessoryIcon;

    QLineEdit* m_name = nullptr;
    CUnitCombo* m_unit = nullptr;
    QLabel* m_unitLow = nullptr;
    QLabel* m_unitHigh = nullptr;
    QLineEdit* m_lowValue = nullptr;
    QLineEdit* m_highValue = nullptr;
    CInputVoltsEdit* m_lowVolts = nullptr;
    CInputVoltsEdit* m_highVolts = nullptr;
    QRadioButton* m_expand = nullptr;
    QRadioButton* m_limit = nullptr;
    QPushButton* m_invert = nullptr;
    QPushButton* m_lookup = nullptr;
    QPushButton* m_deleteTable = nullptr;
    QPushButton* m_calculator = nullptr;
    QPushButton* m_color = nullptr;
    QWidget* m_deviceIconFrame = nullptr;
    QWidget* m_accessoryIconFrame = nullptr;
    QLabel* m_deviceName = nullptr;
    QLabel* m_deviceKind = nullptr;
    QLabel* m_channelNumber = nullptr;
    QComboBox* m_accessory = nullptr;
    QLabel* m_accessoryLabel = nullptr;
    QComboBox* m_mode = nullptr;
    QLabel* m_modeLabel = nullptr;
    QComboBox* m_range = nullptr;
    QLabel* m_rangeLabel = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    std::vector<QWidget*> m_interpretation; // hidden for a bit channel
};

// "Conversion Calculator": a value of the page's unit to its voltage on the
// page's two points, or back. Stays open over the page.
class CConversionCalcDlg : public QDialog {
public:
    explicit CConversionCalcDlg(InConfigure& page);
    // "Calculate": false when nothing was calculated.
    bool Calculate();
    QLineEdit* valueEdit() const { return m_value; }
    QLineEdit* voltsEdit() const { return m_volts; }
    bool valueToVolts() const { return m_toVolts; }

private:
    InConfigure& m_page;
    QLineEdit* m_value;
    QLineEdit* m_volts;
    bool m_toVolts = true;
};

} // namespace tq
