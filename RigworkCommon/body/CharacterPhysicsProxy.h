#pragma once
// Physics proxy of a character: its capsule (the controller object) in the dynamics world, its
// tumble body, and two objects in each ray-cast world: the body-part object (the base's ray-cast
// objects, on the body-part shape) and a copy of the capsule (the two objects below).
#include "body/PhysicsProxy.h"

#include <LinearMath/btTransform.h>

#include <memory>

class btCollisionShape;
struct AssetPhysicsInstance;

class CharacterPhysicsProxy : public PhysicsProxy {
public:
  CharacterPhysicsProxy();
  ~CharacterPhysicsProxy() override;
  PhysicsProxyType getType() const override { return PhysicsProxyType::Character; }
  int32_t getCollisionGroup() const override { return CollisionFilter::Character; }
  int32_t getCollisionMask() const override { return 59311; }

  btCollisionObject* m_pControllerObject = nullptr;
  btRigidBody* m_pTumbleBody = nullptr;
  btCollisionObject* m_pTickRaycastCollisionObject2 = nullptr;
  btCollisionObject* m_pInterpolatedRaycastCollisionObject2 = nullptr;
  btVector3 m_tumbleOffset{0, 0, 0};
  btVector3 m_position{0, 0, 0};
  // The capsules the controller object carries (standing, crouching), the body-part shapes of the
  // ray-cast objects and the tumble body's shape; they outlive the objects.
  std::unique_ptr<btCollisionShape> m_pStandingCapsule;
  std::unique_ptr<btCollisionShape> m_pCrouchingCapsule;
  std::unique_ptr<btCollisionShape> m_pStandingBodyPart;
  std::unique_ptr<btCollisionShape> m_pCrouchingBodyPart;
  std::unique_ptr<btCollisionShape> m_pTumbleShape;
};

// A harvestable that moves kinematically: the physics side keeps its tick transform and the
// velocities derived from it for the interpolation of its drawn pose.
class HarvestablePhysicsProxy : public PhysicsProxy {
public:
  HarvestablePhysicsProxy();
  // The objects go before the shape they share.
  ~HarvestablePhysicsProxy() override;
  // Takes the objects of a placed instance (each then carries this proxy) and its shape.
  void adoptInstance(std::unique_ptr<AssetPhysicsInstance> pInstance);

  PhysicsProxyType getType() const override { return PhysicsProxyType::Harvestable; }
  int32_t getCollisionGroup() const override { return CollisionFilter::Harvestable; }
  // Area triggers always; characters, dynamic bodies, 0x20 and 0x4000 while their flag is set.
  int32_t getCollisionMask() const override {
    return CollisionFilter::AreaTrigger | (m_bCollideCharacters ? CollisionFilter::Character : 0) |
           (m_bCollideDynamicBodies ? CollisionFilter::DynamicBody : 0) |
           (m_bCollideProjectiles ? CollisionFilter::Projectile : 0) |
           (m_bCollideBit16384 ? CollisionFilter::Bit16384 : 0);
  }

  // Once a game tick for the proxy of a kinematic harvestable. After a move (bMoved) the rigid body
  // and the tick ray-cast object stand at the pose, the body is awake for the next 100 ticks and
  // both carry the velocities measured over the last physics tick; without a move the countdown
  // runs down and puts the body to sleep. A harvestable that is not kinematic is reported ("Only
  // kinematics can move!").
  static constexpr int32_t kAwakeTicks = 100;
  void updateKinematic(bool bKinematic, bool bMoved, const btTransform& pose);
  int32_t m_iSleepCountdown = 0;
  // After each physics tick, while no physics task steps its world: the motion of the tick
  // object since the last tick becomes the velocity (per second over fTickSeconds) and the tick
  // pose is kept for the next. Without a tick object nothing changes.
  void syncKinematicMotion(float fTickSeconds);
  btVector3 m_appliedLinearVelocity{0, 0, 0};
  btVector3 m_appliedAngularVelocity{0, 0, 0};

  bool m_bCollideCharacters = true;
  bool m_bCollideDynamicBodies = true;
  bool m_bCollideProjectiles = true;
  bool m_bCollideBit16384 = true;

  std::unique_ptr<btCollisionShape> m_pOwnedShape;
  btTransform m_currentTransform = btTransform::getIdentity();
  btVector3 m_linearVelocity{0, 0, 0};
  btVector3 m_angularVelocity{0, 0, 0};
};

// A body of a free ragdoll; the ragdoll manager simulates it outside every dynamics world.
class RagdollPhysicsProxy : public PhysicsProxy {
public:
  PhysicsProxyType getType() const override { return PhysicsProxyType::Ragdoll; }
  int32_t getCollisionGroup() const override { return CollisionFilter::Ragdoll; }
  int32_t getCollisionMask() const override { return CollisionFilter::Ragdoll; }
};
