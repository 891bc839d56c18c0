/*
 * Turns direction flags into motor commands for steered bearings and into the angle of a steering
 * wheel. Flags arrive through readSettings on the host, or through readTickData and the input
 * history on a client, and updateTick turns them into steer and drive inputs. handOver then copies
 * flags, steer input and joint settings into a separate list, which prePhysicsTick walks to move
 * target angles and drive the motors. The angles reached there return to the entry map at the next
 * handOver, so the two must not run at the same time. Script changes wait as pending values until
 * writeSettings sends them.
 */
#include "interactable/SteeringComponent.h"

#include "Resources/SkeletonResource.h"
#include "body/Joint.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "interactable/ControllerFrame.h"
#include "interactable/PartJson.h"
#include "network/TickLag.h"

#include <glm/gtc/quaternion.hpp>
#include <json/value.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr double kPi = 3.141592653589793;
constexpr float kDegToRad = 0.017453292f;
} // namespace

float SteeringJointSettings::boundSpeed(float f, float fKeep) {
  // The finite test comes first because std::clamp hands a NaN back unchanged. A speed of -3
  // becomes 0, 250 becomes 100, and NaN gives fKeep.
  return std::isfinite(f) ? std::clamp(f, 0.0f, kMaxAngleSpeed) : fKeep;
}
float SteeringJointSettings::boundLimit(float f, float fKeep) {
  return std::isfinite(f) ? std::clamp(f, 0.0f, kMaxAngleLimit) : fKeep;
}

void SteeringInputHistory::write(uint32_t uTick, uint8_t uFlags) {
  m_arrTicks[m_uNext] = uTick;
  m_arrFlags[m_uNext] = uFlags;
  // m_uNext is the slot written next. Once ten entries are held it points at the oldest one, which
  // the next write replaces.
  m_uNext = (m_uNext + 1) % kSize;
  m_uCount = std::min(m_uCount + 1, kSize);
}

// Walks back from the newest entry and relies on ticks having been written in rising order. With
// ticks 100, 101 and 103 held, asking for 102 gives the flags of 101, and asking for 99 gives
// those of 100.
bool SteeringInputHistory::find(uint32_t uTick, uint8_t& uFlags) const {
  if (m_uCount == 0) return false;
  // Adding kSize - 1 steps back one slot without going below zero in unsigned arithmetic: from
  // slot 0 it gives (0 + 9) % 10 = 9.
  uint32_t uIndex = (m_uNext + kSize - 1) % kSize;
  for (uint32_t i = 0; i < m_uCount; ++i) {
    if (m_arrTicks[uIndex] <= uTick) {
      uFlags = m_arrFlags[uIndex];
      return true;
    }
    // The index does not move past the last entry, so after the loop it still names the oldest one
    // for the fallback below.
    if (i + 1 < m_uCount) uIndex = (uIndex + kSize - 1) % kSize;
  }
  uFlags = m_arrFlags[uIndex];
  return true;
}

bool SteeringComponent::readDefinition(const Json::Value& definition) {
  float fDegrees = PartJson::readFloat(definition, "steerAngle", 45.0f);
  if (!std::isfinite(fDegrees)) fDegrees = 45.0f;
  m_fSteerAngle = fDegrees * kDegToRad;
  return true;
}

void SteeringComponent::updateTick(uint32_t) {
  // The host keeps the flags that readSettings stored, and a client with an empty history keeps
  // its last ones.
  if (!SharedCore::isServer() && m_inputHistory.getCount() > 0) {
    const int32_t iOffset = g_rigworkTickLag ? g_rigworkTickLag->m_iTickOffset : 0;
    uint8_t uFlags = m_uSteeringFlags;
    // The sum is formed in 64 bits so that a negative offset subtracts properly: tick 500 with an
    // offset of -3 looks up 497.
    if (m_inputHistory.find(uint32_t(int64_t(ControllerFrame::getGameTick()) + iOffset), uFlags))
      m_uSteeringFlags = uFlags;
  }
  // Opposite keys held together cancel out to 0.
  m_fSteerInput = ((m_uSteeringFlags & SteeringFlag::Right) ? 1.0f : 0.0f) +
                  ((m_uSteeringFlags & SteeringFlag::Left) ? -1.0f : 0.0f);
  m_fDrivePower = ((m_uSteeringFlags & SteeringFlag::Forward) ? 1.0f : 0.0f) +
                  ((m_uSteeringFlags & SteeringFlag::Backward) ? -1.0f : 0.0f);
}

