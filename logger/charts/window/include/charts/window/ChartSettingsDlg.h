#pragma once
// The modal "Chart Settings" dialog: the three channels of a chart table and
// the bins of its two axes. Channel choices change the table at once; the
// bins when OK passes the checks.

#include "charts/window/ChartGridLayout.h"

#include <QDialog>

#include <map>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tq {

class CChartTable;
class CLogDocument;

class CChartSettingsDlg : public QDialog {
public:
    // table: the table to set up, or null to make a fresh one for the
    // document (taken by TakeTable after OK).
    CChartSettingsDlg(CLogDocument& doc, CChartTable* table, uint32_t sessionBit, QWidget* parent);
    ~CChartSettingsDlg() override;

    CChartTable& Table() { return *m_table; }
    std::unique_ptr<CChartTable> TakeTable() { return std::move(m_owned); }
    QComboBox* Combo(int id) const;   // 1208, 1209, 1210
    QLineEdit* Edit(int id) const;    // 1000-1003, 1309, 1310
    QLabel* Unit(int id) const;       // 1173, 1174
    void OnChannelChosen(int which);  // 0 horizontal, 1 vertical, 2 value
    void accept() override;           // the checks; stays open on a failure
    bool ChannelChanged() const { return m_channelChanged; }

private:
    void FillAxisFields(int which);

    CLogDocument& m_doc;
    CChartTable* m_table;
    std::unique_ptr<CChartTable> m_owned;
    std::map<int, QComboBox*> m_combos;
    std::map<int, QLineEdit*> m_edits;
    std::map<int, QLabel*> m_units;
    bool m_channelChanged = false;
};

} // namespace tq
