/*
 * Builds the log window's small dialogs: a modeless smoothing slider that passes each position to
 * its owner, a three-button question, a note editor, a session information editor and a fuel ratio
 * field. Text crosses between the records' Windows-1252 strings and Qt strings through FromCp1252
 * and ToCp1252. The note and session dialogs remember what they showed and write back only from
 * closeEvent or done. A text left unedited goes back exactly as stored. The session dialog stays
 * open when ApplySessionInfo refuses the name.
 */
#include "logwindow/panes/SessionDialogs.h"

#include "settings/LayoutHelpers.h"
#include "logwindow/panes/SessionEdits.h"
#include "platform/Cp1252Qt.h"
#include "platform/MessageSink.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace tq {

// ---------------------------------------------------------------- smoothing

CSmoothDlg::CSmoothDlg(ISmoothOwner* owner, std::vector<int> slots, const std::string& title, QWidget* parent, int)
    : QDialog(parent), m_owner(owner), m_slots(std::move(slots)) {
    // Closing only hides the dialog and Qt does not delete it, so the object outlives each close.
    setAttribute(Qt::WA_DeleteOnClose, false);
    setModal(false);
    setWindowTitle(QString("Smooth %1").arg(FromCp1252(title)));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(new QLabel("Smothing:", this));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName("1064");
    // The slider value is a half width, from 0 to kSmoothMaxHalfWidth, and ShowWindowTime turns it
    // into the label text.
    m_slider->setRange(0, kSmoothMaxHalfWidth);
    m_slider->setPageStep(4);
    layout->addWidget(m_slider, 1);
    m_time = new QLabel("0%", this);
    m_time->setObjectName("1065");
    m_time->setMinimumWidth(70);
    layout->addWidget(m_time);

    // The starting position comes from the first slot alone. With no owner, no session, no slots,
    // or a first slot outside 0 to kSessionSlots-1, the slider starts at 0.
    int position = 0;
    SessionRecord* s = m_owner ? m_owner->SmoothingSession() : nullptr;
    if (s && !m_slots.empty() && m_slots.front() >= 0 && m_slots.front() < kSessionSlots)
        position = s->smoothing[size_t(m_slots.front())];
    // A stored value above the range is clamped. setValue runs before the connect below, so
    // opening the dialog applies no smoothing, and the label has to be set by hand on the next
    // line.
    m_slider->setValue(std::min(position, kSmoothMaxHalfWidth));
    ShowWindowTime(m_slider->value());
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) { OnSliderMoved(v); });

    if (parent) {
        // Centred under the owner, its bottom on the owner's bottom edge.
        adjustSize();
        const QRect o = parent->frameGeometry();
        // Example: an owner frame at left 100, 800 wide, bottom 600, and a dialog of 300 x 60 put
        // the dialog at (350, 540).
        move(o.left() + (o.width() - width()) / 2, o.bottom() - height());
    }
}

// Wraps the single slot in a one-element list. The trailing int only tells the two constructors
// apart.
CSmoothDlg::CSmoothDlg(ISmoothOwner* owner, int slot, const std::string& title, QWidget* parent)
    : CSmoothDlg(owner, std::vector<int>{slot}, title, parent, 0) {}

CSmoothDlg* CSmoothDlg::CreateForXYPlot(ISmoothOwner* owner, const std::vector<int>& slots, const std::string& title,
                                        QWidget* parent) {
    // Several slots of an X-Y plot share one slider, and every slot is given the same position on
    // each move.
    return new CSmoothDlg(owner, slots, title, parent, 0);
}

void CSmoothDlg::ShowWindowTime(int halfWidth) { m_time->setText(QString::fromLatin1(SmoothWindowText(halfWidth).c_str())); }

QString CSmoothDlg::TimeText() const { return m_time->text(); }

// The label follows every move, but smoothing runs only while the owner's busy flag is clear. The
// flag is set here. When ApplySmoothingExceptLast returns a slot index of 0 or more, that slot and
// the position are posted to the owner, and the flag stays set until the owner clears it. A
// negative return clears the flag at once. Moves made while busy only change the label, so the
// applied smoothing can lag the slider until the next move.
void CSmoothDlg::OnSliderMoved(int position) {
    ShowWindowTime(position);
    if (!m_owner) return;
    bool& busy = m_owner->SmoothingBusy();
    if (busy) return;  // the owner is still smoothing the previous position
    busy = true;
    const int last = ApplySmoothingExceptLast(m_owner->SmoothingSession(), m_slots, position);
    if (last >= 0) m_owner->PostSmoothingChanged(last, position);
    else busy = false;
}

