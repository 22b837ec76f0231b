#pragma once
// The first tab of every device sheet: what the programmer knows about the
// connected device, its picture and icons, the settings-file and factory
// buttons, and the information dialog kept below the pages while the page
// is shown (name, stoichiometric ratio, sensor type, calibration reset).

#include <QPixmap>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "vqpages/DevicePoll.h"
#include "vqpages/PropertySheet.h"
#include "znxart/DevicePicture.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vq {

class CVQMainpage;
struct ChainDevice;

// Base of the information dialogs attached to the sheet.
class CInfoDialog : public QWidget {
public:
    explicit CInfoDialog(CVQMainpage* page) : m_page(page) {}
    // The name typed for the device (Windows-1252), empty when the dialog has none.
    virtual std::string NameText() const { return {}; }
    // Shows the name the device holds in the name field, where the dialog has one.
    virtual void ShowName(const std::string&) {}
    CVQMainpage* MainPage() const { return m_page; }

protected:
    CVQMainpage* m_page;
};

class CVQInfo : public CInfoDialog {
public:
    explicit CVQInfo(CVQMainpage* page);
    void OnInitDialog();
    int ApplyName();
    void FillRatioList();
    void OnRatioChange(int index);
    void ReadSensorType();
    void OnSensorTypeChange(int index);
    void OnResetCalibration();
    std::string NameText() const override;
    void ShowName(const std::string& name) override;

    QLineEdit* NameEdit() const { return m_name; }
    QComboBox* RatioList() const { return m_ratios; }
    QComboBox* SensorList() const { return m_sensors; }
    int SensorType() const { return m_sensorType; }

private:
    QLabel* m_namePrompt;
    QLineEdit* m_name;
    QLabel* m_ratioPrompt;
    QComboBox* m_ratios;
    QLabel* m_sensorPrompt;
    QComboBox* m_sensors;
    QPushButton* m_reset;
    int m_sensorType = 3;
    int m_ratio = 147;
    bool m_filling = false;
};

class CVQMainpage : public CPropertyPage {
public:
    explicit CVQMainpage(int captionId);
    ~CVQMainpage() override;

    bool OnSetActive() override;
    bool OnKillActive() override;
    bool UsesDownloadedSettings() const override { return false; }
    void ShowDeviceInfo(int flag);
    void OpenInfoDialog();
    void OnFactoryDefaults();
    // "Device Settings/<type>-setng" in the data folder, made current; nothing
    // when a folder of it cannot be made, which the user is told once.
    std::optional<std::filesystem::path> GetSettingsFolder();
    void OnSaveSettings();
    void OnLoadSettings();
    // The chain's record named like the device: the settings Save writes.
    static ChainDevice* DeviceChainRecord();
    // Stops the interface's polling (the firmware upload needs the link alone).
    void StopPolling() { m_poll.Stop(); }
    // Whether the interface is polled now, and whether its last poll went unanswered.
    bool Polling() const { return m_poll.Active(); }
    bool NotAnswering() const { return m_poll.NotAnswering(); }

    void SetFirstDevicePage(CPropertyPage* page) { m_firstDevicePage = page; }
    CPropertyPage* FirstDevicePage() const { return m_firstDevicePage; }

    // Controls, for the sheet's tests and screenshots.
    QLabel* Value(int id) const;  // 1011 type, 1012 firmware, 1013 processor, 1048 port
    QPushButton* Button(int id) const;  // 1004, 1298, 1299, 1300
    int FirstIcon() const { return m_icon1; }
    QWidget* PictureWidget() const;
    tq::DeviceFamily PictureFamily() const;
    QString PictureName() const;
    int SecondIcon() const { return m_icon2; }

protected:
    void timerEvent(QTimerEvent* e) override;

private:
    class Picture;
    class IconButton;
    CPropertyPage* m_firstDevicePage = nullptr;
    QLabel* m_prompts[4];
    QLabel* m_values[4];
    QPushButton* m_update;
    QPushButton* m_save;
    QPushButton* m_load;
    QPushButton* m_factory;
    Picture* m_picture;
    IconButton* m_iconButton;
    int m_icon1 = -1, m_icon2 = -1;
    DevicePoll m_poll;
    bool m_toldSettingsFolder = false;
};

CVQMainpage* CreateMainPage();

// The 32 x 32 picture of an icon of the chain's icon table (transparent for -1).
QPixmap IconPixmap(int icon);
// The size of the main page's device picture.
inline constexpr QSize kDevicePictureSize{180, 150};

// 1 accepted, 0 refused: the name check of the information dialogs of the
// named gauge and input-box types.
int ApplyInfoDialogName(CInfoDialog* dialog);
// Whether the connected device keeps a name that can be written.
bool DeviceStoresName();
// The width a name field needs to show all eight characters.
int NameFieldWidth(const QLineEdit& edit);
// Keeps the digits and the first '.'; -1 / 0 / 1 as a comparison with the old text.
int CleanNumberText(std::string& text);
// "COM %d", "USB" or "Network".
std::string PortText(int port);

// Actions that later parts of the programmer supply; none by default.
struct MainPageHooks {
    std::function<void(CVQMainpage*)> updateFirmware;
    std::function<CInfoDialog*(CVQMainpage*)> createZelpinfo;
    // The custom ratio × 10, or nothing when cancelled.
    std::function<std::optional<int>(int current)> customRatio;
    // OK to change the sensor from the first name to the second.
    std::function<bool(const std::string&, const std::string&)> sensorWarning;
    // File choice: save (true) or open, in a folder, with a default name.
    std::function<std::optional<std::filesystem::path>(bool save, const std::filesystem::path& folder,
                                                       const std::string& name)> chooseFile;
};
MainPageHooks& MainPageActions();

} // namespace vq
