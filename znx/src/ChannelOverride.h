#pragma once
// Where the library asks, before it opens a port, whether something else
// stands in for the link with that id. The shipped library answers no; the
// test build of the library answers with its in-process chain.

#include "platform/ByteChannel.h"

#include <memory>

namespace znx {

std::unique_ptr<tq::ByteChannel> OpenChannelOverride(int id);

} // namespace znx
