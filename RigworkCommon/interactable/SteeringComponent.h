#pragma once
// The steering of a driver's seat (or a scripted part): the driver's four direction keys become a
// drive input, a steer input and, each physics step, a target angle and a motor command for every
// steered bearing. The host takes the driver's keys as the flags in force and sends them with every
// tick; clients take the flags of the tick they simulate from the last ten received.
//
// Threads: the physics step walks only a list of its own (the joints with their applied settings,
// reversed flags and target angles) that frameUpdate rebuilds while no task runs, and reads the
// applied flags and inputs frameUpdate copied; links, records and settings change the entry map
// alone, so a connect request handled while the physics task runs never touches what it walks.
// The wheel angle belongs to the physics step; the frame, drawn while that step runs, reads only
// the copy frameUpdate publishes (getPublishedWheelAngle).
#include "core/math/Vec3.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

class BitStream;
class Joint;
class SkeletonResource;
class RotationalJoint;

namespace Json {
class Value;
}

namespace SteeringFlag {
enum : uint8_t { Left = 1, Right = 2, Forward = 4, Backward = 8 };
}

struct SteeringJointSettings {
  float fLeftAngleSpeed = 4.244132f;
  float fRightAngleSpeed = 4.244132f;
  float fLeftAngleLimit = 27.0f;
  float fRightAngleLimit = 27.0f;
  bool bUnlocked = true;
  // What a host takes from a client or a blueprint: finite values within these bounds.
  static constexpr float kMaxAngleSpeed = 100.0f;
  static constexpr float kMaxAngleLimit = 360.0f;
  static float boundSpeed(float f, float fKeep);
  static float boundLimit(float f, float fKeep);
};

struct SteeringJointEntry {
  std::shared_ptr<RotationalJoint> pJoint;
  SteeringJointSettings pending;
  SteeringJointSettings applied;
  double dTargetAngle = 0.0;
  bool bReversed = false;
  bool bAppliedReversed = false;
  uint8_t uChangeMask = 0;
  // The target angle came from a record: the physics step takes it at the next frame.
  bool bTargetFromRecord = false;
};

class SteeringInputHistory {
public:
  static constexpr uint32_t kSize = 10;
  void write(uint32_t uTick, uint8_t uFlags);
  // The flags of tick T: the newest entry at or before T, else the oldest; false when empty.
  bool find(uint32_t uTick, uint8_t& uFlags) const;
  uint32_t getCount() const { return m_uCount; }

private:
  uint32_t m_arrTicks[kSize] = {};
  uint8_t m_arrFlags[kSize] = {};
  uint32_t m_uCount = 0;
  uint32_t m_uNext = 0;
};

class SteeringComponent {
public:
  // "steerAngle" in degrees (45 when missing).
  bool readDefinition(const Json::Value& definition);
  // Every peer, from the creation manager's tick: a client takes the flags of the tick it
  // simulates; the inputs follow the flags.
  void updateTick(uint32_t uTick);
  // Physics step of the body's world.
  void prePhysicsTick();
  // End of a tick (no physics step runs): the physics list is rebuilt and the applied copies
  // taken for the steps up to the next tick, so that the steering acts tick by tick however the
  // ticks fall into frames.
  void handOver();
  // Tasks joined: the wheel angle the physics steps left is published for the frame.
  void frameUpdate() { m_fPublishedWheelAngle = m_fWheelAngle; }
  // The wheel angle as of the last frameUpdate: the one the frame may read while the physics task
  // steps m_fWheelAngle.
  float getPublishedWheelAngle() const { return m_fPublishedWheelAngle; }
  // The wheel's pivot and axis from the bones "j_root" and "j_ratt" of the part's skeleton (cells
  // become metres): a skeleton read from a mesh file gives the pivot from the root bone and the
  // axis towards the other one; otherwise both come from the other bone placed by its parents,
  // the axis its -Z. False, nothing changed, when either bone is missing (or the axis has no
  // length).
  bool setWheelReference(const SkeletonResource& skeleton);
  // A bearing gets an entry (an existing one stays); any other joint is refused.
  bool addJoint(const std::shared_ptr<Joint>& pJoint);
  void removeJoint(uint32_t uJointId);
  void clearJoints() { m_mapJoints.clear(); }
  bool toggleJointReversed(uint32_t uJointId);
  bool isJointReversed(uint32_t uJointId) const;
  // Eight bits of flags (0 when fewer remain) for that tick.
  void readTickData(uint32_t uTick, BitStream& stream);
  // The joint record of the owner's state: reversed, target angle, then with settings the applied
  // values. Reading replaces the entry of a known bearing and passes over any other.
  void writeJointState(uint32_t uJointId, BitStream& stream, bool bWithSettings) const;
  void readJointState(uint32_t uJointId, BitStream& stream, bool bWithSettings);
  // The steering part of the settings message: the header byte (keys, 0x40 joint settings follow,
  // 0x80 a seat request follows), then the joint settings.
  void writeSettings(BitStream& stream, bool bHasSeatRequest) const;
  // Host: false for a record cut short (nothing changed). The flags in force are the keys only
  // when bTakeFlags (the sender drives); joint values are bounded before they are applied.
  bool readSettings(BitStream& stream, bool bTakeFlags, bool& bSeatRequest);
  bool hasSettingsChanged() const { return m_uInputFlags != m_uSentInputFlags || m_bJointSettingsChanged; }
  void clearSettingsChanged();
  // Script side (client): a pending value and its change bit; false without an entry.
  bool setJointLeftAngleSpeed(uint32_t uJointId, float f);
  bool setJointRightAngleSpeed(uint32_t uJointId, float f);
  bool setJointLeftAngleLimit(uint32_t uJointId, float f);
  bool setJointRightAngleLimit(uint32_t uJointId, float f);
  bool setJointUnlocked(uint32_t uJointId, bool b);
  void writeJson(Json::Value& array) const;
  // Blueprint joint settings by the import's joint ids; stops at the first bad element.
  void readJson(const Json::Value& array, const std::map<int32_t, std::shared_ptr<Joint>>& mapIdToJoint);

  std::map<uint32_t, SteeringJointEntry> m_mapJoints;
  SteeringInputHistory m_inputHistory;
  float m_fDrivePower = 0.0f;
  float m_fSteerInput = 0.0f;
  uint8_t m_uSteeringFlags = 0;
  uint8_t m_uInputFlags = 0;
  uint8_t m_uSentInputFlags = 0;
  float m_fWheelAngle = 0.0f;
  float m_fSteerAngle = 0.7853982f;
  // Where the wheel turns in the part's frame (metres) and about which unit axis, from the
  // skeleton of the part's model (setWheelReference); zero while unknown.
  Vec3 m_vWheelPivot{0.0f};
  Vec3 m_vWheelAxis{0.0f};
  bool m_bJointSettingsChanged = false;

  struct PhysicsJoint {
    std::shared_ptr<RotationalJoint> pJoint;
    uint32_t uJointId = 0;
    SteeringJointSettings applied;
    bool bAppliedReversed = false;
    double dTargetAngle = 0.0;
  };
  const std::vector<PhysicsJoint>& getPhysicsJoints() const { return m_vecPhysicsJoints; }

private:
  bool setPending(uint32_t uJointId, uint8_t uBit, float f, bool b);
  std::vector<PhysicsJoint> m_vecPhysicsJoints;
  uint8_t m_uAppliedFlags = 0;
  float m_fAppliedSteerInput = 0.0f;
  float m_fPublishedWheelAngle = 0.0f;
};
