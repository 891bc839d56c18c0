#pragma once
// Proxies that make joints hittable: the joint piece of a body (one compound whose children are
// the joints' shapes attached to that body) and the proxy of a single joint.
#include "body/PhysicsProxy.h"

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <LinearMath/btTransform.h>

#include <cstddef>
#include <memory>
#include <vector>

class Joint;

class BodyJointPhysicsProxy : public PhysicsProxy {
public:
  BodyJointPhysicsProxy() = default;
  // An empty joint piece of a body in the world, over a compound with room for uCapacity pieces;
  // no collision object yet. Made through newBodyJointPhysicsProxy.
  BodyJointPhysicsProxy(bool bIsDynamic, uint16_t uWorldId, int32_t iCapacity);

  PhysicsProxyType getType() const override { return PhysicsProxyType::BodyJoint; }
  int32_t getCollisionGroup() const override { return CollisionFilter::BodyJoint; }
  // What a dynamic body meets but area triggers; on a static body, what the terrain meets.
  int32_t getCollisionMask() const override { return m_bIsDynamic ? 0xE7A7 : 0x6025; }

  // The joint that a child of the compound belongs to; empty for an unknown index or a gone joint.
  std::shared_ptr<Joint> getJoint(int32_t iChildIndex) const {
    if (iChildIndex < 0 || static_cast<size_t>(iChildIndex) >= m_vecChildJoints.size()) return nullptr;
    return m_vecChildJoints[static_cast<size_t>(iChildIndex)].lock();
  }

  std::vector<std::weak_ptr<Joint>> m_vecChildJoints; // by child index of the compound
  bool m_bIsDynamic = false;                          // the body's proxy is dynamic
  // The joints' pieces and their compound, when built by createBodyJointProxy.
  std::vector<std::shared_ptr<btCollisionShape>> m_pieces;
  std::unique_ptr<btCompoundShape> m_pCompound;
};

// m_iObjectId is the joint id. The constraint is the joint kind's between its two bodies; it must
// be out of the dynamics world when the proxy goes.
class JointPhysicsProxy : public PhysicsProxy {
public:
  JointPhysicsProxy() = default;
  JointPhysicsProxy(uint16_t uWorldId, int32_t iJointId, int32_t iRevision, btTypedConstraint* pConstraint)
      : m_pConstraint(pConstraint), m_iRevision(iRevision) {
    m_uWorldId = uWorldId;
    m_iObjectId = iJointId;
  }
  PhysicsProxyType getType() const override { return PhysicsProxyType::Joint; }
  int32_t getCollisionGroup() const override { return CollisionFilter::Joint; }
  int32_t getCollisionMask() const override { return CollisionFilter::All; }

  std::unique_ptr<btTypedConstraint> m_pConstraint;
  int32_t m_iRevision = 0; // of the joint when the constraint was built
};

class BodyPhysicsProxy;

// An empty joint piece (BodyJointPhysicsProxy(isDynamic, worldId, capacity)) through the tracked
// allocation; null, with the allocation failure logged with the caller's file and line, when
// memory runs out.
std::unique_ptr<BodyJointPhysicsProxy> newBodyJointPhysicsProxy(const char* szFile, int iLine,
                                                                bool bIsDynamic, uint16_t uWorldId,
                                                                int32_t iCapacity);

// The joint piece of a body: of the joints given (those the body hosts whose far end is not on it),
// each that has a body-joint shape adds its piece at its frame (in the body's centre-of-mass frame)
// to one compound, hittable in the tick ray-cast world at the body's simulated frame (`frame`).
// Null when no joint gives a piece.
std::unique_ptr<BodyJointPhysicsProxy>
createBodyJointProxy(const BodyPhysicsProxy& bodyProxy, const std::vector<std::shared_ptr<Joint>>& vecJoints,
                     const btTransform& frame);
