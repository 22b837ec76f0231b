#pragma once
// The menus of the condition editors (search and realtime trigger): the
// document's channels, the comparisons and the logical words, each
// inserting its text at the caret of the edit the dialog chooses.

#include <QString>

#include <functional>

class QMenuBar;

namespace tq {

class CLogDocument;

// Ids of the menu items (channels: kConditionChannelBase + 1 + slot).
enum ConditionMenuId {
    kConditionChannelBase = 35100,
    kCmpGreater = 35950,
    kCmpGreaterEqual = 35951,
    kCmpEqual = 35952,
    kCmpLess = 35953,
    kCmpLessEqual = 35954,
    kCmpNotEqual = 35955,
    kLogicAnd = 35956,
    kLogicOr = 35957,
};

// The text an item inserts, a blank included; empty for unknown ids.
QString ConditionInsertText(int id);
// A channel name as a condition reads it: names that are not one word go in brackets.
QString ConditionChannelText(const QString& name);

void BuildConditionMenus(QMenuBar* bar, const CLogDocument* document, std::function<void(const QString&)> insert);

} // namespace tq
