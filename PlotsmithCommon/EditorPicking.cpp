#include "PlotsmithCommon/EditorPicking.h"

#include "core/memory/MemoryManager.h"

#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace plotsmith {

namespace {

// The closest hit that is not one of the ignored objects (a dragged selection must not pick
// itself): ignored objects neither pass the broadphase test nor count as results.
struct ClosestRayResultCallbackWithIgnore : btCollisionWorld::ClosestRayResultCallback {
  ClosestRayResultCallbackWithIgnore(const btVector3& from, const btVector3& to,
                                     const EditorCollisionWorld::IgnoreSet* pIgnore)
      : ClosestRayResultCallback(from, to), m_pIgnore(pIgnore) {}

  bool ignored(const btCollisionObject* pObject) const {
    return m_pIgnore != nullptr && m_pIgnore->count(pObject) != 0;
  }

  bool needsCollision(btBroadphaseProxy* pProxy) const override {
    if (ignored(static_cast<const btCollisionObject*>(pProxy->m_clientObject))) return false;
    return (pProxy->m_collisionFilterGroup & m_collisionFilterMask) != 0 &&
           (m_collisionFilterGroup & pProxy->m_collisionFilterMask) != 0;
  }

  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool bNormalInWorldSpace) override {
    if (ignored(result.m_collisionObject)) return 1.0f;
    return ClosestRayResultCallback::addSingleResult(result, bNormalInWorldSpace);
  }

  const EditorCollisionWorld::IgnoreSet* m_pIgnore;
};

} // namespace

EditorCollisionWorld::EditorCollisionWorld() {
  m_pPairCache = RW_NEW(btNullPairCache);
  m_pConfiguration = RW_NEW(btDefaultCollisionConfiguration);
  if (m_pPairCache != nullptr) {
    auto* pBroadphase = RW_NEW(btDbvtBroadphase, m_pPairCache);
    // No pair is ever kept, so an object added or moved is not collided against the others at
    // once: with the large pick spheres that made each addition cost a share of all the entities,
    // and a tile of n entities n squared.
    if (pBroadphase != nullptr) pBroadphase->m_deferedcollide = true;
    m_pBroadphase = pBroadphase;
  }
  if (m_pConfiguration != nullptr) m_pDispatcher = RW_NEW(btCollisionDispatcher, m_pConfiguration);
  if (m_pDispatcher != nullptr && m_pBroadphase != nullptr)
    m_pWorld = RW_NEW(btCollisionWorld, m_pDispatcher, m_pBroadphase, m_pConfiguration);
}

EditorCollisionWorld::~EditorCollisionWorld() {
  delete m_pWorld;
  delete m_pDispatcher;
  delete m_pBroadphase;
  delete m_pConfiguration;
  delete m_pPairCache;
}

void EditorCollisionWorld::addObject(btCollisionObject* pObject, int iGroup, int iMask) {
  if (m_pWorld == nullptr) return;
  m_pWorld->addCollisionObject(pObject, iGroup, iMask);
  btDbvt& tree = static_cast<btDbvtBroadphase*>(m_pBroadphase)->m_sets[0];
  // Objects taken away since (a tile reloaded) count from what is left.
  m_iBalancedLeaves = std::min(m_iBalancedLeaves, tree.m_leaves);
  if (4 * tree.m_leaves < 5 * std::max(m_iBalancedLeaves, 8)) return;
  tree.optimizeTopDown(4);
  m_iBalancedLeaves = tree.m_leaves;
}

bool EditorCollisionWorld::pickRay(Vec3& vHitPoint, Vec4& vHitNormal, const Vec3& vRayFrom,
                                   const Vec3& vRayTo, const IgnoreSet& ignore) const {
  if (m_pWorld != nullptr) {
    const btVector3 from(vRayFrom.x, vRayFrom.y, vRayFrom.z);
    const btVector3 to(vRayTo.x, vRayTo.y, vRayTo.z);
    ClosestRayResultCallbackWithIgnore callback(from, to, &ignore);
    callback.m_collisionFilterGroup = 1;
    callback.m_collisionFilterMask = 3;
    callback.m_flags = 0;
    m_pWorld->rayTest(from, to, callback);
    if (callback.hasHit()) {
      const btVector3& point = callback.m_hitPointWorld;
      const btVector3& normal = callback.m_hitNormalWorld;
      vHitPoint = Vec3(point.x(), point.y(), point.z());
      vHitNormal = Vec4(normal.x(), normal.y(), normal.z(), normal.w());
      return true;
    }
  }
  if (!m_bGridShown) return false;
  const Vec3 vDelta = vRayTo - vRayFrom;
  if (vDelta == Vec3(0.0f)) return false;
  const Vec3 vDirection = glm::normalize(vDelta);
  // A ray along the grid never meets it, and one that meets it behind its start points away.
  if (vDirection.z == 0.0f) return false;
  const float fT = (m_fGridHeight - vRayFrom.z) / vDirection.z;
  if (!(fT >= 0.0f) || !std::isfinite(fT)) return false;
  vHitPoint = vRayFrom + vDirection * fT;
  vHitNormal = Vec4(0.0f, 0.0f, 1.0f, 0.0f);
  return true;
}

} // namespace plotsmith

namespace plotsmith {

namespace {

// Keeps the swept hit nearest the ray's line, within a tolerance that grows along the ray.
struct PickClosestToRay : btCollisionWorld::ConvexResultCallback {
  btVector3 m_start;
  btVector3 m_direction;
  float m_fLength;
  float m_fBest = std::numeric_limits<float>::max();
  const btCollisionObject* m_pBest = nullptr;

  PickClosestToRay(const Vec3& vFrom, const Vec3& vTo, int32_t iMask) {
    m_start = btVector3(vFrom.x, vFrom.y, vFrom.z);
    const btVector3 ray = btVector3(vTo.x, vTo.y, vTo.z) - m_start;
    m_direction = ray.length2() < 1.4210855e-14f ? btVector3(1, 0, 0) : ray.normalized();
    m_fLength = std::max(float(ray.length()), 0.01f);
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = iMask;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result,
                           bool /*bNormalInWorldSpace*/) override {
    const btVector3 offset = result.m_hitPointLocal - m_start;
    const float fAlong = float(offset.dot(m_direction));
    const float fLine = float((offset - m_direction * fAlong).length());
    if (fLine <= m_fBest && fLine <= fAlong / m_fLength * 100.0f + 0.75f) {
      m_fBest = fLine;
      m_pBest = result.m_hitCollisionObject;
    }
    // Every candidate is looked at, not only the first along the sweep.
    return btScalar(1.0);
  }
};

} // namespace

const btCollisionObject* EditorCollisionWorld::pickClosestToRay(const Vec3& vRayFrom, const Vec3& vRayTo,
                                                                int32_t iMask) const {
  if (m_pWorld == nullptr) return nullptr;
  const btSphereShape sphere(100.0f);
  btTransform from, to;
  from.setIdentity();
  to.setIdentity();
  from.setOrigin(btVector3(vRayFrom.x, vRayFrom.y, vRayFrom.z));
  to.setOrigin(btVector3(vRayTo.x, vRayTo.y, vRayTo.z));
  PickClosestToRay callback(vRayFrom, vRayTo, iMask);
  m_pWorld->convexSweepTest(&sphere, from, to, callback);
  return callback.m_pBest;
}

} // namespace plotsmith
