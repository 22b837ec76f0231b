/*
 * Dialog that edits a chart table's two axes (channel, from, to and step count) and its value
 * channel. When no table is given, it creates and owns one for the session bit. Controls are kept
 * in maps keyed by numeric ids. For axis which, entries which*3, which*3+1 and which*3+2 of
 * kFieldIds are the from, to and steps edits. Choosing a channel changes the table at once and
 * refills that axis's fields. OK checks and applies the typed fields through ApplyAxisFields and
 * stays open on a bad field.
 */
#include "charts/window/ChartSettingsDlg.h"

#include "charts/table/ChartTable.h"
#include "document/Channel.h"
#include "document/ChannelMenus.h"
#include "document/LogDocument.h"
#include "platform/CNumber.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace tq {

namespace {
// Horizontal from, to and steps come first, then vertical from, to and steps.
constexpr int kFieldIds[6] = {1000, 1001, 1309, 1002, 1003, 1310};
// The third id is the value-channel combo.
constexpr int kComboIds[3] = {1208, 1209, 1210};
constexpr int kUnitIds[2] = {1173, 1174};
} // namespace

CChartSettingsDlg::CChartSettingsDlg(CLogDocument& doc, CChartTable* table, uint32_t sessionBit, QWidget* parent)
    : QDialog(parent), m_doc(doc), m_table(table) {
    setWindowTitle(QStringLiteral("Chart Settings"));
    if (!m_table) {
        // The owned table lives as long as the dialog. m_table points at either the caller's table
        // or this one.
        m_owned = std::make_unique<CChartTable>(sessionBit, &doc, nullptr);
        m_table = m_owned.get();
    }
    auto* layout = new QVBoxLayout(this);
    const char* titles[2] = {"Horizontal Axis", "Vertical Axis"};
    for (int which = 0; which < 2; ++which) {
        auto* group = new QGroupBox(QString::fromLatin1(titles[which]), this);
        auto* g = new QGridLayout(group);
        m_combos[kComboIds[which]] = new QComboBox(group);
        g->addWidget(m_combos[kComboIds[which]], 0, 0, 1, 4);
        g->addWidget(new QLabel(QStringLiteral("From"), group), 1, 0);
        m_edits[kFieldIds[which * 3]] = new QLineEdit(group);
        g->addWidget(m_edits[kFieldIds[which * 3]], 1, 1);
        g->addWidget(new QLabel(QStringLiteral("to"), group), 1, 2);
        m_edits[kFieldIds[which * 3 + 1]] = new QLineEdit(group);
        g->addWidget(m_edits[kFieldIds[which * 3 + 1]], 1, 3);
        m_units[kUnitIds[which]] = new QLabel(group);
        g->addWidget(m_units[kUnitIds[which]], 1, 4);
        g->addWidget(new QLabel(QStringLiteral("Number of steps"), group), 2, 0);
        m_edits[kFieldIds[which * 3 + 2]] = new QLineEdit(group);
        g->addWidget(m_edits[kFieldIds[which * 3 + 2]], 2, 1);
        g->addWidget(new QLabel(QStringLiteral("(max 128)"), group), 2, 2);
        layout->addWidget(group);
    }
    auto* content = new QGroupBox(QStringLiteral("Chart Content"), this);
    auto* cl = new QVBoxLayout(content);
    // This is the same entry as kComboIds[2], which the loop below fills and connects.
    m_combos[1210] = new QComboBox(content);
    cl->addWidget(m_combos[1210]);
    layout->addWidget(content);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &CChartSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    FillAxisFields(kHorizontalAxis);
    FillAxisFields(kVerticalAxis);
    // Index 0 is the horizontal axis, 1 the vertical axis and 2 the value channel. Each combo
    // starts on the current channel's name, or on an empty name when there is no channel.
    for (int which = 0; which < 3; ++which) {
        const CChannel* c = which < 2 ? m_table->AxisChannel(which) : m_table->ValueChannel();
        const std::string name = c ? c->name : std::string();
        FillChannelCombo(doc, m_combos[kComboIds[which]], name.c_str(), 0);
        connect(m_combos[kComboIds[which]], QOverload<int>::of(&QComboBox::activated), this,
                [this, which](int) { OnChannelChosen(which); });
    }
}

CChartSettingsDlg::~CChartSettingsDlg() = default;

QComboBox* CChartSettingsDlg::Combo(int id) const {
    const auto it = m_combos.find(id);
    return it == m_combos.end() ? nullptr : it->second;
}
QLineEdit* CChartSettingsDlg::Edit(int id) const {
    const auto it = m_edits.find(id);
    return it == m_edits.end() ? nullptr : it->second;
}
QLabel* CChartSettingsDlg::Unit(int id) const {
    const auto it = m_units.find(id);
    return it == m_units.end() ? nullptr : it->second;
}

void CChartSettingsDlg::FillAxisFields(int which) {
    const ChartAxis& axis = m_table->Axis(which);
    const CChannel* c = m_table->AxisChannel(which);
    // Decimals are clamped to 0..15 for the %.*f precision.
    const int d = std::clamp(axis.decimals, 0, 15);
    m_units[kUnitIds[which]]->setText(FromCp1252(c ? c->unit : std::string()));
    // "From" and "to" show the first and last bin centres. A binCount of 0 or less gives n = 1, so
    // both read centres[0].
    const int n = std::max(1, axis.binCount);
    m_edits[kFieldIds[which * 3]]->setText(QString::fromStdString(FormatC("%.*f", d, double(axis.centres[0]))));
    m_edits[kFieldIds[which * 3 + 1]]->setText(QString::fromStdString(FormatC("%.*f", d, double(axis.centres[n - 1]))));
    m_edits[kFieldIds[which * 3 + 2]]->setText(QString::number(axis.binCount));
}

void CChartSettingsDlg::OnChannelChosen(int which) {
    const std::string name = m_combos[kComboIds[which]]->currentText().toStdString();
    // A name not found in the document leaves the table unchanged.
    const int slot = m_doc.FindChannelIndexByName(name, 0);
    if (slot < 0) return;
    m_table->SetChannel(which, slot);
    // The channel is applied to the table now, before OK. m_channelChanged records that the table
    // changed.
    m_channelChanged = true;
    if (which < 2) FillAxisFields(which);
}

void CChartSettingsDlg::accept() {
    auto text = [&](int id) { return m_edits[id]->text().toStdString(); };
    // Each axis's texts are passed in from, to, steps order, matching kFieldIds.
    const SettingsCheck check = ApplyAxisFields(*m_table, {text(1000), text(1001), text(1309)}, {text(1002), text(1003), text(1310)});
    if (check.messageId != 0) {
        ShowMessage(check.message);
        // check.field indexes kFieldIds. A negative value means no single field is at fault, so
        // nothing takes focus.
        if (check.field >= 0) m_edits[kFieldIds[check.field]]->setFocus();
        return;
    }
    QDialog::accept();
}

} // namespace tq
