/*
 * Converts hits and box sizes in a body's frame into whole grid cells, four to the metre. Box
 * placement first turns the size by the axes and then settles it on the surface, while a block hit
 * is reduced to the one cell under the face. Sizes may come out negative after turning, and the
 * placement arithmetic relies on that sign.
 */
#include "Boltvale/player/GridFunctions.h"

#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "physics/PhysicsTypes.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <climits>
#include <cmath>

namespace {
// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3, where a plain floor(f +
// 0.5) would give -2.
int32_t roundHalfAway(float f) { return int32_t(f < 0.0f ? -std::floor(-f + 0.5f) : std::floor(f + 0.5f)); }
Vec3i cross(const Vec3i& a, const Vec3i& b) {
  return Vec3i(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
} // namespace

Vec3i BlockCellHit::getMin() const {
  return Vec3i(std::min(firstCorner.x, secondCorner.x), std::min(firstCorner.y, secondCorner.y),
               std::min(firstCorner.z, secondCorner.z));
}

// Ties go to the lower index: (2,2,0) gives 0 and (0,2,2) gives 1.
int dominantAxisIndex(const Vec3i& v) {
  const int ax = std::abs(v.x), ay = std::abs(v.y), az = std::abs(v.z);
  if (ax < ay) return ay < az ? 2 : 1;
  return ax < az ? 2 : 0;
}

Vec3i rotateBoxSize(const Vec3i& size, const Vec3i& zAxis, const Vec3i& xAxis) {
  const Vec3i yAxis = cross(zAxis, xAxis);
  return Vec3i(xAxis.x * size.x + yAxis.x * size.y + zAxis.x * size.z,
               xAxis.y * size.x + yAxis.y * size.y + zAxis.y * size.z,
               xAxis.z * size.x + yAxis.z * size.y + zAxis.z * size.z);
}

Vec3i gridPositionOnSurface(const Vec3& n, const Vec3& p, const Vec3i& boxSize, const Vec3i& zAxis,
                            const Vec3i& xAxis) {
  Vec3i s = rotateBoxSize(boxSize, zAxis, xAxis);
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  const int h = ay <= ax ? (az > ax ? 2 : 0) : (az > ay ? 2 : 1);
  const float f = h == 0 ? n.x : (h == 1 ? n.y : n.z);
  const int v = f > 0.0f ? 1 : -1;
  float q[3];
  for (int i = 0; i < 3; ++i)
    q[i] = float(getVec3iComponent(s, i) % 2) * 0.25f;
  // An odd size is centred on a cell's middle, but along the normal the box must touch the
  // surface. For one cell at height 0.5, a normal of +z gives cell 2 and a normal of -z gives cell
  // 1.
  if (float(v) * q[h] >= 0.0f)
    q[h] = 0.0f;
  else
    q[h] = 2.0f * q[h];
  const float arrP[3] = {p.x, p.y, p.z};
  Vec3i e(0, 0, 0);
  for (int i = 0; i < 3; ++i)
    getVec3iComponent(e, i) = roundHalfAway((arrP[i] - q[i] * 0.5f) * 4.0f) - getVec3iComponent(s, i) / 2;
  getVec3iComponent(e, h) += v * std::abs(getVec3iComponent(s, h)) / 2;
  return e;
}

Vec3i perpendicularAxis(const Vec3i& axis) {
  if (axis == Vec3i(0, 0, 1) || axis == Vec3i(0, 0, -1)) return Vec3i(1, 0, 0);
  return Vec3i(0, 0, -1);
}

// out is written only once every test has passed, so a false result leaves it untouched.
bool getHitBlockCell(BlockCellHit& out, const RaycastResult& hit) {
  if (!hit.valid || hit.type != PhysicsProxyType::Body || g_rigworkCreationManager == nullptr) return false;
  std::shared_ptr<RigidBody> pBody = g_rigworkCreationManager->getBody(int32_t(hit.objectId));
  if (!pBody) return false;
  const auto& vecShapes = g_rigworkCreationManager->getBodyChildShapes(int32_t(hit.objectId));
  if (hit.childIndex >= vecShapes.size() || !vecShapes[hit.childIndex]) return false;
  const auto& pShape = vecShapes[hit.childIndex];
  if (g_rigworkShapeManager == nullptr || !g_rigworkShapeManager->isBlock(pShape->getUuid())) return false;
  const Vec3 normal(hit.normalLocal.x(), hit.normalLocal.y(), hit.normalLocal.z());
  const Vec3 point(hit.pointLocal.x(), hit.pointLocal.y(), hit.pointLocal.z());
  out.iBodyId = int32_t(hit.objectId);
  out.hitPoint = point;
  out.normal = dominantAxis(normal);
  // For normal (0,0,1) and point (0.3, 0.3, 0.5) this is cell (1,1,1), just under the face.
  out.firstCorner = adjacentCell(normal, point) - out.normal;
  out.secondCorner = out.firstCorner;
  out.iValid = 1;
  return true;
}
