/*
 * Fills Qt menus and combo boxes from a log document. Channel actions and items come from its
 * slots, filtered by analog or bit kind; session actions come from its linked session list. Menu
 * actions carry command ids in their data. Each refill first strips the trailing actions of the
 * previous fill by id range, so repeated calls replace the block instead of appending to it.
 */
#include "document/ChannelMenus.h"

#include "document/LogDocument.h"
#include "platform/Cp1252Qt.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

#include <climits>

namespace tq {

namespace {

// Command ids travel as the actions' data.
int ActionId(const QAction* a) {
    const QVariant v = a->data();
    return v.isValid() ? v.toInt() : -1;
}

// Removes trailing actions whose ids lie in [low, high].
void DropTrailing(QMenu* menu, int low, int high) {
    // Works back from the end and stops at the first action whose id lies outside the range, so
    // actions placed before the appended block survive.
    while (!menu->actions().isEmpty()) {
        QAction* last = menu->actions().constLast();
        const int id = ActionId(last);
        if (id < low || id > high) break;
        menu->removeAction(last);
        delete last;
    }
}

bool Wanted(int index, int which) {
    // Slots from kAnalogChannelSlots on hold bit channels. Any `which` other than the two kind
    // selectors accepts every slot.
    const bool bit = index >= kAnalogChannelSlots;
    return which == kAnalogChannels ? !bit : which == kBitChannels ? bit : true;
}

// Names are stored as Windows-1252, like every text in the logs.
QString Text(const std::string& s) { return FromCp1252(s); }

} // namespace

void AppendChannelMenu(const CLogDocument& doc, QMenu* menu, int baseId, int which) {
    if (!menu) return;
    DropTrailing(menu, baseId, INT_MAX);
    for (int i = 0; i < kAllChannelSlots; ++i) {
        const CChannel* c = doc.SlotAt(i);
        if (!c || !Wanted(i, which)) continue;
        QAction* a = menu->addAction(Text(c->name));
        // Ids start at baseId + 1, so slot 0 gets baseId + 1 and lies inside the range the next
        // call strips.
        a->setData(baseId + i + 1);
    }
}

void FillChannelCombo(const CLogDocument& doc, QComboBox* combo, const char* name, int which) {
    if (!combo) return;
    combo->clear();
    for (int i = 0; i < kAllChannelSlots; ++i) {
        const CChannel* c = doc.SlotAt(i);
        if (c && Wanted(i, which)) combo->addItem(Text(c->name), i);
    }
    if (!name) {
        combo->setCurrentIndex(combo->count() > 0 ? 0 : -1);
        return;
    }
    // When no item matches the name case-insensitively, findText gives -1 and the combo is left
    // with no selection.
    combo->setCurrentIndex(combo->findText(FromCp1252(name), Qt::MatchFixedString));
}

void FillSessionMenu(const CLogDocument& doc, QMenu* menu, int baseId, const SessionRecord* current) {
    if (!menu) return;
    DropTrailing(menu, baseId, baseId + 999);
    int k = 1;
    // Session ids count list entries from baseId + 1. Only the first 999 fall inside the range the
    // next call strips.
    for (const SessionRecord* s = doc.sessions; s; s = s->next, ++k) {
        QAction* a = menu->addAction(Text(GetSessionName(s)));
        a->setData(baseId + k);
        a->setCheckable(true);
        a->setChecked(s == current);
    }
}

} // namespace tq
