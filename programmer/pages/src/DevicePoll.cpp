/*
 * Holds a poll timer that runs against the page widget, plus a hidden red "not answering" label
 * placed on that page. Due allows a tick only when no sheet is current, or when the current sheet
 * is not leaving, writing or closed. Record shows the label on a missed answer and stops the
 * timer, so Start must be called again to resume polling.
 */
#include "vqpages/DevicePoll.h"

#include <QLabel>
#include <QTimerEvent>

#include "platform/StringTable.h"
#include "vqpages/PropertySheet.h"

namespace vq {

DevicePoll::DevicePoll(QWidget* page) : m_page(page), m_mark(new QLabel(Str(tq::kStrDeviceNotAnswering), page)) {
    m_mark->setObjectName("notAnswering");
    m_mark->setStyleSheet(QStringLiteral("color: #b00000; font-weight: bold"));
    m_mark->setVisible(false);
}

void DevicePoll::Start(int periodMs) { m_timer.start(periodMs, m_page); }

bool DevicePoll::IsTick(const QTimerEvent* event) const { return event->timerId() == m_timer.timerId(); }

bool DevicePoll::Due() const {
    const Csheet* sheet = Csheet::Current();
    return !sheet || (!sheet->Leaving() && !sheet->Writing() && !sheet->Closed());
}

bool DevicePoll::Record(bool answered) {
    if (!answered) m_timer.stop();
    m_notAnswering = !answered;
    m_mark->setVisible(m_notAnswering);
    return answered;
}

} // namespace vq
