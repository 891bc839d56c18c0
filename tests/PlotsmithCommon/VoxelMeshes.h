#pragma once
// Triangle soups for the voxel tests: a box, a sphere and a box without its top, all wound
// counter-clockwise seen from outside, three vertices per triangle.
#include "core/math/Aabb.h"

#include <cmath>
#include <vector>

#include <glm/vec3.hpp>

namespace voxeltest {

inline void addTriangle(std::vector<float>& v, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  for (const glm::vec3& p : {a, b, c})
    v.insert(v.end(), {p.x, p.y, p.z});
}

// The quad a, b, c, d (counter-clockwise seen from outside) as two triangles.
inline void addQuad(std::vector<float>& v, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c,
                    const glm::vec3& d) {
  addTriangle(v, a, b, c);
  addTriangle(v, a, c, d);
}

// The box from lo to hi; with bOpenTop its +z face is left out.
inline std::vector<float> box(const glm::vec3& lo, const glm::vec3& hi, bool bOpenTop = false) {
  std::vector<float> v;
  const glm::vec3 p000(lo.x, lo.y, lo.z), p100(hi.x, lo.y, lo.z), p110(hi.x, hi.y, lo.z),
      p010(lo.x, hi.y, lo.z);
  const glm::vec3 p001(lo.x, lo.y, hi.z), p101(hi.x, lo.y, hi.z), p111(hi.x, hi.y, hi.z),
      p011(lo.x, hi.y, hi.z);
  addQuad(v, p000, p010, p110, p100); // -z
  if (!bOpenTop) addQuad(v, p001, p101, p111, p011);
  addQuad(v, p000, p100, p101, p001); // -y
  addQuad(v, p010, p011, p111, p110); // +y
  addQuad(v, p000, p001, p011, p010); // -x
  addQuad(v, p100, p110, p111, p101); // +x
  return v;
}

// A latitude-longitude sphere; its triangle count is 2 * iRings * iSegments (less the poles' slivers).
inline std::vector<float> sphere(const glm::vec3& centre, float fRadius, int iRings, int iSegments) {
  std::vector<float> v;
  auto point = [&](int iRing, int iSegment) {
    const float fTheta = 3.14159265f * float(iRing) / float(iRings);
    const float fPhi = 6.2831853f * float(iSegment) / float(iSegments);
    return centre + fRadius * glm::vec3(std::sin(fTheta) * std::cos(fPhi), std::sin(fTheta) * std::sin(fPhi),
                                        std::cos(fTheta));
  };
  for (int r = 0; r < iRings; ++r) {
    for (int s = 0; s < iSegments; ++s) {
      const glm::vec3 a = point(r, s), b = point(r + 1, s), c = point(r + 1, s + 1), d = point(r, s + 1);
      if (r != 0) addTriangle(v, a, b, d);
      if (r != iRings - 1) addTriangle(v, b, c, d);
    }
  }
  return v;
}

inline Aabb boundsOf(const std::vector<float>& v) {
  Aabb box;
  for (size_t i = 0; i + 2 < v.size(); i += 3)
    box.addPoint(glm::vec3(v[i], v[i + 1], v[i + 2]));
  return box;
}

} // namespace voxeltest
