#pragma once
// Turns a chain description (from the live chain or a logger file) into the
// input descriptions of the chain's devices, using the catalogue.

#include "InputSource.h"

#include "znx/ChainStream.h"
#include "znx/records.h"

#include <string>
#include <vector>

namespace znx {

struct ChainInput {
    InputDescription description;
};

// A channel name with its device's name in front, "-" made "_", as channel
// names hold letters, digits and "_" only: how a second input of a name is told apart.
std::string DevicePrefixedName(const std::string& name, const std::string& deviceName);

// The input descriptions of a chain's devices; with `sources`, also what the
// chain reports for each of those inputs, in the same order.
std::vector<InputDescription> DescribeChain(const std::vector<ChainDevice>& devices,
                                            std::vector<InputSource>* sources = nullptr);
// The frame slot of each reading of a chain's data packet, in reading order:
// analog inputs 0-63, on/off inputs 64 upward, -1 for a reading with no slot.
std::vector<int> ReadingSlots(const std::vector<ChainDevice>& devices);

} // namespace znx