// Works only on what handOver copied, never on the entry map. The wheel and each bearing approach
// their goals in bounded steps, and the motor then chases the bearing's target.
void SteeringComponent::prePhysicsTick() {
  const float fGoal = m_fSteerAngle * m_fAppliedSteerInput;
  // The wheel covers about a tenth of its full angle per step, so it goes from centre to full lock
  // in ten steps, the last one cut short by the min or max below.
  const float fStep = m_fSteerAngle * 0.1061025f;
  if (fGoal > m_fWheelAngle)
    m_fWheelAngle = std::min(m_fWheelAngle + fStep, fGoal);
  else if (fGoal < m_fWheelAngle)
    m_fWheelAngle = std::max(m_fWheelAngle - fStep, fGoal);
  const uint8_t uSides = m_uAppliedFlags & (SteeringFlag::Left | SteeringFlag::Right);
  for (PhysicsJoint& joint : m_vecPhysicsJoints) {
    // With no side key held, a locked joint keeps its target while an unlocked one runs back to 0.
    // Left and Right together pass this test with an input of 0, so they centre a locked joint
    // too.
    if (uSides != 0 || joint.applied.bUnlocked) {
      const double dir = joint.bAppliedReversed ? 1.0 : -1.0;
      double e = joint.dTargetAngle;
      const double f = double(m_fAppliedSteerInput) * dir;
      // The side is picked by where the target stands now, and by the input only at exactly 0. A
      // joint turned left while Right is pressed therefore uses its left speed and limit until it
      // reaches or crosses the centre.
      const bool bNegative = e < 0.0 || (e == 0.0 && f < 0.0);
      const bool bRight = bNegative != joint.bAppliedReversed;
      const float v = bRight ? joint.applied.fRightAngleSpeed : joint.applied.fLeftAngleSpeed;
      const float r = (bRight ? joint.applied.fRightAngleLimit : joint.applied.fLeftAngleLimit) * kDegToRad;
      // The goal is capped at half a turn: a limit of 360 degrees still gives a target of at most
      // pi.
      const double G = std::min(double(r), kPi) * f;
      // The step scales with the limit. The default speed of 4.244132 and limit of 27 degrees
      // (0.4712 rad) give about 0.05 rad per step, so full lock takes ten steps.
      const double d = double(v) * 0.025 * double(r);
      if (e > G) {
        e -= d;
        if (e < G) e = G;
      } else {
        e += d;
        if (e > G) e = G;
      }
      joint.dTargetAngle = e;
    }
    if (!joint.pJoint) continue;
    const float a = float(joint.pJoint->m_dAngle);
    // The velocity is proportional to the remaining error: a joint 0.05 rad short of its target is
    // asked for 2.0.
    joint.pJoint->setMotorVelocity(double((float(joint.dTargetAngle) - a) * 40.0f), 9000.0f);
    // This step's solver uses it at once.
    joint.pJoint->m_appliedMotor = joint.pJoint->getMotorState();
  }
}

void SteeringComponent::handOver() {
  // The angles reached by the physics steps must be saved before the list is cleared, or each
  // rebuild would throw the joints back to older targets. An entry just filled from a record keeps
  // the record's target instead.
  for (const PhysicsJoint& joint : m_vecPhysicsJoints) {
    auto it = m_mapJoints.find(joint.uJointId);
    if (it != m_mapJoints.end() && !it->second.bTargetFromRecord)
      it->second.dTargetAngle = joint.dTargetAngle;
  }
  m_vecPhysicsJoints.clear();
  m_vecPhysicsJoints.reserve(m_mapJoints.size());
  for (auto& [uJointId, entry] : m_mapJoints) {
    // A reversal made by toggleJointReversed reaches the physics step only here.
    entry.bAppliedReversed = entry.bReversed;
    entry.bTargetFromRecord = false;
    m_vecPhysicsJoints.push_back(
        {entry.pJoint, uJointId, entry.applied, entry.bAppliedReversed, entry.dTargetAngle});
  }
  m_uAppliedFlags = m_uSteeringFlags;
  m_fAppliedSteerInput = m_fSteerInput;
}

