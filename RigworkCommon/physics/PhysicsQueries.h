#pragma once
// Result callbacks of the ray casts and sweeps: closest hit only, with the hit child shape of a
// compound recorded, and optionally a set of objects to ignore, one child shape to ignore or a set
// of the only objects to accept. Each is built on the stack for one query.
#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>

#include <array>
#include <cstdint>
#include <set>
#include <unordered_set>

class PhysicsProxy;

struct ShapeIndexRayResultCallback : btCollisionWorld::ClosestRayResultCallback {
  ShapeIndexRayResultCallback(const btVector3& from, const btVector3& to, int32_t iGroup, int32_t iMask);
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool bNormalInWorldSpace) override;
  int32_t m_iShapeIndex = -1;
};

struct ShapeIndexRayResultCallbackkWithIgnoreSet : ShapeIndexRayResultCallback {
  ShapeIndexRayResultCallbackkWithIgnoreSet(const btVector3& from, const btVector3& to, int32_t iGroup,
                                            int32_t iMask, std::set<const btCollisionObject*> setIgnore);
  bool needsCollision(btBroadphaseProxy* pProxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool bNormalInWorldSpace) override;
  std::set<const btCollisionObject*> m_setIgnore;
};

// The same past at most two objects (a character's two), held in place: a frame's look ray builds
// no set.
struct ShapeIndexRayResultCallbackWithIgnorePair : ShapeIndexRayResultCallback {
  ShapeIndexRayResultCallbackWithIgnorePair(const btVector3& from, const btVector3& to, int32_t iGroup,
                                            int32_t iMask,
                                            const std::array<const btCollisionObject*, 2>& arrIgnore);
  bool needsCollision(btBroadphaseProxy* pProxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool bNormalInWorldSpace) override;
  // Null entries ignore nothing.
  bool isIgnored(const btCollisionObject* pObject) const {
    return pObject != nullptr && (pObject == m_arrIgnore[0] || pObject == m_arrIgnore[1]);
  }
  std::array<const btCollisionObject*, 2> m_arrIgnore;
};

struct ShapeIndexRayResultCallbackkWithIgnoreShape : ShapeIndexRayResultCallback {
  ShapeIndexRayResultCallbackkWithIgnoreShape(const btVector3& from, const btVector3& to, int32_t iGroup,
                                              int32_t iMask, const btCollisionObject* pObject,
                                              int32_t iShapeIndex);
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool bNormalInWorldSpace) override;
  const btCollisionObject* m_pIgnoreObject;
  int32_t m_iIgnoreShapeIndex;
};

struct ShapeIndexRayResultCallbackWithTargetSet : ShapeIndexRayResultCallback {
  ShapeIndexRayResultCallbackWithTargetSet(const btVector3& from, const btVector3& to, int32_t iGroup,
                                           int32_t iMask,
                                           std::unordered_set<const btCollisionObject*> setTarget);
  bool needsCollision(btBroadphaseProxy* pProxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, bool bNormalInWorldSpace) override;
  std::unordered_set<const btCollisionObject*> m_setTarget;
};

struct ShapeIndexConvexResultCallback : btCollisionWorld::ClosestConvexResultCallback {
  ShapeIndexConvexResultCallback(const btVector3& from, const btVector3& to, int32_t iGroup, int32_t iMask);
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool bNormalInWorldSpace) override;
  int32_t m_iShapeIndex = -1;
};

struct ShapeIndexConvexResultCallbackWithIgnoreSet : ShapeIndexConvexResultCallback {
  ShapeIndexConvexResultCallbackWithIgnoreSet(const btVector3& from, const btVector3& to, int32_t iGroup,
                                              int32_t iMask, std::set<const btCollisionObject*> setIgnore);
  bool needsCollision(btBroadphaseProxy* pProxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool bNormalInWorldSpace) override;
  std::set<const btCollisionObject*> m_setIgnore;
};

struct ShapeIndexConvexResultCallbackkWithIgnoreShape : ShapeIndexConvexResultCallback {
  ShapeIndexConvexResultCallbackkWithIgnoreShape(const btVector3& from, const btVector3& to, int32_t iGroup,
                                                 int32_t iMask, const btCollisionObject* pObject,
                                                 int32_t iShapeIndex);
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool bNormalInWorldSpace) override;
  const btCollisionObject* m_pIgnoreObject;
  int32_t m_iIgnoreShapeIndex;
};

struct ClosestConvexResultCallbackWithIgnoreSet : btCollisionWorld::ClosestConvexResultCallback {
  ClosestConvexResultCallbackWithIgnoreSet(const btVector3& from, const btVector3& to, int32_t iGroup,
                                           int32_t iMask, std::set<const btCollisionObject*> setIgnore);
  bool needsCollision(btBroadphaseProxy* pProxy) const override;
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool bNormalInWorldSpace) override;
  std::set<const btCollisionObject*> m_setIgnore;
};

// Counts contacts deeper than a threshold whose objects share a bit with the mask.
struct PenetrationCountContactResultCallback : btCollisionWorld::ContactResultCallback {
  PenetrationCountContactResultCallback(float fThreshold, int32_t iMask,
                                        std::set<const btCollisionObject*> setIgnore);
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int iPart0,
                           int iIndex0, const btCollisionObjectWrapper* pObject1, int iPart1,
                           int iIndex1) override;
  float m_fThreshold;
  std::set<const btCollisionObject*> m_setIgnore;
  uint32_t m_uCount = 0;
};

// A body's child shape that penetrates a query object, at the first contact point found.
struct BodyPenetration {
  int32_t iBodyId = -1;
  int32_t iChildIndex = -1;
  btVector3 point{0, 0, 0}; // world space
  const btCollisionObject* pObject = nullptr;
  bool operator<(const BodyPenetration& other) const {
    return iBodyId != other.iBodyId ? iBodyId < other.iBodyId : iChildIndex < other.iChildIndex;
  }
};

// Collects the bodies (and their child shapes) that penetrate the query object by more than
// 0.04 m, one record per body and child: a second contact of the pair is dropped. The filter
// mask (dynamic bodies unless changed) selects what the test may touch.
struct BodyPenetrationListResultCallback : btCollisionWorld::ContactResultCallback {
  explicit BodyPenetrationListResultCallback(const btCollisionObject* pQueryObject);
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int iPart0,
                           int iIndex0, const btCollisionObjectWrapper* pObject1, int iPart1,
                           int iIndex1) override;
  virtual void addPenetration(const btCollisionObject* pObject, int iChildIndex, const btVector3& point);
  const btCollisionObject* m_pQueryObject;
  std::set<BodyPenetration> m_setPenetrations;
};

// Collects the proxies of the objects that penetrate the query object by more than 0.04 m.
struct ProxyPenetrationListResultCallback : btCollisionWorld::ContactResultCallback {
  explicit ProxyPenetrationListResultCallback(const btCollisionObject* pQueryObject);
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int iPart0,
                           int iIndex0, const btCollisionObjectWrapper* pObject1, int iPart1,
                           int iIndex1) override;
  const btCollisionObject* m_pQueryObject;
  std::set<PhysicsProxy*> m_setProxies;
};
