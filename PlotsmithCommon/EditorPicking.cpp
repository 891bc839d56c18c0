#include "PlotsmithCommon/EditorPicking.h"

#include "core/memory/MemoryManager.h"

#include <btBulletCollisionCommon.h>

#include <cmath>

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
  if (m_pPairCache != nullptr) m_pBroadphase = RW_NEW(btDbvtBroadphase, m_pPairCache);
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
