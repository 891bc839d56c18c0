#pragma once
// Physics proxy of one body of a creation: its rigid body in the dynamics world and its copies in
// the two ray-cast worlds, all sharing the body's compound collision shape.
#include "body/PhysicsProxy.h"

#include <LinearMath/btTransform.h>

#include <cstdint>

class btCollisionShape;

namespace BodyPhysicsProxyFlags {
enum : uint8_t { Dynamic = 2, Kinematic = 4, IgnoreTorque = 8 };
}

class BodyPhysicsProxy : public PhysicsProxy {
public:
  // Builds the three objects at the given frame of the rigid body (its centre of mass); mass 0 or
  // a body without the Dynamic flag is static. The shape stays the caller's.
  BodyPhysicsProxy(uint16_t uWorldId, int32_t iBodyId, btCollisionShape* pShape, float fMass,
                   const btTransform& rigidBodyFrame, uint8_t uFlags,
                   const btTransform& localFrame = btTransform::getIdentity());
  ~BodyPhysicsProxy() override;

  PhysicsProxyType getType() const override { return PhysicsProxyType::Body; }
  int32_t getCollisionGroup() const override;
  int32_t getCollisionMask() const override;

  int32_t getBodyId() const { return m_iObjectId; }
  bool isDynamic() const { return (m_uFlags & BodyPhysicsProxyFlags::Dynamic) != 0; }
  bool isKinematic() const { return (m_uFlags & BodyPhysicsProxyFlags::Kinematic) != 0; }

  // A central impulse plus the torque impulse of its point (relative to the centre of mass).
  void applyImpulse(const btVector3& impulse, const btVector3& relativePoint);

  // Moves the ray-cast copies: the tick object to the last tick (in frames with ticks) and the
  // interpolated object to the pose drawn after fLeftover seconds of the next tick.
  void interpolate(double dFrameSeconds, uint32_t uTickCounter, uint32_t uTicks, float fLeftover);

  // The body's frame in the dynamics world and as drawn (rigid-body frame times local frame).
  btTransform getWorldMatrix() const;
  btTransform computeBodyWorldMatrix() const;

  uint8_t m_uFlags = 0;
  // The body's group: bodies sharing a non-zero group slide on each other without friction or bounce.
  int32_t m_iGroup = 0;
  btTransform m_localFrame;                   // rigid-body frame to body frame
  PhysicsProxy* m_pJointPieceProxy = nullptr; // the body joint piece of this body, if any
  uint32_t m_uInterpolationCount = 0;         // times the interpolation placed this proxy
};
