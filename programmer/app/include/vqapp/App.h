#pragma once
// VQConfig3 has no main window: its start-up finds the ports, runs the search
// dialog while a worker thread walks the ports until a device answers, runs
// the property sheet of the found type and ends.

#include <QDialog>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>

class QLabel;

namespace vq {

class CVQMainpage;

// Search state shared by the user-interface thread and the search thread:
// 0 idle, 1 searching, 2 a device was found or a stop was asked for.
std::atomic<int>& SearchState();

class CSearchDialog : public QDialog {
public:
    explicit CSearchDialog(QWidget* parent = nullptr);
    ~CSearchDialog() override;
    int exec() override;
    // Cancel and Escape: stop the search and wait until the thread has.
    void reject() override;
    // Called (queued) by the search thread.
    void ShowFoundMessage();
    QLabel* Text() const { return m_text; }

protected:
    void keyPressEvent(QKeyEvent* e) override;

private:
    void StopAndJoin();
    QLabel* m_text;
    std::thread m_thread;
    std::atomic<bool> m_stopAsked{false};
    friend void DeviceSearchThread(CSearchDialog* dialog);
};

// Walks the ports until a device answers or a stop is asked for.
void DeviceSearchThread(CSearchDialog* dialog);

// While it lives, the device commands of the thread that made it (the
// user-interface thread) run on a worker thread, and the thread goes on
// handling its events while it waits for them: windows paint, timers run,
// Cancel and Escape are seen.
// Clicks, keys, wheel turns and shortcuts are held back meanwhile, so that
// nothing else starts in the middle of the page that is waiting, and act in
// the order they came once the handler that waited has returned. Those that
// leave go through at once: Escape, closing a window, the buttons that reject
// a dialog (Close, Cancel) and what a dialog opened by leaving asks.
class ResponsiveCommands {
public:
    ResponsiveCommands();
    ~ResponsiveCommands();
    ResponsiveCommands(const ResponsiveCommands&) = delete;
    ResponsiveCommands& operator=(const ResponsiveCommands&) = delete;

private:
    class InputFilter;
    std::unique_ptr<InputFilter> m_filter;
};

class CVQConfig2App {
public:
    CVQConfig2App() = default;
    virtual ~CVQConfig2App() = default;

    // The whole run; always false, so the program ends when it returns.
    bool InitInstance();

    using Builder = void (CVQConfig2App::*)();
    // The sheet builder of a type (255: unknown code) and firmware version.
    static Builder SheetBuilderFor(int typeIndex, int firmwareVersion);
    void RunSheetForDevice();

    void RunVq1Sheet();
    void RunYj1Sheet();
    void RunMainPageSheet();
    void RunBw1Sheet();
    void RunVq2Sheet();
    void RunPgzDBoostSheet();
    void RunPgzDOilSheet();
    void RunPgzDEgtSheet();
    void RunPgzDFluidSheet();
    void RunPgzDO2Sheet();
    void RunPgzLSheet();
    void RunAnalogOutSheet();
    void RunBoostControllerSheet();
    void RunBoostSafetySheet();
    void RunNitrousSafetySheet();
    void RunWidebandSettingsSheet();
    void RunPgzAESheet();
    void RunPgzATSheet();
    void RunPgzABSheet();
    void RunPgzAPSheet();
    void RunInputsSheet();
    void RunFj4Sheet();

    // Tests watch the sheet while it runs: called once it is built, before it is shown.
    static void SetSheetObserver(void (*observer)(class Csheet* sheet, CVQMainpage* mainPage));
};

// "\VQ1 Firmware" under the working directory when it is a folder, else the working directory.
void FindFirmwareFolder();
const std::filesystem::path& FirmwareFolder();
// The decimal separator of the current locale ("%.1f" of 1.0, second character).
char GetDecimalSeparator();
char DecimalSeparator();
// The air/fuel unit text the pages show.
const std::string& AirFuelUnitText();

} // namespace vq
