// The placement tests that ask the world's dynamics world: what a new shape would sink into where it
// would stand, whatever grid it is on.
#include "body/BodyPhysicsProxy.h"
#include "body/BodyProxyBuilder.h"
#include "body/PhysicsProxy.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "core/Assert.h"
#include "creation/BuildUtil.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "creation/CreationPhysicsProxies.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btMultiSphereShape.h>

#include <array>
#include <set>
#include <string>
#include <tuple>

namespace {

// Bullet reports overlap as a negative distance, so a contact counts only below -0.04; shapes that
// lie flush, with a distance near 0, do not block each other.
constexpr float kPenetration = 0.04f;
// A moving body must not be built into the ground; a standing one may.
constexpr int32_t kDynamicMask = 0x8787, kStaticMask = 0x607;

// Null when no hook is installed or the hook has no world to give; the callers handle that case
// themselves.
btCollisionWorld* dynamicsWorldOf(uint16_t uWorldId) {
  const CreationPhysicsHooks& hooks = getCreationPhysicsHooks();
  return hooks.fnDynamicsWorld ? hooks.fnDynamicsWorld(uWorldId) : nullptr;
}

// Without a body the frame is the identity, so the shape's own position is then read as a place in
// the world.
btTransform bodyFrame(const RigidBody* pBody) {
  if (!pBody) return btTransform::getIdentity();
  return pBody->getPlacementTransform();
}

// The shape's local transform is applied first and the body's frame second. The shape description
// takes the z axis before the x axis; swapping them would turn the probe.
btTransform placeInBody(const RigidBody* pBody, const Shape& collision, const ChildShape& shape) {
  return bodyFrame(pBody) * childLocalTransform(BodyProxyShape{&collision, shape.getPosition(),
                                                               shape.getZAxis(), shape.getXAxis()});
}

struct PenetrationCounter : btCollisionWorld::ContactResultCallback {
  explicit PenetrationCounter(int32_t iMask) {
    // All group bits are set so that the mask alone selects what the probe is tested against.
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = iMask;
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    // Bullet calls this for each contact point, so the count is of points and not of objects;
    // callers only compare it with 0.
    if (point.getDistance() < -kPenetration) ++m_uCount;
    return 0;
  }
  uint32_t m_uCount = 0;
};

// The placement test's count: contacts deeper than 0.04 m with an object whose proxy's group (the
// object's own group when it has no proxy) is in the mask.
struct ProxyGroupPenetrationCounter : btCollisionWorld::ContactResultCallback {
  explicit ProxyGroupPenetrationCounter(int32_t iMask) {
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = iMask;
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int, int,
                           const btCollisionObjectWrapper* pObject1, int, int) override {
    if (!(point.getDistance() < -kPenetration)) return 0;
    // An object with neither a proxy nor a broadphase handle gets group 0, which no mask accepts.
    // The probe is never added to a world and so has no handle.
    auto groupOf = [](const btCollisionObject* pObject) {
      if (const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pObject)) return pProxy->getCollisionGroup();
      return pObject->getBroadphaseHandle() ? pObject->getBroadphaseHandle()->m_collisionFilterGroup : 0;
    };
    // Either side may be the probe, so both are tested. Bullet has already filtered by the
    // handle's group, so a contact must pass the mask there and again here by the proxy's group.
    if ((groupOf(pObject0->getCollisionObject()) & m_collisionFilterMask) == 0 &&
        (groupOf(pObject1->getCollisionObject()) & m_collisionFilterMask) == 0)
      return 0;
    ++m_uCount;
    return 0;
  }
  uint32_t m_uCount = 0;
};

// A moving target body's candidate may sink into nothing; a standing one's may touch the terrain.
constexpr int32_t kPlacementDynamicMask = 0x18787, kPlacementStaticMask = 0x10607;

struct BodyPenetrationCollector : btCollisionWorld::ContactResultCallback {
  explicit BodyPenetrationCollector(const btCollisionObject* pProbe) : m_pProbe(pProbe) {
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = CollisionFilter::StaticBody;
  }
  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int, int,
                           const btCollisionObjectWrapper* pObject1, int, int) override {
    if (!(point.getDistance() < -kPenetration)) return 0;
    // The order of the pair is not fixed, so the probe is recognised by its address and the other
    // side is taken.
    const btCollisionObject* pOther = pObject0->getCollisionObject() == m_pProbe
                                          ? pObject1->getCollisionObject()
                                          : pObject0->getCollisionObject();
    if (const auto* pBody = dynamic_cast<const BodyPhysicsProxy*>(PhysicsProxy::fromObject(pOther)))
      m_setIds.insert(pBody->getBodyId());
    return 0;
  }
  const btCollisionObject* m_pProbe;
  // A set, because one body usually gives several contact points.
  std::set<int32_t> m_setIds;
};

