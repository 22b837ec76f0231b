/*
 * Builds the Channel, Compare and Logic menus of a condition editor. Each chosen item is turned
 * into the text to insert and passed to a caller-supplied insert callback. Channel entries come
 * from the document's channel menu. Comparison and logic entries come from fixed tables whose ids
 * map to operator text through ConditionInsertText, so a menu label can differ from what is
 * inserted.
 */
#include "formula/widgets/ConditionMenus.h"

#include "document/ChannelMenus.h"
#include "document/LogDocument.h"
#include "formula/FormulaMessages.h"
#include "platform/StringTable.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace tq {

QString ConditionInsertText(int id) {
    switch (id) {
    case kCmpGreater: return QStringLiteral("> ");
    case kCmpGreaterEqual: return QStringLiteral(">= ");
    case kCmpEqual: return QStringLiteral("== ");
    case kCmpLess: return QStringLiteral("< ");
    case kCmpLessEqual: return QStringLiteral("<= ");
    // Written the way the expression language spells it; "<>" is still read.
    case kCmpNotEqual: return QStringLiteral("!= ");
    // The word is read from the string table and upper-cased, and it gets a trailing blank like
    // the operators.
    case kLogicAnd: return QString::fromLatin1(LoadString(kStrAnd).c_str()).toUpper() + " ";
    case kLogicOr: return QString::fromLatin1(LoadString(kStrOr).c_str()).toUpper() + " ";
    // Unknown ids insert an empty string.
    default: return QString();
    }
}

// A name with any character other than a letter, digit or underscore is wrapped in brackets. "Oil
// Temp" becomes "[Oil Temp] ", while "RPM" becomes "RPM ".
QString ConditionChannelText(const QString& name) {
    for (const QChar c : name)
        if (!c.isLetterOrNumber() && c != '_') return "[" + name + "] ";
    return name + " ";
}

void BuildConditionMenus(QMenuBar* bar, const CLogDocument* document, std::function<void(const QString&)> insert) {
    QMenu* channels = bar->addMenu(QStringLiteral("Channel"));
    if (document) {
        AppendChannelMenu(*document, channels, kConditionChannelBase, kAnalogThenBit);
        // Every action now in the Channel menu gets its own insert handler with its own text.
        // Without a document the Channel menu stays empty.
        for (QAction* a : channels->actions()) {
            const QString text = ConditionChannelText(a->text());
            // Using the menu bar as the context object removes the connection when the bar is
            // destroyed.
            QObject::connect(a, &QAction::triggered, bar, [insert, text] { insert(text); });
        }
    }
    struct Item {
        int id;
        const char* text;
    };
    const Item compare[] = {
        {kCmpGreater, "> (greater than)"},       {kCmpGreaterEqual, ">= (greater or equal)"},
        {kCmpEqual, "== (equal to)"},            {kCmpLess, "< (smaller than)"},
        {kCmpLessEqual, "<= (smaller or equal to)"}, {kCmpNotEqual, "<> (not equal)"},
    };
    const Item logic[] = {{kLogicAnd, "AND"}, {kLogicOr, "OR"}};
    // Each action keeps its id as data and inserts the operator text for that id, not its label.
    auto add = [&](QMenu* menu, const Item& item) {
        QAction* a = menu->addAction(QString::fromLatin1(item.text));
        a->setData(item.id);
        const QString text = ConditionInsertText(item.id);
        QObject::connect(a, &QAction::triggered, bar, [insert, text] { insert(text); });
    };
    QMenu* cmp = bar->addMenu(QStringLiteral("Compare"));
    for (const Item& i : compare) add(cmp, i);
    QMenu* words = bar->addMenu(QStringLiteral("Logic"));
    for (const Item& i : logic) add(words, i);
}

} // namespace tq
