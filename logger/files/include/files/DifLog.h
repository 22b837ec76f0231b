#pragma once
// Logs as DIF files for spreadsheet programs: export of all sessions or
// one, import of a DIF log as a new document, import of its channel
// description as a channel set, and two-column lookup tables.

#include "document/Channel.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tq {

class CLogDocument;
class FileProgress;
struct SessionRecord;
struct LookupTable;
struct DifDescription;

// The display name of a device type for the "From device:" row; the program
// installs the device catalogue's. Without one the type code is shown.
void SetDifDeviceTypeNames(std::function<std::string(uint8_t)> names);

// 0 success (also when the log has no samples: nothing is written), nonzero
// on failure or when the user stopped it (no file is left then).
int ExportDifLog(CLogDocument& doc, const std::string& path, SessionRecord* onlySession, FileProgress* progress);
// A new document from a DIF log. 0 / 1 (the error was shown).
int ImportDifLog(std::unique_ptr<CLogDocument>& out, const std::string& path, FileProgress* progress);
// Replaces the document's channel set by the description of a DIF file;
// on failure the document is left as it was. 0 / 1.
int ImportDifInputDescription(CLogDocument& doc, const std::string& path);
// At most 1024 points into the table (left unchanged on failure) and the
// table's name. 0 / 1.
int ImportDifLookupTable(LookupTable& table, const std::string& path, std::string& name);

// Builds the channels of a parsed description into an empty document:
// analog columns into analog slots and on/off columns into bit slots, in
// column order. `columnSlot` gets, per channel column, the slot (0-63
// analog, 64-95 bit). False when more than 64 analog or 32 bit columns.
// `mixtureSteps`: Record keeps the steps the file's ranges give a mixture
// channel (a log's samples are coded against them), Setting takes today's.
bool BuildDifChannels(CLogDocument& doc, const DifDescription& desc, std::vector<int>& columnSlot,
                      MixtureStepsFrom mixtureSteps);

} // namespace tq
