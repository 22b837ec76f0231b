#pragma once
// Drawing that the panes, the graph pane and the print job share through the
// graph's model, so everything lines up with the plot: the bit-channel rows,
// one channel's value scale, the min/max marker lines, the label boxes and the
// comments. Every routine restores the painter as it found it.

#include "logwindow/LogGraphModel.h"

#include <cstdint>
#include <string>

class QPainter;

namespace tq {

// ---- bit strip
int BitRowHeight(const CLogGraphModel& m, QPainter* p);
// Rows stack upwards from area.bottom + scroll, the first visible bit channel lowest.
void DrawBitStrip(const CLogGraphModel& m, QPainter* p, const GraphRect& area, int labelWidth, int scroll);
void DrawBitRow(const CLogGraphModel& m, int bit, QPainter* p, const GraphRect& row, const std::string& name);
void DrawOverlayBitRow(const CLogGraphModel& m, int bit, QPainter* p, const GraphRect& row);

// ---- value scale
// Labels and ticks at the area's right edge in the painter's font (the scale
// pane rotates it so text runs upwards). multiplier: asked when not null.
// Result: largest label width << 16 | largest label height. A zero or
// non-finite step draws nothing and gives 0.
uint32_t DrawChannelScale(const CLogGraphModel& m, QPainter* p, int slot, const GraphRect& area, int* multiplier,
                          int measureOnly);

// ---- markers
void DrawCurrentMinMax(CLogGraphModel& m, QPainter* p, int showValues, int swap);
void DrawMinMaxMarkers(CLogGraphModel& m, QPainter* p, int slot, int code1, int code2, int showValues, int swap);
void DrawArrow(QPainter* p, int x0, int y0, int x1, int y1);

// ---- labels
int BuildValueTexts(CLogGraphModel& m, QPainter* p, int slot, int index);
// Lays out the label of array index `index`; box: where it goes (none: sizes only).
void LayoutValueBox(CLogGraphModel& m, QPainter* p, int index, std::string* header, GraphRect* box);
void DrawLabels(CLogGraphModel& m, QPainter* p);
// Array index of the label whose box strictly contains the point (the one drawn last wins), or -1.
int LabelAt(CLogGraphModel& m, QPainter* p, int x, int y);

// ---- comments
// The running note number of numbered drawings; the print job sets it to 0.
int& NoteNumberCounter();
void DrawComments(CLogGraphModel& m, QPainter* p, int numbered, int printing);
void DrawIconAt(const CLogGraphModel& m, QPainter* p, int x, int y, int iconId, int printing);
constexpr int kNoteIcon = 217;
constexpr int kSecondNoteIcon = 218;

} // namespace tq
