#pragma once
// The input pages of an input box: one tab per input with its function list
// and Program, the sensor dialog of the chosen function attached below the
// pages, and the device-name dialog of the main page.

#include <QDialog>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "vqpages/InputBoxConfig.h"
#include "vqpages/MainPage.h"
#include "vqpages/PropertySheet.h"
#include "vqpages/RpmPages.h"

class QComboBox;

namespace vq {

class CAuxPage;

// Widgets found by their resource number, for the pages' tests.
class ControlMap {
public:
    QWidget* Control(int id) const;
    template <class T> T* ControlAs(int id) const { return static_cast<T*>(Control(id)); }

protected:
    template <class T> T* Keep(int id, T* widget) {
        m_controls[id] = widget;
        return widget;
    }

private:
    std::map<int, QWidget*> m_controls;
};

// Base of the dialogs an input page attaches: each edits the page's image
// copy or the working sensor records and stores on Program.
class CSensorDialog : public QWidget, public ControlMap {
public:
    explicit CSensorDialog(CAuxPage* owner) : m_owner(owner) {}
    virtual void OnInitDialog() {}
    // false after its message: the page keeps its changes and stays.
    virtual bool Store() = 0;
    CAuxPage* Owner() const { return m_owner; }

protected:
    CAuxPage* m_owner;
};

class CFreqsens : public CSensorDialog {
public:
    explicit CFreqsens(CAuxPage* owner);
    void OnInitDialog() override;
    bool Store() override;
};

class CAccelSens : public CSensorDialog {
public:
    explicit CAccelSens(CAuxPage* owner);
    void OnInitDialog() override;
    void OnOrientation(int id);  // 1231 or 1229
    bool Store() override;
};

// "TDC sensor/Trigger wheel setup" of the ignition-advance function.
class CAdvsens : public CSensorDialog {
public:
    explicit CAdvsens(CAuxPage* owner);
    void OnInitDialog() override;
    void OnEdge(int id);          // 1266 positive, 1267 negative
    void OnTeethChange();
    void OnExtraTeeth();
    void UpdateMissingTeeth(int teeth);
    bool Store() override;

private:
    bool m_inUse = false;
};

class CSpeedo : public CSensorDialog {
public:
    explicit CSpeedo(CAuxPage* owner);
    void OnInitDialog() override;
    void OnUnits(int id);        // 1274 metric, 1275 US
    void OnMaxSpeedChange(int step);
    void OnCalculate();
    void UpdateLabels();
    bool Store() override;

    float Pulses() const { return m_pulses; }
    int Step() const { return m_step; }
    bool Metric() const { return m_metric; }

private:
    float m_pulses = 806.726f;
    int m_step = 0;
    bool m_metric = false;
    bool m_filling = false;
};

// The pulse frequency at the top of the selected speed range.
float SpeedPulseFrequency(float pulses, int step, bool metric);

// "Speed Sensor Calculation": pulses from the tyre and the sensor's place.
class CSpeedcalc : public QDialog, public ControlMap {
public:
    CSpeedcalc(bool metric, QWidget* parent = nullptr);
    void OnSensorPlace(int id);  // 1241 wheel, 1242 driveshaft
    // Checks the fields; on success the pulses are computed and the dialog accepted.
    void OnOK();
    float Pulses() const { return m_pulses; }

private:
    bool m_metric;
    bool m_wheel = true;
    float m_pulses = 0;
};

// The RPM sensing dialog in the attached slot, on a copy of the input's record.
class CRpmSensingHost : public CSensorDialog {
public:
    CRpmSensingHost(CAuxPage* owner, bool customRange);
    void OnInitDialog() override;
    bool Store() override;
    CRPMSensing* Sensing() const { return m_sensing; }

private:
    RpmSensorRecord m_record;
    bool m_custom;
    CRPMSensing* m_sensing = nullptr;
};

class CAuxPage : public CPropertyPage, public ControlMap {
public:
    explicit CAuxPage(int input);

    bool OnSetActive() override;
    bool OnKillActive() override;
    void ApplySettingsRecord(const ChainDevice& loaded) override;
    // The tallest and widest of the sensor dialogs an input can attach.
    QSize LargestInfoDialog() override;

    void OnFunctionChange(int index);
    void OnVrInput(bool checked);
    void OnProgram();
    void SetModified();
    // The page is about to be left or programmed: 1 done, 0 stay.
    int ApplyChanges(bool ask, bool program);
    void RegisterInChain();
    void RefreshAfterFirmwareUpdate();
    void SetPages(const std::vector<CAuxPage*>& pages) { m_pages = pages; }
    void MarkForRefill() { m_refill = true; }

    int Input() const { return m_input; }
    int DeviceType() const;
    // The third input of the four-input box may take its VR input instead.
    bool HasVrInput() const;
    uint8_t* Image() { return m_image; }
    SensorRecord& Record();
    int FunctionCode() const { return m_code; }
    int Variant() const { return m_variant; }
    bool Modified() const { return m_modified; }
    CSensorDialog* SensorDialog() const;

private:
    void FillFunctionList();
    void OpenSensorDialog();
    // The sensor dialog of a function and its variant, none for the others.
    CSensorDialog* MakeSensorDialog(int code, int variant);
    int StoreInputFunction();
    void UpdateProgramButton();

    int m_input;
    uint8_t m_image[kInputBoxImageLength] = {};
    bool m_modified = false;
    bool m_refill = true;
    int m_code = 0;
    int m_variant = 0;
    std::vector<std::pair<int, int>> m_items;  // code and variant per list entry
    std::vector<CAuxPage*> m_pages;
    bool m_filling = false;
};

// The old function of input i against the new configuration: the record's
// channel is set up again only when the function or its sensor changed.
void UpdateChainChannel(int input, ChainDevice& record, const InputBoxConfig& config);

// The main page's device-name dialog for input boxes and named gauges.
class CZelpinfo : public CInfoDialog {
public:
    explicit CZelpinfo(CVQMainpage* page);
    void OnInitDialog();
    std::string NameText() const override;
    void ShowName(const std::string& name) override;
    QWidget* NameEdit() const { return m_name; }

private:
    QWidget* m_name;
};

// The name dialog on the main page, the input-box reader after
// identification, and the chain channels of input-box records.
void InstallInputBoxHooks();

} // namespace vq
