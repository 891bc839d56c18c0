#pragma once
// Joints between two child shapes: bearings, springs, pistons and generic rotational joints. A
// joint keeps the uuid of its part, the colour it was placed with and the body its first child
// shape belongs to (its parent body), which gives the joint its frame.
#include "body/PartRenderRecord.h"
#include "core/JointType.h"
#include "core/Uuid.h"
#include "core/math/GridTransform.h"
#include "core/math/Vec3.h"
#include "core/memory/Aligned16Base.h"
#include "network/NetObj.h"

#include <LinearMath/btTransform.h>
#include <string>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

class BodyPhysicsProxy;
class btCollisionShape;
class btRigidBody;
class btTypedConstraint;
class Joint;
class JointPhysicsProxy;
class RigidBody;

class Effect;

class Joint : public NetObj, public Aligned16Base {
public:
  Joint(uint32_t uId, const Uuid& uuid, uint32_t uColor) : NetObj(uId), m_uuid(uuid), m_uColor(uColor) {}
  // A spring's or piston's effect is destroyed with the joint.
  ~Joint() override;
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
  // The body the far child shape (end B) is in now; empty while end B is unset, while that shape is
  // in no body, or without the creation layer's shape lookup.
  std::shared_ptr<RigidBody> getBodyB() const;

  // The child shape that hosts the joint and the one attached on its far side (0: none yet).
  uint32_t m_uShapeAId = 0;
  uint32_t m_uShapeBId = 0;
  // One end's link alone (0 lets go of it); the cell, the axes and the revision stay the caller's.
  void setChildShapeA(uint32_t uShapeId) { m_uShapeAId = uShapeId; }
  void setChildShapeB(uint32_t uShapeId) { m_uShapeBId = uShapeId; }
  // One end whole: its link, its cell and both axes (a joint placed or re-placed, a far end found
  // by a weld or a build). The revision stays the caller's.
  void attachChildA(uint32_t uShapeId, const Vec3i& pos, const Vec3i& zAxis, const Vec3i& xAxis) {
    m_uShapeAId = uShapeId;
    m_posA = pos;
    m_zAxisA = zAxis;
    m_xAxisA = xAxis;
  }
  void attachChildB(uint32_t uShapeId, const Vec3i& pos, const Vec3i& zAxis, const Vec3i& xAxis) {
    m_uShapeBId = uShapeId;
    m_posB = pos;
    m_zAxisB = zAxis;
    m_xAxisB = xAxis;
  }

  // Each end linked to the child shape old is linked to new instead (a shape replaced by another:
  // a merge, a cut, an upgrade); marks the joint changed when an end moved. Host side.
  void replaceChildShape(uint32_t uOldShapeId, uint32_t uNewShapeId);
  // One end's cell and axes carried into another grid: the cell's lowest corner goes where the
  // transform takes the cell, both axes turn with it. Marks the joint changed.
  void transformEndA(const GridTransform& transform);
  void transformEndB(const GridTransform& transform);

  // Both ends set: the joint connects two shapes. Until then its far end is free (dangling).
  bool isComplete() const { return m_uShapeAId != 0 && m_uShapeBId != 0; }
  // How many cells the joint reaches out from its own cell along its main axis: 0 for a bearing,
  // so a shape built at its free end covers the joint's own cell.
  virtual int32_t getLengthInCells() const { return 0; }
  // The size class the joint's kind reports for hit effects (0 for most kinds).
  virtual int32_t getSizeClass() const { return 0; }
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
  // The colours of the joint's connection marker (red in the lowest byte, then green, blue and
  // alpha): as it stands, and picked or hovered. A kind without its own is white.
  virtual uint32_t getColorNormal() const { return 0xFFFFFFFFu; }
  virtual uint32_t getColorHighlight() const { return 0xFFFFFFFFu; }

