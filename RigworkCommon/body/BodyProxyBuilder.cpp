/*
 * Turns a body description into one proxy that carries its Bullet collision objects, by one of
 * three paths: dynamic, static or ghost. Each path first validates the description, then allocates
 * the proxy, and gives up with a null pointer if either step fails. The objects point back at the
 * proxy through their user pointer, and the proxy keeps them by raw pointer. In the dynamic path
 * the order is fixed: the children are laid out in the body's frame, the centre of mass is taken
 * from them, the compounds are rebuilt around it, and only then are objects made on those
 * compounds.
 */
#include "body/BodyProxyBuilder.h"

#include "body/BalancedCompoundShape.h"
#include "body/BodyPhysicsProxyOptimizer.h"
#include "body/Shape.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/memory/MemoryManager.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <cmath>
#include <new>

namespace {

btVector3 toBt(const Vec3i& v) { return btVector3(btScalar(v.x), btScalar(v.y), btScalar(v.z)); }

bool finite(const btVector3& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}
bool finite(const btTransform& t) {
  return finite(t.getOrigin()) && finite(t.getBasis().getRow(0)) && finite(t.getBasis().getRow(1)) &&
         finite(t.getBasis().getRow(2));
}

// bNeedShapes makes an empty shape list an error; the static and ghost paths pass false and accept
// one. Shapes that are listed are checked in either case, so later code can use pShape and its
// collision shape without testing them again.
bool checkDesc(const BodyProxyDesc& desc, bool bNeedShapes) {
  if (!finite(desc.transform) || !finite(desc.initialLinearVelocity) ||
      !finite(desc.initialAngularVelocity)) {
    RW_LOG_ERROR("Body ", desc.iBodyId, ": a placement or velocity that is not finite, no proxy");
    return false;
  }
  if (bNeedShapes && desc.vecShapes.empty()) {
    RW_ASSERT_TEXT("!m_shapeVector.empty()");
    return false;
  }
  for (const BodyProxyShape& s : desc.vecShapes) {
    if (!s.pShape || !s.pShape->getCollisionShape()) {
      RW_LOG_ERROR("Body ", desc.iBodyId, ": a child shape without a collision shape, no proxy");
      return false;
    }
  }
  return true;
}

// The object refers to the shape without owning it, so the shape has to live at least as long. The
// returned object is raw, and the caller stores it in the proxy.
btCollisionObject* newObject(btCollisionShape* pShape, const btTransform& frame, BodyPhysicsProxy* pProxy,
                             int32_t iBodyId) {
  auto* pObject = new btCollisionObject();
  pObject->setCollisionShape(pShape);
  pObject->setWorldTransform(frame);
  pObject->setUserPointer(pProxy);
  pObject->setUserIndex(iBodyId);
  return pObject;
}

} // namespace

btTransform childLocalTransform(const BodyProxyShape& shape) {
  // z cross x completes a right-handed basis: the default axes z (0,0,1) and x (1,0,0) give y
  // (0,1,0), the identity. The result is a pure rotation only for perpendicular unit axes.
  const btVector3 z = toBt(shape.zAxis), x = toBt(shape.xAxis), y = z.cross(x);
  // btMatrix3x3 takes its values row by row, so listing the x parts first puts the three axes in
  // the columns.
  const btMatrix3x3 basis(x.x(), y.x(), z.x(), x.y(), y.y(), z.y(), x.z(), y.z(), z.z());
  const Vec3& c = shape.pShape->getLocalCenter();
  // One cell is 0.25 units: cell (4,0,2) lands at (1,0,0.5). The shape's centre is given in its
  // own axes, so it is turned by the basis before it is added.
  return btTransform(basis, toBt(shape.pos) * 0.25f + basis * btVector3(c.x, c.y, c.z));
}

