#pragma once
// "Colors": the serial display's ring of 21 LEDs and its two hold
// indicators. Colours are dragged from LED to LED or set with three sliders,
// and shown live on the display while they are chosen.

#include <QDialog>
#include <QPolygon>
#include <array>

#include "vqpages/DisplayPages.h"

namespace vq {

class CYJ1LEDs : public CDisplayPage {
public:
    CYJ1LEDs();
    bool OnSetActive() override;
    bool OnKillActive() override;

    // Mouse on the ring, in ring coordinates.
    void OnRingPress(QPoint at);
    void OnRingMove(QPoint at);
    void OnRingRelease(QPoint at);
    void OnRingDoubleClick(QPoint at);
    void OnHoldSwatchDoubleClick(int target);  // 1 min hold, 2 max hold
    void OnSweepTest();
    void OnFactoryColours();
    void OnProgram();
    void SetColor(int target, int index, uint16_t colour);
    bool IsModified() const;
    int HitTestLed(QPoint at) const;

    uint16_t LedColour(int k) const { return m_colours[size_t(k)]; }
    uint16_t HoldColour(int target) const { return target == 1 ? m_minHold : m_maxHold; }
    const QPolygon& LedShape(int k) const { return m_shapes[size_t(k)]; }
    int Highlighted() const { return m_highlight; }
    double ScaleStart() const { return m_start; }
    double ScaleEnd() const { return m_end; }
    QString ScaleLabel(int k) const;  // empty when label k is not drawn
    // Milliseconds per LED of the sweep test (250).
    static void SetSweepStepMs(int ms);
    // The colour dialog is run by this (tests answer it without a user).
    static void SetColourDialogRunner(std::function<void(QDialog&)> runner);

private:
    class Ring;
    class Swatch;
    friend class Ring;
    friend class Swatch;
    void BuildLedShapes();
    void BuildScale();
    void RunColourDialog(int target, int index, uint16_t colour, uint16_t* result);
    void UpdateProgram();
    void RepaintRing();
    // Whether the display stopped answering after the user asked to leave;
    // the user is told, once for the handler that asks.
    bool DisplayStopped();

    std::array<uint16_t, kDisplayLeds> m_colours{};
    uint16_t m_minHold = 0, m_maxHold = 0;
    std::array<QPolygon, kDisplayLeds> m_shapes;
    QPoint m_centre;
    int m_radius = 0;
    double m_start = 0, m_end = 0, m_scale = 1;
    int m_labelDecimals = 2;
    int m_source = -1, m_highlight = -1;
    bool m_dialogOpen[3] = {};
    Ring* m_ring;
};

// "Set Color": three sliders for red, green and blue, each 0..31.
class CLEDColorset : public QDialog, public ControlMap {
public:
    CLEDColorset(CYJ1LEDs* page, int target, int index, uint16_t colour);
    void OnSlider(int id, int position);  // 1302 red, 1303 green, 1304 blue
    uint16_t Colour() const { return m_colour; }

private:
    CYJ1LEDs* m_page;
    int m_target, m_index;
    uint16_t m_colour;
};

} // namespace vq
