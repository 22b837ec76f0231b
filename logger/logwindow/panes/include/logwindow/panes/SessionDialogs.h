#pragma once
// The small dialogs that edit a session or a setting for their owners: the
// smoothing slider of one or more channels, the profile-smoothing question, a
// sample's comment, a session's name/start/comment, and the fuel's ratio.

#include "document/Session.h"

#include <QDialog>

#include <memory>
#include <string>
#include <vector>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QTimeEdit;

namespace tq {

// What the smoothing slider needs of the window it smooths for.
class ISmoothOwner {
public:
    virtual ~ISmoothOwner() = default;
    virtual SessionRecord* SmoothingSession() = 0;
    // Set while the owner is still smoothing after the previous move; cleared by the owner.
    virtual bool& SmoothingBusy() = 0;
    // WM_SMOOTHING_CHANGED: the owner smooths `slot` with half-width w.
    virtual void PostSmoothingChanged(int slot, int halfWidth) = 0;
    // The dialog closes: the owner forgets it.
    virtual void SmoothDialogClosed() = 0;
};

class CSmoothDlg : public QDialog {
public:
    static constexpr int kDialogId = 237;
    // One channel of a log window; the title text is the channel's name.
    CSmoothDlg(ISmoothOwner* owner, int slot, const std::string& title, QWidget* parent);
    // Several channels (the X-Y plot, a scale group).
    static CSmoothDlg* CreateForXYPlot(ISmoothOwner* owner, const std::vector<int>& slots, const std::string& title,
                                       QWidget* parent);
    void ShowWindowTime(int halfWidth);
    void OnSliderMoved(int position);
    QSlider* Slider() const { return m_slider; }
    QString TimeText() const;
    const std::vector<int>& Slots() const { return m_slots; }

protected:
    void closeEvent(QCloseEvent*) override;

private:
    CSmoothDlg(ISmoothOwner* owner, std::vector<int> slots, const std::string& title, QWidget* parent, int);
    ISmoothOwner* m_owner;
    std::vector<int> m_slots;
    QSlider* m_slider = nullptr;
    QLabel* m_time = nullptr;
};

// "Current Session" (1), "Dont Apply" (2), "All Sessions" (1212).
class CSmoothProfileDlg : public QDialog {
public:
    static constexpr int kDialogId = 272;
    explicit CSmoothProfileDlg(QWidget* parent);
    void Answer(int code) { done(code); }
};

class CCommentDlg : public QDialog {
public:
    static constexpr int kDialogId = 233;
    // The dialog takes the record (or none) and gives it back by Take().
    CCommentDlg(std::unique_ptr<SampleComment> record, QWidget* parent);
    QPlainTextEdit* Edit() const { return m_edit; }
    std::unique_ptr<SampleComment> Take() { return std::move(m_record); }
    int Modified() const { return m_modified; }

protected:
    void closeEvent(QCloseEvent*) override;
    void done(int r) override;

private:
    void Apply();
    std::unique_ptr<SampleComment> m_record;
    QPlainTextEdit* m_edit = nullptr;
    QString m_shownText;  // as the edit showed the record's text
    int m_modified = 0;
    bool m_applied = false;
};

class CSessionInfoDlg : public QDialog {
public:
    static constexpr int kDialogId = 185;
    CSessionInfoDlg(SessionRecord* session, QWidget* parent);
    ~CSessionInfoDlg() override;
    // Takes the edits; false (and the message shown) when the name is refused.
    bool Apply();
    int Modified() const { return m_modified; }
    int NameChanged() const { return m_nameChanged; }
    QLineEdit* NameEdit() const { return m_name; }
    QPlainTextEdit* CommentEdit() const { return m_comment; }
    QDateEdit* DateEdit() const { return m_date; }
    QTimeEdit* TimeEdit() const { return m_time; }
    QString DurationText() const;

protected:
    void closeEvent(QCloseEvent*) override;
    void done(int r) override;

private:
    SessionRecord* m_session;
    std::string m_shownName;
    QString m_shownComment;  // as the edit showed the session's comment
    long long m_shownPicked = 0;
    QLabel* m_duration = nullptr;
    QLineEdit* m_name = nullptr;
    QPlainTextEdit* m_comment = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    int m_modified = 0;
    int m_nameChanged = 0;
};

class CFuelPropertiesDlg : public QDialog {
public:
    static constexpr int kDialogId = 241;
    explicit CFuelPropertiesDlg(QWidget* parent);
    // The ratio as text (the callers format and convert it).
    void SetRatioText(const std::string& text);
    std::string RatioText() const;
    QLineEdit* Edit() const { return m_edit; }

private:
    QLineEdit* m_edit = nullptr;
};

} // namespace tq
