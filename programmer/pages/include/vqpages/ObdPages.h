#pragma once
// The OBD-II pages: "Protocol/Channels", "Inputs" and "Trouble Codes". While
// one of them is shown, a 500 ms timer asks the interface for its connection
// to the ECU and shows it in the status line, until a poll goes unanswered.

#include <map>

#include "vqpages/DevicePoll.h"
#include "vqpages/ObdConfig.h"
#include "vqpages/PropertySheet.h"

class QLabel;

namespace vq {

class ImageStore;

class ObdPage : public CPropertyPage {
public:
    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnStatusTimer();
    bool TimerActive() const { return m_poll.Active(); }
    bool NotAnswering() const { return m_poll.NotAnswering(); }
    QWidget* Control(int id) const;
    template <class T> T* ControlAs(int id) const { return static_cast<T*>(Control(id)); }

protected:
    explicit ObdPage(const QString& caption);
    void timerEvent(QTimerEvent* event) override;
    void Register(int id, QWidget* widget) { m_controls[id] = widget; }
    // The status line at the bottom; call last when building.
    void AddStatusLine();
    int Type() const;

private:
    DevicePoll m_poll;
    std::map<int, QWidget*> m_controls;
};

// The two settings pages: a working copy of the settings, programmed whole.
class ObdSettingsPage : public ObdPage {
public:
    bool OnSetActive() override;
    bool OnKillActive() override;
    // False (after the message) when the interface did not take the settings.
    bool ProgramObdConfig();
    const ObdSettings& WorkingCopy() const { return m_copy; }

protected:
    ObdSettingsPage(const QString& caption, bool clearMaskOnProgram);
    void ChangeCopy();  // enables "Program"
    ObdSettings m_copy;

private:
    ImageStore& Store() const;
    bool m_clearMask;
};

class CBW1EcuPage : public ObdSettingsPage {
public:
    CBW1EcuPage();
    bool OnSetActive() override;
    void OnProtocolChange(int index);
    void OnChannelCountChange(int index);
    void OnSetToDefaults();

private:
    void SelectFromCopy();
};

class CBW1InputsPage : public ObdSettingsPage {
public:
    CBW1InputsPage();
    bool OnSetActive() override;
    void OnChannelChange(int slot, int row);
    void OnLowPriorityClick(int slot, bool on);
};

class CBW1DTCPage : public ObdPage {
public:
    CBW1DTCPage();
    bool OnSetActive() override;
    // The codes are read live, never from the downloaded image.
    bool UsesDownloadedSettings() const override { return false; }
    void ReadTroubleCodes();
    void OnClearAndRefresh();
    QStringList Lines() const;

    // The pause between a clear and the new list.
    static void SetClearPauseMs(int ms);
};

} // namespace vq
