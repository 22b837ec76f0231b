/*
 * Holds the dashboard's command tables: the menu tree, toolbar buttons, accelerator keys and fuel
 * ratios, each built once as a static. It also works out each item's enabled and checked state
 * from a DashboardState snapshot. It handles the gauge arrange and nudge commands on a CGaugeSet,
 * and the custom air/fuel ratio's text and parsing. LogsMenuModel keeps the Logs menu's entries,
 * each with an id taken from a bit in a mask, and an order that depends on where each log comes
 * from.
 */
#include "dashboard/DashboardCommands.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "dashboard/GaugeSet.h"
#include "platform/AsciiText.h"

namespace tq::dash {

namespace {

MenuEntry Item(const char* text, int id, bool checkable = false) { return MenuEntry{text, id, checkable, {}}; }
MenuEntry Sep() { return MenuEntry{}; }
MenuEntry Popup(const char* text, int id, std::vector<MenuEntry> children) {
    return MenuEntry{text, id, false, std::move(children)};
}

// Popups with empty children are filled at run time by their owners. Ids are looked up by
// FindEntry, so each id should appear once in the tree.
std::vector<MenuEntry> BuildMenu() {
    return {
        Popup("&File", kPopupFile,
              {Item("Connect...\tCtrl+L", kCmdConnect), Item("Auto-connect on start", kCmdAutoconnect, true),
               Item("Realtime Plug-ins...", kCmdRealtimePlugins), Sep(),
               Item("New Realtime Log...\tCtrl+N", kCmdNewRealtimeLog),
               Item("New Triggered Realtime Log", kCmdNewTriggeredLog),
               Item("Log Trigger Setup...", kCmdLogTriggerSetup), Sep(),
               Item("Open File Log... \tCtrl+O", kCmdOpenFileLog),
               Item("Import VQ-2 / GK-32 Log...", kCmdImportLoggerLog),
               Popup("Recent Log Files", kPopupRecentFiles, {}), Sep(),
               Item("Download VQ-1 Log...\tCtrl+D", kCmdDownloadMeterLog),
               Item("Reset VQ-1 Log", kCmdResetMeterLog), Sep(),
               Item("Import Input description...", kCmdImportInputDescription),
               Item("Save Input description...", kCmdSaveInputDescription), Sep(), Item("E&xit", kCmdExit)}),
        Popup("&Channels", kPopupChannels,
              {Item("Configuration Wizard...", kCmdConfigurationWizard), Sep(),
               Popup("Configure Channel", kPopupConfigureChannel, {}),
               Item("Change Trace Colors...", kCmdTraceColors), Sep(),
               Item("Show Mixture as Lambda", kCmdMixtureLambda, true),
               Item("Show Mixture as AFR", kCmdMixtureAfr, true),
               Popup("Set Fuel type", kPopupFuelType,
                     {Item("Use device settings", kCmdFuelFromDevice, true), Sep(),
                      Item("Gasoline (14.7)", kCmdFuelGasoline, true),
                      Item("LPG (Propane, 15.5) ", kCmdFuelLpg, true), Item("Methanol (6.4)", kCmdFuelMethanol, true),
                      Item("Ethanol (9.0)", kCmdFuelEthanol, true), Item("CNG (17.2)", kCmdFuelCng, true),
                      Item("Diesel (14.6)", kCmdFuelDiesel, true), Item("Custom setting...", kCmdFuelCustom, true)}),
               Item("Extended Mixture Range", kCmdExtendedMixture, true), Sep(),
               Item("Formula Calculator...", kCmdFormulaCalculator),
               Item("Formula Collection...", kCmdFormulaCollection),
               Popup("Delete Math Channel", kPopupDeleteMath, {})}),
        Popup("&Gauges", kPopupGauges,
              {Item("Enable Min/Max", kCmdEnableMinMax, true), Item("Reset Min Max\tCtrl+R", kCmdResetMinMax), Sep(),
               Item("Add new gauge...", kCmdAddGauge), Item("Edit gauge...", kCmdEditGauge),
               Item("Delete gauge \tDelete", kCmdDeleteGauge), Sep(), Item("Send to back", kCmdSendToBack),
               Item("Bring to front", kCmdBringToFront),
               Popup("Align", kPopupAlign,
                     {Item("centers horizontal", kCmdAlignCentersHorizontal),
                      Item("centers vertical", kCmdAlignCentersVertical), Item("Left edges", kCmdAlignLeft),
                      Item("right edges", kCmdAlignRight), Item("top edge", kCmdAlignTop),
                      Item("bottom edge", kCmdAlignBottom)}),
               Popup("Equalize Size by", kPopupEqualize,
                     {Item("width", kCmdEqualizeWidth), Item("height", kCmdEqualizeHeight)}),
               Popup("Distribute evenly", kPopupDistribute,
                     {Item("across", kCmdDistributeAcross), Item("vertically", kCmdDistributeVertically)}),
               Sep(), Item("Gauge-Set Manager...", kCmdGaugeSetManager),
               Popup("Select Gauge-Set", kPopupSelectGaugeSet, {})}),
        Popup("Colors/&Skins", kPopupSkins,
              {Item("Save current skin...", kCmdSaveSkin), Item("Load skin...", kCmdLoadSkin), Sep(),
               Popup("Digit Style", kPopupDigitStyle,
                     {Item("7-Segment", kCmdDigitSevenSegment, true), Item("Text Style", kCmdDigitText, true), Sep(),
                      Item("bold ", kCmdDigitBold, true), Item("italic", kCmdDigitItalic, true)}),
               Popup("Gauge Ring style", kPopupRingStyle,
                     {Item("no ring", kCmdRingNone, true), Item("raised angled", kCmdRingNone + 1, true),
                      Item("raised round", kCmdRingNone + 2, true), Item("Insert angled", kCmdRingNone + 3, true),
                      Item("Insert round", kCmdRingNone + 4, true),
                      Item("Angled Background", kCmdRingAngledBackground, true),
                      Item("Rounded Background", kCmdRingRoundedBackground, true)}),
               Popup("Background", kPopupBackground,
                     {Item("Solid Background color...", kCmdBackgroundColor),
                      Item("Use/Load Background Pattern...", kCmdBackgroundPattern),
                      Item("Tile Background Pattern", kCmdBackgroundTile, true),
                      Item("Stretch-to-Fit Background Patt.", kCmdBackgroundStretch, true)}),
               Sep(), Item("Gauge Face Color...", kCmdFaceColor), Item("Ring Color...", kCmdRingColor),
               Item("Scale/text color...", kCmdScaleColor), Item("Inactive color...", kCmdInactiveColor),
               Item("Needle color...", kCmdNeedleColor), Item("Digit color...", kCmdDigitColor),
               Item("Redline/Mark color...", kCmdRedlineColor), Item("Min Mark Color...", kCmdMinMarkColor),
               Item("Max Mark Color", kCmdMaxMarkColor)}),
        Popup("&Logs", kPopupLogs, {}),
        Popup("&Preferences", kPopupPreferences,
              {Item("Use international units (m,kg,degC...)", kCmdUnitsInternational, true),
               Item("Use US units (ft, lb, degF)", kCmdUnitsUs, true), Sep(),
               Item("Go to full screen when maximized", kCmdFullScreenAllowed, true)}),
        Popup("&Help", kPopupHelp,
              {Item("Trakmere Manual...", kCmdManual), Item("Quellarc Home Page...", kCmdHomePage), Sep(),
               Item("About...", kCmdAbout)}),
    };
}

// Depth-first search: a popup's own id is matched before its children, and the first match in menu
// order wins.
const MenuEntry* FindEntry(const std::vector<MenuEntry>& entries, int id) {
    for (const MenuEntry& e : entries) {
        if (e.id == id) return &e;
        if (const MenuEntry* c = FindEntry(e.children, id)) return c;
    }
    return nullptr;
}

} // namespace

const std::vector<MenuEntry>& DashboardMenu() {
    static const std::vector<MenuEntry> menu = BuildMenu();
    return menu;
}

// Strips everything from the tab on, every '&' mnemonic marker and trailing spaces.
// "Connect...\tCtrl+L" gives "Connect...", "E&xit" gives "Exit" and "LPG (Propane, 15.5) " loses
// its last space. An unknown id, or 0, gives an empty string.
std::string MenuItemText(int id) {
    const MenuEntry* e = id != 0 ? FindEntry(DashboardMenu(), id) : nullptr;
    if (!e) return {};
    std::string text = e->text.substr(0, e->text.find('\t'));
    std::string out;
    for (char c : text)
        if (c != '&') out += c;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

const std::vector<ToolbarButton>& DashboardToolbar() {
    static const std::vector<ToolbarButton> buttons = {
        {kBtnConnect, kCmdConnect, 37010, true},
        {kBtnOpen, kCmdOpenFileLog, 37011, false},
        {kBtnDownload, kCmdDownloadMeterLog, 37013, false},
        {kBtnNewLog, kCmdNewRealtimeLog, 37012, false},
        {kBtnWizard, kCmdConfigurationWizard, 37027, false},
        {kBtnAddGauge, kCmdAddGauge, 37014, false},
        {kBtnResetMinMax, kBtnResetMinMax, 37020, false},
        {kBtnHelp, kCmdManual, 37015, false},
    };
    return buttons;
}

const std::vector<Accelerator>& DashboardAccelerators() {
    static const std::vector<Accelerator> keys = {
        {kCmdDownloadMeterLog, "Ctrl+D"}, {kCmdConnect, "Ctrl+L"},  {kCmdNewRealtimeLog, "Ctrl+N"},
        {kCmdOpenFileLog, "Ctrl+O"},      {kCmdResetMinMax, "Ctrl+R"}, {kCmdDeleteGauge, "Del"},
        {kCmdNudgeLeft, "Left"},          {kCmdNudgeUp, "Up"},      {kCmdNudgeRight, "Right"},
        {kCmdNudgeDown, "Down"},
    };
    return keys;
}

// The ratios match the figures shown in the fuel menu texts; DashboardMenuStates checks a fuel
// item by comparing the document's ratio with these values exactly.
const std::array<FuelItem, 6>& FuelItems() {
    static const std::array<FuelItem, 6> items = {{{kCmdFuelGasoline, 14.7f},
                                                   {kCmdFuelLpg, 15.5f},
                                                   {kCmdFuelMethanol, 6.4f},
                                                   {kCmdFuelEthanol, 9.0f},
                                                   {kCmdFuelCng, 17.2f},
                                                   {kCmdFuelDiesel, 14.6f}}};
    return items;
}

// Only ids named here get an entry, and enable and check set separate fields of the same entry, so
// one id can carry both.
std::map<int, ItemState> DashboardMenuStates(const DashboardState& s) {
    std::map<int, ItemState> st;
    auto enable = [&](int id, bool on) { st[id].enabled = on; };
    auto check = [&](int id, bool on) { st[id].checked = on; };
    // File
    enable(kCmdConnect, s.runState != 1);
    enable(kCmdImportInputDescription, s.runState != 1 && !s.realtimeWindow);
    enable(kCmdImportLoggerLog, !s.recording);
    enable(kCmdDownloadMeterLog, !s.recording);
    // Recording needs a running connection (run state 1) with an online chain and data on screen,
    // and must not already be recording.
    const bool canRecord = s.runState == 1 && s.chainOnline && s.dataShown && !s.recording;
    enable(kCmdNewRealtimeLog, canRecord);
    enable(kCmdNewTriggeredLog, canRecord);
    enable(kCmdResetMeterLog, s.runState == 1 && !s.recording);
    check(kCmdAutoconnect, s.autoconnect);
    enable(kPopupRecentFiles, s.anyRecentFiles);
    // Channels: locked while a recording runs in the realtime window.
    const bool recordingLocked = s.realtimeWindow && s.realtimeRecordingSession && s.recording;
    enable(kPopupChannels, !recordingLocked);
    check(kCmdExtendedMixture, s.extendedLambda);
    check(kCmdMixtureLambda, s.mixtureLambda);
    check(kCmdMixtureAfr, !s.mixtureLambda);
    enable(kPopupFuelType, !s.mixtureLambda);
    bool anyFuel = false;
    for (const FuelItem& f : FuelItems()) {
        // The stored ratio is float32: compared as such.
        const bool same = s.ratio == f.ratio;
        check(f.id, same);
        anyFuel = anyFuel || same;
    }
    check(kCmdFuelCustom, !anyFuel);
    check(kCmdFuelFromDevice, s.autoAfr);
    enable(kPopupDeleteMath, s.anyMathChannels);
    // Gauges
    check(kCmdEnableMinMax, s.minMaxEnabled);
    enable(kCmdAddGauge, s.gaugeWindows < kMaxGaugeWindowCount);
    enable(kBtnAddGauge, s.gaugeWindows < kMaxGaugeWindowCount);
    for (int id : {int(kCmdDeleteGauge), int(kCmdSendToBack), int(kCmdBringToFront)}) enable(id, s.selectedGauges >= 1);
    enable(kCmdEditGauge, s.selectedGauges == 1);
    for (int id : {int(kPopupAlign), int(kPopupEqualize), int(kPopupDistribute)}) enable(id, s.selectedGauges >= 2);
    enable(kPopupSelectGaugeSet, s.anyGaugeSets);
    // Colors/Skins
    check(kCmdDigitSevenSegment, s.digitStyle == 0);
    check(kCmdDigitText, s.digitStyle == 1);
    check(kCmdDigitBold, (s.digitFontFlags & 1) != 0);
    check(kCmdDigitItalic, (s.digitFontFlags & 2) != 0);
    // Styles 0-4 map to kCmdRingNone plus the style. Style 5 maps to kCmdRingAngledBackground and
    // style 6 to kCmdRingAngledBackground + 1, so exactly one ring item is checked for a style in
    // 0-6.
    for (int style = 0; style <= 6; ++style)
        check(style <= 4 ? kCmdRingNone + style : kCmdRingAngledBackground + style - 5, s.ringStyle == style);
    // Ring colour is disabled for the two background styles, 5 and 6.
    enable(kCmdRingColor, s.ringStyle != 5 && s.ringStyle != 6);
    check(kCmdBackgroundTile, s.backgroundPicture && s.pictureMode == 0);
    check(kCmdBackgroundStretch, s.backgroundPicture && s.pictureMode == 1);
    enable(kCmdBackgroundTile, s.backgroundPicture);
    enable(kCmdBackgroundStretch, s.backgroundPicture);
    // Logs, Preferences
    enable(kPopupLogs, s.anyLogs);
    check(kCmdUnitsInternational, s.units == 0);
    check(kCmdUnitsUs, s.units == 1);
    check(kCmdFullScreenAllowed, s.fullScreenAllowed);
    // Toolbar
    check(kBtnConnect, s.runState == 1);
    enable(kBtnDownload, !recordingLocked && !s.recording);
    enable(kBtnWizard, !recordingLocked);
    return st;
}

// Returns false for any id it does not handle, so the caller can pass the command on. Bring to
// front hands ChangeZOrder a 1 and send to back a 0. The remaining ids are turned into the Align
// type codes listed below.
bool ArrangeGauges(CGaugeSet& set, int id) {
    if (id == kCmdSendToBack || id == kCmdBringToFront) {
        set.ChangeZOrder(id == kCmdBringToFront ? 1 : 0);
        return true;
    }
    static const std::map<int, int> alignTypes = {
        {kCmdAlignCentersHorizontal, 0}, {kCmdAlignCentersVertical, 1}, {kCmdAlignLeft, 4},
        {kCmdAlignRight, 5},             {kCmdAlignTop, 2},             {kCmdAlignBottom, 3},
        {kCmdEqualizeWidth, 7},          {kCmdEqualizeHeight, 6},       {kCmdDistributeAcross, 8},
        {kCmdDistributeVertically, 9}};
    const auto it = alignTypes.find(id);
    if (it == alignTypes.end()) return false;
    set.Align(it->second);
    return true;
}

// Moves each selected window by one pixel in the arrow's direction. StoreLayout writes the new
// rectangle back so the definition keeps the position, and each moved window is repainted. Ids
// other than the four nudge commands return false.
bool NudgeGauges(CGaugeSet& set, int id) {
    int dx = 0, dy = 0;
    switch (id) {
    case kCmdNudgeLeft: dx = -1; break;
    case kCmdNudgeRight: dx = 1; break;
    case kCmdNudgeUp: dy = -1; break;
    case kCmdNudgeDown: dy = 1; break;
    default: return false;
    }
    for (int i = 0; i < set.WindowCount(); ++i)
        if (GaugeWindowModel* w = set.Window(i); w && w->m_selected) {
            w->Layout(true, nullptr, dx, dy, 0, 0);
            w->StoreLayout(w->WindowRect());
            w->Repaint();
        }
    return true;
}

// A ratio of 0 means none is set yet and shows as "14.7". Other ratios print with one decimal, so
// 9.0 shows "9.0".
std::string CustomRatioText(float ratio) {
    if (ratio == 0.0f) return "14.7";
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.1f", double(ratio));
    return buf;
}

// Trailing spaces and tabs are allowed, but any other text after the number is refused. For
// example, "12.34 " parses to 12.34, and 123.4 + 0.5 truncates to 123, giving 12.3. "1", "abc" and
// "12x" all return false, leaving the ratio as it was.
bool ParseCustomRatio(const std::string& text, float* ratio) {
    const char* begin = text.c_str();
    char* end = nullptr;
    const double v = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(v)) return false;
    while (*end == ' ' || *end == '\t') ++end;
    // The bound keeps the rounding within an int.
    if (*end != '\0' || v <= 1.0 || v > 1.0e8) return false;
    // Rounded to one decimal the way the ratio has always been kept.
    *ratio = float(int(v * 10.0 + 0.5)) * 0.1f;
    return true;
}

// Empty slots are skipped, but each item's id still comes from its slot, so slot 2 is always
// kCmdRecentFileFirst + 2. A path such as "logs\run1.log" is shown as ".../run1.log".
std::vector<RecentItem> RecentFileItems(const std::array<std::string, kRecentFiles>& files) {
    std::vector<RecentItem> items;
    for (int slot = 0; slot < kRecentFiles; ++slot) {
        const std::string& path = files[size_t(slot)];
        if (path.empty()) continue;
        const size_t cut = path.find_last_of("/\\");
        // Shortened to the file's name, behind the separator the paths of this system use.
        items.push_back({kCmdRecentFileFirst + slot, ".../" + (cut == std::string::npos ? path : path.substr(cut + 1))});
    }
    return items;
}

// Takes the lowest index whose mask bit is clear, so ids freed by Remove are used again. Returns 0
// when all kLogsItems are taken. A realtime log goes first. A device-memory log goes to the front,
// or after the first entry while the realtime window is open, but only when a file log is already
// listed. Anything else is appended.
int LogsMenuModel::Add(const std::string& text, LogsPlace place, bool realtimeWindowOpen) {
    int i = 0;
    while (i < kLogsItems && (m_mask & (1u << i))) ++i;
    if (i == kLogsItems) return 0;
    m_mask |= 1u << i;
    m_texts[size_t(i)] = text;
    m_places[size_t(i)] = place;
    const int id = kCmdLogsFirst + i;
    size_t at = m_order.size();
    if (place == LogsPlace::Realtime) {
        at = 0;
    } else if (place == LogsPlace::DeviceMemory) {
        bool fileLog = false;
        for (int o : m_order) fileLog = fileLog || m_places[size_t(o - kCmdLogsFirst)] == LogsPlace::File;
        if (!m_order.empty() && fileLog) at = realtimeWindowOpen ? std::min<size_t>(1, m_order.size()) : 0;
    }
    m_order.insert(m_order.begin() + long(at), id);
    return id;
}

// The first entry in menu order whose text matches without regard to case is removed. Its mask bit
// is freed and its text cleared; its recorded place is left, since Add overwrites it.
bool LogsMenuModel::Remove(const std::string& text) {
    for (auto it = m_order.begin(); it != m_order.end(); ++it) {
        const int i = *it - kCmdLogsFirst;
        if (!EqualsNoCase(m_texts[size_t(i)], text)) continue;
        m_mask &= ~(1u << i);
        m_texts[size_t(i)].clear();
        m_order.erase(it);
        return true;
    }
    return false;
}

// Ids out of range or no longer in use get a reference to a static empty string, which stays valid
// after the call.
const std::string& LogsMenuModel::Text(int id) const {
    static const std::string none;
    const int i = id - kCmdLogsFirst;
    return i >= 0 && i < kLogsItems && (m_mask & (1u << i)) ? m_texts[size_t(i)] : none;
}

} // namespace tq::dash
