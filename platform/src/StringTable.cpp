/*
 * Holds a fixed table of message texts keyed by numeric id and the helpers that read it.
 * FindString does a binary search and gives the stored text or null. LoadString wraps that lookup
 * in a std::string. FillText puts caller strings into the "%s" places of a looked-up text. Many
 * texts carry printf-style specifiers such as %d or %.02f, which FillText leaves untouched, so
 * those are for the caller to format. Two accessors expose the whole table in stored order.
 */
#include "platform/StringTable.h"

#include <algorithm>
#include <iterator>

namespace tq {

namespace {

// Keep the entries sorted by id: lookups are a binary search.
const StringEntry kStrings[] = {
    {104, "Analog Out 1"},
    {105, "Analog Out 2"},
    {106, "VQ Programmer Version 4.00"},
    {110, "Volt"},
    {117, "Channel name in use"},
    {1010, "Sensor Type to use:"},
    {1026, "Select Measurement tool   Ctrl+M"},
    {1027, "Zoom in on channel or time"},
    {1028, "Zoom out channel or time"},
    {1031, "Add Note"},
    {1032, "Add Label in graph"},
    {1122, "Session"},
    {1123, "Input"},
    {1126, "Real-Time Log"},
    {1127, "VQ-1 Log"},
    {1129, "English"},
    {1130, "AFR"},
    {1133, "Loading Log"},
    {1134, "Saving Log"},
    {1135, "Error: Incompatible File"},
    {1136, "Error: Out of memory"},
    {1137, "Error: No Sessions in file or incompatible file"},
    {1142, "Session length:  %s"},
    {1143, "No real time data detected.  Check serial port and connections."},
    {1145, "%d min %.02f sec"},
    {1146, "%.02f sec"},
    {1147, "%d:%.02f sec"},
    {1152, "Custom Setting"},
    {1153, "Can't open file"},
    {1154, "This log has been modified\nSave modified version?"},
    {1155, "This log has not been saved.\nSave now?"},
    {1160, "Maximum session size reached (1 3/4 hrs)\nRecording stopped!"},
    {1167, "and"},
    {1168, "or"},
    {1169, "No selection found"},
    {1170, "No serial port available"},
    {1171, "Error"},
    {1172, "Select Tool"},
    {1173, "Start new record session   Ctrl+N"},
    {1174, "Stop Recording   Ctrl+space"},
    {1175, "Can't access device"},
    {1192, "Info/Set AFR"},
    {1193, "Info"},
    {1194, "RPM-Converter"},
    {1195, "Stoichiometric Ratio:"},
    {1200, "No HW detected.  Please check serial port and connections."},
    {1202, "Input"},
    {1249, "Settings have been changed. \nProgram settings in device?"},
    {1253, "Could not read Log Chain file"},
    {1256, "Settings not for this device"},
    {1257, "Do you want to program the device with these settings?"},
    {1258, "Please enter a name for the device.\nThe name will be used in Trakmere to identify its channels."},
    {1260, "Can't write file"},
    {1261, "air/fuel"},
    {1262, "Input "},
    {1269, "Min. Hold"},
    {1270, "Max. Hold"},
    {1276, "WB-O2 Sensor"},
    {1277, "Input %d"},
    {1278, "Found device. Downloading settings."},
    {1290, "Please give \nthis device a unique name\n(Max. 8 characters)"},
    {1291, "Reset gauge to factory defaults?"},
    {32896, "Warmup"},
    {32897, "Cal. Request"},
    {32898, "Calibrating"},
    {32899, "Htr Cal"},
    {32900, "Error %0d"},
    {32901, "Heater short"},
    {32902, "Heater open"},
    {32903, "Pump short"},
    {32904, "Pump open"},
    {32905, "Ref. cell short"},
    {32906, "Ref. cell open"},
    {32907, "Firmware error"},
    {32908, "Sensor Timing"},
    {32909, "Voltage too low"},
    {32910, "Unknown error"},
    {32915, "Recording stopped\nVQ-1 Status error change"},
    {32916, "Recording stopped due to error %d\n%s"},
    {32917, "Scroll overlay instead of session   Alt+H"},
    {32918, "Incompatible Table, can't read"},
    {32925, "sec"},
    {32927, "Can't open file"},
    {32929, "AFR"},
    {32931, "No serial port, QLA USB Device, or QLA Network device detected"},
    {32932, "Autoconnect serial port missing or in-use."},
    {32938, "Play Position: %s"},
    {32939, "Playback Session"},
    {32941, "English"},
    {32961, "Could not reset log. Is device switched on?"},
    {36234, "Could not find anything to ask in this line"},
    {36254, "Illegal character in variable name"},
    {36257, "Cannot convert %s from %s to %s"},
    {36258, "This item needs to be filled out"},
    {36261, "Missing closing bracket for unit '}'"},
    {36273, "Session name already used"},
    {36274, "Hide %s"},
    {36275, "Delete %s"},
    {36375, "Zoom in %s"},
    {36376, "Zoom out %s"},
    {36377, "Smooth %s..."},
    {36378, "Configure %s..."},
    {36379, "Set Grid to %s"},
    {36380, "No room to add channel"},
    {36381, "All"},
    {36382, "Missing closing bracket ']' for default value"},
    {36383, "Are you sure you want to delete formula %s?"},
    {36384, "Formula name already used"},
    {36385, "Recalculate %s"},
    {36386, "Add time measure"},
    {36387, "not"},
    {36388, "Search Library"},
    {36389, "Show/Hide %s"},
    {36390, "User"},
    {36391, "Illegal characters in channel name\nA channel name must start with a letter\nAnd cant contain any special charactes, space\nor punctuation marks except _"},
    {36968, "Constant/variable already defined"},
    {36970, "Illegal character in variable name"},
    {36971, "Illegal operator syntax"},
    {36972, "Illegal character in variable name"},
    {36973, "An operator can't be used here"},
    {36974, "missing opening bracket"},
    {36975, "invalid use of argument separator"},
    {36976, "missing closing bracket"},
    {36977, "Unknown function"},
    {36978, "invalid syntax, can't interpret"},
    {36979, "missing operator: an operator was expected"},
    {36980, "Unknown function"},
    {36981, "Unknown constan/variable %s"},
    {36982, "An argument separator used with no value.\rexample: fct(;;d;)"},
    {36983, "Unknown math error"},
    {36985, "Entered pressure looks impossible"},
    {36987, "Pre/Post-record length can be 300 secs max."},
    {36989, "Note %d"},
    {36990, "Recorded: "},
    {36991, "Unknown"},
    {36994, "Created %s"},
    {36995, "Waiting for Trigger"},
    {36999, "NO CHART DATA"},
    {37002, "An error occured opening the file"},
    {37003, "Invalid GK-32 log file"},
    {37004, "GK-32 log is empty"},
    {37005, "An error occured reading the file"},
    {37015, "Help"},
    {37017, "Open Chart"},
    {37021, "No Range defined for new channel"},
    {37022, "This template name already exists. Overwrite it?"},
    {37023, "This template name already exists. Use a different name."},
    {37029, "No suitable channels found. Please add gauges manually."},
    {37030, "Log Chain changed, new devices detected"},
    {37031, "New XY Plot"},
    {37038, "Search"},
    {37058, "Show/Hide channels"},
    {37059, "Default Templates"},
    {37060, "File Templates"},
    {37061, "No Session comment"},
    {37062, "Use the channel to gauge assignments stored in this file?"},
    {37063, "Your monitor should be set to at \"least thousands of colors\" for  Trakmere to run. \r Please "
            "change the screen resolution by right-clicking on the desktop."},
    {37064, "The 'unit' cannot be a number."},
    {37065, "Minimum and Maximum for the channel calculations may not be equal."},
    {37066, "File 'Conversions.txt' not found in TQSettings Folder. \r Unit conversions won't be available."},
    {37067, "Can't read file. Unknown JPEG Format."},
    {37068, "Max number of user charts reached"},
    {37069, "Session terminated because of disconnect"},
};

} // namespace

// std::lower_bound returns the first entry whose id is not less than the key, which is only
// correct because the entries are in ascending id order. An entry added out of order would make
// lookups of nearby ids miss even though the id is present.
const char* FindString(int id) {
    auto it = std::lower_bound(std::begin(kStrings), std::end(kStrings), id,
                               [](const StringEntry& e, int key) { return e.id < key; });
    // A miss returns null. For example, id 107 lands on the entry for 110, id 1 lands on 104, and
    // any id above the last lands at the end, so none of them match.
    return (it != std::end(kStrings) && it->id == id) ? it->text : nullptr;
}

// A missing id and a present empty text both give an empty string; callers that must tell them
// apart use FindString.
std::string LoadString(int id) {
    const char* text = FindString(id);
    return text ? std::string(text) : std::string();
}

// Replaces each "%s" in turn with the next argument, copying the text between matches unchanged.
// Only the two-character "%s" is recognised, so %d and similar stay literal.
std::string FillText(const std::string& format, std::initializer_list<std::string> args) {
    std::string out;
    auto next = args.begin();
    size_t from = 0;
    // The loop stops at whichever runs out first. For "Cannot convert %s from %s to %s" with
    // {"x","a"} the result is "Cannot convert x from a to %s". Arguments left over after the last
    // "%s" are dropped.
    for (size_t at; next != args.end() && (at = format.find("%s", from)) != std::string::npos; ++next) {
        out.append(format, from, at - from);
        out += *next;
        from = at + 2;
    }
    // Copies whatever follows the last replaced placeholder, or the whole format when nothing was
    // replaced.
    out.append(format, from, std::string::npos);
    return out;
}

// Begin pointer and entry count let other code walk every entry in stored order without seeing the
// table itself.
const StringEntry* StringTableBegin() { return kStrings; }
size_t StringTableSize() { return std::size(kStrings); }

} // namespace tq
