#pragma once
// Turns a chain description (from the live chain or a logger file) into the
// input descriptions of the chain's devices, using the catalogue.

#include "znx/ChainStream.h"
#include "znx/records.h"

#include <vector>

namespace znx {

struct ChainInput {
    InputDescription description;
};

std::vector<InputDescription> DescribeChain(const std::vector<ChainDevice>& devices);

} // namespace znx
