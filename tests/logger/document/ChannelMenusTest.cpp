/*
 * Checks how a document's channels fill Qt combo boxes and menus. One QApplication is built on
 * first use, since Qt widgets need one. Each test's document holds analog channels RPM in slot 1
 * and Boost in slot 4, plus a computed bit channel Launch in slot 2. Combo items carry a channel
 * number: the slot for an analog channel and 64 plus the slot for a bit channel. A menu action
 * carries the base id plus that number plus one, so RPM gets 1002 and Launch 1067 from a base of
 * 1000. Refilling a menu replaces items from its base id on and keeps the ones before it.
 */
#include "document/ChannelMenus.h"
#include "document/LogDocument.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QMenu>

#include <gtest/gtest.h>

using namespace tq;

namespace {

// A function-local static, so the single application outlives every test. argc and argv are static
// too because QApplication keeps references to them.
QApplication& App() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

struct Menus : ::testing::Test {
    void SetUp() override {
        App();
        // Slot 4 is placed before slot 1, so the expected order RPM, Boost shows that lists follow
        // slot order, not insertion order.
        for (int slot : {4, 1}) {
            auto c = std::make_unique<CChannel>(slot, false, false, 1.0f);
            c->name = slot == 1 ? "RPM" : "Boost";
            doc.PlaceAnalog(slot, std::move(c));
        }
        doc.PlaceBit(2, CChannel::CreateComputed(2, {"Launch", "", 0, 1, "", true}, false));
    }
    CLogDocument doc;
};

std::vector<std::pair<QString, int>> Items(const QMenu& m) {
    std::vector<std::pair<QString, int>> out;
    // Pairs each action's text with its data, using -1 for an action that carries none.
    for (const QAction* a : m.actions()) out.emplace_back(a->text(), a->data().isValid() ? a->data().toInt() : -1);
    return out;
}

} // namespace

TEST_F(Menus, ChannelComboSelection) {
    QComboBox combo;
    struct Case { const char* name; int which; int count; int current; };
    // Names match regardless of case, an unknown name leaves no selection (-1), and no name
    // selects the first item. A which of 5 lists the analog channels and then the bit channel, so
    // Launch is at index 2.
    const Case cases[] = {
        {nullptr, kAnalogChannels, 2, 0}, {"boost", kAnalogChannels, 2, 1}, {"EGT", kAnalogChannels, 2, -1},
        {"launch", kBitChannels, 1, 0},   {"launch", 5, 3, 2},             {nullptr, kBitChannels, 1, 0},
    };
    for (const Case& k : cases) {
        FillChannelCombo(doc, &combo, k.name, k.which);
        EXPECT_EQ(combo.count(), k.count) << (k.name ? k.name : "(none)");
        EXPECT_EQ(combo.currentIndex(), k.current) << (k.name ? k.name : "(none)");
    }
    FillChannelCombo(doc, &combo, nullptr, 5);
    EXPECT_EQ(combo.itemData(0).toInt(), 1);
    EXPECT_EQ(combo.itemData(2).toInt(), 66);
}

TEST_F(Menus, ChannelAndSessionItemsReplaceTheirOwnTail) {
    QMenu menu;
    menu.addAction("Keep")->setData(100);
    menu.addAction("Old")->setData(1005);
    // The second call replaces Old (1005) and the first call's items but keeps Keep (100), which
    // lies below the base of 1000.
    AppendChannelMenu(doc, &menu, 1000, kAnalogChannels);
    AppendChannelMenu(doc, &menu, 1000, 7);
    EXPECT_EQ(Items(menu), (std::vector<std::pair<QString, int>>{
                               {"Keep", 100}, {"RPM", 1002}, {"Boost", 1005}, {"Launch", 1067}}));

    doc.sessions = CreateSession(nullptr, doc.AnalogSlots());
    SessionRecord* second = CreateSession(doc.sessions, doc.AnalogSlots());
    second->name = "Pull";
    QMenu sessions;
    sessions.addAction("Record")->setData(10);
    // Filling twice must not duplicate items: Record plus one action per session remain. The
    // passed session is the only checked one, and an unnamed session shows a default name.
    FillSessionMenu(doc, &sessions, 2000, second);
    FillSessionMenu(doc, &sessions, 2000, second);
    ASSERT_EQ(sessions.actions().size(), 3);
    EXPECT_EQ(sessions.actions()[1]->text(), "Session 1");
    EXPECT_FALSE(sessions.actions()[1]->isChecked());
    EXPECT_EQ(sessions.actions()[2]->text(), "Pull");
    EXPECT_EQ(sessions.actions()[2]->data().toInt(), 2002);
    EXPECT_TRUE(sessions.actions()[2]->isChecked());
}

// Names are Windows-1252 bytes: "\x80\x89\x99" must show as the euro, per
// mille and trade mark signs (Latin-1 would make them control characters),
// and a name typed back finds its channel.
TEST_F(Menus, NamesShowAsWindows1252) {
    const std::string name = "O2 \x80\x89\x99";
    const QString shown = QString::fromUtf8("O2 \u20ac\u2030\u2122");
    auto c = std::make_unique<CChannel>(7, false, false, 1.0f);
    c->name = name;
    doc.PlaceAnalog(7, std::move(c));
    QMenu menu;
    AppendChannelMenu(doc, &menu, 100, kAnalogChannels);
    // Slot 7 at base 100 gives id 108. The combo must find the channel from its raw byte name and
    // show the converted text.
    EXPECT_EQ(Items(menu).back(), std::make_pair(shown, 108));
    QComboBox combo;
    FillChannelCombo(doc, &combo, name.c_str(), kAnalogChannels);
    EXPECT_EQ(combo.currentText(), shown);
    EXPECT_EQ(combo.currentData().toInt(), 7);
}
