#pragma once
// The dashboard's command surface as data: the ids of its menu, toolbar and
// accelerators, the menu's layout, which items are enabled or checked in a
// given program state, the "Logs" menu's slots, the recent-files items and
// the fuel-ratio rules. No widgets: the dashboard builds its menus from this.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "settings/Settings.h"

namespace tq::dash {

enum DashCmd : int {
    // File
    kCmdConnect = 32883,
    kCmdAutoconnect = 32888,
    kCmdRealtimePlugins = 37737,
    kCmdNewRealtimeLog = 57600,
    kCmdNewTriggeredLog = 36965,
    kCmdLogTriggerSetup = 36966,
    kCmdImportLoggerLog = 37005,
    kCmdDownloadMeterLog = 32830,
    kCmdOpenFileLog = 57601,
    kCmdRecentFileFirst = 37738,  // + slot 0-3
    kCmdImportInputDescription = 32833,
    kCmdSaveInputDescription = 35901,
    kCmdResetMeterLog = 32834,
    kCmdExit = 32776,
    // Channels
    kCmdConfigurationWizard = 37190,
    kCmdConfigureChannelFirst = 35201,  // + slot
    kCmdTraceColors = 36991,
    kCmdMixtureLambda = 36235,
    kCmdMixtureAfr = 36236,
    kCmdFuelFromDevice = 36238,
    kCmdFuelGasoline = 36239,
    kCmdFuelLpg = 36240,
    kCmdFuelMethanol = 36241,
    kCmdFuelEthanol = 36242,
    kCmdFuelCng = 36243,
    kCmdFuelDiesel = 36244,
    kCmdFuelCustom = 36245,
    kCmdExtendedMixture = 37742,
    kCmdFormulaCalculator = 36231,
    kCmdFormulaCollection = 36233,
    kCmdDeleteMathPlaceholder = 36275,
    kCmdDeleteMathFirst = 36276,  // + slot
    // Gauges
    kCmdEnableMinMax = 37139,
    kCmdResetMinMax = 37140,
    kCmdAddGauge = 32799,
    kCmdEditGauge = 36249,
    kCmdDeleteGauge = 32800,
    kCmdSendToBack = 32825,
    kCmdBringToFront = 32826,
    kCmdAlignCentersHorizontal = 32827,
    kCmdAlignCentersVertical = 32828,
    kCmdAlignLeft = 37214,
    kCmdAlignRight = 37215,
    kCmdAlignTop = 37216,
    kCmdAlignBottom = 37217,
    kCmdEqualizeWidth = 37218,
    kCmdEqualizeHeight = 37219,
    kCmdDistributeAcross = 37220,
    kCmdDistributeVertically = 37221,
    kCmdGaugeSetManager = 37155,
    kCmdSelectGaugeSetFirst = 37157,  // + index 0-15
    // Colors/Skins
    kCmdSaveSkin = 37032,
    kCmdLoadSkin = 37142,
    kCmdDigitSevenSegment = 37023,
    kCmdDigitText = 37024,
    kCmdDigitBold = 37025,
    kCmdDigitItalic = 37026,
    kCmdRingNone = 37027,  // ring styles 0-4: 37027 + style
    kCmdRingAngledBackground = 37153,
    kCmdRingRoundedBackground = 37154,
    kCmdBackgroundColor = 35958,
    kCmdBackgroundPattern = 37150,
    kCmdBackgroundTile = 37151,
    kCmdBackgroundStretch = 37152,
    kCmdFaceColor = 37013,
    kCmdRingColor = 37022,
    kCmdScaleColor = 35959,
    kCmdInactiveColor = 35963,
    kCmdNeedleColor = 35960,
    kCmdDigitColor = 35961,
    kCmdRedlineColor = 35962,
    kCmdMinMarkColor = 37137,
    kCmdMaxMarkColor = 37138,
    // Logs
    kCmdLogsFirst = 35801,  // + item 0-31
    // Preferences
    kCmdUnitsInternational = 36974,
    kCmdUnitsUs = 36975,
    kCmdFullScreenAllowed = 37192,
    // Help
    kCmdManual = 36996,
    kCmdHomePage = 36997,
    kCmdAbout = 16,
    // Toolbar buttons
    kBtnConnect = 37009,
    kBtnOpen = 37010,
    kBtnNewLog = 37011,
    kBtnDownload = 37012,
    kBtnWizard = 37191,
    kBtnAddGauge = 37008,
    kBtnResetMinMax = 37141,
    kBtnHelp = 37007,
    // Accelerators without a menu item
    kCmdNudgeLeft = 1120,
    kCmdNudgeRight = 1121,
    kCmdNudgeUp = 1126,
    kCmdNudgeDown = 1127,
    kCmdPauseKey = 32835,
    kCmdMarkKey = 32836,
};

constexpr int kRecentFileItems = 4;
constexpr int kLogsItems = 32;
constexpr int kMaxGaugeSetItems = 16;
constexpr int kChannelSlots = 96;
constexpr int kMaxGaugeWindowCount = 32;

// Popups the rules or the program fill or grey, by the numbers the menu uses
// for them (negative: no command has them).
enum DashPopup : int {
    kPopupFile = -1,
    kPopupChannels = -2,
    kPopupGauges = -3,
    kPopupSkins = -4,
    kPopupLogs = -5,
    kPopupPreferences = -6,
    kPopupHelp = -7,
    kPopupRecentFiles = -10,
    kPopupConfigureChannel = -11,
    kPopupFuelType = -12,
    kPopupDeleteMath = -13,
    kPopupAlign = -14,
    kPopupEqualize = -15,
    kPopupDistribute = -16,
    kPopupSelectGaugeSet = -17,
    kPopupDigitStyle = -18,
    kPopupRingStyle = -19,
    kPopupBackground = -20,
};

// One entry of the menu: an item (id > 0), a popup (id < 0, children) or a
// separator (id 0). Checkable items show a check in some state.
struct MenuEntry {
    std::string text;
    int id = 0;
    bool checkable = false;
    std::vector<MenuEntry> children;
};
// The dashboard's main menu, top-level popups in order.
const std::vector<MenuEntry>& DashboardMenu();
// The text of an item anywhere in the menu ("" when unknown), without its
// accelerator part and '&' markers.
std::string MenuItemText(int id);

struct ToolbarButton {
    int id;         // the button's own id
    int command;    // the menu command it does (its own id when none)
    int tooltip;    // string id
    bool checkable;
};
const std::vector<ToolbarButton>& DashboardToolbar();

struct Accelerator {
    int command;
    const char* keys;  // Qt key-sequence text
};
const std::vector<Accelerator>& DashboardAccelerators();

// What the menus depend on.
struct DashboardState {
    int runState = 0;
    bool chainOnline = false;
    bool dataShown = false;
    bool recording = false;
    bool realtimeWindow = false;
    bool realtimeRecordingSession = false;
    int gaugeWindows = 0;
    int selectedGauges = 0;
    bool autoconnect = false;
    bool extendedLambda = false;
    bool autoAfr = true;
    float ratio = 14.7f;
    bool mixtureLambda = true;
    bool minMaxEnabled = true;
    int ringStyle = 0;
    int digitStyle = 0;
    uint32_t digitFontFlags = 0;
    bool backgroundPicture = false;
    int pictureMode = 0;
    int units = 0;
    bool fullScreenAllowed = false;
    bool anyLogs = false;
    bool anyRecentFiles = false;
    bool anyMathChannels = false;
    bool anyGaugeSets = false;
};

struct ItemState {
    bool enabled = true;
    bool checked = false;
};
// States of every item and popup the rules name (ids and DashPopup numbers);
// anything absent is enabled and unchecked.
std::map<int, ItemState> DashboardMenuStates(const DashboardState& s);

class CGaugeSet;
// Stacking, alignment, size and distribution commands on the selected
// gauges; false for any other id.
bool ArrangeGauges(CGaugeSet& set, int id);
// The arrow keys: every selected gauge moves a pixel and keeps its new place;
// false for any other id.
bool NudgeGauges(CGaugeSet& set, int id);

// The fuel items and their ratios, in menu order.
struct FuelItem {
    int id;
    float ratio;
};
const std::array<FuelItem, 6>& FuelItems();

// "Custom setting...": the text shown for a ratio ("%.1f"; "14.7" for 0).
std::string CustomRatioText(float ratio);
// A typed ratio: a number above 1, rounded to one decimal; false otherwise.
bool ParseCustomRatio(const std::string& text, float* ratio);

// The recent-files submenu: one item per filled slot, "...\<name>".
struct RecentItem {
    int id;
    std::string text;
};
std::vector<RecentItem> RecentFileItems(const std::array<std::string, kRecentFiles>& files);

// The "Logs" menu: up to 32 items, each holding one id while its log window is open.
enum class LogsPlace { Realtime, DeviceMemory, File };
class LogsMenuModel {
public:
    // The lowest free id, placed by the kind of log; 0 when all are taken.
    int Add(const std::string& text, LogsPlace place, bool realtimeWindowOpen);
    // The item whose text matches (any case) is freed; false when none does.
    bool Remove(const std::string& text);
    // Ids in menu order.
    const std::vector<int>& Order() const { return m_order; }
    const std::string& Text(int id) const;
    uint32_t Mask() const { return m_mask; }
    bool Empty() const { return m_order.empty(); }

private:
    uint32_t m_mask = 0;
    std::array<std::string, kLogsItems> m_texts;
    std::array<LogsPlace, kLogsItems> m_places{};
    std::vector<int> m_order;
};

} // namespace tq::dash
