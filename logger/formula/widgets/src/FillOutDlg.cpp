/*
 * Asks the user for the values a formula's prompts need, with one row per item up to kRows.
 * Numeric items get a line edit. Channel items get an editable combo box of channels, or of chart
 * statistics in chart mode. accept checks the used rows in order and writes value and answer into
 * the dialog's copies of the items, staying open on the first bad row. The prompter runs the
 * dialog modally and copies the items back into the caller's batch only on OK.
 */
#include "formula/widgets/FillOutDlg.h"

#include "document/ChannelMenus.h"
#include "document/LogDocument.h"
#include "formula/FormulaMessages.h"
#include "formula/FormulaText.h"
#include "formula/widgets/TextCodec.h"
#include "platform/MessageSink.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace tq {

namespace {
// Per-row numbers used only to build the widgets' object names, one entry per row.
const int kLabelIds[CFillOutDlg::kRows] = {1210, 1211, 1212, 1213, 1214, 1215, 1216, 1217, 1218, 1219};
const int kComboIds[CFillOutDlg::kRows] = {1208, 1209, 1220, 1221, 1222, 1223, 1224, 1225, 1226, 1227};
} // namespace

// Five built-in statistics come first with data 0-4. Each non-empty user chart name follows with
// data 5 plus its index, so empty names leave gaps. Example: names {"A", "", "B"} add A as 5 and B
// as 7.
void FillChartVariableCombo(IFormulaChart* chart, QComboBox* combo, const QString& name) {
    combo->clear();
    const char* stats[] = {"chart_avrg", "chart_stddev", "chart_min", "chart_max", "chart_num"};
    for (int i = 0; i < 5; ++i) combo->addItem(stats[i], i);
    if (chart) {
        const auto names = chart->UserChartNames();
        for (size_t i = 0; i < names.size(); ++i)
            if (!names[i].empty()) combo->addItem(FormulaToEdit(names[i]), int(5 + i));
    }
    // A case-insensitive exact match. No match gives -1, which leaves nothing selected so the
    // caller can show its own text.
    const int at = combo->findText(name, Qt::MatchFixedString);
    combo->setCurrentIndex(at);
}

CFillOutDlg::CFillOutDlg(std::vector<FillOutItem> items, CLogDocument* document, IFormulaChart* chart, bool chartMode,
                         QWidget* parent)
    : QDialog(parent), m_items(std::move(items)), m_document(document), m_chart(chart), m_chartMode(chartMode) {
    // Items beyond kRows are dropped and get no row.
    if (m_items.size() > size_t(kRows)) m_items.resize(kRows);
    setObjectName("dialog214");
    setWindowTitle("Please fill out");
    auto* outer = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    outer->addLayout(grid);
    for (int r = 0; r < kRows; ++r) {
        m_labels[r] = new QLabel(this);
        m_labels[r]->setObjectName(QString("static%1").arg(kLabelIds[r]));
        m_edits[r] = new QLineEdit(this);
        m_edits[r]->setObjectName(QString("edit%1").arg(1000 + r));
        m_combos[r] = new QComboBox(this);
        m_combos[r]->setObjectName(QString("combo%1").arg(kComboIds[r]));
        m_combos[r]->setEditable(true);
        m_combos[r]->setInsertPolicy(QComboBox::NoInsert);
        grid->addWidget(m_labels[r], r, 0);
        // The combo box takes the edit's place for a channel item.
        grid->addWidget(m_edits[r], r, 1);
        // Both widgets share the cell, and the one this row does not need is hidden below.
        grid->addWidget(m_combos[r], r, 1);
        const bool used = size_t(r) < m_items.size();
        // Unused rows are created too but hidden, and accept never visits them.
        if (!used) {
            m_labels[r]->hide();
            m_edits[r]->hide();
            m_combos[r]->hide();
            continue;
        }
        const FillOutItem& item = m_items[size_t(r)];
        m_labels[r]->setText(FormulaToEdit(item.label));
        if (item.channelItem) {
            m_edits[r]->hide();
            // The default text is preselected, or the variable name when there is no default.
            const std::string& select = item.defaultText.empty() ? item.variable : item.defaultText;
            if (m_chartMode) {
                FillChartVariableCombo(m_chart, m_combos[r], FormulaToEdit(select));
            } else if (m_document) {
                FillChannelCombo(*m_document, m_combos[r], select.c_str(), kAnalogThenBit);
            }
            // When nothing in the list matched, the default text is shown as typed text instead.
            if (m_combos[r]->currentIndex() < 0) m_combos[r]->setEditText(FormulaToEdit(item.defaultText));
        } else {
            m_combos[r]->hide();
            m_edits[r]->setText(FormulaToEdit(item.defaultText));
        }
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CFillOutDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CFillOutDlg::reject);
    outer->addWidget(buttons);
    // Without fixed row heights the window ends just below the last used row.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

void CFillOutDlg::accept() {
    for (size_t r = 0; r < m_items.size(); ++r) {
        FillOutItem& item = m_items[r];
        // Holds the number parsed from the text. It stays 0 for channel items.
        float number = 0;
        if (item.channelItem) {
            const std::string text = FormulaFromEdit(m_combos[r]->currentText());
            if (!m_chartMode) {
                // Outside chart mode, value becomes the channel index found by the trimmed name,
                // or -1. The row passes if the name matches or the text reads as a number; a typed
                // number passes with value still -1. A failure only returns focus to the combo,
                // with no message.
                const int slot = m_document ? m_document->FindChannelIndexByName(TrimBlanks(text), kAnalogThenBit) : -1;
                item.value = float(slot);
                if (slot < 0 && !ScanFloat(text, &number)) {
                    m_combos[r]->setFocus();
                    return;
                }
            }
            // Answers are cut to 255 bytes.
            item.answer = text.substr(0, 255);
        } else {
            const std::string text = FormulaFromEdit(m_edits[r]->text());
            // Blank text shows a message. Text that is not a number only refocuses and selects the
            // field.
            if (TrimBlanks(text).empty()) {
                ShowMessage(kStrItemNeedsFillingOut);
                m_edits[r]->setFocus();
                return;
            }
            if (!ScanFloat(text, &number)) {
                m_edits[r]->setFocus();
                m_edits[r]->selectAll();
                return;
            }
            item.value = number;
            item.answer = text.substr(0, 255);
        }
    }
    // Reached only when every used row passed. Rows checked before a failing row already hold
    // their new values.
    QDialog::accept();
}

bool FillOutDlgPrompter::Ask(std::vector<FillOutItem>& batch, CLogDocument* document, IFormulaChart* chart,
                             bool chartMode) {
    // The dialog works on a copy, so Cancel or closing the window leaves batch unchanged.
    CFillOutDlg dlg(batch, document, chart, chartMode, m_parent);
    if (dlg.exec() != QDialog::Accepted) return false;
    batch = dlg.items();
    return true;
}

} // namespace tq