void CSmoothDlg::closeEvent(QCloseEvent* e) {
    // The owner is told before the base class accepts the close.
    if (m_owner) m_owner->SmoothDialogClosed();
    QDialog::closeEvent(e);
}

// ---------------------------------------------------------------- profile question

CSmoothProfileDlg::CSmoothProfileDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Profile Smoothing");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Apply smoothing from selected Profile to:", this));
    auto* row = new QHBoxLayout;
    // Each button ends the dialog with its own code, so exec's result tells the three answers
    // apart. The code also becomes the button's object name.
    struct B {
        const char* text;
        int code;
    } buttons[] = {{"Current Session", kProfileCurrentSession},
                   {"All Sessions", kProfileAllSessions},
                   {"Dont Apply", kProfileDontApply}};
    for (const B& b : buttons) {
        auto* button = new QPushButton(b.text, this);
        button->setObjectName(QString::number(b.code));
        const int code = b.code;
        connect(button, &QPushButton::clicked, this, [this, code] { done(code); });
        // Current Session is the default button, so Enter picks it.
        if (code == kProfileCurrentSession) button->setDefault(true);
        row->addWidget(button);
    }
    layout->addLayout(row);
}

// ---------------------------------------------------------------- comment

CCommentDlg::CCommentDlg(std::unique_ptr<SampleComment> record, QWidget* parent)
    : QDialog(parent), m_record(std::move(record)) {
    setWindowTitle("Comment");
    auto* layout = new QVBoxLayout(this);
    m_edit = new QPlainTextEdit(this);
    m_edit->setObjectName("1274");
    // Light yellow like a paper note.
    QPalette pal = m_edit->palette();
    pal.setColor(QPalette::Base, QColor(255, 255, 128));
    m_edit->setPalette(pal);
    // With no record the edit starts empty. m_shownText keeps the text as the widget holds it,
    // which is what Apply compares against.
    if (m_record) m_edit->setPlainText(FromCp1252(m_record->Text()));
    m_shownText = m_edit->toPlainText();
    layout->addWidget(m_edit);  // follows the window when it grows
}

void CCommentDlg::Apply() {
    // closeEvent and done both call Apply. The flag is never reset, so the text is written at most
    // once per dialog object.
    if (m_applied) return;
    m_applied = true;
    // The edit joins lines by "\n" whatever the record held: a text left
    // alone stays as it was, an edited one keeps the record's line ends.
    const QString now = m_edit->toPlainText();
    const std::string old = m_record ? m_record->Text() : std::string();
    // Example: a stored "a\r\nb" is shown as "a\nb". Left as it is, the stored string goes back
    // untouched. Edited, the new text goes to WithLineEndsOf together with the old one. m_modified
    // is set only when ApplyCommentText reports a change.
    if (ApplyCommentText(m_record, now == m_shownText ? old : WithLineEndsOf(old, ToCp1252(now)))) m_modified = 1;
}

void CCommentDlg::closeEvent(QCloseEvent* e) {
    Apply();
    QDialog::closeEvent(e);
}

void CCommentDlg::done(int r) {
    Apply();
    QDialog::done(r);
}

// ---------------------------------------------------------------- session information

