#pragma once
// The "Trace Colors" dialog: a hue/saturation wheel and a brightness bar,
// for one free colour, for every channel of a log (a grid of channel cells),
// or for one channel edited elsewhere.

#include "tracecolors/TraceColorModel.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>
#include <string>

class QPushButton;
class QScrollBar;

namespace tq {

class CLogDocument;
class CChannel;

class CTraceColorsDlg : public QDialog {
public:
    // Control ids of the dialog.
    enum : int { kGrid = 1324, kWheel = 1325, kBar = 1326, kGridText = 1327, kColorLabel = 1328, kSwatch = 1329,
                 kScrollBar = 1052 };

    // One free colour; the window takes the title.
    CTraceColorsDlg(uint32_t colour, const std::string& title, QWidget* parent);
    ~CTraceColorsDlg() override;
    // Every channel of the log; ownerRefresh runs after "Apply".
    static std::unique_ptr<CTraceColorsDlg> CreateForDocument(CLogDocument* doc, std::function<void()> ownerRefresh,
                                                              QWidget* parent);
    // One channel edited elsewhere; its colour starts the dialog.
    static std::unique_ptr<CTraceColorsDlg> CreateForChannel(CLogDocument* doc, int slot, CChannel* channel,
                                                             QWidget* parent);

    // The colour of the drawn wheel under the marked point (0x00BBGGRR).
    uint32_t PickWheelColor();

    const TraceColorModel& Model() const { return m_model; }
    // Where the parts are, in the dialog's coordinates.
    CellRect WheelRect() const;
    CellRect BarRect() const;
    CellRect GridRect() const;
    int ScrollRow() const;

    void accept() override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    CTraceColorsDlg(TraceColorModel model, QWidget* parent);
    void Build();
    void RemoveGridPart();
    void RenderWheel();
    void DrawInto(QImage& image);

    TraceColorModel m_model;
    std::function<void()> m_ownerRefresh;
    QImage m_backBuffer;
    QImage m_wheelImage;
    double m_wheelBrightness = -1.0;
    QScrollBar* m_scroll = nullptr;
    QPushButton* m_apply = nullptr;
    bool m_wheelDrag = false;
    bool m_barDrag = false;
};

} // namespace tq
