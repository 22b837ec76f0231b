/*
 * Builds an axis whose ticks come from UpdateTicks, whose tick marks and labels can sit on either
 * side of the line, and whose title is kept inside the viewport. UpdateTicks caches the step, the
 * first and last tick and the tick count under its own time stamp. BuildAxis skips work when
 * nothing it depends on has changed, then rebuilds the line and tick geometry. It rewrites label
 * text only after the ticks change and re-measures fonts only when the viewport size, the tick set
 * or a text property changed.
 */
#include "QZTAxisActor2D.h"

#include "charts/scene3d/SceneGeometry.h"

#include <vtkActor2D.h>
#include <vtkCellArray.h>
#include <vtkCoordinate.h>
#include <vtkNew.h>
#include <vtkObjectFactory.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkTextMapper.h>
#include <vtkTextProperty.h>
#include <vtkViewport.h>
#include <vtkWindow.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace tq {

vtkObjectFactoryNewMacro(QZTAxisActor2D);

QZTAxisActor2D::QZTAxisActor2D() {
    // Our ticks come from the step; the ruler and axis-relative fonts stay off.
    RulerMode = 0;
    SizeFontRelativeToAxis = 0;
}

// Flipping does not touch the actor's modification time, so the pending flag is what makes the
// next BuildAxis rebuild instead of returning early.
void QZTAxisActor2D::SetTicksFlipped(int flag) {
    if (flag == m_ticksFlipped) return;
    m_ticksFlipped = flag;
    m_rebuildPending = true;
}

double QZTAxisActor2D::UpdateTicks() {
    // Ticks are recomputed only when the actor changed after the last computation; otherwise the
    // cached step is returned.
    if (GetMTime() <= m_ticksTime.GetMTime()) return m_step;
    if (AdjustLabels) {
        // The count is capped at VTK_MAX_LABELS because the label mappers and actors are indexed
        // by tick number.
        const AxisTicks t = ComputeAxisTicks(Range[0], Range[1]);
        m_step = t.step;
        AdjustedRange[0] = t.first;
        AdjustedRange[1] = t.last;
        m_tickCount = std::min(t.count, int(VTK_MAX_LABELS));
        // The format is set before m_ticksTime is stamped, so the modification it may cause is not
        // newer than the ticks and does not trigger a second recompute.
        SetLabelFormat(t.format.c_str());
    } else {
        AdjustedRange[0] = Range[0];
        AdjustedRange[1] = Range[1];
        m_tickCount = NumberOfLabels;
        // Evenly spread labels over the plain range, for example 0 to 10 with 5 labels gives a
        // step of 2.5, and a single label gives a step of 0.
        m_step = NumberOfLabels > 1 ? (Range[1] - Range[0]) / (NumberOfLabels - 1) : 0;
    }
    AdjustedNumberOfLabels = m_tickCount;
    // Tells BuildAxis to rewrite the label strings and re-measure their fonts.
    m_ticksChanged = true;
    m_ticksTime.Modified();
    return m_step;
}

