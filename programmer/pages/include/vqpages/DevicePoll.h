#pragma once
// A page's periodic poll of its device. A poll that got no answer ends the
// polling and shows "Device not answering": the next one would only wait out
// the same deadline. Showing the page again polls anew; the mark stays until
// a poll is answered.

#include <QBasicTimer>

class QLabel;
class QObject;
class QTimerEvent;
class QWidget;

namespace vq {

class DevicePoll {
public:
    // The mark is a hidden child of page, which lays it out; page gets the ticks.
    explicit DevicePoll(QWidget* page);

    QLabel* Mark() const { return m_mark; }
    void Start(int periodMs);
    void Stop() { m_timer.stop(); }
    bool Active() const { return m_timer.isActive(); }
    bool IsTick(const QTimerEvent* event) const;
    // Whether a tick polls now: not in the middle of a write, whose commands
    // it would delay, nor while the sheet only waits for one to end before
    // it closes, nor once it has closed.
    bool Due() const;
    // Takes the outcome of one poll; returns answered.
    bool Record(bool answered);
    bool NotAnswering() const { return m_notAnswering; }

private:
    QObject* m_page;
    QBasicTimer m_timer;
    QLabel* m_mark;
    bool m_notAnswering = false;
};

} // namespace vq
