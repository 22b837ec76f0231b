#pragma once
// The live chain's inputs with what the logger stored for them: an input
// whose device (type, chain position), input number, kind class, mode/range
// and accessory are those of a stored record comes back with that record's
// configuration (names, conversion, colour, table, formula, gauge); any
// other input keeps the chain's own description.

#include "InputStore.h"

#include <vector>

namespace znx {

// One description per chain input, in chain order, with the table and
// formula that travel with it. Each stored record serves one input.
std::vector<StoredInput> MatchStoredInputs(const std::vector<InputDescription>& chain,
                                           const std::vector<StoredRecord>& stored);

} // namespace znx