// A shape's pooled collision shape with the library's shape inside it; both empty (reported under
// the given name) for a shape that has none.
struct ProbeShape {
  // Shares ownership, which keeps the raw pointer below valid; it has to be held until the contact
  // test is over.
  std::shared_ptr<Shape> pCollision;
  btCollisionShape* pShape = nullptr;
};

ProbeShape probeShapeOf(const ChildShape& shape, const char* sWhat) {
  ProbeShape probe{CreationPhysicsProxies::collisionShapeOf(shape), nullptr};
  probe.pShape = probe.pCollision ? probe.pCollision->getCollisionShape() : nullptr;
  if (!probe.pShape) RW_ASSERT_TEXT(sWhat);
  return probe;
}

} // namespace

namespace BuildUtil {

// Adds to outIds without clearing it, so calls for several shapes can gather into one set. The
// result tells whether the set holds anything, including ids from before the call.
bool collectPenetratingBodies(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape,
                              std::set<int32_t>& outIds) {
  btCollisionWorld* pWorld = dynamicsWorldOf(pBody ? pBody->getWorldId() : 0);
  const std::shared_ptr<Shape> pCollision = CreationPhysicsProxies::collisionShapeOf(shape);
  if (!pWorld || !pCollision) return !outIds.empty();
  const Vec3i& size = pCollision->getSizeInCells();
  // Half the box less half a cell on each axis, which is the centre of a corner cell: 3 cells give
  // 0.375 - 0.125 = 0.25, and 1 cell gives 0, where the centres coincide.
  const btVector3 inner =
      btVector3(float(size.x), float(size.y), float(size.z)) * 0.125f - btVector3(0.125f, 0.125f, 0.125f);
  std::array<btVector3, 8> arrCentres;
  std::array<btScalar, 8> arrRadii;
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i choose the signs: i = 5 gives +x, -y, +z.
    arrCentres[size_t(i)] = btVector3(i & 1 ? inner.x() : -inner.x(), i & 2 ? inner.y() : -inner.y(),
                                      i & 4 ? inner.z() : -inner.z());
    // 0.125 times the root of 2, so a sphere reaches the edges of its cell and stands about 0.052
    // out of its faces. That is more than kPenetration, so a body lying flush against a face is
    // found as well.
    arrRadii[size_t(i)] = 0.17677669f;
  }
  // Bullet treats the spheres as their convex hull, so the faces between the corners are covered
  // too.
  btMultiSphereShape corners(arrCentres.data(), arrRadii.data(), 8);
  btCollisionObject probe;
  probe.setCollisionShape(&corners);
  probe.setWorldTransform(placeInBody(pBody.get(), *pCollision, shape));
  BodyPenetrationCollector collector(&probe);
  pWorld->contactTest(&probe, collector);
  outIds.insert(collector.m_setIds.begin(), collector.m_setIds.end());
  return !outIds.empty();
}

// A missing world counts as free, but a shape without a collision shape counts as blocked.
bool isShapeFreeInWorld(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape, uint16_t uWorldId) {
  btCollisionWorld* pWorld = dynamicsWorldOf(uWorldId);
  if (!pWorld) return true;
  const auto [pCollision, pShape] = probeShapeOf(shape, "collisionShape");
  if (!pShape) return false;
  btCollisionObject probe;
  probe.setCollisionShape(pShape);
  probe.setWorldTransform(placeInBody(pBody.get(), *pCollision, shape));
  // A null body is treated as a standing one.
  PenetrationCounter counter(pBody && pBody->isDynamicBody() ? kDynamicMask : kStaticMask);
  pWorld->contactTest(&probe, counter);
  return counter.m_uCount == 0;
}

// Repeats the probe and mask of isShapeFreeInWorld, but names what was hit. The text is empty both
// when nothing blocks and when there is no world.
std::string describeShapeBlockers(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape,
                                  uint16_t uWorldId) {
  btCollisionWorld* pWorld = dynamicsWorldOf(uWorldId);
  if (!pWorld) return std::string();
  const std::shared_ptr<Shape> pCollision = CreationPhysicsProxies::collisionShapeOf(shape);
  btCollisionShape* pShape = pCollision ? pCollision->getCollisionShape() : nullptr;
  if (!pShape) return "no collision shape";
  struct Collector : btCollisionWorld::ContactResultCallback {
    Collector(const btCollisionObject* pProbe, int32_t iMask) : m_pProbe(pProbe) {
      m_collisionFilterGroup = -1;
      m_collisionFilterMask = iMask;
    }
    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* pObject0, int, int,
                             const btCollisionObjectWrapper* pObject1, int, int) override {
      if (!(point.getDistance() < -kPenetration)) return 0;
      const btCollisionObject* pOther = pObject0->getCollisionObject() == m_pProbe
                                            ? pObject1->getCollisionObject()
                                            : pObject0->getCollisionObject();
      const PhysicsProxy* pProxy = PhysicsProxy::fromObject(pOther);
      const int32_t iGroup =
          pOther->getBroadphaseHandle() ? pOther->getBroadphaseHandle()->m_collisionFilterGroup : 0;
      // Type 0 with object -1 marks an object without a proxy. Repeated contacts with the same
      // object collapse into one entry, and the text comes out sorted by type, then id, then
      // group.
      m_setSeen.emplace(pProxy ? int32_t(pProxy->getType()) : 0, pProxy ? pProxy->m_iObjectId : -1, iGroup);
      return 0;
    }
    const btCollisionObject* m_pProbe;
    std::set<std::tuple<int32_t, int32_t, int32_t>> m_setSeen;
  };
  btCollisionObject probe;
  probe.setCollisionShape(pShape);
  probe.setWorldTransform(placeInBody(pBody.get(), *pCollision, shape));
  Collector collector(&probe, pBody && pBody->isDynamicBody() ? kDynamicMask : kStaticMask);
  pWorld->contactTest(&probe, collector);
  std::string sOut;
  for (const auto& [iType, iId, iGroup] : collector.m_setSeen) {
    if (!sOut.empty()) sOut += ", ";
    sOut += "proxy type " + std::to_string(iType) + " object " + std::to_string(iId) + " (group " +
            std::to_string(iGroup) + ")";
  }
  return sOut;
}

