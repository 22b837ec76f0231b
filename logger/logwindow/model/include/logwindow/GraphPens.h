#pragma once
// Pens and brushes shared by every log window, its print jobs and the chart
// windows; made once at start-up and kept for the whole run.

#include <QBrush>
#include <QPen>

namespace tq {

struct GraphPens {
    QPen blackPen;
    QBrush whiteBrush;
    QBrush selectionBrush;
    QPen gridPen;
    QPen notePen;
    QBrush boxBrush;  // label boxes, legend, value list, scale pane
    QBrush blackBrush;
    QPen cursorPen;
};

void CreateGraphPens();
void DeleteGraphPens();
// The shared objects (made on first use when start-up has not made them yet).
const GraphPens& SharedGraphPens();

} // namespace tq