void QZTAxisActor2D::BuildAxis(vtkViewport* viewport) {
    if (TitleVisibility && !TitleTextProperty) {
        vtkErrorMacro(<< "Need title text property to render axis actor");
        return;
    }
    if (LabelVisibility && !LabelTextProperty) {
        vtkErrorMacro(<< "Need label text property to render axis actor");
        return;
    }
    int* a = PositionCoordinate->GetComputedViewportValue(viewport);
    const int p1[2] = {a[0], a[1]};
    int* b = Position2Coordinate->GetComputedViewportValue(viewport);
    const int p2[2] = {b[0], b[1]};
    const int* size = viewport->GetSize();
    const bool moved = p1[0] != LastPosition[0] || p1[1] != LastPosition[1] || p2[0] != LastPosition2[0] ||
                       p2[1] != LastPosition2[1];
    const bool resized = size[0] != m_lastViewportSize[0] || size[1] != m_lastViewportSize[1];
    const vtkMTimeType built = BuildTime.GetMTime();
    vtkWindow* window = viewport->GetVTKWindow();
    // The early return needs every input unchanged since the last build: the flip flag, both end
    // points, the viewport size, and the times of the actor, viewport, window and both text
    // properties.
    if (!m_rebuildPending && !moved && !resized && GetMTime() <= built && viewport->GetMTime() <= built &&
        (!window || window->GetMTime() <= built) && (!TitleTextProperty || TitleTextProperty->GetMTime() <= built) &&
        (!LabelTextProperty || LabelTextProperty->GetMTime() <= built))
        return;
    vtkDebugMacro(<< "Rebuilding axis");
    m_rebuildPending = false;
    // Taken before m_lastViewportSize is overwritten below, since the resize test compares against
    // the old size.
    const bool sizesDue = resized || m_ticksChanged || LabelTextProperty->GetMTime() > built ||
                          TitleTextProperty->GetMTime() > built;
    m_lastViewportSize[0] = size[0];
    m_lastViewportSize[1] = size[1];

    Axis->Initialize();
    AxisActor->SetProperty(GetProperty());
    TitleActor->SetProperty(GetProperty());
    LastPosition[0] = p1[0];
    LastPosition[1] = p1[1];
    LastPosition2[0] = p2[0];
    LastPosition2[1] = p2[1];

    const double step = UpdateTicks();
    vtkNew<vtkPoints> points;
    vtkNew<vtkCellArray> lines;
    Axis->SetPoints(points);
    Axis->SetLines(lines);
    // The two end points always take ids 0 and 1, so tick points start at id 2; the axis line
    // itself is added only when it is visible.
    points->InsertNextPoint(p1[0], p1[1], 0);
    points->InsertNextPoint(p2[0], p2[1], 0);
    if (AxisVisibility) {
        const vtkIdType line[2] = {0, 1};
        lines->InsertNextCell(2, line);
    }
    const double dx = p2[0] - p1[0], dy = p2[1] - p1[1];
    // A zero-length axis gets angle 0, which atan2 would not guarantee.
    double theta = dx == 0 && dy == 0 ? 0 : std::atan2(dy, dx);
    if (m_ticksFlipped) theta += 3.141592653;
    // The outward direction is the axis direction turned a quarter turn clockwise. For a
    // left-to-right axis, theta is 0 and out is (0, -1), so ticks point down; flipped, theta is
    // near pi and they point up.
    const double out[2] = {std::sin(theta), -std::cos(theta)};

    const double span = Range[1] - Range[0];
    const int n = m_tickCount;
    std::vector<std::array<double, 3>> tickEnds;
    for (int i = 0; i < n; ++i) {
        const double t = AdjustedRange[0] + i * step;
        // Ticks are placed by their position within the plain Range, not AdjustedRange. With Range
        // 0 to 10 and a tick at 4, f is 0.4 of the way from p1 to p2, and a zero span puts every
        // tick at the middle.
        const double f = span == 0 ? 0.5 : (t - Range[0]) / span;
        const double base[3] = {p1[0] + f * dx, p1[1] + f * dy, 0};
        const std::array<double, 3> end{base[0] + TickLength * out[0], base[1] + TickLength * out[1], 0};
        // Tick ends are kept even when ticks are hidden because the labels are anchored to them.
        tickEnds.push_back(end);
        if (TickVisibility) {
            const vtkIdType from = points->InsertNextPoint(base);
            const vtkIdType to = points->InsertNextPoint(end.data());
            const vtkIdType line[2] = {from, to};
            lines->InsertNextCell(2, line);
        }
    }
    NumberOfLabelsBuilt = n;

    if (LabelVisibility && n > 0) {
        if (m_ticksChanged) {
            char text[64];
            for (int i = 0; i < n; ++i) {
                // Each label value is rebuilt from the first tick plus i steps, so it matches the
                // tick position above; text longer than the buffer is cut off.
                std::snprintf(text, sizeof text, LabelFormat, i * step + AdjustedRange[0]);
                LabelMappers[i]->SetInput(text);
            }
        }
        for (int i = 0; i < n; ++i) {
            LabelActors[i]->SetProperty(GetProperty());
            // The label text property is copied only when the shared one is newer, which keeps the
            // copy from bumping the mapper every build.
            if (LabelMappers[i]->GetTextProperty()->GetMTime() < LabelTextProperty->GetMTime())
                LabelMappers[i]->GetTextProperty()->ShallowCopy(LabelTextProperty);
        }
        // A zero width means the labels were never measured, so the sizes are computed even if
        // nothing else asks for it.
        if (sizesDue || LastMaxLabelSize[0] == 0) {
            int viewportSize[2] = {size[0], size[1]};
            vtkTextMapper::SetMultipleRelativeFontSize(viewport, LabelMappers, n, viewportSize, LastMaxLabelSize,
                                                       float(0.015 * FontFactor * LabelFactor));
        }
        for (int i = 0; i < n; ++i) {
            double at[3] = {tickEnds[size_t(i)][0], tickEnds[size_t(i)][1], 0};
            SetOffsetPosition(at, theta, LastMaxLabelSize[0], LastMaxLabelSize[1], TickOffset, LabelActors[i]);
        }
    }
    m_ticksChanged = false;

    if (TitleVisibility && Title && Title[0]) {
        TitleMapper->SetInput(Title);
        if (TitleMapper->GetTextProperty()->GetMTime() < TitleTextProperty->GetMTime())
            TitleMapper->GetTextProperty()->ShallowCopy(TitleTextProperty);
        int viewportSize[2] = {size[0], size[1]}, stringSize[2] = {0, 0};
        vtkTextMapper::SetRelativeFontSize(TitleMapper, viewport, viewportSize, stringSize, float(0.015 * FontFactor));
        // The title anchor is the axis midpoint pushed out past the tick length and tick offset;
        // ComputeStringOffset then moves it clear of the widest label.
        double at[3] = {p1[0] + dx / 2 + (TickLength + TickOffset) * out[0], p1[1] + dy / 2 + (TickLength + TickOffset) * out[1], 0};
        const int offset = LabelVisibility ? int(ComputeStringOffset(LastMaxLabelSize[0], LastMaxLabelSize[1], theta)) : 0;
        SetOffsetPosition(at, theta, stringSize[0], stringSize[1], offset, TitleActor);
        // An axis near the view's edge would push its title out of the view
        // (the value axis runs along the readout panel): keep it whole inside.
        const double* placed = TitleActor->GetPosition();
        constexpr double kMargin = 2;
        // The upper bound is held at least at the margin so clamp's lower bound never exceeds it.
        // For a 200-pixel viewport and a 250-pixel title, the bound is max(2, -52) = 2, and the
        // title starts at x = 2.
        const double x = std::clamp(placed[0], kMargin, std::max(kMargin, size[0] - stringSize[0] - kMargin));
        const double y = std::clamp(placed[1], kMargin, std::max(kMargin, size[1] - stringSize[1] - kMargin));
        TitleActor->SetPosition(x, y);
    }
    // Stamped last, so the next early-return test compares against the end of this build.
    BuildTime.Modified();
}

} // namespace tq
