#pragma once
// Small modal dialogs of the dashboard: "Lost Connection", which waits for
// frames to come back, and "No gauges defined".

#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>
#include <vector>

#include "znx/records.h"

class QComboBox;

namespace tq::dash {

class CLostConnectionDlg : public QDialog {
public:
    // poll: asked once a second for a frame (0 = a frame came).
    CLostConnectionDlg(QWidget* parent, std::function<int(znx::SampleFrame*)> poll);

    static constexpr int kPollMs = 1000;

private:
    void OnTimer();
    QTimer m_timer;
    std::function<int(znx::SampleFrame*)> m_poll;
};

class CNoGaugesDlg : public QDialog {
public:
    CNoGaugesDlg(QWidget* parent, const std::vector<std::string>& templateNames);
    // Empty: define automatically.
    const std::string& ChosenName() const { return m_name; }

private:
    std::string m_name;
    std::vector<std::string> m_names;
    bool m_ready = false;
    QComboBox* m_combo = nullptr;
};

} // namespace tq::dash

namespace tq::dash {

// The skin commands' file dialogs: "Load skin...", "Save current skin...",
// "Use/Load Background Pattern...". Each returns 1 when something was loaded or saved.
int LoadSkinDialog(QWidget* parent);
int SaveSkinDialog(QWidget* parent);
int ChooseBackgroundImage(QWidget* parent);

} // namespace tq::dash

namespace tq::dash {

// "About Trakmere...": the program's name, credits, notice and version.
class CAboutDlg : public QDialog {
public:
    explicit CAboutDlg(QWidget* parent);
};

} // namespace tq::dash
