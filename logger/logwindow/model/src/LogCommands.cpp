/*
 * Works out, from one LogCommandState snapshot, whether each menu command and popup item is
 * enabled or checked, and maps key chords to command ids through a fixed accelerator table.
 * EvaluateCommand and PopupEnabled share XYEnabled and ChartEnabled, and the template command asks
 * PopupEnabled, so a menu item and its popup always agree. CommandRuns gates running a command on
 * that same evaluation. A fixed fuel table backs the fuel items, and a custom ratio is turned into
 * text and parsed back with one decimal.
 */
#include "logwindow/LogCommands.h"

#include <Qt>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace tq {

namespace {

// Entry i answers fuel command kCmdFuelFirst + i. A ratio selects an entry only by exact float
// equality, so a stored 14.7f checks the first item while any other value falls to the custom
// item.
const FuelType kFuels[kFuelTypes] = {
    {"Gasoline (14.7)", 14.7f}, {"LPG (Propane, 15.5) ", 15.5f}, {"Methanol (6.4)", 6.4f},
    {"Ethanol (9.0)", 9.0f},    {"CNG (17.2)", 17.2f},           {"Diesel (14.6)", 14.6f},
};

// Table order matters: the first entry of a key wins, so the second Ctrl+N
// and the second Del are never reached.
const AcceleratorEntry kAccelerators[kAcceleratorEntries] = {
    {Qt::CTRL | Qt::Key_A, 32873},     {Qt::CTRL | Qt::Key_C, 32842},     {Qt::CTRL | Qt::Key_D, 32830},
    {Qt::CTRL | Qt::Key_F, 32872},     {Qt::CTRL | Qt::Key_G, 32889},     {Qt::CTRL | Qt::Key_H, 32876},
    {Qt::CTRL | Qt::Key_I, 32884},     {Qt::CTRL | Qt::Key_L, 32883},     {Qt::ALT | Qt::Key_L, 32879},
    {Qt::CTRL | Qt::Key_M, 32877},     {Qt::CTRL | Qt::Key_N, 57600},     {Qt::CTRL | Qt::Key_N, 35965},
    {Qt::CTRL | Qt::Key_O, 57601},     {Qt::ALT | Qt::Key_O, 32844},      {Qt::CTRL | Qt::Key_P, 32840},
    {Qt::CTRL | Qt::Key_S, 32839},     {Qt::CTRL | Qt::Key_V, 32843},     {Qt::Key_Delete, 32881},
    {Qt::Key_Delete, 32800},           {Qt::SHIFT | Qt::Key_Delete, 32845}, {Qt::Key_Down, 1127},
    {Qt::CTRL | Qt::Key_Down, 1056},   {Qt::Key_End, 1125},               {Qt::Key_Home, 1124},
    {Qt::Key_Insert, 32870},           {Qt::Key_Left, 1120},              {Qt::CTRL | Qt::Key_Left, 1058},
    {Qt::Key_PageDown, 1123},          {Qt::Key_Pause, 32835},            {Qt::Key_PageUp, 1122},
    {Qt::Key_Right, 1121},             {Qt::CTRL | Qt::Key_Right, 1059},  {Qt::CTRL | Qt::Key_Space, 32836},
    {Qt::Key_Up, 1126},                {Qt::CTRL | Qt::Key_Up, 1057},     {Qt::CTRL | Qt::Key_Y, 32865},
};

// A realtime window that is recording counts as having no samples, so Save, Save As and Print stay
// disabled while recording even when totalSamples is positive.
bool HasSamples(const LogCommandState& s) { return s.totalSamples > 0 && !(s.realtimeWindow && s.recording); }

} // namespace

bool XYEnabled(const LogCommandState& s) {
    // Needs a free XY plot slot and at least two non-bit channels, and is off in the recording
    // view.
    return !s.recordingView && s.currentSamples > 0 && s.freeXYPlotSlot && s.nonBitChannels >= 2;
}

// Unlike XYEnabled, the recording view does not block it, but three non-bit channels are needed.
bool ChartEnabled(const LogCommandState& s) { return s.currentSamples > 0 && s.nonBitChannels >= 3; }

bool CommandRuns(int id, const LogCommandState& s) {
    // Copy runs even when its menu item is greyed for lack of a selection; every other id runs
    // only when enabled.
    if (id == kCmdCopy) return true;
    return EvaluateCommand(id, s).enabled;
}

