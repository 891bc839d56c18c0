#pragma once
// Proxies that make joints hittable: the joint piece of a body (one compound whose children are
// the joints' shapes attached to that body) and the proxy of a single joint.
#include "body/PhysicsProxy.h"

#include <cstddef>
#include <memory>
#include <vector>

class Joint;

class BodyJointPhysicsProxy : public PhysicsProxy {
public:
  PhysicsProxyType getType() const override { return PhysicsProxyType::BodyJoint; }
  int32_t getCollisionGroup() const override { return CollisionFilter::BodyJoint; }
  int32_t getCollisionMask() const override { return CollisionFilter::All; }

  // The joint that a child of the compound belongs to; empty for an unknown index or a gone joint.
  std::shared_ptr<Joint> getJoint(int32_t iChildIndex) const {
    if (iChildIndex < 0 || static_cast<size_t>(iChildIndex) >= m_vecChildJoints.size()) return nullptr;
    return m_vecChildJoints[static_cast<size_t>(iChildIndex)].lock();
  }

  std::vector<std::weak_ptr<Joint>> m_vecChildJoints; // by child index of the compound
};

// m_iObjectId is the joint id.
class JointPhysicsProxy : public PhysicsProxy {
public:
  PhysicsProxyType getType() const override { return PhysicsProxyType::Joint; }
  int32_t getCollisionGroup() const override { return CollisionFilter::Joint; }
  int32_t getCollisionMask() const override { return CollisionFilter::All; }
};