bool SteeringComponent::addJoint(const std::shared_ptr<Joint>& pJoint) {
  auto pBearing = std::dynamic_pointer_cast<RotationalJoint>(pJoint);
  if (!pBearing) {
    RW_ASSERT_TEXT("false && \"Attempt to add non rotation joint to steering component\"");
    return false;
  }
  // try_emplace leaves an existing entry whole, so adding a bearing twice keeps its settings,
  // direction and target.
  auto [it, bNew] = m_mapJoints.try_emplace(pBearing->getId());
  if (bNew) it->second.pJoint = pBearing;
  return true;
}

// The physics list holds its own shared pointer, so the joint stays alive there until the next
// handOver drops it.
void SteeringComponent::removeJoint(uint32_t uJointId) { m_mapJoints.erase(uJointId); }

bool SteeringComponent::toggleJointReversed(uint32_t uJointId) {
  auto it = m_mapJoints.find(uJointId);
  if (it == m_mapJoints.end()) return false;
  it->second.bReversed = !it->second.bReversed;
  return true;
}

bool SteeringComponent::isJointReversed(uint32_t uJointId) const {
  auto it = m_mapJoints.find(uJointId);
  return it != m_mapJoints.end() && it->second.bReversed;
}

void SteeringComponent::readTickData(uint32_t uTick, BitStream& stream) {
  uint8_t uFlags = 0;
  if (!stream.Read(uFlags)) uFlags = 0;
  // An unreadable byte is still stored as "no keys" for its tick, so find does not carry older
  // keys over to it.
  m_inputHistory.write(uTick, uFlags);
}

void SteeringComponent::writeJointState(uint32_t uJointId, BitStream& stream, bool bWithSettings) const {
  auto it = m_mapJoints.find(uJointId);
  // An unknown id writes a default record of the same layout, which keeps the reader aligned with
  // the stream.
  const SteeringJointEntry entry = it != m_mapJoints.end() ? it->second : SteeringJointEntry();
  stream.WriteBool(entry.bReversed);
  stream.Write(entry.dTargetAngle);
  if (!bWithSettings) return;
  stream.Write(entry.applied.fLeftAngleSpeed);
  stream.Write(entry.applied.fRightAngleSpeed);
  stream.Write(entry.applied.fLeftAngleLimit);
  stream.Write(entry.applied.fRightAngleLimit);
  stream.WriteBool(entry.applied.bUnlocked);
}

void SteeringComponent::readJointState(uint32_t uJointId, BitStream& stream, bool bWithSettings) {
  SteeringJointEntry read;
  stream.ReadBit(read.bReversed);
  read.bAppliedReversed = read.bReversed;
  double dTarget = 0.0;
  stream.Read(dTarget);
  // A target that is not a finite angle would reach the motor: it counts as centre.
  read.dTargetAngle = std::isfinite(dTarget) ? std::clamp(dTarget, -kPi, kPi) : 0.0;
  if (bWithSettings) {
    SteeringJointSettings s;
    stream.Read(s.fLeftAngleSpeed);
    stream.Read(s.fRightAngleSpeed);
    stream.Read(s.fLeftAngleLimit);
    stream.Read(s.fRightAngleLimit);
    stream.ReadBit(s.bUnlocked);
    // A value that is not finite falls back to the default setting, not to the one the entry held
    // before.
    const SteeringJointSettings d;
    read.applied.fLeftAngleSpeed = SteeringJointSettings::boundSpeed(s.fLeftAngleSpeed, d.fLeftAngleSpeed);
    read.applied.fRightAngleSpeed = SteeringJointSettings::boundSpeed(s.fRightAngleSpeed, d.fRightAngleSpeed);
    read.applied.fLeftAngleLimit = SteeringJointSettings::boundLimit(s.fLeftAngleLimit, d.fLeftAngleLimit);
    read.applied.fRightAngleLimit = SteeringJointSettings::boundLimit(s.fRightAngleLimit, d.fRightAngleLimit);
    read.applied.bUnlocked = s.bUnlocked;
  }
  // The lookup comes after all reads, so the record of an unknown bearing is still consumed and
  // the next one starts at the right bit.
  auto it = m_mapJoints.find(uJointId);
  if (it == m_mapJoints.end()) return;
  read.pJoint = it->second.pJoint;
  // Without this mark the next handOver would overwrite the record's target with the one from the
  // physics list.
  read.bTargetFromRecord = true;
  it->second = read;
}

