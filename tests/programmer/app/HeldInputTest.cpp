// Input made while the program waits for the device: what goes through, what
// waits, the order it comes back in, and presses kept with their releases.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vqapp/HeldInput.h"

namespace {

using vq::HeldInput;
using vq::InputKind;
using vq::InputMark;
using vq::InputVerdict;

// Buttons take positive channels and keys negative ones, so a key's press and release are never
// paired with a mouse button's.
constexpr int kLeft = 1, kRight = 2, kKeyA = -65, kEscape = -27;
// Short names keep the case table below readable.
constexpr InputVerdict kGo = InputVerdict::Deliver, kHold = InputVerdict::Hold, kDrop = InputVerdict::Drop;

// One input offered to the holder: its kind, its channel, whether the program waits for the device
// at that moment, and the verdict it must get.
struct Offer {
    std::string name;
    InputKind kind;
    int channel;
    bool waiting;
    InputVerdict expected;
    // Marks input that leaves the sheet (a close press, Escape); the cases show it goes through
    // during a wait unless it ends a press already held.
    bool leaves = false;
};

Offer Press(std::string name, int channel, bool waiting, InputVerdict expected, bool leaves = false) {
    return {std::move(name), InputKind::Press, channel, waiting, expected, leaves};
}
Offer Release(std::string name, int channel, bool waiting, InputVerdict expected, bool leaves = false) {
    return {std::move(name), InputKind::Release, channel, waiting, expected, leaves};
}
Offer Double(std::string name, int channel, bool waiting, InputVerdict expected) {
    return {std::move(name), InputKind::DoubleClick, channel, waiting, expected};
}
// Input with no press or release, such as the wheel or a shortcut, gets channel 0.
Offer Other(std::string name, bool waiting, InputVerdict expected, bool leaves = false) {
    return {std::move(name), InputKind::Other, 0, waiting, expected, leaves};
}

// Offers in before run against a fresh holder, what was held is then taken back, and after is
// offered once the holder is empty.
struct Case {
    const char* title;
    std::vector<Offer> before;          // offered in turn
    std::set<std::string> gone;          // held input whose window went before it came back
    std::vector<std::string> replayed;   // what comes back, in order
    std::vector<Offer> after;            // offered once all came back
    std::set<std::string> behind = {};   // held input whose window a dialog covers at first
};

// Builds the mark from kind, channel and leaves; the name is printed with a failure so the failing
// offer is known within its case.
void OfferAll(HeldInput<std::string>& held, const std::vector<Offer>& offers) {
    for (const Offer& o : offers)
        EXPECT_EQ(held.Offer(InputMark{o.kind, o.channel, o.leaves}, o.waiting, o.name), o.expected) << o.name;
}

TEST(HeldInputTest, InputDuringAWaitComesBackInOrderWithPressesAndReleasesTogether) {
    // Each case ends with the holder empty, both after the replay and after the later offers, so
    // nothing held can outlive its case.
    const Case cases[] = {
        {"outside a wait everything goes through",
         {Press("p", kLeft, false, kGo), Release("r", kLeft, false, kGo), Other("wheel", false, kGo)}, {}, {}, {}},
        {"a click during a wait waits for its end",
         {Press("p", kLeft, true, kHold), Release("r", kLeft, true, kHold)}, {}, {"p", "r"}, {}},
        {"a press before the wait, its release during it",
         {Press("p", kLeft, false, kGo), Release("r", kLeft, true, kHold)}, {}, {"r"}, {}},
        {"a press during the wait, released after it but before it came back",
         {Press("p", kLeft, true, kHold), Release("r", kLeft, false, kHold)}, {}, {"p", "r"}, {}},
        {"a press that came back before its release: the release goes through",
         {Press("p", kLeft, true, kHold)}, {}, {"p"}, {Release("r", kLeft, false, kGo)}},
        {"leaving input goes through, its release too wherever the button comes up",
         {Press("close", kLeft, true, kGo, true), Release("up", kLeft, true, kGo), Press("esc", kEscape, true, kGo, true),
          Release("esc up", kEscape, true, kGo, true), Other("alt-c", true, kGo, true)},
         {}, {}, {}},
        {"a held press released over Close stays held with its release",
         {Press("p", kLeft, true, kHold), Release("r", kLeft, true, kHold, true)}, {}, {"p", "r"}, {}},
        {"buttons, keys and the wheel keep the order they came in",
         {Press("L", kLeft, true, kHold), Press("R", kRight, true, kHold), Release("L up", kLeft, true, kHold),
          Other("wheel", true, kHold), Press("a", kKeyA, true, kHold), Release("a up", kKeyA, true, kHold),
          Other("shortcut", true, kHold), Release("R up", kRight, true, kHold)},
         {}, {"L", "R", "L up", "wheel", "a", "a up", "shortcut", "R up"}, {}},
        {"a double click is held whole",
         {Press("p1", kLeft, true, kHold), Release("r1", kLeft, true, kHold), Press("p2", kLeft, true, kHold),
          Double("dbl", kLeft, true, kHold), Release("r2", kLeft, true, kHold)},
         {}, {"p1", "r1", "p2", "dbl", "r2"}, {}},
        {"a press whose window went takes its held double click and release, not the next click",
         {Press("p1", kLeft, true, kHold), Double("dbl", kLeft, true, kHold), Release("r1", kLeft, true, kHold),
          Press("p2", kLeft, true, kHold), Release("r2", kLeft, true, kHold)},
         {"p1"}, {"p2", "r2"}, {}},
        {"a press whose window went takes its release still to come",
         {Press("p", kLeft, true, kHold), Double("dbl", kLeft, true, kHold)}, {"p"}, {},
         {Release("r", kLeft, false, kDrop), Press("next", kLeft, false, kGo), Release("next up", kLeft, false, kGo)}},
        {"a release whose window went takes nothing else",
         {Press("p", kLeft, false, kGo), Release("r", kLeft, true, kHold), Press("a", kKeyA, true, kHold),
          Release("a up", kKeyA, true, kHold)},
         {"r"}, {"a", "a up"}, {}},
        {"input behind a dialog waits for it, the dialog's own input goes first",
         {Press("p1", kLeft, true, kHold), Release("r1", kLeft, true, kHold), Press("a", kKeyA, true, kHold),
          Press("ok", kLeft, true, kHold), Release("ok up", kLeft, true, kHold), Release("a up", kKeyA, true, kHold)},
         {}, {"ok", "ok up", "p1", "r1", "a", "a up"}, {}, {"p1", "r1", "a", "a up"}},
        {"a dialog's press that went takes its own release, not the one waiting behind it",
         {Press("p1", kLeft, true, kHold), Release("r1", kLeft, true, kHold), Press("ok", kLeft, true, kHold),
          Release("ok up", kLeft, true, kHold)},
         {"ok"}, {"p1", "r1"}, {}, {"p1", "r1"}},
        {"a press held while another of the button is out keeps its own release",
         {Press("p1", kLeft, true, kHold), Release("r1", kLeft, true, kHold), Press("p2", kLeft, true, kHold)}, {},
         {"p1", "r1", "p2"}, {Release("r2", kLeft, false, kGo)}},
    };
    // Every case starts from a new holder, so held input or an open press cannot carry over from
    // the case before.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        HeldInput<std::string> held;
        OfferAll(held, c.before);
        std::vector<std::string> replayed;
        // First with the dialog open, then once it closed.
        for (const bool dialogOpen : {true, false}) {
            const auto later = [&](const std::string& name) { return dialogOpen && c.behind.count(name) > 0; };
            // TakeNext gives nothing once no eligible input is left. A name in gone stands for
            // input whose window closed; DropTaken discards it with the input paired with it: for
            // a gone p1, its held dbl and r1 go too, while p2 and r2 still come back.
            while (std::optional<std::string> next = held.TakeNext(later)) {
                if (c.gone.count(*next)) held.DropTaken();
                else replayed.push_back(*next);
            }
        }
        // The order checked here also holds across the two passes, so dialog input ahead of what
        // it covered is part of the expected order.
        EXPECT_EQ(replayed, c.replayed);
        EXPECT_TRUE(held.Empty());
        // Later offers come with no wait, yet a release whose press was dropped is itself dropped
        // rather than delivered, so it still leaves the holder empty.
        OfferAll(held, c.after);
        EXPECT_TRUE(held.Empty());
    }
}

}  // namespace