CSessionInfoDlg::CSessionInfoDlg(SessionRecord* session, QWidget* parent) : QDialog(parent), m_session(session) {
    setWindowTitle("Session Info");
    auto* grid = new QGridLayout(this);
    grid->addWidget(new QLabel("Duration:", this), 0, 0);
    m_duration = new QLabel(this);
    m_duration->setObjectName("1092");
    grid->addWidget(m_duration, 0, 1, 1, 2);
    grid->addWidget(new QLabel("Session Name:", this), 1, 0);
    m_name = new QLineEdit(this);
    m_name->setObjectName("1269");
    // The edit holds at most 63 characters of name.
    m_name->setMaxLength(63);
    grid->addWidget(m_name, 1, 1, 1, 2);
    grid->addWidget(new QLabel("Session Recorded:", this), 2, 0);
    m_date = new QDateEdit(this);
    m_date->setObjectName("1273");
    m_date->setCalendarPopup(true);
    m_time = new QTimeEdit(this);
    m_time->setObjectName("1271");
    m_time->setDisplayFormat("HH:mm:ss");
    grid->addWidget(m_date, 2, 1);
    grid->addWidget(m_time, 2, 2);
    grid->addWidget(new QLabel("Comments", this), 3, 0);
    m_comment = new QPlainTextEdit(this);
    m_comment->setObjectName("1001");
    grid->addWidget(m_comment, 4, 0, 1, 3);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { done(QDialog::Accepted); });
    grid->addWidget(buttons, 5, 0, 1, 3);

    // Without a session the fields stay empty and Apply has nothing to write.
    if (!m_session) return;
    // A start time of 0 means none is recorded, and the pickers then show the current local time.
    const QDateTime start = m_session->startTime
                                ? QDateTime::fromSecsSinceEpoch(qint64(m_session->startTime))
                                : QDateTime::currentDateTime();
    m_date->setDate(start.date());
    m_time->setTime(start.time());
    // The shown time is read back through the pickers, not from startTime, so Apply compares like
    // with like. Pickers left alone give the same seconds even when they showed "now".
    m_shownPicked = QDateTime(m_date->date(), m_time->time()).toSecsSinceEpoch();
    // The duration is the time from sample 0 to the session's sample count.
    m_duration->setText(QString::fromLatin1(FormatSampleTime(0, m_session->count).c_str()));
    m_shownName = SessionDisplayName(m_session);
    m_name->setText(FromCp1252(m_shownName));
    m_comment->setPlainText(FromCp1252(m_session->comment));
    m_shownComment = m_comment->toPlainText();
}

CSessionInfoDlg::~CSessionInfoDlg() = default;

QString CSessionInfoDlg::DurationText() const { return m_duration->text(); }

bool CSessionInfoDlg::Apply() {
    // With no session there is nothing to refuse, so closing is never blocked.
    if (!m_session) return true;
    SessionInfoEdit e;
    e.shownName = m_shownName;
    e.name = ToCp1252(m_name->text());
    const QDateTime picked(m_date->date(), m_time->time());
    // The pickers count only when they changed (a session without a start
    // time keeps none when the "now" they showed is left alone).
    const bool pickedChanged = picked.toSecsSinceEpoch() != m_shownPicked;
    // A picked time before the epoch becomes 0, which the next opening reads as no start time.
    e.startTime = pickedChanged ? uint32_t(std::max<qint64>(0, picked.toSecsSinceEpoch())) : m_session->startTime;
    // The edit joins lines by "\n" whatever the file held: a comment left
    // alone stays as it was, an edited one keeps the file's line ends.
    const QString comment = m_comment->toPlainText();
    e.comment = comment == m_shownComment ? m_session->comment : WithLineEndsOf(m_session->comment, ToCp1252(comment));
    const SessionInfoResult r = ApplySessionInfo(m_session, e);
    // On a refusal the message is shown, the name gets the focus and false is returned, so
    // closeEvent and done keep the dialog open.
    if (r.refusedMessage) {
        ShowMessage(r.refusedMessage, MsgButtons::Ok, MsgIcon::Stop);
        m_name->setFocus();
        return false;
    }
    // Flags are ORed, so a change made by an earlier Apply stays reported after a later Apply that
    // changes nothing.
    m_modified |= r.modified ? 1 : 0;
    m_nameChanged |= r.nameChanged ? 1 : 0;
    // The shown values are reset to what is now stored, so a second Apply without edits finds
    // nothing changed.
    m_shownName = SessionDisplayName(m_session);
    m_shownPicked = picked.toSecsSinceEpoch();
    m_shownComment = comment;
    return true;
}

void CSessionInfoDlg::closeEvent(QCloseEvent* e) {
    if (!Apply()) {
        e->ignore();  // stays open with the refused name
        return;
    }
    QDialog::closeEvent(e);
}

void CSessionInfoDlg::done(int r) {
    // A refused Apply leaves the dialog open, and done's result is not set.
    if (!Apply()) return;
    QDialog::done(r);
}

// ---------------------------------------------------------------- fuel

CFuelPropertiesDlg::CFuelPropertiesDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle("Fuel properties");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel("Stochiometric ratio of fuel used", this));
    m_edit = new QLineEdit(this);
    m_edit->setObjectName("1000");
    layout->addWidget(m_edit);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
}

// The ratio travels as Windows-1252 text. No number check is made in this dialog.
void CFuelPropertiesDlg::SetRatioText(const std::string& text) { m_edit->setText(FromCp1252(text)); }

std::string CFuelPropertiesDlg::RatioText() const { return ToCp1252(m_edit->text()); }

} // namespace tq
