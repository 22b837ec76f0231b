/*
 * Edits the realtime log trigger: a start and a stop condition, each with a persistence time, pre-
 * and post-record times, and an auto re-trigger flag. These are loaded from the trigger
 * configuration and stored back to it. The condition menus insert text into whichever condition
 * field last had focus, which an event filter tracks. accept checks the times and compiles both
 * conditions before anything is stored, and it stays open on the first failure.
 */
#include "formula/widgets/LogTriggerDlg.h"

#include "formula/FormulaCalculator.h"
#include "formula/widgets/ConditionMenus.h"
#include "formula/widgets/TextCodec.h"
#include "platform/MessageSink.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdio>

namespace tq {

namespace {

// Message id passed to ShowMessage when a pre- or post-record time exceeds the limit.
constexpr int kStrPrePostTooLong = 36987;

// Formats with two decimals, so 2.5 shows as "2.50".
QString Seconds(float v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", double(v));
    return QString::fromLatin1(text);
}

// "%f" of the field: empty or unreadable text is 0.
float ReadSeconds(const QLineEdit* edit) {
    float v = 0;
    // The text is converted to Latin-1 before scanning. The leading number is read and any
    // trailing text is ignored, so "3s" reads as 3.
    if (std::sscanf(edit->text().toLatin1().constData(), "%f", &v) != 1) return 0;
    return v;
}

// Compiles a condition; false (message shown, failing range selected) when it does not.
bool CheckCondition(CLogDocument* document, QLineEdit* edit) {
    const std::string text = FormulaFromEdit(edit->text());
    // An empty condition is accepted without compiling.
    if (text.empty()) return true;
    CFormulaCalculator calc(0, 0);
    calc.document = document;
    calc.SetFormula(text);
    // Zero from RunSearch means success. Otherwise the span from statementBegin to errorEnd is
    // selected, converted from formula offsets to edit positions because the two texts differ in
    // line ends and encoding.
    if (calc.RunSearch() == 0) return true;
    const int from = EditPositionOf(text, calc.statementBegin());
    edit->setFocus();
    edit->setSelection(from, EditPositionOf(text, calc.errorEnd()) - from);
    return false;
}

} // namespace

CLogTriggerDlg::CLogTriggerDlg(CLogDocument* document, QWidget* parent)
    : QDialog(parent), m_config(LoadTriggerConfig()) {
    setObjectName("dialog250");
    setWindowTitle("Realtime Log Trigger");
    auto* layout = new QVBoxLayout(this);
    m_menuBar = new QMenuBar(this);
    layout->setMenuBar(m_menuBar);
    auto edit = [this](const char* id, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(id);
        return e;
    };
    const TriggerSettings& s = m_config.settings;
    m_start = edit("edit1314", FormulaToEdit(m_config.startCondition));
    m_startPersist = edit("edit1315", Seconds(s.startPersistence));
    m_pre = edit("edit1001", Seconds(s.preRecord));
    m_stop = edit("edit1316", FormulaToEdit(m_config.stopCondition));
    m_stopPersist = edit("edit1317", Seconds(s.stopPersistence));
    m_post = edit("edit1002", Seconds(s.postRecord));
    m_retrigger = new QCheckBox("Auto Re-Trigger after Stop Condition", this);
    m_retrigger->setObjectName("check2008");
    m_retrigger->setChecked(s.autoRetrigger == 1);
    auto* form = new QFormLayout;
    form->addRow("Log Trigger Start when", m_start);
    form->addRow("and condition persists for :", m_startPersist);
    form->addRow("Pre-Record:", m_pre);
    form->addRow("Log stops when", m_stop);
    form->addRow("and condition persists for :", m_stopPersist);
    form->addRow("Post-Record:", m_post);
    form->addRow(m_retrigger);
    layout->addLayout(form);
    auto* row = new QHBoxLayout;
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("button1");
    ok->setDefault(true);
    auto* cancel = new QPushButton("Cancel", this);
    cancel->setObjectName("button2");
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    layout->addLayout(row);
    connect(ok, &QPushButton::clicked, this, &CLogTriggerDlg::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // The start field is the insert target until the stop field takes focus.
    m_target = m_start;
    m_start->installEventFilter(this);
    m_stop->installEventFilter(this);
    // Menu actions insert at the target field's cursor and then return focus to that field.
    BuildConditionMenus(m_menuBar, document, [this](const QString& t) {
        m_target->insert(t);
        m_target->setFocus();
    });
    // Set after the menus are built. BuildConditionMenus uses its document argument, not this
    // member.
    m_document = document;
}

bool CLogTriggerDlg::eventFilter(QObject* watched, QEvent* event) {
    // Only focus arriving in one of the two condition fields changes the target, so the time
    // fields never become targets. The event is still passed on.
    if (event->type() == QEvent::FocusIn && (watched == m_start || watched == m_stop))
        m_target = static_cast<QLineEdit*>(watched);
    return QDialog::eventFilter(watched, event);
}

void CLogTriggerDlg::accept() {
    // Works on a copy, so m_config changes only after every check passes.
    TriggerSettings s = m_config.settings;
    // A negative persistence is clamped to 0 rather than rejected.
    s.startPersistence = std::max(0.0f, ReadSeconds(m_startPersist));
    s.stopPersistence = std::max(0.0f, ReadSeconds(m_stopPersist));
    const float pre = ReadSeconds(m_pre), post = ReadSeconds(m_post);
    // The limit is checked before clamping, and negative pre- and post-record times are raised to
    // 0 afterwards. Focus goes to the pre-record field even when only post-record is too long.
    if (pre > kMaxPrePostSeconds || post > kMaxPrePostSeconds) {
        ShowMessage(kStrPrePostTooLong, MsgButtons::Ok, MsgIcon::Warning);
        m_pre->setFocus();
        return;
    }
    s.preRecord = std::max(0.0f, pre);
    s.postRecord = std::max(0.0f, post);
    // The start condition is checked first. If it fails, the stop condition is not compiled.
    if (!CheckCondition(m_document, m_start) || !CheckCondition(m_document, m_stop)) return;
    s.autoRetrigger = m_retrigger->isChecked() ? 1 : 0;
    m_config.settings = s;
    m_config.startCondition = FormulaFromEdit(m_start->text());
    m_config.stopCondition = FormulaFromEdit(m_stop->text());
    // The settings, both conditions and the flag are stored together, only after all checks have
    // passed.
    StoreTriggerConfig(m_config);
    QDialog::accept();
}

} // namespace tq
