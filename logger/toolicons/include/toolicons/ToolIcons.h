#pragma once
// Toolbar pictures drawn with QPainter, so the windows' toolbars show small
// buttons that fit their default widths instead of text buttons. Each
// picture has a transparent background and keeps inside a 16 x 16 square.

#include <QIcon>
#include <QPixmap>
#include <QString>

class QAction;
class QToolBar;

namespace tq {

enum class ToolIcon {
    // log window
    Hand, ScrollOverlay, Select, ZoomIn, ZoomOut, Measure, AddNote, ShowHide, Record, Stop, Playback, Search,
    NewXYPlot, OpenChart,
    // chart window
    CopyView, TableView, View3D, NoColor, ColorAverage, ChartLibrary, NewUserChart, TableSetup, Print,
    // X-Y plot window
    LinePlot,
    Count
};

constexpr int kToolIconSize = 16;

// The picture at size x size pixels (drawn for 16 and scaled).
QPixmap DrawToolIcon(ToolIcon icon, int size = kToolIconSize);

// Shows the toolbar's actions as pictures only, at the icon size.
void UseIconButtons(QToolBar* bar);

// Gives a toolbar action its picture and its tooltip; menus that share the
// action keep showing just their text.
void SetToolIcon(QAction* action, ToolIcon icon, const QString& tip);

} // namespace tq
