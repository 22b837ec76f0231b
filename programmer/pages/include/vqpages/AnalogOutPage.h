#pragma once
// "Analog Out": the output curve of one analog output as a graph, its two
// lambda (or air/fuel) limits and the voltages at them; "Advanced..." edits
// the response speed and the warm-up and error voltages.

#include <QDialog>
#include <map>

#include "vqpages/AnalogOutputs.h"
#include "vqpages/PropertySheet.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QGroupBox;

namespace vq {

class CVQDacsetPage : public CPropertyPage {
public:
    enum class Mode { AirFuel = 0, Lambda = 1 };

    // Caption 104 edits output 0, 105 output 1.
    explicit CVQDacsetPage(int captionId);

    bool OnSetActive() override;
    bool OnKillActive() override;
    void OnProgram();
    void OnAdvanced();
    void OnFactoryDefaults();
    void OnSensorButton(int sensor);
    void OnModeButton(Mode mode);
    void ShowValues();
    // Enter or leaving an edit: false (after the message) keeps the focus there.
    bool ValidateField(int id);
    QString OnToolTipText(int id) const;

    int Output() const { return m_output; }
    Mode DisplayMode() const { return m_mode; }
    bool Changed() const { return m_changed; }
    const AnalogOutputs& Settings() const { return m_settings; }
    AnalogOutputs& MutableSettings() { return m_settings; }
    void UpdateDirty();
    // The controls by their dialog ids, for tests and screenshots.
    QWidget* Control(int id) const;
    template <class T> T* ControlAs(int id) const { return static_cast<T*>(Control(id)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Graph;
    bool ReadOutputs();
    // Typing: a valid value is stored at once; false leaves the setting alone.
    bool ParseLambdaField(int id, bool store);
    bool ParseVoltField(int id, bool store);
    void StoreField(int id);
    void UpdateGraphLabels();
    void ShowCaptions();
    double Ratio10() const;
    void ShowCodeFailure();

    int m_output;
    int m_type = 0;
    int m_maxLambda = kLambdaCodeMax;
    bool m_early = false;
    bool m_readOk = false;
    bool m_closing = false;
    bool m_changed = false;
    bool m_filling = false;
    bool m_edited = false;  // an edit was typed in since the values were shown
    bool m_validating = false;
    bool m_twoSensors = false;
    bool m_sensorClicked = false;
    int m_sensor = 0;
    char m_separator = '.';
    Mode m_mode = Mode::Lambda;
    AnalogStorage m_storage = AnalogStorage::Reply28;
    AnalogOutputs m_settings;
    AnalogOutputs m_programmed;
    std::map<int, QWidget*> m_controls;
    Graph* m_graph = nullptr;
};

// "Advanced Analog Out Settings" for one output of the page's two.
class CDacAdvanced : public QDialog {
public:
    CDacAdvanced(int output, int typeIndex, const AnalogOutputs& settings, QWidget* parent = nullptr);
    // The settings with this output's speed, warm-up and error as edited.
    const AnalogOutputs& Result() const { return m_settings; }
    void OnFactoryDefaults();
    void accept() override;
    QWidget* Control(int id) const;
    template <class T> T* ControlAs(int id) const { return static_cast<T*>(Control(id)); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowValues();
    void OnHighImpedance(bool warmup, bool on);
    bool ParseVolt(int id, bool store);
    bool ValidateVolt(int id);
    void UpdateOk();

    int m_output;
    int m_type;
    AnalogOutputs m_original;
    AnalogOutputs m_settings;
    std::map<int, QWidget*> m_controls;
    bool m_filling = false;
    bool m_edited = false;  // an edit was typed in since the values were shown
    bool m_validating = false;
};

} // namespace vq
