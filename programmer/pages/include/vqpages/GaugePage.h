#pragma once
// The pattern every gauge configuration page follows: the page edits its
// gauge's image store directly (so the pages of one gauge see each other's
// changes at once), enables "Program" at the first change, writes the whole
// image with 'C' on "Program", and when left with unprogrammed changes asks
// whether to program them; No reads the image again from the gauge.

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "vqpages/PropertySheet.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace vq {

class ImageStore;

constexpr int kIdProgram = 1375;
constexpr int kIdSetToDefaults = 1398;
constexpr int kMsgSettingsChanged = 1249;
// Needle ranges: four words shown left to right in these boxes.
constexpr int kNeedleIds[4] = {1401, 1405, 1406, 1402};
extern const char* const kNeedleNames[4];

// The entries of a list from a table of texts.
template <size_t N>
QStringList ListTexts(const char* const (&texts)[N]) {
    QStringList list;
    for (const char* text : texts) list << text;
    return list;
}

// 'C' with `bytes` (the store's length) in place of the store: refused when
// the store was never read whole; the store takes the bytes once the device
// acknowledged them.
bool WriteIntoStore(ImageStore& store, const uint8_t* bytes);
// "Can't access device".
void ShowAccessFailure();

class GaugePage : public CPropertyPage {
public:
    // Direct: the page edits the store. WorkingCopy: it edits a copy taken at
    // activation that goes to the store only when the gauge took it; leaving
    // with No just drops the copy.
    enum class Editing { Direct, WorkingCopy };

    GaugePage(const QString& caption, ImageStore& store, Editing editing = Editing::Direct);

    bool OnSetActive() override;
    bool OnKillActive() override;
    // An edit box was typed into, or a list whose value is taken on reading.
    void OnEditChange();
    // Reads the page into the image and writes the image; false (after the
    // message) when the gauge did not take it: the page stays modified.
    bool OnProgram();
    void OnSetToDefaults();

    bool Modified() const { return m_modified; }
    QWidget* Control(int id) const;
    template <class T> T* ControlAs(int id) const { return static_cast<T*>(Control(id)); }

protected:
    // Image fields into the controls, and back with the field's rules.
    virtual void FillControls() = 0;
    virtual void ReadControls() = 0;
    // Only the fields the page owns.
    virtual void WriteDefaults() = 0;

    // Ends every handler that changed something.
    void MarkModified();
    // A pair of buttons for a byte of 1 or 0: stored at once, no refill.
    void StoreButtonPair(int offset, int value, int idFor1, int idFor0);
    // "Enable" of an alarm word: read, set bit 15 from the box, refill.
    void OnEnableAlarm(int wordOffset, int boxId);

    // The bytes the page edits: the store, or the working copy.
    uint8_t* Image();
    int Byte(int offset);
    void SetByte(int offset, int value);
    int Word(int offset);
    void SetWord(int offset, int value);
    // The alarm word's threshold with bit 15 from the box.
    void SetAlarm(int offset, int threshold, int boxId);

    // Building the page: groups in a grid; controls registered by id.
    QGroupBox* AddGroup(const QString& title, int row, int column, int rowSpan = 1, int columnSpan = 1);
    QGridLayout* GroupGrid(QGroupBox* group);
    QLineEdit* AddEdit(QGroupBox* group, int id, const QString& label, int row, int column = 0);
    QRadioButton* AddRadio(QGroupBox* group, int id, const QString& text, int row, int column,
                           std::function<void()> onClick);
    QCheckBox* AddCheck(QGroupBox* group, int id, const QString& text, int row, int column,
                        std::function<void(bool)> onClick);
    QComboBox* AddList(QGroupBox* group, int id, const QString& label, const QStringList& items, int row,
                       std::function<void(int)> onSelect);
    QLabel* AddLabel(QGroupBox* group, int id, const QString& text, int row, int column, int columnSpan = 1);
    // A text control whose text changes keeps the width of the longest, so
    // that no change of unit moves or widens the page.
    void KeepWidthFor(int id, const QStringList& texts);
    // A label that shows one of `texts` by the page's unit: it holds the
    // first from the start and the room of the longest, so the page is sized
    // with its text before the sheet first shows.
    QLabel* AddUnitLabel(QGroupBox* group, int id, const QStringList& texts, int row, int column, int columnSpan = 1);
    // "Green Min." to "Red Max." in rows from `row` on.
    void AddNeedleEdits(QGroupBox* group, int row = 0);
    void Register(int id, QWidget* widget) { m_controls[id] = widget; }

    // Control values.
    std::string EditText(int id) const;
    double EditNumber(int id) const;
    void SetEditText(int id, const std::string& text);
    void SetChecked(int id, bool on);
    bool Checked(int id) const;
    void SetSelection(int id, int index);
    int Selection(int id) const;
    void SetLabel(int id, const QString& text);

private:
    ImageStore& m_store;
    Editing m_editing;
    std::vector<uint8_t> m_copy;
    bool m_modified = false;
    QGridLayout* m_body = nullptr;
    std::map<int, QWidget*> m_controls;
};

} // namespace vq
