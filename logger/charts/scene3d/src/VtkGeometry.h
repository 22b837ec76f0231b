/*
 * Copies the scene geometry's flat float and id vectors into VTK arrays and poly data. ToVtkFloats
 * fills a float array from a vector; ToVtkPoints uses it with three components per point;
 * ToVtkCells builds a cell array from an offsets list and a flat id list. ToVtkSegments combines
 * these to turn line segments into a poly data of two-point lines.
 */
#pragma once
// Copies of the scene geometry into VTK's arrays.

#include "charts/scene3d/SceneGeometry.h"

#include <vtkCellArray.h>
#include <vtkFloatArray.h>
#include <vtkPoints.h>
#include <vtkPolyData.h>
#include <vtkSmartPointer.h>
#include <vtkTypeInt32Array.h>

#include <algorithm>

namespace tq {

inline vtkSmartPointer<vtkFloatArray> ToVtkFloats(const std::vector<float>& values, int components = 1) {
    auto a = vtkSmartPointer<vtkFloatArray>::New();
    a->SetNumberOfComponents(components);
    // The vector is read as interleaved tuples, so its size divided by the component count gives
    // the number of tuples, for example 12 floats with 3 components give 4 points.
    a->SetNumberOfTuples(vtkIdType(values.size()) / components);
    std::copy(values.begin(), values.end(), a->GetPointer(0));
    return a;
}

inline vtkSmartPointer<vtkPoints> ToVtkPoints(const std::vector<float>& xyz) {
    auto p = vtkSmartPointer<vtkPoints>::New();
    // Points share the float array directly instead of converting to doubles.
    p->SetData(ToVtkFloats(xyz, 3));
    return p;
}

// vtkCellArray::SetData takes the offsets marking where each cell begins in the flat id list, plus
// that list; both are kept as 32-bit arrays here.
inline vtkSmartPointer<vtkCellArray> ToVtkCells(const IdLists& lists) {
    auto offsets = vtkSmartPointer<vtkTypeInt32Array>::New();
    offsets->SetNumberOfTuples(vtkIdType(lists.offsets.size()));
    std::copy(lists.offsets.begin(), lists.offsets.end(), offsets->GetPointer(0));
    auto ids = vtkSmartPointer<vtkTypeInt32Array>::New();
    ids->SetNumberOfTuples(vtkIdType(lists.ids.size()));
    std::copy(lists.ids.begin(), lists.ids.end(), ids->GetPointer(0));
    auto cells = vtkSmartPointer<vtkCellArray>::New();
    cells->SetData(offsets, ids);
    return cells;
}

// Separate line segments with points of their own.
inline vtkSmartPointer<vtkPolyData> ToVtkSegments(const std::vector<LineSegment>& segments) {
    std::vector<float> xyz;
    IdLists lines;
    xyz.reserve(segments.size() * 6);
    for (const LineSegment& s : segments) {
        // Each segment gets two new points, so segments never share points; the third segment, for
        // example, uses points 4 and 5.
        const auto first = int32_t(xyz.size() / 3);
        xyz.insert(xyz.end(), s.a.begin(), s.a.end());
        xyz.insert(xyz.end(), s.b.begin(), s.b.end());
        const int32_t ids[2] = {first, first + 1};
        lines.Add(ids, 2);
    }
    auto poly = vtkSmartPointer<vtkPolyData>::New();
    poly->SetPoints(ToVtkPoints(xyz));
    poly->SetLines(ToVtkCells(lines));
    return poly;
}

} // namespace tq