  // --- physics ---
  virtual JointType getJointType() const { return JointType_Null; }
  // End A's frame in its body's grid: basis columns x, z x x, z; origin at the centre of posA
  // (metres). End B likewise in B's body.
  // How the joint is drawn on body A: its part at the frame of its drawn piece (end A's frame for a
  // kind without one), one cell, its colour, kind Joint.
  PartRenderRecord getRenderDescription() const;
  btTransform getLocalTransformA() const;
  btTransform getLocalTransformB() const;
  // The joint's own frame in body A, where its drawn part and its stretching piece sit; false when
  // the kind has none (the generic joint).
  virtual bool getLocalTransform(btTransform& /*out*/) const { return false; }
  // Springs and pistons: their piece stretches between the two ends.
  virtual bool isStretchable() const { return false; }
  // The distance from end A's cell centre to end B's along end A's main axis (metres), with the
  // two bodies' frames given (their grids in the world).
  float getCurrentLength(const btTransform& bodyA, const btTransform& bodyB) const;
  // The kind's constraint between the simulated bodies of ends A and B (given by the caller, who
  // keeps the proxies), in a new joint proxy carrying the joint's revision. Refused (empty, with an
  // error line) when a proxy or its simulated body is missing, when both ends are one body, or
  // when the two bodies live in different worlds.
  std::shared_ptr<JointPhysicsProxy> createPhysicsProxy(BodyPhysicsProxy* pProxyA, BodyPhysicsProxy* pProxyB);
  // Before each physics step of the joint's world: the latched commands drive the constraint.
  virtual void setMotorState(JointPhysicsProxy*) {}
  // After each physics step: the measured motion of the joint.
  virtual void updateAngle(JointPhysicsProxy*) {}
  // Once per game tick: the commands take effect for the steps up to the next tick.
  virtual void storePreviousState() {}
  // Once per drawn frame (fDt seconds): what the joint shows and sounds like, measured on the drawn
  // poses of its two bodies' proxies and the constraint's simulated bodies.
  virtual void frameUpdate(float fDt, const JointPhysicsProxy* pProxy, const BodyPhysicsProxy* pProxyA,
                           const BodyPhysicsProxy* pProxyB) {
    (void)fDt, (void)pProxy, (void)pProxyA, (void)pProxyB;
  }
  // The effect a spring or piston plays while it moves (see createEffect); empty for the other
  // kinds, while no effect manager runs, and until the joint has a body.
  std::shared_ptr<Effect> m_pEffect;
  // The constraint must be rebuilt (a spring's or piston's length or stiffness changed).
  virtual bool needsPhysicsRebuild() const { return false; }
  // The piece the joint adds to body A's hittable joint shapes, and its frame in that body: a
  // bearing's disc, a spring's or piston's box; none for the generic joint.
  virtual bool hasBodyJointShape() const { return true; }
  std::shared_ptr<btCollisionShape> createCollisionShape(btTransform& outTransform) const;
  // The client's own hittable copy of the joint, placed at the drawn poses: which kinds have one
  // (a bearing only while its far end is free), which get a fresh shape whenever they change (their piece
  // stretches), and how many cell-long segments the piece reaches out from end A.
  virtual bool hasOwnCollisionObject() const { return false; }
  virtual bool rebuildsCollisionShape() const { return false; }
  virtual int32_t getSegmentCount() const { return 0; }

protected:
  // Destroys the current effect and makes the named one in the world of end A's body (through the
  // effect manager, not hosted: the joint places it each frame). A joint without a body yet makes
  // it on its first frame with one; an empty name leaves the joint without an effect.
  void replaceEffect(const std::string& sName);
  // Called once per frame before the kind measures: the effect a body-less joint still owes.
  void makePendingEffect();
  std::string m_sEffectName;
  bool m_bEffectPending = false;

