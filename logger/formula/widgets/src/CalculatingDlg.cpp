/*
 * Shows a progress dialog for a long calculation only after it has run for a second. A background
 * timer thread raises request flags, and the calculation's own calls to Step act on them by
 * showing the dialog or repainting the bar. The timer asks for the first show after 1000 ms and
 * then for a bar repaint every 200 ms. The destructor wakes that thread and joins it. The factory
 * hands these dialogs out as ICalculationProgress objects.
 */
#include "formula/widgets/CalculatingDlg.h"

#include "formula/widgets/TextCodec.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <chrono>

namespace tq {

namespace {

// Draws a blue bar whose length inside a 2-pixel margin is the done/total share of the width.
class ProgressBar : public QWidget {
public:
    ProgressBar(const std::atomic<int>& done, int total, QWidget* parent)
        : QWidget(parent), m_done(done), m_total(total) {
        setObjectName("bar1343");
        setMinimumSize(240, 18);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const QRect r = rect().adjusted(2, 2, -2, -2);
        p.fillRect(rect(), palette().window());
        // A zero or negative total draws only the background, which also avoids a division by
        // zero.
        if (m_total <= 0) return;
        // The product is taken in 64 bits so it cannot overflow, and done is capped at total.
        // Example: an inner width of 236 with 50 of 200 done gives 59 pixels.
        const int width = int(int64_t(r.width()) * std::min(m_done.load(), m_total) / m_total);
        p.fillRect(QRect(r.left(), r.top(), width, r.height()), QColor(0, 0, 255));
    }

private:
    // Reads the dialog's counter live, so each paint shows the latest value stored by Step.
    const std::atomic<int>& m_done;
    int m_total;
};

} // namespace

CCalculatingDlg::CCalculatingDlg(const std::string& text, int total, QWidget* parent)
    : QDialog(parent), m_total(total) {
    setObjectName("dialog261");
    setWindowTitle("Calculating");
    auto* layout = new QVBoxLayout(this);
    m_text = new QLabel(FormulaToEdit(text), this);
    m_text->setObjectName("static1341");
    m_bar = new ProgressBar(m_done, total, this);
    layout->addWidget(m_text);
    layout->addWidget(m_bar);
    m_thread = std::thread([this] { Timer(); });
}

CCalculatingDlg::~CCalculatingDlg() {
    {
        // The flag is set under the mutex before notifying, so the timer's predicate sees it and
        // the wake-up cannot be missed. The join then blocks until Timer returns.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_finished = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CCalculatingDlg::Timer() {
    using namespace std::chrono_literals;
    std::unique_lock<std::mutex> lock(m_mutex);
    auto wait = 1000ms;
    bool first = true;
    // wait_for returns true only once m_finished is set. A timeout returns false and runs the loop
    // body, after which each later wait lasts 200 ms.
    while (!m_wake.wait_for(lock, wait, [this] { return m_finished; })) {
        wait = 200ms;
        if (first) {
            first = false;
            m_showRequest = true;
        } else if (!m_showRequest) {
            m_repaintRequest = true;
        }
    }
}

// Stores the count and nothing else when no flag is set. After the dialog has been shown, later
// requests only repaint the bar.
void CCalculatingDlg::Step(int done) {
    m_done = done;
    if (m_showRequest) {
        show();
        repaint();
        m_wasShown = true;
        m_showRequest = false;
    } else if (m_repaintRequest) {
        m_bar->repaint();
        m_repaintRequest = false;
    }
}

std::unique_ptr<ICalculationProgress> CalculatingDlgFactory::Create(const std::string& text, int total) {
    return std::make_unique<CCalculatingDlg>(text, total, m_parent);
}

} // namespace tq
