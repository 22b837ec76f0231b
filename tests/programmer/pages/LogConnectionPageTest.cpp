// The log connection page on a store of its own: channel counts and their
// limit, what may go where on the bus, the bin, dragging a meter off.

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

#include "PageFixture.h"
#include "vqchain/LogChain.h"
#include "vqpages/DisplayPages.h"
#include "vqpages/LogConnectionPage.h"

namespace {

using namespace vq;

// Each test owns a CLogChain built at main capacity, so the page sees only the devices the test
// adds.
class LogConnectionPageTest : public pagetest::PageTest {
protected:
    // Adds the device to the database side and, when onBus is set, inserts it at the append slot,
    // so successive on-bus Adds land in call order; capable goes to AddNewDevice as its third
    // argument and 0 is used below for a device that is not chain-capable.
    ChainDevice* Add(int type, const std::string& name, bool onBus, int capable = 1) {
        m_chain.AddNewDevice(type, name, capable, 0);
        if (onBus) m_chain.InsertDevice(m_chain.FindByName(name), CConnDiag::kAppendSlot);
        return m_chain.FindByName(name);
    }
    // Builds a new page on every call and replaces the one in m_page, so a reference from an
    // earlier call must not be used afterwards; the page is sized, shown and its pending events
    // run before OnSetActive.
    CConnDiag& Page() {
        m_page = std::make_unique<CConnDiag>(m_chain);
        m_page->resize(640, 420);
        m_page->show();
        QApplication::processEvents();
        m_page->OnSetActive();
        return *m_page;
    }
    // False both for a device that was deleted and for one that exists but is off the bus.
    bool OnBus(const std::string& name) {
        ChainDevice* d = m_chain.FindByName(name);
        return d && d->rec.inChain;
    }
    CLogChain m_chain{CLogChain::kMainCapacity};
    std::unique_ptr<CConnDiag> m_page;
};

// Each case fills the bus to count channels and then drops the off-bus BOX at the append slot;
// with 28 only two of its inputs fit and with 29 only one, and either way the total is cut to 30.
TEST_F(LogConnectionPageTest, TooManyChannelsAreCutAtThirty) {
    struct Case {
        std::vector<int> types;
        int count;
        std::string shown;
    };
    const Case cases[] = {{{13, 6, 3, 3, 3}, 28, "Only input 1..2 of ZLP will be used."},
                          {{13, 6, 11}, 29, "Only input 1 of ZLP will be used."}};
    for (const Case& c : cases) {
        // Init clears the previous case's devices, since the names D0, D1 and so on are reused.
        m_chain.Init(CLogChain::kMainCapacity);
        for (size_t i = 0; i < c.types.size(); ++i) Add(c.types[i], "D" + std::to_string(i), true);
        Add(2, "BOX", false);
        CConnDiag& page = Page();
        ASSERT_EQ(page.LogChannelCount(), c.count);
        page.DropOnChain(m_chain.FindByName("BOX"), CConnDiag::kAppendSlot);
        EXPECT_NE(m_sink.ShownTexts().back().find(c.shown), std::string::npos) << m_sink.ShownTexts().back();
        EXPECT_EQ(page.LogChannelCount(), 30);
        // The label with id 1287 shows the same count as text.
        EXPECT_EQ(page.ControlAs<QLabel>(1287)->text().toStdString(), "30");
        EXPECT_TRUE(OnBus("BOX"));
    }
    // Full: nothing can be dragged out of the database.
    Add(3, "SPARE", false);
    CConnDiag& page = Page();
    page.OnLButtonDown(page.DatabaseSlotRect(0).center());
    EXPECT_FALSE(page.Dragging());
}

TEST_F(LogConnectionPageTest, WhatGoesWhereOnTheBus) {
    CConnDiag& empty = Page();
    // With nothing on the bus, bus slot 0 is the append slot.
    EXPECT_EQ(empty.AppendSlot(), 0);  // the empty mark in slot 0
    EXPECT_EQ(empty.ChainHitTest(empty.BusSlotRect(0).center()).slot, CConnDiag::kAppendSlot);

    Add(0, "VQ-1", true);
    Add(1, "VQN-2", false, 0);
    CConnDiag& page = Page();
    // Slot 1 is refused for a device added with capable 0, so it stays off the bus.
    page.DropOnChain(m_chain.FindByName("VQN-2"), 1);  // not chain-capable: head slot only
    EXPECT_FALSE(OnBus("VQN-2"));
    // The head slot reports found with slot -1, and a drop there sets the device's position to -1.
    const auto head = page.ChainHitTest(page.HeadSlotRect().center());
    ASSERT_TRUE(head.found);
    EXPECT_EQ(head.slot, -1);
    page.DropOnChain(m_chain.FindByName("VQN-2"), head.slot);
    EXPECT_TRUE(OnBus("VQN-2"));
    EXPECT_EQ(m_chain.FindByName("VQN-2")->rec.position, -1);
    EXPECT_EQ(page.LogChannelCount(), 6);  // the head slot adds no channels

    // Dragging the meter off the bus takes its head device along.
    page.OnLButtonDown(page.BusSlotRect(0).center());
    ASSERT_TRUE(page.Dragging());
    page.OnLButtonUp(page.DatabaseSlotRect(0).center());
    EXPECT_FALSE(OnBus("VQ-1"));
    EXPECT_FALSE(OnBus("VQN-2"));
    EXPECT_EQ(page.LogChannelCount(), 0);
}

// The No answer comes first so BOX is still there to be dragged again, and the Yes answer then
// deletes it.
TEST_F(LogConnectionPageTest, TheBinAsksBeforeDeleting) {
    Add(2, "BOX", false);
    CConnDiag& page = Page();
    for (tq::MsgResult answer : {tq::MsgResult::No, tq::MsgResult::Yes}) {
        page.OnLButtonDown(page.DatabaseSlotRect(0).center());
        ASSERT_TRUE(page.Dragging());
        // The answer is queued before the release because the confirmation is shown inside
        // OnLButtonUp.
        m_sink.Answer(answer);
        page.OnLButtonUp(page.BinRect().center());
        EXPECT_EQ(m_sink.ShownTexts().back(),
                  "Are you sure you want to delete the device 'BOX' permanently?\nThis can't be undone!");
        EXPECT_EQ(m_chain.FindByName("BOX") != nullptr, answer == tq::MsgResult::No);
    }
}

TEST_F(LogConnectionPageTest, TheInputOriginNamesChannelDeviceAndInput) {
    // After the reset, Refresh must yield input slot 1; the origin's labels are compared with the
    // chain's own name and source text for that input, and with the device name VQ-1.
    CLogChain::ResetProcessStateForTest();
    m_chain.Refresh();
    ASSERT_TRUE(m_chain.HasInputSlot(1));
    CInputOrig origin(m_chain, 1);
    EXPECT_EQ(origin.ControlAs<QLabel>(1355)->text().toStdString(), m_chain.GetInputName(1));
    EXPECT_EQ(origin.ControlAs<QLabel>(1359)->text().toStdString(), "VQ-1");
    EXPECT_EQ(origin.ControlAs<QLabel>(1360)->text().toStdString(),
              m_chain.DescribeInputSource(&m_chain.InputSlot(1)->block));
}

} // namespace
