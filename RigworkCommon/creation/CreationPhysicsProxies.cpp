/*
 * Builds the physics objects for bodies and joints out of their creation data. For a body, it
 * collects a collision shape per child, fills a description with placement, bounds and revision,
 * hands that to the ghost, dynamic or static builder, and then attaches the joint pieces the body
 * carries. A failure on the way returns null and releases whatever was gathered so far. A joint's
 * proxy is made from the body proxies the manager already holds for its two ends, so those are
 * built first.
 */
#include "creation/CreationPhysicsProxies.h"

#include "body/BalancedCompoundShape.h"
#include "body/BodyProxyBuilder.h"
#include "body/Joint.h"
#include "body/JointPhysicsProxy.h"
#include "body/RigidBody.h"
#include "body/Shape.h"
#include "core/Log.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "shape/ShapeManager.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <new>
#include <vector>

namespace {

// What a body proxy needs kept while it lives: the collision shapes its compounds point into and,
// for a static body, the body compound its three objects share. The proxy is handed out as an
// alias of this holder, so every copy (the physics world's pair too) keeps all of it; the proxy
// member is declared last and so goes first.
struct BodyProxyHolder {
  std::vector<std::shared_ptr<Shape>> vecShapes;
  // Stays null for ghost and dynamic bodies. Members are destroyed in reverse order, so the
  // compound goes after the proxy that uses it and before the shapes its children point into.
  std::unique_ptr<btCompoundShape> pBodyCompound;
  std::shared_ptr<BodyPhysicsProxy> pProxy;
};

bool finite(const btVector3& v) {
  return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z());
}
// Every basis row and the origin (a rotation of zero length builds a basis that is not a number).
bool finite(const btTransform& t) {
  const btMatrix3x3& basis = t.getBasis();
  return finite(basis[0]) && finite(basis[1]) && finite(basis[2]) && finite(t.getOrigin());
}

// The joints whose piece this body carries: hosted by one of its shapes as end A, the far end on
// another body (a joint inside one body never moves, so it has no piece).
std::vector<std::shared_ptr<Joint>> hostedJoints(const RigidBody& body,
                                                 const std::vector<std::shared_ptr<ChildShape>>& vecShapes,
                                                 const CreationPhysicsProxies::JointLookup& fnJoint,
                                                 const CreationPhysicsProxies::ShapeLookup& fnShape) {
  std::vector<std::shared_ptr<Joint>> vecJoints;
  for (const std::shared_ptr<ChildShape>& pShape : vecShapes)
    for (const ChildShape::JointAttachment& attachment : pShape->getJoints()) {
      std::shared_ptr<Joint> pJoint = fnJoint(attachment.uJointId);
      // Accepting only end A gives each joint piece to one body. If shape 10 on body 1 is end A
      // and shape 11 on body 2 is end B, body 1 takes the joint and body 2 skips it, even when
      // both shapes list it.
      if (!pJoint || pJoint->m_uShapeAId != pShape->getId()) continue;
      // An id of zero means there is no far shape. pFarBody is then null, which never equals this
      // body, so the joint is kept; a far shape that cannot be looked up ends the same way.
      std::shared_ptr<ChildShape> pFar = pJoint->m_uShapeBId ? fnShape(pJoint->m_uShapeBId) : nullptr;
      std::shared_ptr<RigidBody> pFarBody = pFar ? pFar->getBody() : nullptr;
      if (pFarBody.get() == &body) continue;
      // Guards against the same joint being listed twice, which would otherwise give the body two
      // pieces for it.
      if (std::find(vecJoints.begin(), vecJoints.end(), pJoint) == vecJoints.end())
        vecJoints.push_back(pJoint);
    }
  return vecJoints;
}

} // namespace

