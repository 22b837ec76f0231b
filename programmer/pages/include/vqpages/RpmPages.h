#pragma once
// "RPM-Converter": the first meter's RPM converter is set up by a tone of
// known rate played while the converter is in its setup mode. "RPM sensing":
// the cylinder count, trigger edge and custom range of an input box's RPM
// input, attached to the sheet by the input page.

#include <QDialog>
#include <map>

#include "vqpages/PropertySheet.h"
#include "vqpages/RpmConverter.h"

namespace vq {

class CRPMCONV : public CPropertyPage {
public:
    enum Engine { TwoStroke = 0, FourStroke = 1, Rotary = 2 };
    enum Pickup { Clamp = 0, Ignition = 1, Crank = 2, Cam = 3 };

    CRPMCONV();
    bool OnSetActive() override;
    void OnEngineType(Engine engine);
    void OnPickup(Pickup pickup);
    void OnCylinders(int row);
    void OnCrankPulses(int row);
    void OnCamPulses(int row);
    void OnWasteSpark(bool checked);
    void OnSetup();
    void OnTest();
    void UpdateControls();

    int Index() const { return m_index; }
    int CurrentPickup() const { return m_pickup; }
    bool WasteSpark() const { return m_wasteSpark; }
    QWidget* Control(int id) const;
    template <class T> T* ControlAs(int id) const { return static_cast<T*>(Control(id)); }

    // Milliseconds per step of the 30-step wait while the converter learns.
    static void SetProgressStepMs(int ms);

private:
    Engine CurrentEngine() const { return m_rotary ? Rotary : m_twoStroke ? TwoStroke : FourStroke; }
    void CheckEngine();

    bool m_twoStroke = false;
    bool m_rotary = false;
    bool m_wasteSpark = false;
    int m_pickup = Clamp;
    int m_index = 0;
    bool m_filling = false;
    std::map<int, QWidget*> m_controls;
};

// "RPM Converter Setup": the progress while the converter learns.
class CRPMProgress : public QDialog {
public:
    explicit CRPMProgress(QWidget* parent = nullptr);
    void DrawProgress(int step);
    int Step() const { return m_step; }
    QWidget* ProgressBar() const { return m_bar; }

private:
    class Bar;
    QWidget* m_bar;
    int m_step = 0;
};

class CRPMSensing : public QWidget {
public:
    explicit CRPMSensing(RpmSensingTarget target, QWidget* parent = nullptr);
    void OnInitDialog();
    void ShowCylinderHint();
    // Stores into the page's image copy; false (after the message) keeps the dialog.
    bool OnOK();
    QWidget* Control(int id) const;
    template <class T> T* ControlAs(int id) const { return static_cast<T*>(Control(id)); }

private:
    RpmSensingTarget m_target;
    std::map<int, QWidget*> m_controls;
    bool m_filling = false;
};

} // namespace vq