void SteeringComponent::writeSettings(BitStream& stream, bool bHasSeatRequest) const {
  // Right and Forward give 0x06; with a seat request and changed joint settings the byte becomes
  // 0xC6.
  stream.Write(
      uint8_t((m_uInputFlags & 0x0F) | (bHasSeatRequest ? 0x80 : 0) | (m_bJointSettingsChanged ? 0x40 : 0)));
  if (!m_bJointSettingsChanged) return;
  // The count travels in one byte, so at most 255 entries are written, in order of joint id.
  const uint8_t uCount = uint8_t(std::min<size_t>(m_mapJoints.size(), 0xFF));
  stream.Write(uCount);
  uint32_t uWritten = 0;
  for (const auto& [uJointId, entry] : m_mapJoints) {
    if (uWritten++ == uCount) break;
    stream.Write(uJointId);
    // The mask tells the reader which values follow: 5 means left speed and left limit only.
    // Entries without changes are sent with a mask of 0. Bits and order must match readSettings.
    stream.Write(entry.uChangeMask);
    if (entry.uChangeMask & 1) stream.Write(entry.pending.fLeftAngleSpeed);
    if (entry.uChangeMask & 2) stream.Write(entry.pending.fRightAngleSpeed);
    if (entry.uChangeMask & 4) stream.Write(entry.pending.fLeftAngleLimit);
    if (entry.uChangeMask & 8) stream.Write(entry.pending.fRightAngleLimit);
    if (entry.uChangeMask & 16) stream.WriteBool(entry.pending.bUnlocked);
  }
}

bool SteeringComponent::readSettings(BitStream& stream, bool bTakeFlags, bool& bSeatRequest) {
  uint8_t uHeader = 0;
  if (!stream.Read(uHeader)) return false;
  // Read whole before anything is applied.
  struct Received {
    uint32_t uJointId = 0;
    uint8_t uMask = 0;
    SteeringJointSettings values;
  };
  std::vector<Received> vecReceived;
  if (uHeader & 0x40) {
    uint8_t uEntries = 0;
    if (!stream.Read(uEntries)) return false;
    vecReceived.resize(uEntries);
    for (Received& r : vecReceived) {
      if (!stream.Read(r.uJointId) || !stream.Read(r.uMask)) return false;
      if ((r.uMask & 1) && !stream.Read(r.values.fLeftAngleSpeed)) return false;
      if ((r.uMask & 2) && !stream.Read(r.values.fRightAngleSpeed)) return false;
      if ((r.uMask & 4) && !stream.Read(r.values.fLeftAngleLimit)) return false;
      if ((r.uMask & 8) && !stream.Read(r.values.fRightAngleLimit)) return false;
      if ((r.uMask & 16) && !stream.ReadBit(r.values.bUnlocked)) return false;
    }
  }
  // Set only once the whole message has been read, so a record cut short leaves the caller's value
  // untouched.
  bSeatRequest = (uHeader & 0x80) != 0;
  // A sender who does not drive can still ask for a seat, but its keys and joint values are
  // dropped.
  if (!bTakeFlags) return true;
  m_uSteeringFlags = uHeader & 0x0F;
  for (const Received& r : vecReceived) {
    auto it = m_mapJoints.find(r.uJointId);
    if (it == m_mapJoints.end()) continue;
    // The current value serves as the fallback below, so a number that is not finite changes
    // nothing.
    SteeringJointSettings& a = it->second.applied;
    if (r.uMask & 1)
      a.fLeftAngleSpeed = SteeringJointSettings::boundSpeed(r.values.fLeftAngleSpeed, a.fLeftAngleSpeed);
    if (r.uMask & 2)
      a.fRightAngleSpeed = SteeringJointSettings::boundSpeed(r.values.fRightAngleSpeed, a.fRightAngleSpeed);
    if (r.uMask & 4)
      a.fLeftAngleLimit = SteeringJointSettings::boundLimit(r.values.fLeftAngleLimit, a.fLeftAngleLimit);
    if (r.uMask & 8)
      a.fRightAngleLimit = SteeringJointSettings::boundLimit(r.values.fRightAngleLimit, a.fRightAngleLimit);
    if (r.uMask & 16) a.bUnlocked = r.values.bUnlocked;
  }
  return true;
}

