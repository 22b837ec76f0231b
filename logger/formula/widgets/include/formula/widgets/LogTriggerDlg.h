#pragma once
// "Realtime Log Trigger": the start and stop conditions of a triggered
// recording, how long each must hold, the pre- and post-record times and
// the automatic re-trigger. OK stores them in the settings key; the next
// triggered recording reads them.

#include "formula/RealtimeTrigger.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QMenuBar;

namespace tq {

class CLogDocument;

class CLogTriggerDlg : public QDialog {
public:
    // document: the live document, for the channel menu.
    explicit CLogTriggerDlg(CLogDocument* document, QWidget* parent = nullptr);

    void accept() override;
    // The settings as shown (read from the settings key at construction).
    const TriggerConfig& config() const { return m_config; }

    QLineEdit* startEdit() const { return m_start; }
    QLineEdit* stopEdit() const { return m_stop; }
    QLineEdit* startPersistenceEdit() const { return m_startPersist; }
    QLineEdit* preRecordEdit() const { return m_pre; }
    QLineEdit* stopPersistenceEdit() const { return m_stopPersist; }
    QLineEdit* postRecordEdit() const { return m_post; }
    QCheckBox* retriggerCheck() const { return m_retrigger; }
    QMenuBar* menuBar() const { return m_menuBar; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The condition edit that receives menu insertions: the one focused last.
    QLineEdit* m_target = nullptr;
    CLogDocument* m_document = nullptr;
    TriggerConfig m_config;
    QMenuBar* m_menuBar;
    QLineEdit* m_start;
    QLineEdit* m_startPersist;
    QLineEdit* m_pre;
    QLineEdit* m_stop;
    QLineEdit* m_stopPersist;
    QLineEdit* m_post;
    QCheckBox* m_retrigger;
};

} // namespace tq