std::shared_ptr<BodyPhysicsProxy> createDynamicBodyProxy(const BodyProxyDesc& desc, uint32_t uFlags) {
  if (!checkDesc(desc, true)) return nullptr;
  try {
    auto pProxy = newBodyPhysicsProxy(__FILE__, __LINE__, desc.iBodyId, desc.iCreationId, desc.uWorldId);
    if (!pProxy) return nullptr; // reported by the allocator
    const size_t uCount = desc.vecShapes.size();
    // The body's compound at the shapes' local frames gives the centre of mass and inertia; it is
    // never queried, so it needs no bounding tree.
    btCompoundShape local(false, int(uCount));
    std::vector<btScalar> vecMasses;
    vecMasses.reserve(uCount);
    float fTotal = 0.0f;
    for (const BodyProxyShape& s : desc.vecShapes) {
      // One client-controlled child is enough to mark the whole proxy.
      if (s.pShape->m_uFlags & Shape::kFlagClientControlled)
        pProxy->m_uFlags |= BodyPhysicsProxyFlags::ClientControlled;
      // Children and masses have to be added in the same order, because Bullet pairs mass i with
      // child i.
      local.addChildShape(childLocalTransform(s), s.pShape->getCollisionShape());
      vecMasses.push_back(s.pShape->getMass());
      fTotal += s.pShape->getMass();
    }
    btTransform principal;
    btVector3 inertia;
    // principal receives the centre of mass as its origin and the principal axes as its basis;
    // inertia is the diagonal about those axes.
    local.calculatePrincipalAxisTransform(vecMasses.data(), principal, inertia);
    // The inverse carries body coordinates into the centre-of-mass frame. Two equal masses at x =
    // 0 and x = 1 have their centre at 0.5, so with unturned axes the children move to -0.5 and
    // +0.5.
    const btTransform toCentre = principal.inverse();
    pProxy->m_localOffset = toCentre;

    auto pCompound = std::make_unique<BalancedCompoundShape>(int(uCount));
    pProxy->m_pDynamicsCompoundShape = std::make_unique<btCompoundShape>(true, int(uCount));
    for (int i = 0; i < local.getNumChildShapes(); ++i)
      pCompound->addChildShape(toCentre * local.getChildTransform(i), local.getChildShape(i));
    // The tree is built once, after the last child is in place.
    pCompound->buildTree();
    pProxy->m_pCompoundShape = std::move(pCompound);
    // The optimizer writes into the dynamics compound alone; the ray-cast compound keeps its one
    // child per shape whatever the flag says.
    if (uFlags & BodyProxyBuildFlags::Optimise) {
      BodyPhysicsProxyOptimizer optimizer(*pProxy->m_pDynamicsCompoundShape, pProxy->m_pooledShapes,
                                          desc.boundsMin, desc.boundsMax);
      for (const BodyProxyShape& s : desc.vecShapes) {
        // A shape that may not be optimised, or that the optimizer declines, becomes a child of
        // its own at the same frame it has in the ray-cast compound. No shape is lost from the
        // simulation this way.
        if (!s.pShape->isOptimizable() || !optimizer.addShape(*s.pShape, s.pos, s.zAxis, s.xAxis, toCentre)) {
          pProxy->m_pDynamicsCompoundShape->addChildShape(toCentre * childLocalTransform(s),
                                                          s.pShape->getCollisionShape());
        }
      }
      // Runs after the loop, when each optimisable shape has been offered.
      optimizer.build();
    } else {
      for (int i = 0; i < pProxy->m_pCompoundShape->getNumChildShapes(); ++i)
        pProxy->m_pDynamicsCompoundShape->addChildShape(pProxy->m_pCompoundShape->getChildTransform(i),
                                                        pProxy->m_pCompoundShape->getChildShape(i));
    }

    // World pose of the centre-of-mass frame. With the body at x = 10 and its centre at 0.5, this
    // is 10.5, and the child at -0.5 comes out at 10 again.
    const btTransform centre = desc.transform * principal;
    // Tick ray-cast object: kinematic, with the library's defaults.
    btRigidBody::btRigidBodyConstructionInfo tickInfo(0.0f, nullptr, pProxy->m_pCompoundShape.get());
    auto* pTick = new btRigidBody(tickInfo);
    // Bullet marks a body of zero mass as static; assigning the flags, not adding to them, leaves
    // it kinematic only.
    pTick->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
    pTick->setWorldTransform(centre);
    pTick->setUserPointer(pProxy.get());
    pTick->setUserIndex(desc.iBodyId);
    pProxy->m_pTickRaycastCollisionObject = pTick;
    pProxy->m_pInterpolatedRaycastCollisionObject =
        newObject(pProxy->m_pCompoundShape.get(), desc.transform, pProxy.get(), desc.iBodyId);

    btRigidBody::btRigidBodyConstructionInfo info(fTotal, nullptr, pProxy->m_pDynamicsCompoundShape.get(),
                                                  inertia);
    info.m_startWorldTransform = centre;
    info.m_linearDamping = 0.2f;
    info.m_angularDamping = 0.3f;
    // By default Bullet multiplies the friction and restitution of the two touching objects, so 1
    // leaves the other object's value as it is.
    info.m_friction = 1.0f;
    info.m_rollingFriction = 0.0f;
    info.m_spinningFriction = 0.0f;
    info.m_restitution = 1.0f;
    info.m_linearSleepingThreshold = 0.8f;
    info.m_angularSleepingThreshold = 0.5f;
    // While both the linear and the angular speed are below 1, Bullet also scales both by 0.96 in
    // each step, so 0.5 drops to 0.48. This settles slow bodies beyond what the normal damping
    // does.
    info.m_additionalDamping = true;
    info.m_additionalDampingFactor = 0.96f;
    info.m_additionalLinearDampingThresholdSqr = 1.0f;
    info.m_additionalAngularDampingThresholdSqr = 1.0f;
    info.m_additionalAngularDampingFactor = 0.01f;
    auto* pBody = new btRigidBody(info);
    pBody->setUserPointer(pProxy.get());
    pProxy->m_pDynamicsWorldRigidBody = pBody;
    pProxy->m_uFlags |= BodyPhysicsProxyFlags::Dynamic;
    pProxy->m_iBodyRevision = desc.iRevision;

    // A wheel on its bearing rolls along its axis only.
    const btCollisionShape* pFirst = desc.vecShapes[0].pShape->getCollisionShape();
    if (uCount == 1 && desc.bHasJoints &&
        desc.vecShapes[0].pShape->getCollisionShapeType() == CollisionShapeType_Cylinder) {
      const btVector3 direction = pFirst->getAnisotropicRollingFrictionDirection();
      // (1,1,1) is what Bullet returns for a shape without a preferred rolling direction; mode 0
      // then leaves the friction the same in all directions.
      pBody->setAnisotropicFriction(direction, direction == btVector3(1, 1, 1)
                                                   ? 0
                                                   : btCollisionObject::CF_ANISOTROPIC_ROLLING_FRICTION);
      // Bullet solves contact points whose distance is at most the smaller threshold of the two
      // objects. A gap of 0.01 is therefore ignored for this wheel, while the 0.02 below lets it
      // through.
      pBody->setContactProcessingThreshold(0.0f);
    } else {
      pBody->setContactProcessingThreshold(0.02f);
    }
    // Added to the existing flags, so those set by the constructor stay.
    pBody->setCollisionFlags(pBody->getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK);
    pBody->setLinearVelocity(desc.initialLinearVelocity);
    pBody->setAngularVelocity(desc.initialAngularVelocity);
    return pProxy;
  } catch (const std::bad_alloc&) {
    MemoryManager::logAllocationFailure(sizeof(BodyPhysicsProxy), __FILE__, __LINE__);
    return nullptr;
  }
}

