#pragma once
// What becomes of the user's input while the program waits for the device.
// Nothing the user clicks or types may act in the middle of an exchange, and
// none of it may be lost: input that comes during a wait is held back in the
// order it came and handed out again once the wait is over. Input that leaves
// (Escape, Cancel, Close) goes through at once: it ends a read's wait, while
// a write to the device runs to its end before the sheet closes.
//
// A mouse button's or a key's press and its release stay together: the
// release (and the double click between them) follows its press wherever it
// went, so nothing ever hands out a press without its release or a release
// without its press. When a held press cannot be delivered after all (its
// window went away meanwhile), its release goes with it. Input for a window
// that a dialog covers now may wait for the dialog while the dialog's own
// input goes first.

#include <algorithm>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace vq {

enum class InputKind {
    Press,        // a mouse button or a key goes down
    DoubleClick,  // the second press of a double click, after its own press
    Release,      // the button or key comes up
    Other,        // a wheel turn, a shortcut: nothing pairs with it
};

enum class InputVerdict { Deliver, Hold, Drop };

struct InputMark {
    InputKind kind = InputKind::Other;
    int channel = 0;      // the button or key: presses and releases pair on it
    bool leaves = false;  // Escape, Cancel, Close: taken at once, even in a wait
};

template <class Payload>
class HeldInput {
public:
    // The verdict on one input as it arrives; waiting: an exchange with the
    // device is in progress. Held input keeps its payload for TakeNext.
    InputVerdict Offer(const InputMark& mark, bool waiting, Payload payload) {
        if (mark.kind == InputKind::Other)
            return waiting && !mark.leaves ? Keep(mark, std::move(payload)) : InputVerdict::Deliver;
        Press& press = m_presses[mark.channel];
        switch (mark.kind) {
        case InputKind::Press:
            if (mark.leaves) {
                press = Press::Leaving;
                return InputVerdict::Deliver;
            }
            press = waiting ? Press::Held : Press::Delivered;
            return waiting ? Keep(mark, std::move(payload)) : InputVerdict::Deliver;
        case InputKind::DoubleClick:
            return Follow(press, mark, waiting, std::move(payload));
        default: {
            const Press was = std::exchange(press, Press::None);
            return Follow(was, mark, waiting, std::move(payload));
        }
        }
    }

    bool Empty() const { return m_queue.empty(); }

    // The oldest held input still to hand out, passing over what `later`
    // says must wait longer (it keeps its place); none when nothing is left.
    std::optional<Payload> TakeNext(const std::function<bool(const Payload&)>& later = nullptr) {
        m_queue.erase(std::remove_if(m_queue.begin(), m_queue.end(), [](const Item& i) { return i.dropped; }),
                      m_queue.end());
        size_t at = 0;
        while (at < m_queue.size() && later && later(m_queue[at].payload)) ++at;
        if (at == m_queue.size()) return std::nullopt;
        Item item = std::move(m_queue[at]);
        m_queue.erase(m_queue.begin() + std::ptrdiff_t(at));
        m_taken = item.mark;
        m_takenAt = at;
        // A press handed out before its release came: the release goes
        // through when it comes.
        if (item.mark.kind == InputKind::Press && m_presses[item.mark.channel] == Press::Held &&
            !RestOfPairQueued(item.mark.channel, at))
            m_presses[item.mark.channel] = Press::Delivered;
        return std::move(item.payload);
    }

    // The input TakeNext gave last could not be delivered. A press takes the
    // rest of its pair with it, held or still to come.
    void DropTaken() {
        if (!m_taken || m_taken->kind != InputKind::Press) return;
        const int channel = m_taken->channel;
        m_taken.reset();
        for (size_t i = m_takenAt; i < m_queue.size(); ++i) {
            Item& item = m_queue[i];
            if (item.mark.kind == InputKind::Other || item.mark.channel != channel) continue;
            if (item.mark.kind == InputKind::Press) return;
            item.dropped = true;
            if (item.mark.kind == InputKind::Release) return;
        }
        m_presses[channel] = Press::Dropped;
    }

private:
    enum class Press { None, Delivered, Leaving, Held, Dropped };
    struct Item {
        InputMark mark;
        Payload payload;
        bool dropped = false;
    };

    InputVerdict Keep(const InputMark& mark, Payload payload) {
        m_queue.push_back(Item{mark, std::move(payload)});
        return InputVerdict::Hold;
    }

    // The release or double click of a press that went one way goes the same.
    InputVerdict Follow(Press press, const InputMark& mark, bool waiting, Payload payload) {
        switch (press) {
        case Press::Held: return Keep(mark, std::move(payload));
        case Press::Dropped: return InputVerdict::Drop;
        case Press::Leaving: return InputVerdict::Deliver;
        default: return waiting && !mark.leaves ? Keep(mark, std::move(payload)) : InputVerdict::Deliver;
        }
    }

    // Whether the channel's state already belongs to input held after the
    // one taken from `from`: its release, or a later press.
    bool RestOfPairQueued(int channel, size_t from) const {
        for (size_t i = from; i < m_queue.size(); ++i)
            if (m_queue[i].mark.channel == channel &&
                (m_queue[i].mark.kind == InputKind::Release || m_queue[i].mark.kind == InputKind::Press))
                return true;
        return false;
    }

    std::deque<Item> m_queue;
    std::map<int, Press> m_presses;
    std::optional<InputMark> m_taken;
    size_t m_takenAt = 0;  // where it was: what followed it starts there now
};

}  // namespace vq
