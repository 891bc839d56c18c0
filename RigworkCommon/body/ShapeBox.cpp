/*
 * Does integer grid geometry for boxes whose faces can be individually switched off: turning them,
 * classifying how two of them meet and finding their shared cells. Sizes may be negative, as
 * rotate can produce them, so each range is taken from the lower to the higher end before
 * comparing. Both contact tests share one helper, which also reports the touching axis.
 */
#include "body/ShapeBox.h"

#include <algorithm>
#include <cstdlib>

namespace {

// With integers, a sum of 1 means exactly one component is 1 or -1.
bool isUnitAxis(const Vec3i& v) { return std::abs(v.x) + std::abs(v.y) + std::abs(v.z) == 1; }

Vec3i cross(const Vec3i& a, const Vec3i& b) {
  return Vec3i(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The touching axis of the face contact (-1 when the result is not a face contact).
int contact(const ShapeBox& a, const Vec3i& posA, const ShapeBox& b, const Vec3i& posB, int& iTouchAxis) {
  int iTouching = 0;
  iTouchAxis = -1;
  for (int i = 0; i < 3; ++i) {
    const int32_t aMin = posA[i] + std::min(a.ivSize[i], 0), aMax = posA[i] + std::max(a.ivSize[i], 0);
    const int32_t bMin = posB[i] + std::min(b.ivSize[i], 0), bMax = posB[i] + std::max(b.ivSize[i], 0);
    // A gap on one axis is enough to separate the boxes.
    if (aMax < bMin || bMax < aMin) return ShapeBox::kApart;
    // Mask bits 0 to 2 are the minimum faces of x, y and z, bits 3 to 5 the maximum faces.
    const uint8_t uMinFace = uint8_t(1u << i), uMaxFace = uint8_t(1u << (3 + i));
    if (aMax == bMin) {
      // A below B: A's maximum face against B's minimum face.
      if (!(a.uFaceMask & uMaxFace) || !(b.uFaceMask & uMinFace)) return ShapeBox::kApart;
      ++iTouching;
      iTouchAxis = i;
    } else if (bMax == aMin) {
      if (!(b.uFaceMask & uMaxFace) || !(a.uFaceMask & uMinFace)) return ShapeBox::kApart;
      ++iTouching;
      iTouchAxis = i;
    }
  }
  if (iTouching == 0) return ShapeBox::kOverlap;
  // Touching on two or three axes means only an edge or corner meets, which counts as apart.
  return iTouching == 1 ? ShapeBox::kFace : ShapeBox::kApart;
}

} // namespace

bool ShapeBox::isValidOrientation(const Vec3i& zAxis, const Vec3i& xAxis) {
  return isUnitAxis(zAxis) && isUnitAxis(xAxis) &&
         zAxis.x * xAxis.x + zAxis.y * xAxis.y + zAxis.z * xAxis.z == 0;
}

ShapeBox ShapeBox::rotate(const ShapeBox& box, const Vec3i& zAxis, const Vec3i& xAxis) {
  // An invalid orientation returns the box unturned.
  if (!isValidOrientation(zAxis, xAxis)) return box;
  // These are the turned x, y and z axes; y is z cross x, which keeps the frame right-handed.
  const Vec3i columns[3] = {xAxis, cross(zAxis, xAxis), zAxis};
  ShapeBox out;
  // The sign is kept: with z up and x turned to +Y, size (2,1,1) becomes (-1,2,1), reaching back
  // from the position along x.
  out.ivSize = Vec3i(columns[0] * box.ivSize.x + columns[1] * box.ivSize.y + columns[2] * box.ivSize.z);
  // Each face moves to where its turned outward normal points: L sums the turned axes of the set
  // minimum faces (normal -R e_i), H those of the set maximum faces (normal +R e_i).
  Vec3i low(0, 0, 0), high(0, 0, 0);
  for (int i = 0; i < 3; ++i) {
    if (box.uFaceMask & (1u << i)) low = Vec3i(low + columns[i]);
    if (box.uFaceMask & (1u << (3 + i))) high = Vec3i(high + columns[i]);
  }
  out.uFaceMask = 0;
  for (int j = 0; j < 3; ++j) {
    // The axes are perpendicular, so at most one contributes to each component and the sums cannot
    // cancel. In that same turn the -Y face gives low = (-1,0,0) and becomes +X.
    if (low[j] > 0 || high[j] < 0) out.uFaceMask |= uint8_t(1u << j);
    if (high[j] > 0 || low[j] < 0) out.uFaceMask |= uint8_t(1u << (3 + j));
  }
  return out;
}

int ShapeBox::testContact(const ShapeBox& boxA, const Vec3i& posA, const ShapeBox& boxB, const Vec3i& posB) {
  int iAxis = -1;
  return contact(boxA, posA, boxB, posB, iAxis);
}

int ShapeBox::testContactOnAxis(const ShapeBox& boxA, const Vec3i& posA, const ShapeBox& boxB,
                                const Vec3i& posB, int iAxis) {
  int iTouchAxis = -1;
  const int iResult = contact(boxA, posA, boxB, posB, iTouchAxis);
  // Only a face contact is filtered by axis; an overlap is returned whichever axis was asked for.
  if (iResult == kFace && iTouchAxis != iAxis) return kApart;
  return iResult;
}

void ShapeBox::intersect(const ShapeBox& boxA, const Vec3i& posA, const ShapeBox& boxB, const Vec3i& posB,
                         Vec3i& lower, Vec3i& upper) {
  Vec3i minA, maxA, minB, maxB;
  boxA.getCellRange(posA, minA, maxA);
  boxB.getCellRange(posB, minB, maxB);
  for (int i = 0; i < 3; ++i) {
    // Masks play no part. Ranges 0..4 and 2..6 give 2..4; touching boxes give lower equal to
    // upper, and separated ones lower above upper, so callers must test for an empty result.
    lower[i] = std::max(minA[i], minB[i]);
    upper[i] = std::min(maxA[i], maxB[i]);
  }
}

void ShapeBox::getCellRange(const Vec3i& position, Vec3i& min, Vec3i& max) const {
  for (int i = 0; i < 3; ++i) {
    // Position 5 with size -2 covers 3..5, the upper end being exclusive when read as cells.
    min[i] = position[i] + std::min(ivSize[i], 0);
    max[i] = position[i] + std::max(ivSize[i], 0);
  }
}
