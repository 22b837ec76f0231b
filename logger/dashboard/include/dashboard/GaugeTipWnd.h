#pragma once
// The small window that shows a gauge's tooltip text next to the pointer once
// the pointer rests on the gauge.

#include <QFont>
#include <QTimer>
#include <QWidget>
#include <string>

namespace tq::dash {

class CGaugeSet;

class CGaugeTipWnd : public QWidget {
public:
    explicit CGaugeTipWnd(QWidget* parent);

    // Show: start waiting for the pointer to rest; hide: hide and stop waiting.
    void Track(bool show);
    void SetText(const std::string& text);
    // Pointer left the dashboard.
    void PointerLeft();
    bool Visible() const { return m_visible; }
    bool Tracking() const { return m_tracking; }
    const std::string& Text() const { return m_text; }
    // The hover delay has passed: show the text at the pointer.
    void OnHover();
    // The pointer moved over a gauge panel without a button held (a point of
    // `panel`): the gauge under it gives the text; none hides the tip.
    void FollowPointer(const CGaugeSet& set, const QWidget* panel, const QPoint& p);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void ShowAtPointer();

    std::string m_text;
    bool m_visible = false;
    bool m_tracking = false;
    QFont m_font;
    QTimer m_hover;
};

} // namespace tq::dash
