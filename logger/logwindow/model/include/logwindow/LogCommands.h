#pragma once
// The log window's command ids, the facts its menus are greyed and checked
// by, the fuel table, and the accelerator table. Pure data and rules: the
// window gathers the facts, these answer, the menus show the answer.

#include <cstdint>
#include <optional>
#include <string>

namespace tq {

enum LogCommand : int {
    // File
    kCmdRecordNew = 35965,
    kCmdRecordTriggered = 36993,
    kCmdStopRecording = 32836,
    kCmdPlaybackMenu = 36272,
    kCmdSave = 32839,
    kCmdSaveAs = 32880,
    kCmdSaveSession = 36992,
    kCmdExportLogMdf = 37001,
    kCmdExportLogDif = 37002,
    kCmdExportLogCsv = 37223,
    kCmdExportSessionMdf = 37003,
    kCmdExportSessionDif = 37004,
    kCmdExportSessionCsv = 37222,
    kCmdExportSessionText = 37212,
    kCmdPrint = 32840,
    kCmdClose = 32841,
    // Edit
    kCmdCopy = 32842,
    kCmdPasteOverlay = 32843,
    kCmdPasteNewSession = 32870,
    kCmdRemoveOverlay = 32844,
    kCmdSearchMenu = 32872,
    kCmdSearchLibrary = 36688,
    kCmdNextSelection = 32889,
    kCmdSelectSession = 32873,
    kCmdDeleteSelection = 32881,
    kCmdInvertSelection = 36229,
    kCmdInvertSelectionAll = 36230,
    // Sessions
    kCmdSecondsOnly = 36906,
    kCmdSessionInfo = 32884,
    kCmdDeleteSession = 32845,
    // Channels
    kCmdChannelWizard = 37190,
    kCmdShowHideChannels = 37224,
    kCmdRecalculateMath = 36687,
    kCmdTraceColors = 36991,
    kCmdMixtureAfr = 32868,
    kCmdMixtureLambda = 32869,
    kCmdFuelFirst = 36239,  // .. 36244, the fuel table in order
    kCmdFuelCustom = 36245,
    // Templates
    kCmdTemplateManager = 37189,
    // Tools
    kCmdHandMenu = 32876,
    kCmdSelectionTool = 32875,
    kCmdMeasureTool = 32877,
    kCmdScrollOverlay = 32887,
    kCmdHideMarkerLines = 37201,
    kCmdDeleteMeasurements = 32878,
    kCmdFormulaCalculator = 36231,
    kCmdFormulaCollection = 36233,
    // View
    kCmdCascade = 35900,
    kCmdNewXYPlotMenu = 32865,
    kCmdNewChart = 36205,
    // Without menu item
    kCmdHelp = 1363,
    kCmdLineLeft = 1120,
    kCmdLineRight = 1121,
    kCmdPageLeft = 1122,
    kCmdPageRight = 1123,
    kCmdToStart = 1124,
    kCmdToEnd = 1125,
    kCmdInputNames = 32879,
    // The dashboard's manual.
    kCmdDashboardManual = 36996,
};

// Dynamic ranges with a base other than the per-slot ones of the panes.
constexpr int kSessionMenuBase = 34000;      // items 34001 + n
constexpr int kSessionMenuLast = 34998;      // ids stay below 34999
constexpr int kStatisticsMenuBase = 35400;   // 35401 + slot
constexpr int kXYPlotFrontBase = 35500;      // 35501 + plot - 1
constexpr int kChartFrontFirst = 36984;      // 36984 .. 36987
constexpr int kChartFrontLast = 36987;
constexpr int kTemplateMenuFirst = 37157;    // .. 37172
constexpr int kTemplateMenuLast = 37172;
constexpr int kMarkerMenuBase = 37233;       // 37234 + slot
constexpr int kChartTemplateFirst = 37434;   // .. 37632
constexpr int kChartTemplateLast = 37632;
constexpr int kXYTemplateFirst = 37634;      // .. 37832
constexpr int kXYTemplateLast = 37832;

// The popups the rules grey as a whole.
enum class LogPopup { SetGrid, Smooth, Configure, Delete, Fuel, Templates, XYFromTemplate, ChartFromTemplate,
                      BringChartToFront, BringXYToFront, MarkerLines };

// What the enabling rules look at; the window fills it when a menu opens.
struct LogCommandState {
    bool realtimeWindow = false;
    bool fileWindow = false;          // mode 2 (otherwise realtime or device memory)
    bool recording = false;           // any recording runs
    bool recordingView = false;       // realtime window, recording, its recording session shown
    bool playbackOpen = false;
    int64_t totalSamples = 0;         // in the session list
    int currentSamples = 0;
    int selectionEdges = 0;
    bool clipboardSession = false;
    bool overlay = false;
    int sessions = 1;
    int channels = 0;                 // all channels
    int nonBitChannels = 0;
    int computedChannels = 0;
    bool mixtureChannel = false;
    bool mixtureShowsAfr = false;
    float stoichRatio = 0.0f;
    bool freeXYPlotSlot = true;
    bool hasXYPlots = false;
    int xyTemplates = 0;
    int chartTemplates = 0;
    bool hasCharts = false;           // open user charts or stored chart records
    int graphTool = 0;                // 0 hand, 1 overlay, 2 measure, 3 selection
    int minMaxChannel = -1;
    bool showInputNames = false;
    bool secondsOnly = false;
    bool templatesUsable = true;      // the log is unsaved or a ".log"
};

struct CommandUi {
    bool enabled = true;
    bool checked = false;
    bool operator==(const CommandUi& o) const { return enabled == o.enabled && checked == o.checked; }
};

// The state of a command of the menu (fuel items included); commands
// without a rule are enabled and unchecked.
CommandUi EvaluateCommand(int id, const LogCommandState& s);
// Whether a command does its work when it arrives (menu, key or toolbar):
// what its item's state allows, except Copy, whose key copies the whole
// current session while its item is greyed for want of a selection.
bool CommandRuns(int id, const LogCommandState& s);
bool PopupEnabled(LogPopup popup, const LogCommandState& s);
bool XYEnabled(const LogCommandState& s);
bool ChartEnabled(const LogCommandState& s);

// The fuel table: "Gasoline (14.7)" ... "Diesel (14.6)".
struct FuelType {
    const char* caption;
    float ratio;
};
constexpr int kFuelTypes = 6;
const FuelType& FuelTypeAt(int index);
// The fuel item a ratio checks exactly; -1 ("Custom setting...") when none.
int FuelIndexOfRatio(float ratio);
// The custom-fuel text as the dialog shows it: "%.1f", "14.7" for 0.
std::string CustomFuelText(float ratio);
// A typed ratio brought to tenths; none when it is not a number above 1.
std::optional<float> ParseCustomFuel(const std::string& text);

// A ".log" path or none: only then the Templates menu serves (names of four
// characters or fewer count as not ending in ".log").
bool TemplatesUsableForPath(const std::string& path);

// Accelerator table 146: key (Qt key code plus modifier bits) to command id,
// first match wins as on the original table.
struct AcceleratorEntry {
    int key;
    int id;
};
constexpr int kAcceleratorEntries = 36;
const AcceleratorEntry* AcceleratorTable();
// The command of a key, 0 when the table has none.
int AcceleratorCommand(int key);

// The slot a per-slot command of a range that spans all 96 slots names
// (base + 1 + slot), -1 outside.
constexpr int AllSlotCommand(int id, int base) { return id > base && id <= base + 96 ? id - base - 1 : -1; }

} // namespace tq
