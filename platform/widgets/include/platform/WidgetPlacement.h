#pragma once
// Window placement records applied to and taken from Qt windows.

#include "platform/WindowPlacement.h"

class QWidget;

namespace tq {

// Places the window as the record says; a parked window is hidden rather
// than moved off screen, any other is shown in its state.
void ApplyWindowPlacement(QWidget* window, const WindowPlacement& placement);
// The window's placement; a hidden window is recorded as parked.
WindowPlacement CaptureWindowPlacement(const QWidget* window);

} // namespace tq
