/*
 * Holds its GaugeSetupModel by value and reaches it through Model(); the public accessors return
 * the individual controls the dialog keeps as fields, so their state can be read and driven from
 * outside. Fixed-size arrays hold the three style cells, the three mark-type radio buttons and the
 * two light-rule radio buttons.
 */
#pragma once
// "Gauge setup": the window over a GaugeSetupModel. It shows the model's
// state and hands every click and edit to it.

#include <QDialog>
#include <array>

#include "dashboard/GaugeSetup.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class QToolButton;

namespace tq::dash {

class CGaugeSetupDlg : public QDialog {
public:
    static constexpr int kDialogId = 224;
    CGaugeSetupDlg(GaugeChannelSource* doc, CGaugeSet* set, bool edit, QWidget* parent = nullptr);

    GaugeSetupModel& Model() { return m_model; }
    // A click on the visible style cell 0-2.
    void ClickStyleCell(int cell);
    void ChooseChannel(int index);
    void accept() override;

    QComboBox* ChannelList() const { return m_channels; }
    QComboBox* SecondList() const { return m_second; }
    QPushButton* OkButton() const { return m_ok; }
    QCheckBox* BarFromZeroBox() const { return m_barFromZero; }
    QLineEdit* MarkEdit() const { return m_markEdit; }
    QLineEdit* RedlineEdit() const { return m_redlineEdit; }
    // Returns m_secondMarkEdit, the same edit that holds a polar gauge's horizontal-channel mark.
    QLineEdit* ThresholdEdit() const { return m_secondMarkEdit; }
    // A polar gauge's horizontal channel: its mark (the light's threshold edit) and redline end.
    QLineEdit* SecondRedlineEdit() const { return m_secondRedlineEdit; }
    // `type` indexes m_markRadio directly, so only 0, 1 and 2 are in range.
    QRadioButton* MarkRadio(int type) const { return m_markRadio[size_t(type)]; }
    // Rules are numbered from 1: rule 1 gives m_ruleRadio[0] and rule 2 gives m_ruleRadio[1]. Any
    // other rule falls outside the two-element array.
    QRadioButton* LightRuleRadio(int rule) const { return m_ruleRadio[size_t(rule - 1)]; }
    QCheckBox* BlinkBox() const { return m_blink; }
    QPushButton* LightColourButton() const { return m_colour; }
    QLabel* ChannelCaption() const { return m_caption; }

private:
    void Refresh();
    void RefreshList();
    void RefreshMarks();
    void OnMarkType(int type);

    // Owned by the dialog, so a reference from Model() lives only as long as the dialog does.
    GaugeSetupModel m_model;
    std::array<QToolButton*, 3> m_cells{};
    QScrollBar* m_scroll = nullptr;
    QLabel* m_caption = nullptr;
    QComboBox* m_channels = nullptr;
    QLabel* m_secondCaption = nullptr;
    QComboBox* m_second = nullptr;
    std::array<QRadioButton*, 3> m_markRadio{};
    QLineEdit* m_markEdit = nullptr;
    QLineEdit* m_redlineEdit = nullptr;
    QLabel* m_unit1 = nullptr;
    QLabel* m_unit2 = nullptr;
    QLabel* m_to = nullptr;
    QLabel* m_name1 = nullptr;
    QLabel* m_name2 = nullptr;
    QLineEdit* m_secondMarkEdit = nullptr;
    QLineEdit* m_secondRedlineEdit = nullptr;
    QLabel* m_unit3 = nullptr;
    QLabel* m_to2 = nullptr;
    QLabel* m_unit4 = nullptr;
    QCheckBox* m_barFromZero = nullptr;
    std::array<QRadioButton*, 2> m_ruleRadio{};
    QCheckBox* m_blink = nullptr;
    QPushButton* m_colour = nullptr;
    QPushButton* m_ok = nullptr;
    bool m_filling = false;
};

} // namespace tq::dash
