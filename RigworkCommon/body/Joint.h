#pragma once
// Joints between two child shapes: bearings, springs, pistons and generic rotational joints. A
// joint keeps the uuid of its part, the colour it was placed with and the body its first child
// shape belongs to (its parent body), which gives the joint its frame.
#include "core/Uuid.h"
#include "core/math/Vec3.h"
#include "network/NetObj.h"

#include <cstdint>
#include <memory>

class Joint;
class RigidBody;

class Joint : public NetObj {
public:
  Joint(uint32_t uId, const Uuid& uuid, uint32_t uColor) : NetObj(uId), m_uuid(uuid), m_uColor(uColor) {}
  uint8_t getType() const override { return NetObjType::Joint; }

  // Records: no create data; the state names the part (uuid whole in a save, its 16-bit network
  // id otherwise), the two child shapes (-1 unset), both end cells, the axes of both ends packed
  // in two bytes and the colour. Kept in the save as long as body A is (or while it has none).
  bool isPersistent() const override;
  // The ids of the two child shapes, -1 for an unset one.
  void writeDatabaseKeys(BitStream& stream) const override;
  bool readFromDatabase(BitStream&) override { return true; }
  void writeState(BitStream& stream, bool bToDatabase) const override;
  void readState(BitStream& stream, bool bFromDatabase) override;
  // Client side of a changed joint (before its new state) and of its removal: it lets go of both
  // child shapes; the state read next links it again.
  void applyPreUpdate() override { unlink(); }
  void detachLinks(BitStream&, bool) override { unlink(); }
  void unlink();
  const Uuid& getUuid() const { return m_uuid; }
  // Host: the joint becomes another part of its kind (an upgrade); its state carries the new part.
  void setShapeUuid(const Uuid& uuid) {
    m_uuid = uuid;
    setChanged();
  }
  uint32_t getColor() const { return m_uColor; }
  void setColor(uint32_t uColor) { m_uColor = uColor; }
  // The body of the joint's first child shape; empty while unset or once that body is gone.
  std::shared_ptr<RigidBody> getBodyA() const { return m_pBodyA.lock(); }
  void setBodyA(const std::shared_ptr<RigidBody>& pBody) { m_pBodyA = pBody; }

  // The child shape that hosts the joint and the one attached on its far side (0: none yet).
  uint32_t m_uShapeAId = 0;
  uint32_t m_uShapeBId = 0;

  // Both ends set: the joint connects two shapes. Until then its far end is free (dangling).
  bool isComplete() const { return m_uShapeAId != 0 && m_uShapeBId != 0; }
  // How many cells the joint reaches out from its own cell along its main axis: 0 for a bearing,
  // so a shape built at its free end covers the joint's own cell.
  virtual int32_t getLengthInCells() const { return 0; }
  // The cell a shape must cover to attach to the free end: posA + length x zAxisA.
  Vec3i getFreeEndCell() const { return m_posA + m_zAxisA * getLengthInCells(); }

  // The cell and axes of each end in the grid of that end's body.
  Vec3i m_posA{0, 0, 0};
  Vec3i m_zAxisA{0, 0, 1};
  Vec3i m_xAxisA{1, 0, 0};
  Vec3i m_posB{0, 0, 0};
  Vec3i m_zAxisB{0, 0, 1};
  Vec3i m_xAxisB{1, 0, 0};
  // The shape group the joint entered the world with; -1 when none.
  int32_t m_iShapeGroupId = -1;
  // The controller the joint hosts (0: none).
  uint32_t m_uControllerId = 0;

  // The controller that drives the joint (a bearing's motor, a piston's length); set and cleared
  // only by that controller's links. Held weakly: the controller holds the joint.
  std::shared_ptr<NetObj> getConnectedController() const { return m_pConnectedController.lock(); }
  virtual void setConnectedController(const std::shared_ptr<NetObj>& pController) {
    m_pConnectedController = pController;
  }
  // What a controller's output must share with the joint to drive it (bearing 4, piston 16).
  virtual uint32_t getConnectionType() const { return 0; }

protected:
  Uuid m_uuid;
  uint32_t m_uColor;
  std::weak_ptr<RigidBody> m_pBodyA;
  std::weak_ptr<NetObj> m_pConnectedController;
};

class RotationalJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 3; }
  uint32_t getConnectionType() const override { return 4; }
  // A bearing without a controller is free: its motor state goes back to rest at once.
  void setConnectedController(const std::shared_ptr<NetObj>& pController) override {
    Joint::setConnectedController(pController);
    if (!pController) m_motor = m_appliedMotor = MotorState{};
  }

  // The motor a controller commands: a velocity (radians per second) with the largest impulse a
  // step may use, or, in angle mode, a target angle reached at that velocity. The physics step
  // applies m_appliedMotor; storePreviousState latches the commanded state at the end of a tick.
  // Non-finite values never reach the motor: they command rest.
  struct MotorState {
    double dTargetVelocity = 0.0;
    float fMaxImpulse = 0.0f;
    bool bAngleMode = false;
    double dTargetAngle = 0.0;
  };
  void setMotorVelocity(double dVelocity, float fMaxImpulse);
  void setMotorAngle(double dAngle, double dVelocity, float fMaxImpulse);
  void storePreviousState() { m_appliedMotor = m_motor; }
  const MotorState& getMotorState() const { return m_motor; }
  const MotorState& getAppliedMotorState() const { return m_appliedMotor; }
  MotorState m_motor;
  MotorState m_appliedMotor;
  // The hinge angle (radians, in (-pi, pi]) and velocity of the last stored state; 0 without physics.
  float m_fAngle = 0.0f;
  float m_fAngularVelocity = 0.0f;
  // The hinge's applied impulse at the last stored state.
  float m_fAppliedImpulse = 0.0f;
};

class SpringJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 4; }
  int32_t getLengthInCells() const override { return int32_t(m_uSpringLength); }
  // Relaxed length in cells.
  uint32_t m_uSpringLength = 1;
};

class PistonJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 28; }
  int32_t getLengthInCells() const override { return 1; }
  uint32_t getConnectionType() const override { return 16; }
  void setConnectedController(const std::shared_ptr<NetObj>& pController) override {
    Joint::setConnectedController(pController);
    m_fForce = 100000.0f;
  }

  // What the piston's controller commands: the extension target in cells (1 retracted, up to the
  // length), the speed in cells per second and the largest force. Non-finite values are refused.
  void setLength(uint32_t uLength) {
    if (uLength == m_uLength) return;
    m_uLength = uLength;
    setChanged();
  }
  uint32_t getLength() const { return m_uLength; }
  void setTargetLength(float fTarget);
  void setSpeed(float fSpeed);
  void setForce(float fForce);
  float getTargetLength() const { return m_fTargetLength; }
  float getSpeed() const { return m_fSpeed; }
  float getForce() const { return m_fForce; }
  // The extension in cells at the last stored state.
  float getCurrentLength() const { return m_fCurrentLength; }
  uint32_t m_uLength = 1;
  float m_fTargetLength = 1.0f;
  float m_fSpeed = 0.0f;
  float m_fForce = 0.0f;
  float m_fCurrentLength = 1.0f;
};

class GenericRotationalJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 41; }
};