// All three objects share the caller's compound and stand at the body's own placement, with no
// shift to a centre of mass. The compound has to outlive the proxy.
std::shared_ptr<BodyPhysicsProxy> createStaticBodyProxy(const BodyProxyDesc& desc,
                                                        btCollisionShape* pBodyCompound, uint32_t uFlags) {
  if (!checkDesc(desc, false) || !pBodyCompound) return nullptr;
  try {
    auto pProxy = newBodyPhysicsProxy(__FILE__, __LINE__, desc.iBodyId, desc.iCreationId, desc.uWorldId);
    if (!pProxy) return nullptr; // reported by the allocator
    pProxy->m_pTickRaycastCollisionObject =
        newObject(pBodyCompound, desc.transform, pProxy.get(), desc.iBodyId);
    pProxy->m_pInterpolatedRaycastCollisionObject =
        newObject(pBodyCompound, desc.transform, pProxy.get(), desc.iBodyId);
    btRigidBody::btRigidBodyConstructionInfo info(0.0f, nullptr, pBodyCompound);
    info.m_startWorldTransform = desc.transform;
    info.m_friction = 1.0f;
    info.m_restitution = 1.0f;
    info.m_linearSleepingThreshold = 0.8f;
    info.m_angularSleepingThreshold = 1.0f;
    auto* pBody = new btRigidBody(info);
    pBody->setUserPointer(pProxy.get());
    pBody->setUserIndex(desc.iBodyId);
    if (uFlags & BodyProxyBuildFlags::OnLift) {
      // The assignment replaces the static flag that zero mass brings, so a body on a lift is
      // kinematic and not both.
      pBody->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT);
      pProxy->m_uFlags |= BodyPhysicsProxyFlags::Kinematic;
    } else {
      pBody->setCollisionFlags(btCollisionObject::CF_STATIC_OBJECT);
    }
    pProxy->m_pDynamicsWorldRigidBody = pBody;
    pProxy->m_iBodyRevision = desc.iRevision;
    return pProxy;
  } catch (const std::bad_alloc&) {
    MemoryManager::logAllocationFailure(sizeof(BodyPhysicsProxy), __FILE__, __LINE__);
    return nullptr;
  }
}

// The compound stays in the body's frame, so its object stands at the placement unchanged. No mass
// is read, and no simulated or interpolated object is made; an empty shape list gives an empty
// compound.
std::shared_ptr<BodyPhysicsProxy> createGhostBodyProxy(const BodyProxyDesc& desc) {
  if (!checkDesc(desc, false)) return nullptr;
  try {
    auto pProxy = newBodyPhysicsProxy(__FILE__, __LINE__, desc.iBodyId, desc.iCreationId, desc.uWorldId);
    if (!pProxy) return nullptr; // reported by the allocator
    auto pCompound = std::make_unique<BalancedCompoundShape>(int(desc.vecShapes.size()));
    for (const BodyProxyShape& s : desc.vecShapes)
      pCompound->addChildShape(childLocalTransform(s), s.pShape->getCollisionShape());
    pCompound->buildTree();
    pProxy->m_pCompoundShape = std::move(pCompound);
    pProxy->m_pTickRaycastCollisionObject =
        newObject(pProxy->m_pCompoundShape.get(), desc.transform, pProxy.get(), desc.iBodyId);
    return pProxy;
  } catch (const std::bad_alloc&) {
    MemoryManager::logAllocationFailure(sizeof(BodyPhysicsProxy), __FILE__, __LINE__);
    return nullptr;
  }
}
