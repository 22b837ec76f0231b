#pragma once
// Menus and combo boxes filled from a document's channels and sessions.
// Widget code: kept out of the model target.

#include <string>

class QComboBox;
class QMenu;

namespace tq {

class CLogDocument;
struct SessionRecord;

// Items carry their command id as QAction::data().
// Drops the trailing items with ids of baseId or above, then one item per
// channel in slot order (id baseId + slot + 1, bit slots counting from 64).
// which: 0 analog, 1 bit, any other value all.
void AppendChannelMenu(const CLogDocument& doc, QMenu* menu, int baseId, int which);
// Names of the chosen channels with their slot index as item data; selects
// the first item equal to `name` ignoring case (none when nothing is equal),
// the first item when no name is given (null).
void FillChannelCombo(const CLogDocument& doc, QComboBox* combo, const char* name, int which);
// Drops trailing items with ids baseId .. baseId + 999, then one item per
// session (id baseId + 1 ...); the current session's item is checked.
void FillSessionMenu(const CLogDocument& doc, QMenu* menu, int baseId, const SessionRecord* current);

} // namespace tq
