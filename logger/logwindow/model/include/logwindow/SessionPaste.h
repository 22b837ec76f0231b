#pragma once
// Pasting a session copied from one log into another: the copied raw arrays
// are moved to the slots of this log's channels of the same name (any letter
// case) and converted to their units; pairs that cannot agree lose their
// data. And the text a copied selection puts on the system clipboard.

#include <string>

namespace tq {

class CLogDocument;
class IUnitConverter;
struct SessionRecord;

// Makes `session` (copied from `source`) fit `target`. Returns the slots that
// kept data; 0 when nothing fits (the caller refuses the paste). A session of
// the same log fits as it is (returns 1).
int AdaptPastedSession(const CLogDocument& target, const CLogDocument* source, SessionRecord& session,
                       IUnitConverter* units);

} // namespace tq