// Differs from isShapeFreeInWorld in asking the tick raycast world and in judging objects by their
// proxy's group.
bool isPlacementFreeInTickWorld(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shape,
                                uint16_t uWorldId) {
  const CreationPhysicsHooks& hooks = getCreationPhysicsHooks();
  btCollisionWorld* pWorld = hooks.fnTickRaycastWorld ? hooks.fnTickRaycastWorld(uWorldId) : nullptr;
  if (!pWorld) return true;
  const auto [pCollision, pShape] = probeShapeOf(shape, "collisionShape");
  if (!pShape) return false;
  // The body as the last tick left it: its tick object is moved only between frames.
  btTransform frame = bodyFrame(pBody.get());
  bool bDynamic = pBody && pBody->isDynamicBody();
  // Frame and moving state are replaced together, so both come from the same proxy; without a
  // manager, proxy or tick object the body's own values stay.
  if (pBody && g_rigworkCreationManager)
    if (const std::shared_ptr<BodyPhysicsProxy> pProxy =
            g_rigworkCreationManager->getBodyProxy(pBody->getBodyId());
        pProxy && pProxy->m_pTickRaycastCollisionObject) {
      frame = pProxy->getTickWorldMatrix();
      bDynamic = pProxy->isDynamic();
    }
  btCollisionObject probe;
  probe.setCollisionShape(pShape);
  // placeInBody would use the body's current placement, so the transform is composed here from the
  // chosen frame.
  probe.setWorldTransform(frame * childLocalTransform(BodyProxyShape{pCollision.get(), shape.getPosition(),
                                                                     shape.getZAxis(), shape.getXAxis()}));
  ProxyGroupPenetrationCounter counter(bDynamic ? kPlacementDynamicMask : kPlacementStaticMask);
  pWorld->contactTest(&probe, counter);
  return counter.m_uCount == 0;
}

// Tests two shapes of one body against each other, not against the world. A shape without a
// collision shape gives false.
bool areShapesFree(const std::shared_ptr<RigidBody>& pBody, const ChildShape& shapeA,
                   const ChildShape& shapeB, uint16_t uWorldId) {
  const auto [pCollisionA, pShapeA] = probeShapeOf(shapeA, "collisionShapeA");
  if (!pShapeA) return false;
  const auto [pCollisionB, pShapeB] = probeShapeOf(shapeB, "collisionShapeB");
  if (!pShapeB) return false;
  btCollisionObject a, b;
  a.setCollisionShape(pShapeA);
  a.setWorldTransform(placeInBody(pBody.get(), *pCollisionA, shapeA));
  b.setCollisionShape(pShapeB);
  b.setWorldTransform(placeInBody(pBody.get(), *pCollisionB, shapeB));
  btVector3 minA, maxA, minB, maxB;
  pShapeA->getAabb(a.getWorldTransform(), minA, maxA);
  pShapeB->getAabb(b.getWorldTransform(), minB, maxB);
  // A gap on a single axis proves the boxes apart and spares the exact test. Boxes that just touch
  // go on to it.
  for (int i = 0; i < 3; ++i)
    if (minA[i] > maxB[i] || minB[i] > maxA[i]) return true;
  btCollisionWorld* pWorld = dynamicsWorldOf(uWorldId);
  if (!pWorld) return true;
  PenetrationCounter counter(pBody && pBody->isDynamicBody() ? kDynamicMask : kStaticMask);
  // The world only lends its collision algorithms here; neither object has to be in it.
  pWorld->contactPairTest(&a, &b, counter);
  return counter.m_uCount == 0;
}

} // namespace BuildUtil
