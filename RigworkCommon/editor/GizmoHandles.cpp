/*
 * Builds the gizmo's handle shapes as plain triangle lists, three floats a vertex, around the
 * origin at unit scale. Every shape is made of axis-aligned boxes that one function appends to a
 * handle's vector; the handle's index gives its kind and axis: arrows 0-2, planes 3-5, rings 6-8,
 * scale cubes 9-11.
 */
#include "editor/GizmoHandles.h"

#include <cmath>

namespace gizmo {

// Adds 108 floats (6 faces, 2 triangles, 3 corners) and keeps what vecOut holds, which lets a ring
// gather 24 boxes.
void appendBox(std::vector<float>& vecOut, const float (&arrMin)[3], const float (&arrMax)[3]) {
  const auto corner = [&](int i) {
    return std::array<float, 3>{(i & 1) ? arrMax[0] : arrMin[0], (i & 2) ? arrMax[1] : arrMin[1],
                                (i & 4) ? arrMax[2] : arrMin[2]};
  };
  // Two triangles per face, corners numbered by their bits (x 1, y 2, z 4).
  static const int kFaces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1},
                                   {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
  // Each face's order gives a cross product pointing into the box; min above max on one axis would
  // flip it.
  for (const auto& face : kFaces) {
    const int arrTriangles[2][3] = {{face[0], face[1], face[2]}, {face[0], face[2], face[3]}};
    for (const auto& triangle : arrTriangles)
      for (int iCorner : triangle)
        for (float f : corner(iCorner))
          vecOut.push_back(f);
  }
}

std::array<std::vector<float>, 12> makeHandleTriangles() {
  std::array<std::vector<float>, 12> handles;
  for (int k = 0; k < 3; ++k) {
    const int i = (k + 1) % 3;
    const int j = (k + 2) % 3;
    float arrMin[3];
    float arrMax[3];
    // Arrow along k.
    arrMin[k] = 0.15f, arrMax[k] = 1.0f;
    arrMin[i] = arrMin[j] = -0.06f, arrMax[i] = arrMax[j] = 0.06f;
    appendBox(handles[size_t(k)], arrMin, arrMax);
    // Plane with normal k.
    arrMin[k] = -0.01f, arrMax[k] = 0.01f;
    arrMin[i] = arrMin[j] = 0.2f, arrMax[i] = arrMax[j] = 0.45f;
    appendBox(handles[size_t(3 + k)], arrMin, arrMax);
    // Ring about k: boxes along the circle in the plane of i and j.
    constexpr int kSegments = 24;
    for (int s = 0; s < kSegments; ++s) {
      // The half step centres the first box at 7.5 degrees. Neighbouring centres differ by at most
      // about 0.261 per axis, less than the 0.28 box width, so the unrotated boxes overlap into a
      // closed ring.
      const float fAngle = 6.2831853f * (float(s) + 0.5f) / float(kSegments);
      const float fCi = std::cos(fAngle);
      const float fCj = std::sin(fAngle);
      arrMin[k] = -0.04f, arrMax[k] = 0.04f;
      arrMin[i] = fCi - 0.14f, arrMax[i] = fCi + 0.14f;
      arrMin[j] = fCj - 0.14f, arrMax[j] = fCj + 0.14f;
      appendBox(handles[size_t(6 + k)], arrMin, arrMax);
    }
    // Scale cube on k.
    arrMin[k] = 1.02f, arrMax[k] = 1.18f;
    arrMin[i] = arrMin[j] = -0.08f, arrMax[i] = arrMax[j] = 0.08f;
    appendBox(handles[size_t(9 + k)], arrMin, arrMax);
  }
  return handles;
}

} // namespace gizmo
