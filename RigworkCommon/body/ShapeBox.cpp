#include "body/ShapeBox.h"

#include <algorithm>

ShapeBox ShapeBox::rotate(const ShapeBox& box, const Vec3i& zAxis, const Vec3i& xAxis) {
  const Vec3i yAxis(zAxis.y * xAxis.z - zAxis.z * xAxis.y, zAxis.z * xAxis.x - zAxis.x * xAxis.z,
                    zAxis.x * xAxis.y - zAxis.y * xAxis.x);
  const Vec3i columns[3] = {xAxis, yAxis, zAxis};
  ShapeBox out;
  out.ivSize = Vec3i(columns[0] * box.ivSize.x + columns[1] * box.ivSize.y + columns[2] * box.ivSize.z);
  // L sums the turned normals of the set minimum faces, H those of the set maximum faces; a face of
  // the result is set when some set face now points its way.
  glm::ivec3 low(0), high(0);
  for (int i = 0; i < 3; ++i) {
    if (box.uFaceMask & (1u << i)) low += glm::ivec3(columns[i]);
    if (box.uFaceMask & (1u << (3 + i))) high += glm::ivec3(columns[i]);
  }
  uint8_t uMask = 0;
  for (int j = 0; j < 3; ++j) {
    if (low[j] > 0 || high[j] < 0) uMask |= uint8_t(1u << j);
    if (high[j] > 0 || low[j] < 0) uMask |= uint8_t(1u << (3 + j));
  }
  out.uFaceMask = uMask;
  return out;
}

int ShapeBox::testContact(const ShapeBox& a, const Vec3i& posA, const ShapeBox& b, const Vec3i& posB) {
  int iTouching = 0;
  for (int i = 0; i < 3; ++i) {
    const int32_t aMin = posA[i] + std::min(a.ivSize[i], 0), aMax = posA[i] + std::max(a.ivSize[i], 0);
    const int32_t bMin = posB[i] + std::min(b.ivSize[i], 0), bMax = posB[i] + std::max(b.ivSize[i], 0);
    if (aMax < bMin || bMax < aMin) return 0;
    const uint8_t uMin = uint8_t(1u << i), uMax = uint8_t(1u << (3 + i));
    if (aMax == bMin) {
      if (!(a.uFaceMask & uMax) || !(b.uFaceMask & uMin)) return 0;
      ++iTouching;
    } else if (bMax == aMin) {
      if (!(b.uFaceMask & uMax) || !(a.uFaceMask & uMin)) return 0;
      ++iTouching;
    }
  }
  if (iTouching == 1) return 1;
  return iTouching == 0 ? 2 : 0;
}
