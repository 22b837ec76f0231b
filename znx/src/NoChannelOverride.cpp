/*
 * Returns no channel override for any id, so OpenChannel always opens USB, network or serial.
 */
#include "ChannelOverride.h"

namespace znx {

std::unique_ptr<tq::ByteChannel> OpenChannelOverride(int) { return nullptr; }

} // namespace znx
