#pragma once
// Physics proxy of one body of a creation: its rigid body in the dynamics world and its copies in
// the two ray-cast worlds, all sharing the body's compound collision shape.
#include "body/PhysicsProxy.h"
#include "body/ShapeCollisionManager.h"

#include <LinearMath/btQuaternion.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include <cstdint>
#include <memory>
#include <vector>

class btCollisionShape;
class btCompoundShape;
class BodyJointPhysicsProxy;

namespace BodyPhysicsProxyFlags {
inline constexpr uint32_t Dynamic = 0x02;
inline constexpr uint32_t Kinematic = 0x04;
// The simulated body is asleep or disabled: set by the host's sync and by applied client states.
inline constexpr uint32_t Sleeping = 0x08;
// Some child shape is client controlled: applied states keep the client's own rotation.
inline constexpr uint32_t ClientControlled = 0x10;
// Impulses change only the linear velocity.
inline constexpr uint32_t IgnoreTorque = 0x20;
} // namespace BodyPhysicsProxyFlags

// Spherical interpolation along the shorter arc from q0 (t = 0) to q1 (t = 1); nearly equal or
// opposite rotations give q0.
btQuaternion slerpQuaternion(const btQuaternion& q0, const btQuaternion& q1, float t);
const btQuaternion& identityQuat();

class BodyPhysicsProxy;

// An empty body proxy (BodyPhysicsProxy(bodyId, creationId, worldId)) through the tracked
// allocation, owned by the shared pointer; null, with the allocation failure logged with the
// caller's file and line, when memory runs out.
std::shared_ptr<BodyPhysicsProxy> newBodyPhysicsProxy(const char* szFile, int iLine, int32_t iBodyId,
                                                      int32_t iCreationId, uint16_t uWorldId);

class BodyPhysicsProxy : public PhysicsProxy {
public:
  // Builds the three objects at the given frame of the rigid body (its centre of mass); mass 0 or
  // a body without the Dynamic flag is static. The shape stays the caller's.
  BodyPhysicsProxy(uint16_t uWorldId, int32_t iBodyId, btCollisionShape* pShape, float fMass,
                   const btTransform& rigidBodyFrame, uint8_t uFlags,
                   const btTransform& localFrame = btTransform::getIdentity());
  // An empty proxy whose objects the body kinds' builders make (BodyProxyBuilder.h): no objects,
  // identity transforms, no flags. Made through newBodyPhysicsProxy.
  BodyPhysicsProxy(int32_t iBodyId, int32_t iCreationId, uint16_t uWorldId);
  ~BodyPhysicsProxy() override;

  PhysicsProxyType getType() const override { return PhysicsProxyType::Body; }
  int32_t getCollisionGroup() const override;
  int32_t getCollisionMask() const override;

  int32_t getBodyId() const { return m_iObjectId; }
  bool isDynamic() const { return (m_uFlags & BodyPhysicsProxyFlags::Dynamic) != 0; }
  bool isKinematic() const { return (m_uFlags & BodyPhysicsProxyFlags::Kinematic) != 0; }

  // A central impulse plus the torque impulse of its point (relative to the centre of mass).
  void applyImpulse(const btVector3& impulse, const btVector3& relativePoint);

  // Once per frame after the physics ticks: in frames with ticks the tick objects (the body's and
  // its joint piece's) take the simulated pose and its velocities; the correction blend runs down
  // by the frame time; the interpolated object is extrapolated from the last tick to the drawn
  // moment (fLeftover seconds into the next tick) and, while a client correction blends out, the
  // drawn pose is blended from where the body was seen before the correction.
  void updateAfterStep(float fFrameSeconds, uint32_t uTick, uint32_t uTicksThisFrame, float fLeftover);

  // Client: puts the simulated body at a state received from the host for client tick uTick and
  // starts the 0.15 s blend from the pose seen so far. bAwake false freezes it asleep.
  void applyReceivedState(uint32_t uTick, const btTransform& received, const btVector3& linearVelocity,
                          const btVector3& angularVelocity, bool bAwake);

  // The body's frame in the dynamics world and as drawn (rigid-body frame times local frame); the
  // drawn frame is the blended one while a correction blends out.
  btTransform getWorldMatrix() const;
  btTransform computeBodyWorldMatrix() const;
  // The body's frame as the last tick left it (its tick ray-cast object's); the physics task does
  // not move that object, so the logic may read it while the world steps. Null-safe: the frame in
  // the dynamics world without a tick object.
  btTransform getTickWorldMatrix() const;

  // The index of the child shape at a point of the body's frame: the first child of the body's
  // per-shape compound (its own, or for a static body the body's shared one) whose box meets the
  // point grown by 0.1 m; -1 when none does or there is no compound.
  int32_t findShapeIndexAt(const btVector3& localPoint) const;

  static constexpr float kCorrectionSeconds = 0.15f;
  static constexpr float kCorrectionWeightPerSecond = 6.6666665f;

  uint32_t m_uFlags = 0;
  // The body's group: bodies sharing a non-zero group slide on each other without friction or bounce.
  int32_t m_iGroup = 0;
  // Rigid-body (centre-of-mass) frame to body frame: body frame = rigid-body frame x m_localOffset;
  // identity for static and ghost bodies.
  btTransform m_localOffset;
  PhysicsProxy* m_pJointPieceProxy = nullptr; // the body joint piece of this body, if any
  // Takes the body's joint piece (it goes with the proxy) and names it as the joint piece; out of
  // every world when replaced.
  void setBodyJointProxy(std::unique_ptr<BodyJointPhysicsProxy> pProxy);
  std::unique_ptr<BodyJointPhysicsProxy> m_pBodyJointProxy;
  uint32_t m_uInterpolationCount = 0; // times the interpolation placed this proxy
  // The merged simulation compound of a dynamic body, when the proxy owns one, and the pooled shapes
  // its children hold; both go with the proxy (the shapes back to their pools).
  std::unique_ptr<btCompoundShape> m_pDynamicsCompoundShape;
  // One child per child shape relative to the centre of mass (dynamic bodies; a ghost's compound of
  // local transforms), for hits that must name the child shape.
  std::unique_ptr<btCompoundShape> m_pCompoundShape;
  int32_t m_iCreationId = 0;
  int32_t m_iBodyRevision = 0;
  std::vector<PooledCollisionShape> m_pooledShapes;

  // --- client correction ---
  uint32_t m_uLastAppliedTick = 0; // client tick whose received state was applied last
  // Received transform times the inverse of the simulated one when the last state was applied.
  btTransform m_correctionTransform = btTransform::getIdentity();
  // m_visualOffset * (interpolated object's transform) = blended drawn transform.
  btTransform m_visualOffset = btTransform::getIdentity();
  btTransform m_correctionStart = btTransform::getIdentity();  // where the blend starts from
  btTransform m_blendedTransform = btTransform::getIdentity(); // valid while the weight is > 0
  float m_fCorrectionTimeLeft = 0.0f;
  uint32_t m_uCorrectionTick = 0;   // tick after the last applied state; 0: no correction
  float m_fCorrectionWeight = 0.0f; // time left / 0.15 s
  btVector3 m_tickLinearVelocity{0, 0, 0};
  btVector3 m_tickAngularVelocity{0, 0, 0};
  btQuaternion m_receivedRotation{0, 0, 0, 1}; // last received rotation of a client-controlled body
};
