#pragma once
// Layout helpers of the windows: controls found by their numeric id, their
// rectangles in the parent's coordinates, anchoring on resize, and the
// off-screen image every window paints into before one drawImage.

#include <QImage>
#include <QRect>

#include <optional>

class QWidget;

namespace tq {

// Numeric control ids, as the dialogs of the programs use them.
void SetControlId(QWidget* control, int id);
QWidget* FindControl(const QWidget* parent, int id);

// The control's rectangle in the parent's coordinates; false when there is no such control.
bool GetControlRect(const QWidget* parent, int id, QRect* out);
QRect GetControlRect(const QWidget* parent, const QWidget* control);

// The parent's window rectangle in screen coordinates: keep it before a
// resize and hand it to AnchorControl afterwards.
QRect WindowRect(const QWidget* window);

enum AnchorFlags {
    AnchorMoveRight = 1,  // move right by the parent's change of width
    AnchorMoveDown = 2,   // move down by its change of height
    AnchorGrowWidth = 4,  // widen by the change of width
    AnchorGrowHeight = 8, // heighten by the change of height
};

// Moves and/or resizes the control after its parent changed size from
// previousParentRect, keeps its stacking order and shows it. Returns the new
// rectangle; nothing when the low byte of flags is 0 or there is no such control.
std::optional<QRect> AnchorControl(QWidget* parent, int id, int flags, const QRect& previousParentRect);
std::optional<QRect> AnchorControl(QWidget* parent, QWidget* control, int flags, const QRect& previousParentRect);

// Gives the back buffer a new image of the window's current size (device
// pixels, so painting stays sharp on scaled screens); the old image is dropped.
void RecreateMemoryDC(const QWidget* window, QImage* backBuffer);

} // namespace tq
