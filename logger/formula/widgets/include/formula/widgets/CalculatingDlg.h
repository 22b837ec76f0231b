#pragma once
// "Calculating": a progress bar for long math channel calculations. The
// calculation runs on the user-interface thread; a timer thread only tells
// it when to show the window (after one second) and when to repaint the bar.

#include "formula/FormulaHosts.h"

#include <QDialog>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class QLabel;

namespace tq {

class CCalculatingDlg : public QDialog, public ICalculationProgress {
public:
    CCalculatingDlg(const std::string& text, int total, QWidget* parent = nullptr);
    ~CCalculatingDlg() override;

    void Step(int done) override;
    bool wasShown() const { return m_wasShown; }
    int done() const { return m_done.load(); }
    int total() const { return m_total; }

private:
    void Timer();

    QLabel* m_text;
    QWidget* m_bar;
    int m_total;
    std::atomic<int> m_done{0};
    std::atomic<bool> m_showRequest{false};
    std::atomic<bool> m_repaintRequest{false};
    bool m_wasShown = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_finished = false;
    std::thread m_thread;
};

class CalculatingDlgFactory : public ICalculationProgressFactory {
public:
    explicit CalculatingDlgFactory(QWidget* parent = nullptr) : m_parent(parent) {}
    std::unique_ptr<ICalculationProgress> Create(const std::string& text, int total) override;

private:
    QWidget* m_parent;
};

} // namespace tq
