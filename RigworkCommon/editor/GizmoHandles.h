#pragma once
// The collision shapes of the gizmo's twelve handles in its model space (unit size: the gizmo's
// scale sizes them), as the transform tool picks them: translation arrows from 0.15 to 1 along
// their axis, translation planes as squares between 0.2 and 0.45 on the two other axes, rotation
// rings of radius 1 made of 24 segments, scale handles as cubes at 1.1 along their axis.
#include <array>
#include <vector>

namespace gizmo {

// Nine floats per triangle, per handle (0-2 arrows, 3-5 planes, 6-8 rings, 9-11 scale).
std::array<std::vector<float>, 12> makeHandleTriangles();

// The twelve triangles of an axis-aligned box.
void appendBox(std::vector<float>& vecOut, const float (&arrMin)[3], const float (&arrMax)[3]);

} // namespace gizmo
