#pragma once
// The live chain's inputs with what the logger stored for them. A stored
// record serves the input of its device (by serial when both the device's
// serial and the record's tell the device apart, else by type and chain
// position) and input number, as long as the chain reports that input as
// it did when the record was stored (device type, accessory and mode bytes;
// kind class for a record stored without the chain's report). It then comes
// back with the record's whole configuration, its accessory and mode/range
// included: those are the logger's own choices and never reach the device.
// Any other input keeps the chain's own description.

#include "InputStore.h"

#include <optional>
#include <vector>

namespace znx {

// One description per chain input, in chain order, with the table and
// formula that travel with it and the chain's report of the input. Each
// stored record serves one input. `sources` runs beside `chain`.
std::vector<StoredInput> MatchStoredInputs(const std::vector<InputDescription>& chain,
                                           const std::vector<InputSource>& sources,
                                           const std::vector<StoredRecord>& stored);

// The chain's report to keep beside a record being stored: that of the
// input of `chain` (the chain the logger's channels were built from) with
// the record's device and input number; otherwise the report stored for
// that input; otherwise none (computed channels never have one).
std::optional<InputSource> ReportToStore(const InputDescription& record, const std::vector<InputDescription>& chain,
                                         const std::vector<InputSource>& sources,
                                         const std::vector<StoredRecord>& stored);

} // namespace znx
