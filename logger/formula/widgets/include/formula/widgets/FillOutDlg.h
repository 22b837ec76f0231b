#pragma once
// "Please fill out": answers one batch (up to ten) of a formula's prompts.

#include "formula/FillOutItem.h"
#include "formula/FormulaHosts.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace tq {

class CLogDocument;

class CFillOutDlg : public QDialog {
public:
    static constexpr int kRows = 10;

    CFillOutDlg(std::vector<FillOutItem> items, CLogDocument* document, IFormulaChart* chart, bool chartMode,
                QWidget* parent = nullptr);
    // Answers (and, for channel items, the slot or -1) after Accepted.
    const std::vector<FillOutItem>& items() const { return m_items; }

    void accept() override;

private:
    std::vector<FillOutItem> m_items;
    CLogDocument* m_document;
    IFormulaChart* m_chart;
    bool m_chartMode;
    QLabel* m_labels[kRows];
    QLineEdit* m_edits[kRows];
    QComboBox* m_combos[kRows];
};

// The prompter the program installs: shows CFillOutDlg for every batch.
class FillOutDlgPrompter : public IFillOutPrompter {
public:
    explicit FillOutDlgPrompter(QWidget* parent = nullptr) : m_parent(parent) {}
    bool Ask(std::vector<FillOutItem>& batch, CLogDocument* document, IFormulaChart* chart, bool chartMode) override;

private:
    QWidget* m_parent;
};

// Chart statistics, then the user charts; selects the item equal to name.
void FillChartVariableCombo(IFormulaChart* chart, QComboBox* combo, const QString& name);

} // namespace tq
