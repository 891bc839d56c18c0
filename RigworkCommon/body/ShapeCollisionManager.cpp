#include "body/ShapeCollisionManager.h"

#include "core/Assert.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>

ShapeCollisionManager* g_rigworkShapeCollisionManager = nullptr;

namespace {

constexpr float kCellSize = 0.25f;

btVector3 axisVector(int32_t iAxis) {
  switch (iAxis) {
  case 0:
    return {1, 0, 0};
  case 1:
    return {0, 1, 0};
  case 2:
    return {0, 0, 1};
  case 3:
    return {-1, 0, 0};
  case 4:
    return {0, -1, 0};
  default:
    return {0, 0, -1};
  }
}

btCollisionShape* buildShape(uint32_t uKind, const std::vector<float>& p) {
  switch (uKind) {
  case CollisionShapeKind::Box:
    return new btBoxShape(btVector3(p[0], p[1], p[2]) * (kCellSize * 0.5f));
  case CollisionShapeKind::Cylinder: {
    const float r = p[0] * kCellSize, h = p[1] * kCellSize;
    btCylinderShape* pShape;
    switch (int(p[3])) {
    case 0:
      pShape = new btCylinderShapeX(btVector3(h, r, r));
      break;
    case 1:
      pShape = new btCylinderShape(btVector3(r, h, r));
      break;
    default:
      pShape = new btCylinderShapeZ(btVector3(r, r, h));
      break;
    }
    pShape->setMargin(p[2] * kCellSize);
    return pShape;
  }
  case CollisionShapeKind::Sphere:
    return new btSphereShape(p[0] * kCellSize);
  case CollisionShapeKind::Slant: {
    // A wedge: the box without the half cut off between the back-top and the front-bottom edges.
    const btVector3 half = btVector3(p[0], p[1], p[2]) * (kCellSize * 0.5f);
    const btVector3 back = axisVector(int(p[3])), bottom = axisVector(int(p[4]));
    auto* pHull = new btConvexHullShape();
    for (int i = 0; i < 8; ++i) {
      const btVector3 corner((i & 1) ? 1 : -1, (i & 2) ? 1 : -1, (i & 4) ? 1 : -1);
      // Keep the corners on the back face or on the bottom face.
      if (corner.dot(back) > 0 || corner.dot(bottom) > 0) pHull->addPoint(corner * half, false);
    }
    pHull->recalcLocalAabb();
    return pHull;
  }
  case CollisionShapeKind::Hull: {
    auto* pHull = new btConvexHullShape();
    for (size_t i = 1; i + 2 < p.size(); i += 3)
      pHull->addPoint(btVector3(p[i], p[i + 1], p[i + 2]) * kCellSize, false);
    pHull->recalcLocalAabb();
    pHull->setMargin(p[0] * kCellSize);
    return pHull;
  }
  default:
    return nullptr;
  }
}

} // namespace

ShapeCollisionManager::ShapeCollisionManager() {
  RW_ASSERT(g_rigworkShapeCollisionManager == nullptr);
  g_rigworkShapeCollisionManager = this;
}

ShapeCollisionManager::~ShapeCollisionManager() {
  RW_ASSERT(g_rigworkShapeCollisionManager == this);
  g_rigworkShapeCollisionManager = nullptr;
  for (auto& [key, entry] : m_mapShapes)
    delete entry.m_pShape;
}

CollisionShapeHandle ShapeCollisionManager::acquire(uint32_t uKind, std::vector<float> vecParams,
                                                    const std::string& sName) {
  std::lock_guard lock(m_mutex);
  Entry& entry = m_mapShapes[Key(uKind, vecParams, sName)];
  if (!entry.m_pShape) entry.m_pShape = buildShape(uKind, vecParams);
  ++entry.m_uUses;
  return {uKind, entry.m_pShape};
}

CollisionShapeHandle ShapeCollisionManager::getBoxShape(const Vec3i& size) {
  return acquire(CollisionShapeKind::Box, {float(size.x), float(size.y), float(size.z)}, {});
}

CollisionShapeHandle ShapeCollisionManager::getCylinderShape(float fRadius, float fHalfDepth, float fMargin,
                                                             int32_t iAxis) {
  return acquire(CollisionShapeKind::Cylinder, {fRadius, fHalfDepth, fMargin, float(iAxis)}, {});
}

CollisionShapeHandle ShapeCollisionManager::getSlantShape(const Vec3i& size, int32_t iBack, int32_t iBottom) {
  return acquire(CollisionShapeKind::Slant,
                 {float(size.x), float(size.y), float(size.z), float(iBack), float(iBottom)}, {});
}

CollisionShapeHandle ShapeCollisionManager::getSphereShape(float fRadius) {
  return acquire(CollisionShapeKind::Sphere, {fRadius}, {});
}

CollisionShapeHandle ShapeCollisionManager::getHullShape(const std::vector<Vec3>& vecPoints, float fMargin,
                                                         const std::string& sName) {
  std::vector<float> vecParams{fMargin};
  for (const Vec3& v : vecPoints)
    vecParams.insert(vecParams.end(), {v.x, v.y, v.z});
  return acquire(CollisionShapeKind::Hull, std::move(vecParams), sName);
}

void ShapeCollisionManager::releaseShape(uint32_t uKind, btCollisionShape* pShape) {
  if (!pShape) return;
  std::lock_guard lock(m_mutex);
  for (auto it = m_mapShapes.begin(); it != m_mapShapes.end(); ++it) {
    if (std::get<0>(it->first) != uKind || it->second.m_pShape != pShape) continue;
    if (--it->second.m_uUses == 0) {
      delete it->second.m_pShape;
      m_mapShapes.erase(it);
    }
    return;
  }
  RW_ASSERT_TEXT("pooled shape");
}

uint32_t ShapeCollisionManager::getUseCount(const btCollisionShape* pShape) const {
  std::lock_guard lock(m_mutex);
  for (const auto& [key, entry] : m_mapShapes)
    if (entry.m_pShape == pShape) return entry.m_uUses;
  return 0;
}