  // The kind's constraint between the two rigid bodies at the frames in their centre-of-mass
  // frames; null when refused.
  virtual btTypedConstraint* buildConstraint(btRigidBody&, btRigidBody&, const btTransform&,
                                             const btTransform&, const BodyPhysicsProxy&,
                                             const BodyPhysicsProxy&) {
    return nullptr;
  }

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
  // A bearing's marker is blue, lighter when picked or hovered.
  uint32_t getColorNormal() const override { return 0xFFFF7F00u; }
  uint32_t getColorHighlight() const override { return 0xFFFF9430u; }
  JointType getJointType() const override { return JointType_Rotational; }
  bool hasOwnCollisionObject() const override { return !isComplete(); }
  bool getLocalTransform(btTransform& out) const override {
    out = getLocalTransformA();
    return true;
  }
  // A bearing without a controller is free: its motor state goes back to rest at once.
  void setConnectedController(const std::shared_ptr<NetObj>& pController) override {
    Joint::setConnectedController(pController);
    m_bHasController = pController != nullptr;
    if (!pController) m_motor = m_appliedMotor = MotorState{};
  }
  // The hinge motor: free without a controller; with one, the latched velocity (or, in angle mode,
  // the velocity that reaches the target within a tick the short way round, at most the commanded
  // speed) with the latched impulse, waking both bodies when it does something.
  void setMotorState(JointPhysicsProxy* pProxy) override;
  // Angle, speed (unwrapped across the +-pi seam) and impulse of the last step, once per motor step.
  void updateAngle(JointPhysicsProxy* pProxy) override;
  // The hinge angle now; 0 without a proxy.
  static float getAngle(const JointPhysicsProxy* pProxy);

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
  void setMotorVelocity(double dVelocity, float fMaxImpulse) {
    const bool bFinite = std::isfinite(dVelocity) && std::isfinite(fMaxImpulse);
    m_motor.dTargetVelocity = bFinite ? dVelocity : 0.0;
    m_motor.fMaxImpulse = bFinite ? std::max(fMaxImpulse, 0.0f) : 0.0f;
    m_motor.bAngleMode = false;
  }
  void setMotorAngle(double dAngle, double dVelocity, float fMaxImpulse);
  void storePreviousState() override {
    m_dPreviousAngle = m_dAngle;
    m_fPreviousAngularVelocity = m_fAngularVelocity;
    m_fPreviousAppliedImpulse = m_fAppliedImpulse;
    m_appliedMotor = m_motor;
  }
  const MotorState& getMotorState() const { return m_motor; }
  const MotorState& getAppliedMotorState() const { return m_appliedMotor; }
  MotorState m_motor;
  MotorState m_appliedMotor;
  // The hinge angle (radians, -pi..pi), its speed over the last step and the constraint's impulse;
  // 0 without physics. The previous copies are those of the last tick.
  double m_dAngle = 0.0;
  float m_fAngularVelocity = 0.0f;
  float m_fAppliedImpulse = 0.0f;
  double m_dPreviousAngle = 0.0;
  float m_fPreviousAngularVelocity = 0.0f;
  float m_fPreviousAppliedImpulse = 0.0f;
  bool m_bAnglePending = true;
  bool m_bHasController = false;

protected:
  btTypedConstraint* buildConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                     const btTransform& frameB, const BodyPhysicsProxy&,
                                     const BodyPhysicsProxy&) override;
};

class SpringJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 4; }
  JointType getJointType() const override { return JointType_Spring; }
  // End A's frame moved out to the middle of the relaxed spring.
  bool getLocalTransform(btTransform& out) const override;
  bool isStretchable() const override { return true; }
  int32_t getLengthInCells() const override { return int32_t(m_uSpringLength); }
  bool hasOwnCollisionObject() const override { return true; }
  bool needsPhysicsRebuild() const override { return m_bNeedsRebuild; }
  // (length + 1) cells in metres: where the spring rests.
  float getRestLength() const { return float(m_uSpringLength + 1) * 0.25f; }
  // A spring controller's settings; a value that is not finite or negative is refused.
  void setStiffness(float fStiffness);
  void setSpringLength(uint32_t uLength);
  // The effect the joint plays while it moves (its controller's definition or level names it).
  void createEffect(const std::string& sName) { replaceEffect(sName); }
  const std::string& getEffectName() const { return m_sEffectName; }
  // How far the spring is pressed together (0 relaxed to its full length, 1 at its shortest) and how
  // fast that changes (per second), measured on the drawn poses; the effect plays while it moves.
  void frameUpdate(float fDt, const JointPhysicsProxy* pProxy, const BodyPhysicsProxy* pProxyA,
                   const BodyPhysicsProxy* pProxyB) override;
  // What drawing animates the spring by: the compression, but 0 for a joint missing an end or
  // one whose end A stands on a lift.
  float getCompression() const;
  float m_fCompression = 0.0f;
  float m_fCompressionRate = 0.0f;
  // Relaxed length in cells.
  uint32_t m_uSpringLength = 1;
  float m_fStiffness = 0.0f;
  bool m_bNeedsRebuild = false;

