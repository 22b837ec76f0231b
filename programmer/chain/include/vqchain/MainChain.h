#pragma once
// The programmer's one main chain store (room for 64 devices): loaded at
// start-up, used by every page of the sheet, freed when the sheet has ended.

#include "vqchain/LogChain.h"

namespace vq {
CLogChain& MainChain();
} // namespace vq
