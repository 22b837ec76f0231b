#pragma once
// The document's chain input sets over the device-chain library's C calls.

#include "document/Services.h"

namespace tq {

class ZnxChainInputs : public IChainInputs {
public:
    int GetInputCount(int src, int* n) override;
    // The record, then the lookup table and formula its flags announce.
    int GetInputDescription(int src, int i, ChannelDescription* out) override;
    int StoreInputDescription(int op, const ChannelDescription* record) override;
};

} // namespace tq