protected:
  btTypedConstraint* buildConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                     const btTransform& frameB, const BodyPhysicsProxy&,
                                     const BodyPhysicsProxy&) override;
};

class PistonJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 28; }
  JointType getJointType() const override { return JointType_Piston; }
  bool hasOwnCollisionObject() const override { return true; }
  bool rebuildsCollisionShape() const override { return true; }
  int32_t getSegmentCount() const override { return 1; }
  bool getLocalTransform(btTransform& out) const override {
    out = getLocalTransformA();
    return true;
  }
  bool isStretchable() const override { return true; }
  int32_t getLengthInCells() const override { return 1; }
  bool needsPhysicsRebuild() const override { return m_bNeedsRebuild; }
  // The slider motor towards the latched target length at the latched speed and force; the measured
  // length in cells is stored as the current length.
  void setMotorState(JointPhysicsProxy* pProxy) override;
  void storePreviousState() override {
    m_active = Block{m_fForce, m_fTargetLength, m_fSpeed, m_fCurrentLength};
  }
  // Distance between the centres of the two end cells along end A's main axis (metres), with the
  // simulated bodies' poses; 0 without a constraint.
  static float measureLength(const JointPhysicsProxy& proxy);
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
    m_bNeedsRebuild = true;
    setChanged();
  }
  uint32_t getLength() const { return m_uLength; }
  void setTargetLength(float fTarget);
  void setSpeed(float fSpeed);
  void setForce(float fForce);
  // The effect the joint plays while it travels (its controller's definition or level names it).
  void createEffect(const std::string& sName) { replaceEffect(sName); }
  const std::string& getEffectName() const { return m_sEffectName; }
  float getTargetLength() const { return m_fTargetLength; }
  float getSpeed() const { return m_fSpeed; }
  float getForce() const { return m_fForce; }
  // The extension in cells at the last stored state.
  float getCurrentLength() const { return m_fCurrentLength; }
  // How far the piston is out (0 retracted, 1 at its full length) and how fast that changes (per
  // second), measured on the drawn poses; the effect plays while it travels toward its target.
  void frameUpdate(float fDt, const JointPhysicsProxy* pProxy, const BodyPhysicsProxy* pProxyA,
                   const BodyPhysicsProxy* pProxyB) override;
  // The extension the same way: 0 without both ends or with end A on a lift.
  float getExtension() const;
  float m_fExtension = 0.0f;
  float m_fExtensionRate = 0.0f;
  uint32_t m_uLength = 1;
  float m_fTargetLength = 1.0f;
  float m_fSpeed = 1.0f;
  float m_fForce = 100000.0f;
  float m_fCurrentLength = 1.0f;
  // The commands latched by storePreviousState, which the physics steps use.
  struct Block {
    float fForce = 100000.0f;
    float fTargetLength = 1.0f;
    float fSpeed = 1.0f;
    float fCurrentLength = 1.0f;
  };
  Block m_active;
  bool m_bNeedsRebuild = false;

protected:
  btTypedConstraint* buildConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                     const btTransform& frameB, const BodyPhysicsProxy& proxyA,
                                     const BodyPhysicsProxy& proxyB) override;
};

// Turns on three axes within the limits of its part's script data ("x", "y", "z": "min", "max" in
// degrees, "motor", "maxForce"; "offset"); free on every axis with no script data.
class GenericRotationalJoint : public Joint {
public:
  using Joint::Joint;
  uint8_t getSubType() const override { return 41; }
  JointType getJointType() const override { return JointType_GenericRotational; }
  bool hasBodyJointShape() const override { return false; }
  // Wakes body B once when asked, then sets the three axis motors' target velocities.
  void setMotorState(JointPhysicsProxy* pProxy) override;
  // Target velocities (rad/s); a value that is not finite is refused.
  void setTargetVelocities(float fX, float fY, float fZ);
  std::array<float, 3> m_arrTargetVelocity{0.0f, 0.0f, 0.0f};
  bool m_bWake = false;

protected:
  btTypedConstraint* buildConstraint(btRigidBody& a, btRigidBody& b, const btTransform& frameA,
                                     const btTransform& frameB, const BodyPhysicsProxy&,
                                     const BodyPhysicsProxy&) override;
};
