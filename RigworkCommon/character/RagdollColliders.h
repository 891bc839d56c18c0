#pragma once
// The bodies and joints of a free ragdoll: the named collider and joint settings of a ragdoll
// definition, the collider body class with its collision rule, and the making of one collider
// body or one joint from a setting. The free ragdoll's build calls these for every limb.
//
// Threads: the makers run on the client frame's thread; RagdollRigidBody's collision rule runs
// wherever the ragdoll manager finds contacts, and only reads.
#include "core/math/MathTypes.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btTransform.h>

namespace Json {
class Value;
}
class btCollisionShape;
class btGeneric6DofSpring2Constraint;

struct RagdollColliderSetting {
  float fRadius = 0.1f;
  float fMass = 10.0f;
  float fLength = 0.0f; // 0: the distance to the next bone, 0.25 for a limb's last bone
  float fOffset = 0.5f; // the centre along the length, from the bone
  float fMaxStretch = 1.0f;
  float fMinStretch = 0.0f;
  float fFriction = 1.0f;
  float fRestitution = 0.0f;
  float fRollingFriction = 1.0f;
  float fSpinningFriction = 1.0f;
  bool bBox = false;
  bool bSelfCollision = false;

  // Every key with its default when absent; a value that is not a finite number keeps the default
  // too, and the radius, mass and length are never negative (a body must stay buildable).
  static RagdollColliderSetting fromJson(const Json::Value& value);
};

struct RagdollJointSetting {
  Vec3 angularLowerLimit{0.0f}; // radians
  Vec3 angularUpperLimit{0.0f};
  Vec3 angularBounce{0.0f};
  Vec3 angularDamping{0.3f};
  bool arrAngularDampingLimit[3] = {true, true, true};
  bool arrAngularSpring[3] = {false, false, false};
  Vec3 angularEquilibrium{0.0f};
  Vec3 angularStiffness{100.0f};
  bool arrAngularStiffnessLimit[3] = {true, true, true};
  Vec3 linearLowerLimit{-0.01f};
  Vec3 linearUpperLimit{0.01f};
  Vec3 linearBounce{0.0f};
  Vec3 linearDamping{0.2f};
  bool arrLinearDampingLimit[3] = {true, true, true};
  bool arrLinearSpring[3] = {false, false, false};
  Vec3 linearEquilibrium{0.0f};
  Vec3 linearStiffness{100.0f};
  bool arrLinearStiffnessLimit[3] = {true, true, true};
  float fCfm = 0.00001f;
  float fErp = 0.5f;

  // The defaults overlaid by the object's keys; angular limits are given in degrees. Components
  // that are not finite keep their defaults.
  static RagdollJointSetting fromJson(const Json::Value& value);
};

// A body of a free ragdoll. Ragdolls of two characters never collide with each other; two bodies
// a joint connects never collide (each is in the other's ignore list).
class RagdollRigidBody : public btRigidBody {
public:
  explicit RagdollRigidBody(const btRigidBodyConstructionInfo& info);
  bool checkCollideWithOverride(const btCollisionObject* pOther) const override;
};

struct RagdollColliderBody {
  btCollisionShape* pShape = nullptr; // owned
  RagdollRigidBody* pBody = nullptr;  // owned
  bool bSelfCollision = false;
};

// A collider from a bone at a towards the next bone at b (X: the bone's X axis, used when the two
// coincide; Y: the model's Y axis in the world).
RagdollColliderBody createRagdollColliderBetween(const Vec3& modelY, const Vec3& a, const Vec3& b,
                                                 const Vec3& boneX, const RagdollColliderSetting& setting);
// A collider along a direction about its centre; its body's local X axis is the long axis.
RagdollColliderBody createRagdollColliderBody(const Vec3& modelY, const Vec3& direction, const Vec3& centre,
                                              float fLength, const RagdollColliderSetting& setting);
// A 6-degree-of-freedom spring joint between two bodies at a bone's world matrix; not yet added
// anywhere.
btGeneric6DofSpring2Constraint* createRagdollJoint(btRigidBody& bodyA, btRigidBody& bodyB,
                                                   const Mat4& boneWorld, const RagdollJointSetting& setting);
// A capsule along X whose cap centres lie fHeight apart.
btCollisionShape* newRagdollCapsuleShape(float fRadius, float fHeight);
RagdollRigidBody* newRagdollRigidBody(const btRigidBody::btRigidBodyConstructionInfo& info);

Mat4 transformToMat4(const btTransform& transform);
btTransform mat4ToTransform(const Mat4& matrix);