void SteeringComponent::clearSettingsChanged() {
  // Remembering the keys sent makes hasSettingsChanged report them again only once they differ.
  m_uSentInputFlags = m_uInputFlags;
  if (!m_bJointSettingsChanged) return;
  m_bJointSettingsChanged = false;
  for (auto& [uJointId, entry] : m_mapJoints)
    entry.uChangeMask = 0;
}

// Stores the value unbounded in pending and leaves applied alone, so a script's change does not
// steer this peer's joint by itself; readSettings does the bounding on receipt. uBit picks the
// field, and only bUnlocked uses b.
bool SteeringComponent::setPending(uint32_t uJointId, uint8_t uBit, float f, bool b) {
  m_bJointSettingsChanged = true;
  auto it = m_mapJoints.find(uJointId);
  if (it == m_mapJoints.end()) return false;
  SteeringJointSettings& p = it->second.pending;
  switch (uBit) {
  case 1:
    p.fLeftAngleSpeed = f;
    break;
  case 2:
    p.fRightAngleSpeed = f;
    break;
  case 4:
    p.fLeftAngleLimit = f;
    break;
  case 8:
    p.fRightAngleLimit = f;
    break;
  default:
    p.bUnlocked = b;
    break;
  }
  it->second.uChangeMask |= uBit;
  return true;
}

bool SteeringComponent::setJointLeftAngleSpeed(uint32_t uJointId, float f) {
  return setPending(uJointId, 1, f, false);
}
bool SteeringComponent::setJointRightAngleSpeed(uint32_t uJointId, float f) {
  return setPending(uJointId, 2, f, false);
}
bool SteeringComponent::setJointLeftAngleLimit(uint32_t uJointId, float f) {
  return setPending(uJointId, 4, f, false);
}
bool SteeringComponent::setJointRightAngleLimit(uint32_t uJointId, float f) {
  return setPending(uJointId, 8, f, false);
}
bool SteeringComponent::setJointUnlocked(uint32_t uJointId, bool b) {
  return setPending(uJointId, 16, 0.0f, b);
}

// Only applied values are written; pending ones, the direction and the target angle are not.
void SteeringComponent::writeJson(Json::Value& array) const {
  Json::ArrayIndex i = 0;
  for (const auto& [uJointId, entry] : m_mapJoints) {
    Json::Value& element = array[i++];
    element["id"] = uJointId;
    element["leftAngleSpeed"] = entry.applied.fLeftAngleSpeed;
    element["rightAngleSpeed"] = entry.applied.fRightAngleSpeed;
    element["leftAngleLimit"] = entry.applied.fLeftAngleLimit;
    element["rightAngleLimit"] = entry.applied.fRightAngleLimit;
    element["unlocked"] = entry.applied.bUnlocked;
  }
}