namespace CreationPhysicsProxies {

// Blocks and slants are sized per child, so their shape depends on getSize(); any other part is
// determined by uuid and colour alone. Null without a shape manager.
std::shared_ptr<Shape> collisionShapeOf(const ChildShape& shape) {
  if (!g_rigworkShapeManager) return nullptr;
  const Uuid& uuid = shape.getUuid();
  if (g_rigworkShapeManager->isBlock(uuid))
    return g_rigworkShapeManager->createBlockShape(uuid, shape.getColor(), shape.getSize());
  if (g_rigworkShapeManager->isSlant(uuid))
    return g_rigworkShapeManager->createSlantShape(uuid, shape.getColor(), shape.getSize());
  return g_rigworkShapeManager->createPartShape(uuid, shape.getColor());
}

// The lookups capture creations by reference, which holds because they are called only during the
// build and are not kept in the proxy.
std::shared_ptr<BodyPhysicsProxy> buildBodyProxy(const CreationManager& creations, RigidBody& body,
                                                 uint8_t uFlags) {
  return buildBodyProxy(
      body, creations.getBodyChildShapes(body.getBodyId()),
      [&](uint32_t uJointId) { return creations.getJoint(uJointId); },
      [&](uint32_t uShapeId) { return creations.getChildShape(uShapeId); }, uFlags);
}

std::shared_ptr<BodyPhysicsProxy>
buildBodyProxy(RigidBody& body, const std::vector<std::shared_ptr<ChildShape>>& vecChildShapes,
               const JointLookup& fnJoint, const ShapeLookup& fnShape, uint8_t uFlags) {
  // Without children the bounds below would keep their inverted starting values.
  if (vecChildShapes.empty()) {
    RW_LOG_ERROR("No physics proxy for body ", body.getBodyId(), ": it has no child shapes");
    return nullptr;
  }
  if (!finite(body.getPlacementTransform())) {
    RW_LOG_ERROR("No physics proxy for body ", body.getBodyId(), ": its placement is not finite");
    return nullptr;
  }
  try {
    auto pHolder = std::make_shared<BodyProxyHolder>();
    BodyProxyDesc desc;
    desc.uWorldId = body.getWorldId();
    desc.iBodyId = body.getBodyId();
    desc.iCreationId = body.m_iCreationId;
    desc.iRevision = body.getRevision();
    desc.transform = body.getPlacementTransform();
    // Starts inverted so that the first child replaces both corners. Children spanning (0,0,0) to
    // (2,1,1) and (-1,0,0) to (0,3,1) end up as (-1,0,0) to (2,3,1).
    desc.boundsMin = Vec3i(INT_MAX, INT_MAX, INT_MAX);
    desc.boundsMax = Vec3i(INT_MIN, INT_MIN, INT_MIN);
    pHolder->vecShapes.reserve(vecChildShapes.size());
    desc.vecShapes.reserve(vecChildShapes.size());
    for (const std::shared_ptr<ChildShape>& pChild : vecChildShapes) {
      std::shared_ptr<Shape> pShape = collisionShapeOf(*pChild);
      // One child without a collision shape refuses the whole body, so a proxy never stands for
      // only part of its shapes.
      if (!pShape || !pShape->getCollisionShape()) {
        RW_LOG_ERROR("No physics proxy for body ", body.getBodyId(), ": child shape ", pChild->getId(), " (",
                     pChild->getUuid().toString(), ") has no collision shape");
        return nullptr;
      }
      Vec3i min, max;
      pChild->getCellBounds(min, max);
      desc.boundsMin = glm::min(glm::ivec3(desc.boundsMin), glm::ivec3(min));
      desc.boundsMax = glm::max(glm::ivec3(desc.boundsMax), glm::ivec3(max));
      desc.bHasJoints = desc.bHasJoints || !pChild->getJoints().empty();
      // The description takes a raw pointer while the holder takes ownership. This has to precede
      // the move below, which leaves pShape empty.
      desc.vecShapes.push_back(
          BodyProxyShape{pShape.get(), pChild->getPosition(), pChild->getZAxis(), pChild->getXAxis()});
      pHolder->vecShapes.push_back(std::move(pShape));
    }

    if (body.isGhostBody()) {
      pHolder->pProxy = createGhostBodyProxy(desc);
    } else if (body.isDynamicBody()) {
      const DynamicBody& dynamic = static_cast<const DynamicBody&>(body);
      desc.initialLinearVelocity =
          btVector3(dynamic.m_initialLinearVelocity.x, dynamic.m_initialLinearVelocity.y,
                    dynamic.m_initialLinearVelocity.z);
      desc.initialAngularVelocity =
          btVector3(dynamic.m_initialAngularVelocity.x, dynamic.m_initialAngularVelocity.y,
                    dynamic.m_initialAngularVelocity.z);
      pHolder->pProxy = createDynamicBodyProxy(desc, BodyProxyBuildFlags::Optimise);
    } else {
      auto pCompound = std::make_unique<BalancedCompoundShape>(int(desc.vecShapes.size()));
      for (const BodyProxyShape& s : desc.vecShapes)
        pCompound->addChildShape(childLocalTransform(s), s.pShape->getCollisionShape());
      // Runs once the last child is in, so the tree covers them all.
      pCompound->buildTree();
      pHolder->pBodyCompound = std::move(pCompound);
      // Bit 0x02 of uFlags is the only one read, and only for static bodies: 0x03 gives OnLift,
      // 0x01 gives 0.
      pHolder->pProxy = createStaticBodyProxy(desc, pHolder->pBodyCompound.get(),
                                              (uFlags & 0x02) ? BodyProxyBuildFlags::OnLift : 0u);
    }
    if (!pHolder->pProxy) return nullptr;

    BodyPhysicsProxy& proxy = *pHolder->pProxy;
    // Read back from the built rigid body where there is one, so the joint pieces follow the
    // transform the builder really set; desc.transform is used only when the proxy has no such
    // body.
    const btTransform frame = proxy.m_pDynamicsWorldRigidBody
                                  ? proxy.m_pDynamicsWorldRigidBody->getWorldTransform()
                                  : desc.transform;
    if (!body.isGhostBody())
      if (std::unique_ptr<BodyJointPhysicsProxy> pPieces =
              createBodyJointProxy(proxy, hostedJoints(body, vecChildShapes, fnJoint, fnShape), frame))
        proxy.setBodyJointProxy(std::move(pPieces));
    // Fetched before the move empties pHolder. The returned pointer then shares the holder's
    // reference count while pointing at the proxy, so the last copy to go frees the proxy,
    // compound and shapes together.
    BodyPhysicsProxy* pRaw = pHolder->pProxy.get();
    return std::shared_ptr<BodyPhysicsProxy>(std::move(pHolder), pRaw);
  } catch (const std::bad_alloc&) {
    // Unwinding has already released the partly filled holder here. Exceptions other than a failed
    // allocation pass on to the caller.
    RW_LOG_ERROR("Single memory allocation failed (", sizeof(BodyProxyHolder), ", CreationPhysicsProxies, ",
                 __LINE__, ")");
    return nullptr;
  }
}

std::shared_ptr<JointPhysicsProxy> buildJointProxy(const CreationManager& creations, Joint& joint) {
  if (!joint.isComplete()) return nullptr;
  // A missing shape, body or proxy along the chain gives null, which is handed on to
  // createPhysicsProxy as that end.
  auto proxyOfShape = [&](uint32_t uShapeId) -> std::shared_ptr<BodyPhysicsProxy> {
    std::shared_ptr<ChildShape> pShape = creations.getChildShape(uShapeId);
    std::shared_ptr<RigidBody> pBody = pShape ? pShape->getBody() : nullptr;
    return pBody ? creations.getBodyProxy(pBody->getBodyId()) : nullptr;
  };
  // Held in locals because createPhysicsProxy receives raw pointers; both body proxies must
  // outlive that call.
  std::shared_ptr<BodyPhysicsProxy> pProxyA = proxyOfShape(joint.m_uShapeAId);
  std::shared_ptr<BodyPhysicsProxy> pProxyB = proxyOfShape(joint.m_uShapeBId);
  return joint.createPhysicsProxy(pProxyA.get(), pProxyB.get());
}

} // namespace CreationPhysicsProxies
