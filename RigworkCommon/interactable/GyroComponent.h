#pragma once
// The gyro of a scripted part: each physics step it turns the part toward a target direction by
// feeding the part's generic rotational joint a yaw and a pitch velocity. The host's target comes
// from the part's settings and tick data; the seated local driver steers with its own, newer one.
//
// Threads: prePhysicsTick and steerJoint run on the world's physics task, which is also the only
// place the joint's target velocities are read (its motor step). Scripts, settings and tick data
// write the targets on the main thread while the physics task runs, so the step reads only the
// applied copy frameUpdate takes while no task runs.

#include <LinearMath/btTransform.h>

#include <memory>

class BodyPhysicsProxy;
class ChildShape;
class ControllerBase;
class GenericRotationalJoint;

namespace Json {
class Value;
}

class GyroComponent {
public:
  // Owner and the "yawSpeed" (3) and "pitchSpeed" (2) keys; a value that is not a finite number
  // keeps the default, with a logged error.
  void readDefinition(const std::shared_ptr<ControllerBase>& pOwner, const Json::Value& gyro);
  // End of a tick (no physics step runs): the target in force for the steps up to the next tick,
  // the host's or, for the seated local driver, the script's own newer one, and whether somebody
  // sits.
  void handOver();
  // Physics step: finds the joint once, then steers it toward the target handOver chose.
  void prePhysicsTick();
  // The target t in the shape's frame becomes the joint's yaw and pitch velocities (each angle
  // clamped to one radian, then scaled); a (near) zero or non-finite target leaves them unchanged.
  void steerJoint(const BodyPhysicsProxy& proxy, const ChildShape& shape, const btVector3& target,
                  bool bSeated);
  // The drawn frame of the joint's first shape; identity before the joint is found or without a
  // body proxy.
  btTransform getJointWorldTransform() const;
  // A target as a script or a record gives it: finite components, else zero (no steering).
  static btVector3 boundTarget(const btVector3& target);

  std::weak_ptr<ControllerBase> m_pOwner;
  std::shared_ptr<GenericRotationalJoint> m_pJoint;
  float m_fYawSpeed = 3.0f;
  float m_fPitchSpeed = 2.0f;
  btVector3 m_vClientTarget{0.0f, 0.0f, 0.0f};
  btVector3 m_vSentTarget{0.0f, 0.0f, 0.0f};
  btVector3 m_vServerTarget{0.0f, 0.0f, 0.0f};
  // The applied copies the physics step reads (the targets above change while it runs).
  btVector3 m_vAppliedTarget{0.0f, 0.0f, 0.0f};
  bool m_bAppliedSeated = false;
  // Clears the three targets (the applied one follows at the next frameUpdate).
  void clearTargets();

  // A definition speed beyond this magnitude is refused: the joint's motor gets rad/s values.
  static constexpr float kMaxSpeed = 1000.0f;
};