// Needs the entries to exist already, so addJoint must have run for these bearings. Elements
// before a bad one stay applied.
void SteeringComponent::readJson(const Json::Value& array,
                                 const std::map<int32_t, std::shared_ptr<Joint>>& mapIdToJoint) {
  if (!array.isArray()) return;
  for (const Json::Value& element : array) {
    if (!element.isObject()) return;
    const double dId = element["id"].isNumeric() ? element["id"].asDouble() : -1.0;
    // Clamping before the cast keeps a huge number from overflowing the integer conversion; an id
    // that is missing or not numeric becomes -1 and is refused below.
    const int32_t iId = std::isfinite(dId) ? int32_t(std::clamp(dId, -2147483648.0, 2147483647.0)) : -1;
    auto itJoint = mapIdToJoint.find(iId);
    if (iId < 0 || itJoint == mapIdToJoint.end() || !itJoint->second) {
      RW_LOG_ERROR("Failed to deserialize json missing joint! id: ", iId);
      return;
    }
    if (!std::dynamic_pointer_cast<RotationalJoint>(itJoint->second)) {
      RW_LOG_ERROR("Attempt to add non rotation joint to steering component");
      return;
    }
    auto it = m_mapJoints.find(itJoint->second->getId());
    if (it == m_mapJoints.end()) {
      RW_LOG_ERROR("Missing settings for joint! ", itJoint->second->getId());
      return;
    }
    SteeringJointSettings& a = it->second.applied;
    // A missing number reads as 0, not as the default. A speed or limit of 0 makes the step in
    // prePhysicsTick 0, so the target stands still on that side.
    a.fLeftAngleSpeed =
        SteeringJointSettings::boundSpeed(PartJson::readFloat(element, "leftAngleSpeed", 0.0f), 0.0f);
    a.fRightAngleSpeed =
        SteeringJointSettings::boundSpeed(PartJson::readFloat(element, "rightAngleSpeed", 0.0f), 0.0f);
    a.fLeftAngleLimit =
        SteeringJointSettings::boundLimit(PartJson::readFloat(element, "leftAngleLimit", 0.0f), 0.0f);
    a.fRightAngleLimit =
        SteeringJointSettings::boundLimit(PartJson::readFloat(element, "rightAngleLimit", 0.0f), 0.0f);
    a.bUnlocked = element["unlocked"].isBool() && element["unlocked"].asBool();
  }
}

bool SteeringComponent::setWheelReference(const SkeletonResource& skeleton) {
  const SkeletonBone* pRoot = skeleton.findBone(SkeletonResource::hashName("j_root"));
  const SkeletonBone* pAttach = skeleton.findBone(SkeletonResource::hashName("j_ratt"));
  if (!pRoot || !pAttach) return false;
  Vec3 pivot, axis;
  if (!skeleton.m_pBones.empty() && skeleton.m_pBones.front().bFromMeshFile) {
    pivot = pRoot->translation * 0.25f;
    axis = pAttach->translation;
  } else {
    // The attachment bone placed by its parents, the nearest first.
    glm::quat rotation = pAttach->rotation;
    Vec3 position = pAttach->translation;
    for (const SkeletonBone* pParent = pAttach->pParent; pParent; pParent = pParent->pParent) {
      // Each parent rotates first and then shifts. A position of (1, 0, 0) under a parent turned
      // 90 degrees about Z and moved by (0, 0, 2) becomes (0, 1, 2), and without further parents
      // the pivot is (0, 0.25, 0.5).
      position = pParent->rotation * position + pParent->translation;
      rotation = pParent->rotation * rotation;
    }
    pivot = position * 0.25f;
    axis = rotation * Vec3(0.0f, 0.0f, -1.0f);
  }
  const float fLength = glm::length(axis);
  // The negated comparison also catches NaN. Both members are assigned only after this test, so a
  // failure keeps the previous reference.
  if (!(fLength > 0.0f) || !std::isfinite(fLength)) return false;
  m_vWheelPivot = pivot;
  m_vWheelAxis = axis / fLength;
  return true;
}
