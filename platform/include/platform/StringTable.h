#pragma once
// The programs' string table: message texts and formats looked up by number.
// Texts are Windows-1252.

#include <cstddef>
#include <initializer_list>
#include <string>

namespace tq {

// Ids of the texts the code asks for by name. The numbers are the table's
// own and never change: files and other programs know the texts by them.
enum StringId : int {
    kStrVolt = 110,
    kStrMarkOutOfRange = 114,
    kStrRedlineTooSmall = 116,
    kStrNeedChannelName = 118,
    kStrVoltageRangeTooSmall = 120,
    kStrRangeTooSmall = 121,
    kStrNeedUnit = 122,
    kStrRangeOutsideFiveVolts = 123,
    kStrErrorTitle = 124,
    kStrWarningTitle = 125,
    kStrResetMeterLogQuestion = 126,
    kStrSensorTypeToUse = 1010,
    kStrSession = 1122,
    kStrInput = 1123,
    kStrRealTimeLog = 1126,
    kStrDeviceMemoryLog = 1127,
    kStrAfr = 1130,
    kStrDeviceMemoryStats = 1131,
    kStrLogFileStats = 1132,
    kStrIncompatibleFile = 1135,
    kStrNoMemory = 1136,
    kStrNoSessionsInFile = 1137,
    kStrConfirmDeleteSelection = 1138,
    kStrCantDeleteLastSession = 1139,
    kStrConfirmDeleteSession = 1140,
    kStrSessionLength = 1142,
    kStrNoRealTimeData = 1143,
    kStrSecondsFormat = 1146,
    kStrCustomSetting = 1152,
    kStrCantOpenFile = 1153,
    kStrCantDeleteMiddle = 1156,
    kStrStatisticsOf = 1157,
    kStrCantPaste = 1159,
    kStrMaximumSessionSize = 1160,
    kStrNoSelectionFound = 1169,
    kStrNoSerialPort = 1170,
    kStrError = 1171,
    kStrStoichiometricRatio = 1195,
    kStrNoHardwareDetected = 1200,
    kStrCantReadLogChain = 1253,
    kStrSettingsNotForDevice = 1256,
    kStrProgramWithSettings = 1257,
    kStrEnterDeviceName = 1258,
    kStrCantWriteFile = 1260,
    kStrAirFuel = 1261,
    kStrInputPrefix = 1262,
    kStrWidebandSensor = 1276,
    kStrInputNumber = 1277,
    kStrFoundDevice = 1278,
    kStrUniqueDeviceName = 1290,
    kStrResetGaugeDefaults = 1291,
    kStrSettingsNotRead = 1311,
    kStrDeviceNotAnswering = 1312,
    kStrRecordingStoppedStatus = 32915,
    kStrRecordingStoppedError = 32916,
    kStrSecondsUnit = 32925,
    kStrCantOpenFileSave = 32927,
    kStrPage = 32928,
    kStrAfrShort = 32929,
    kStrCantPasteMultiple = 32930,
    kStrNoDeviceDetected = 32931,
    kStrMeterResetFailed = 32961,
    kStrAutoconnectPortMissing = 32932,
    kStrMeterLogEmpty = 32934,
    kStrPlayPosition = 32938,
    kStrChartNumberRange = 32942,
    kStrChartStepTooSmall = 32944,
    kStrChartStepCount = 32945,
    kStrChartTitle = 32952,
    kStrShowHideChannel = 36389,
    kStrChartStatisticNames = 36984,
    kStrChartPoints = 36988,
    kStrDeleteChannelQuestion = 36986,
    kStrNoteNumber = 36989,
    kStrRecorded = 36990,
    kStrUnknown = 36991,
    kStrCouldNotWriteFile = 37001,
    kStrWaitingForTrigger = 36995,
    kStrMeterDownloadFailed = 36998,
    kStrYChannel = 37007,
    kStrNoSameUnitChannel = 37008,
    kStrAllChannelsAssigned = 37009,
    kStrInputMode = 36996,
    kStrInputRange = 36997,
    kStrMeterChannelConfiguration = 37024,
    kStrChannelConfiguration = 37025,
    kStrApplyDeviceChanges = 37026,
    kStrConfigureChannels = 37027,
    kStrNoSuitableChannels = 37029,
    kStrLogChainChanged = 37030,
    kStrAllBitChannels = 37056,
    kStrChannelGroup = 37057,
    kStrNoSessionComment = 37061,
    kStrColourDepth = 37063,
    kStrConversionsMissing = 37066,
    kStrUnknownJpegFormat = 37067,
    kStrSessionDisconnected = 37069,
    kStrIncompatibleTable = 32918,
    kStrTableNotRising = 32919,
    kStrTableNotFalling = 32920,
    kStrTableSameVoltage = 32921,
    kStrTableSameValue = 32922,
    kStrTableTooFewEntries = 32923,
    kStrThermMinMissing = 37040,
    kStrThermMinBelow = 37041,
    kStrThermMaxMissing = 37042,
    kStrThermMaxCelsius = 37043,
    kStrThermMaxFahrenheit = 37044,
    kStrThermSpanCelsius = 37045,
    kStrThermSpanFahrenheit = 37046,
    kStrThermRangeReversed = 37047,
    kStrThermPointsFahrenheit = 37048,
    kStrThermPointsCelsius = 37049,
    kStrThermTemperatureMissing = 37050,
    kStrThermResistanceBad = 37051,
    kStrThermCantCalculate = 37052,
    kStrThermLoadResistorBad = 37053,
    kStrRealtimeXYPlot = 1148,
    kStrDeviceLogXYPlot = 1149,
    kStrLogFileXYPlot = 1150,
    kStrXYPlotOf = 1158,
    kStrMeasuredTime = 32924,
    kStrValueFoundAt = 37039,
};

struct StringEntry {
    int id;
    const char* text;
};

// The text of an id; empty for an unknown id.
std::string LoadString(int id);
// The same without a copy; nullptr for an unknown id.
const char* FindString(int id);
// A format text with its first "%s" markers replaced by args, in order;
// markers beyond the args stay as they are.
std::string FillText(const std::string& format, std::initializer_list<std::string> args);

// The whole table (sorted by id), for checks of the table itself.
const StringEntry* StringTableBegin();
size_t StringTableSize();

} // namespace tq
