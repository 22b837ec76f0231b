#pragma once
// A 2-D axis whose ticks sit on round steps (1, 2, 3, 5 or 10 times a power
// of ten) with as many decimals as the step needs, and whose ticks and
// labels can be put on the other side of the axis line. The scale grid
// stands three of them on the cube edges that face the viewer.

#include <vtkAxisActor2D.h>

namespace tq {

class QZTAxisActor2D : public vtkAxisActor2D {
public:
    static QZTAxisActor2D* New();
    vtkTypeMacro(QZTAxisActor2D, vtkAxisActor2D);
    void PrintSelf(ostream& os, vtkIndent indent) override { Superclass::PrintSelf(os, indent); }

    void SetTicksFlipped(int flag);
    int GetTicksFlipped() const { return m_ticksFlipped; }
    // Recomputes the ticks when the axis changed since the last time; the step.
    virtual double UpdateTicks();
    int GetTickCount() const { return m_tickCount; }

protected:
    QZTAxisActor2D();
    ~QZTAxisActor2D() override = default;
    void BuildAxis(vtkViewport* viewport) override;

private:
    QZTAxisActor2D(const QZTAxisActor2D&) = delete;
    void operator=(const QZTAxisActor2D&) = delete;

    double m_step = 0;
    int m_ticksFlipped = 0;
    bool m_rebuildPending = false;
    bool m_ticksChanged = false;  // since the labels were last written
    int m_tickCount = 0;
    vtkTimeStamp m_ticksTime;
    int m_lastViewportSize[2] = {0, 0};
};

} // namespace tq
