#pragma once
// The kinematic controller that walks a character's capsule through its world's physics: once per
// physics step (as an action of the dynamics world) it sweeps the capsule along the wanted motion,
// steps up over small ledges, slides along walls, snaps down onto the ground, resolves what it still
// overlaps and pushes loose bodies and other characters out of its way. The capsule is a ghost
// object the solver never moves. Builders fly, swimmers and divers move freely, climbers move along
// the wall they touch.
//
// Threads: updateAction runs on the physics task of the character's world inside its step; the
// character writes the wanted velocity and the mode flags in the pre-step callback of the same
// task, impulses come from the logic task between steps. No locks.
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletDynamics/Dynamics/btActionInterface.h>
#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btVector3.h>

#include <array>
#include <cstdint>
#include <map>

class btPairCachingGhostObject;
class btPersistentManifold;
class btRigidBody;
class btConvexShape;

// A z-axis capsule whose bounding box is 0.1 larger on every side, so the ghost object's pairs
// include what the next step may reach.
class CharacterCapsuleShape : public btCapsuleShapeZ {
public:
  CharacterCapsuleShape(btScalar fRadius, btScalar fCylinderHeight)
      : btCapsuleShapeZ(fRadius, fCylinderHeight) {}
  void getAabb(const btTransform& t, btVector3& aabbMin, btVector3& aabbMax) const override;
};

class CharacterController : public btActionInterface {
public:
  static constexpr float kGroundRetention = 0.8f;
  static constexpr float kAirRetention = 0.975f;
  static constexpr int32_t kSteepHitLimit = 1;
  static constexpr float kVerticalSoftLimit = 55.0f;
  static constexpr float kSpeedCap = 100.0f;
  static constexpr float kVerticalInputSpeed = 8.0f;
  static constexpr float kWalkableSlope = 0.49999997f;
  // The sweeps see what a character collides with, less the area triggers.
  static constexpr int32_t kSweepGroup = 4;
  static constexpr int32_t kSweepMask = 0xe7a7;

  CharacterController(btPairCachingGhostObject* pCapsule, float fStepHeight, float fGravity, float fMass,
                      float fJumpSpeed);
  ~CharacterController() override;
  CharacterController(const CharacterController&) = delete;
  CharacterController& operator=(const CharacterController&) = delete;

  void updateAction(btCollisionWorld* pWorld, btScalar fDt) override;
  void debugDraw(btIDebugDraw*) override {}
  // A copy of the character's capsule a little wider, which the forward sweeps use; the
  // character's own shape is never scaled, as the tick world's proxies carry it too.
  CharacterCapsuleShape widenedCapsule() const;

  // A climber pushes off its wall instead of rising.
  void jump();
  // True for builders and swimmers; climbers need a contact; walkers a contact and no vertical
  // motion.
  bool onGround() const;
  // A change zeroes every carried velocity.
  void setEnabled(bool bEnabled);
  bool isEnabled() const { return m_bEnabled; }

  // Written by the character before each step.
  btVector3 m_wantedVelocity{0, 0, 0};
  bool m_bBuilder = false, m_bSwimming = false, m_bDiving = false, m_bClimbing = false;
  float m_fBuilderVerticalInput = 0.0f;
  // Added between steps; consumed by the next.
  btVector3 m_impulse{0, 0, 0};

  // Results of the last step.
  btVector3 m_velocity{0, 0, 0};
  btVector3 m_walkVelocity{0, 0, 0};
  btVector3 m_groundVelocity{0, 0, 0};
  btVector3 m_totalVelocity{0, 0, 0};
  // Climbing: the speed of a jump away from the wall, decaying as the walk does.
  btVector3 m_pushOffVelocity{0, 0, 0};
  btVector3 m_surfaceNormal{0, 0, 0};
  float m_fVerticalVelocity = 0.0f;
  float m_fVerticalOffset = 0.0f;
  bool m_bOnGround = false;
  bool m_bCanWalk = false;
  bool m_bJumped = false;
  bool m_bGroundLost = false;
  int32_t m_iSteepHitCount = 0;
  // What the character last stood on (kept through the air until the next ground): the kind of
  // the ground's proxy (a PhysicsProxyType: 2 terrain, 3 terrain asset, 4 body, 6 lift; 0 before
  // any ground), the contact point in the world, the proxy's object id (a body's id) and a terrain
  // asset's kind. Its footsteps sound and show by it.
  uint8_t m_uGroundKind = 0;
  btVector3 m_groundPoint{0, 0, 0};
  int32_t m_iGroundObjectId = -1;
  std::array<uint8_t, 16> m_arrGroundAssetId{};

private:
  struct PushRecord {
    btVector3 directionSum{0, 0, 0};
    btVector3 pointSum{0, 0, 0};
    int32_t iCount = 0;
  };

  // The nearest contact below (bWall false: only walkable ground counts) or of any orientation
  // (bWall true: a climber's wall; other characters are no wall).
  void probeGround(btCollisionWorld* pWorld, bool bWall = false);
  void applyImpulse();
  void applyGravity(float fDt);
  void walkingStep(btCollisionWorld* pWorld, float fDt);
  void flyingStep(btCollisionWorld* pWorld, float fDt);
  void climbingStep(btCollisionWorld* pWorld, float fDt);
  // The three moves of a step; "up" is +z when walking and the wall direction when climbing.
  void stepUp(const btVector3& up);
  void stepForward(const btVector3& motion, const btVector3* pWallDirection = nullptr);
  void stepDown(const btVector3& up, float fDt);
  // Away from the wall a climber touches: the surface normal turned round, or +z without one.
  btVector3 wallDirection() const;
  void recordGround(const btCollisionObject* pGround, const btVector3& point);
  void recover(btCollisionWorld* pWorld, float fDt);
  // The share of a push between two characters this one takes: the other's mass over both. False,
  // leaving fShare, when either is unknown to the character manager.
  bool characterPushShare(const btCollisionObject* pOther, float& fShare) const;
  void pushBodies();
  // The capsule (pShape, else the character's own) swept from the position to target; false
  // without a hit. Only surfaces whose normal has at least fMinDot along up stop it.
  bool sweep(const btVector3& target, const btVector3& up, float fMinDot, float& fFraction, btVector3& normal,
             const btConvexShape* pShape = nullptr);
  btConvexShape* capsuleShape() const;

  btPairCachingGhostObject* m_pCapsule;
  float m_fStepHeight;
  float m_fGravity;
  float m_fMass;
  float m_fJumpSpeed;
  bool m_bEnabled = true;
  bool m_bWasOnGround = false;
  float m_fStepOffset = 0.0f;
  btVector3 m_position{0, 0, 0};
  btRigidBody* m_pGroundBody = nullptr; // valid within one step only
  btVector3 m_groundLocalPoint{0, 0, 0};
  btAlignedObjectArray<btPersistentManifold*> m_manifolds;
  std::map<btRigidBody*, PushRecord> m_pushes;
};