CommandUi EvaluateCommand(int id, const LogCommandState& s) {
    // Ids without a case below come back with the CommandUi defaults untouched.
    CommandUi ui;
    if (id >= kCmdFuelFirst && id <= kCmdFuelCustom) {
        // The fuel items follow the AFR display; their checks the ratio.
        ui.enabled = s.mixtureShowsAfr;
        const int k = FuelIndexOfRatio(s.stoichRatio);
        // Example: ratio 9.0f gives k = 3, which checks kCmdFuelFirst + 3; a ratio of 12.0f
        // matches no entry, so k = -1 and only kCmdFuelCustom is checked.
        ui.checked = id == kCmdFuelCustom ? k < 0 : k == id - kCmdFuelFirst;
        return ui;
    }
    switch (id) {
    case kCmdRecordNew:
    case kCmdRecordTriggered: ui.enabled = s.realtimeWindow && !s.recording; break;
    case kCmdStopRecording: ui.enabled = s.realtimeWindow && s.recording; break;
    case kCmdPlaybackMenu: ui.enabled = !s.recording; break;
    case kCmdSave:
    case kCmdSaveAs:
    case kCmdPrint: ui.enabled = HasSamples(s); break;
    case kCmdCopy: ui.enabled = s.selectionEdges != 0; break;
    case kCmdPasteOverlay:
    case kCmdPasteNewSession: ui.enabled = s.clipboardSession; break;
    case kCmdRemoveOverlay: ui.enabled = s.overlay; break;
    case kCmdSelectSession: ui.enabled = s.currentSamples > 0; break;
    case kCmdDeleteSelection: ui.enabled = s.selectionEdges != 0 && !s.recordingView; break;
    case kCmdSecondsOnly: ui.checked = s.secondsOnly; break;
    case kCmdDeleteSession: ui.enabled = !s.recordingView && s.sessions >= 2; break;
    case kCmdRecalculateMath: ui.enabled = s.computedChannels > 0 && !s.recordingView; break;
    case kCmdMixtureAfr:
        // AFR needs a nonzero ratio as well as the mixture channel; Lambda needs only the channel.
        ui.enabled = s.mixtureChannel && s.stoichRatio != 0.0f;
        ui.checked = s.mixtureChannel && s.mixtureShowsAfr;
        break;
    case kCmdMixtureLambda:
        ui.enabled = s.mixtureChannel;
        ui.checked = s.mixtureChannel && !s.mixtureShowsAfr;
        break;
    case kCmdTemplateManager: ui.enabled = PopupEnabled(LogPopup::Templates, s); break;
    // graphTool as this switch reads it: 0 hand, 1 overlay scroll, 2 measure, 3 selection.
    case kCmdHandMenu: ui.checked = s.graphTool == 0; break;
    case kCmdSelectionTool:
        ui.enabled = !s.recordingView;
        ui.checked = s.graphTool == 3;
        break;
    case kCmdMeasureTool: ui.checked = s.graphTool == 2; break;
    case kCmdScrollOverlay:
        ui.enabled = s.overlay;
        ui.checked = s.graphTool == 1;
        break;
    case kCmdHideMarkerLines: ui.enabled = s.minMaxChannel >= 0; break;
    case kCmdInputNames: ui.checked = s.showInputNames; break;
    case kCmdNewXYPlotMenu: ui.enabled = XYEnabled(s); break;
    case kCmdNewChart: ui.enabled = ChartEnabled(s); break;
    default: break;
    }
    return ui;
}

bool PopupEnabled(LogPopup popup, const LogCommandState& s) {
    switch (popup) {
    case LogPopup::Delete: return !s.realtimeWindow && s.channels > 1;
    case LogPopup::Configure: return !s.realtimeWindow;
    case LogPopup::Smooth: return !s.playbackOpen && !(s.realtimeWindow && s.recordingView);
    case LogPopup::Fuel: return s.mixtureShowsAfr;
    case LogPopup::Templates:
        // While recording or while a playback is open, only the realtime window blocks templates,
        // and templatesUsable is not consulted.
        if (s.recording || s.playbackOpen) return !s.realtimeWindow;
        return s.templatesUsable;
    case LogPopup::XYFromTemplate: return XYEnabled(s) && s.xyTemplates > 0;
    case LogPopup::ChartFromTemplate: return ChartEnabled(s) && s.chartTemplates > 0;
    case LogPopup::BringChartToFront: return ChartEnabled(s) && s.hasCharts;
    case LogPopup::BringXYToFront: return s.hasXYPlots;
    case LogPopup::SetGrid:
    case LogPopup::MarkerLines: return true;
    }
    // Reached only for a value outside the listed enumerators.
    return true;
}

// An out-of-range index, such as -1 or kFuelTypes, falls back to the first entry.
const FuelType& FuelTypeAt(int index) { return kFuels[index < 0 || index >= kFuelTypes ? 0 : index]; }

int FuelIndexOfRatio(float ratio) {
    for (int i = 0; i < kFuelTypes; ++i)
        if (kFuels[i].ratio == ratio) return i;
    return -1;
}

std::string CustomFuelText(float ratio) {
    // Zero means no ratio is set and shows 14.7; other ratios print with one decimal, so 12.34f
    // gives "12.3".
    if (ratio == 0.0f) return "14.7";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", double(ratio));
    return buf;
}

std::optional<float> ParseCustomFuel(const std::string& text) {
    const char* p = text.c_str();
    while (std::isspace(static_cast<unsigned char>(*p))) ++p;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    // Text after the number is ignored, so "12abc" gives 12. No number, infinity, NaN, values up
    // to 1 and values above 1000 all give nothing.
    if (end == p || !std::isfinite(v) || v <= 1.0 || v > 1000.0) return std::nullopt;
    // Rounds half up to one decimal: 13.46 becomes int(135.1) = 135, then 13.5.
    return float(int(v * 10.0 + 0.5)) / 10.0f;
}

bool TemplatesUsableForPath(const std::string& path) {
    // An empty path is accepted. Otherwise the name must be longer than four characters and end in
    // ".log" in any letter case, so "a.LOG" passes and ".log" does not.
    if (path.empty()) return true;
    if (path.size() <= 4) return false;
    const std::string tail = path.substr(path.size() - 4);
    return tail.size() == 4 && tail[0] == '.' && std::tolower(static_cast<unsigned char>(tail[1])) == 'l' &&
           std::tolower(static_cast<unsigned char>(tail[2])) == 'o' &&
           std::tolower(static_cast<unsigned char>(tail[3])) == 'g';
}

const AcceleratorEntry* AcceleratorTable() { return kAccelerators; }

int AcceleratorCommand(int key) {
    for (const AcceleratorEntry& e : kAccelerators)
        if (e.key == key) return e.id;
    // Unmapped keys give 0; the key must carry its modifier bits combined exactly as in the table.
    return 0;
}

} // namespace tq
