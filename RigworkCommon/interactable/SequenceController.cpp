// Sequence playback: a sequence steps its bearings and pistons through up to eleven frames. The
// logic tick moves the playback time and computes targets; the physics step steers the bearings
// towards the targets of the previous frame, over a list of its own that is rebuilt only while no
// task runs, so links that change meanwhile (a connect request, a script) never touch what the
// physics step walks.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/net/SharedCore.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "interactable/PartControllers.h"
#include "interactable/PartJson.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>

namespace {
constexpr float kTwoPi = 6.2831855f;
constexpr double kPi = 3.141592653589793;
constexpr double kTickSeconds = 0.025;

// updatePistons casts to PistonController on the strength of this test, so a type accepted here
// must derive from that class.
bool isSequencedPiston(const ControllerBase& controller) {
  const int32_t iType = controller.getControllerType();
  return iType == ControllerType_Piston || iType == ControllerType_SurvivalPiston;
}
} // namespace

// A null definition is accepted and selects the default effect, as does an object whose "effect"
// is absent or not a string. Any other kind of value is refused before the current name is
// touched.
bool SequenceController::loadDefinition(const Json::Value& definition) {
  if (!definition.isNull() && !definition.isObject()) return false;
  m_strEffectName = definition.isObject() && definition["effect"].isString()
                        ? definition["effect"].asString()
                        : std::string("Controller - Default");
  return true;
}

// ---- links ----

void SequenceController::removeEntryIndex(int32_t iIndex) {
  // An entry still at -1 never held a window row, so its removal leaves no gap to close.
  if (iIndex < 0) return;
  // Joints and controllers share one numbering, so both maps must be walked. Removing index 2 from
  // 0 to 4 turns 3 and 4 into 2 and 3.
  for (auto& [uId, entry] : m_mapJointEntries)
    if (entry.iIndex > iIndex) --entry.iIndex;
  for (auto& [uId, entry] : m_mapControllerEntries)
    if (entry.iIndex > iIndex) --entry.iIndex;
}

bool SequenceController::addChild(const std::shared_ptr<ControllerBase>& pChild) {
  if (!pChild || !isSequencedPiston(*pChild)) return false;
  if (!ControllerBase::addChild(pChild)) return false;
  // The lookup creates the entry for a new link but keeps one that already exists, and the test
  // for -1 below then leaves its index alone.
  SequenceControllerEntry& entry = m_mapControllerEntries[pChild->getId()];
  // nextLinkIndex is the number of links minus one, so it has to be asked after the base class has
  // taken the link: with four links counted the new one gets index 3.
  if (SharedCore::isServer() && entry.iIndex == -1) entry.iIndex = nextLinkIndex();
  // The settings row starts as a copy of the entry, so a later edit to another row sends this one
  // unchanged.
  m_settings.mapPistonRows[int32_t(pChild->getId())] = getControllerSettingsRow(pChild->getId());
  refreshSequenceGrid();
  return true;
}

bool SequenceController::removeChild(const std::shared_ptr<ControllerBase>& pChild) {
  if (!ControllerBase::removeChild(pChild)) return false;
  auto it = m_mapControllerEntries.find(pChild->getId());
  if (it != m_mapControllerEntries.end()) {
    // The index is copied out because erasing the entry invalidates the iterator, and the
    // renumbering must run over the entries that remain.
    const int32_t iIndex = it->second.iIndex;
    m_mapControllerEntries.erase(it);
    if (SharedCore::isServer()) removeEntryIndex(iIndex);
  }
  m_settings.mapPistonRows.erase(int32_t(pChild->getId()));
  refreshSequenceGrid();
  return true;
}

bool SequenceController::addChildJoint(const std::shared_ptr<Joint>& pJoint) {
  if (!ControllerBase::addChildJoint(pJoint)) return false;
  SequenceJointEntry& entry = m_mapJointEntries[pJoint->getId()];
  // Unlike addChild, the host numbers the joint anew even when its entry already carried an index.
  if (SharedCore::isServer()) entry.iIndex = nextLinkIndex();
  m_settings.mapBearingRows[int32_t(pJoint->getId())] = getJointSettingsRow(pJoint->getId());
  refreshSequenceGrid();
  return true;
}

bool SequenceController::removeChildJoint(const std::shared_ptr<Joint>& pJoint) {
  if (!ControllerBase::removeChildJoint(pJoint)) return false;
  auto it = m_mapJointEntries.find(pJoint->getId());
  if (it != m_mapJointEntries.end()) {
    // The entry is about to go, so the sound is first put at rest (no speed, the neutral load of
    // 0.5) and stopped. Afterwards nothing in this class could reach it.
    if (it->second.pEffect) {
      it->second.pEffect->setParameter("velocity", 0.0f);
      it->second.pEffect->setParameter("load", 0.5f);
      it->second.pEffect->stop();
    }
    const int32_t iIndex = it->second.iIndex;
    m_mapJointEntries.erase(it);
    if (SharedCore::isServer()) removeEntryIndex(iIndex);
  }
  m_settings.mapBearingRows.erase(int32_t(pJoint->getId()));
  refreshSequenceGrid();
  return true;
}

// Only the host flips the direction. The new sign reaches the bearing through the next
// driveChildJoints, which negates the target angle, and the bearing then travels there at its
// frame speed.
bool SequenceController::toggleChildJointReversed(const std::shared_ptr<Joint>& pJoint) {
  if (!SharedCore::isServer()) return false;
  setChanged();
  auto it = pJoint ? m_mapJointEntries.find(pJoint->getId()) : m_mapJointEntries.end();
  if (it == m_mapJointEntries.end()) return false;
  it->second.bReverse = !it->second.bReverse;
  return true;
}

bool SequenceController::isChildJointReversed(const Joint* pJoint) const {
  auto it = pJoint ? m_mapJointEntries.find(pJoint->getId()) : m_mapJointEntries.end();
  return it != m_mapJointEntries.end() && it->second.bReverse;
}

// Dropping the entries also drops their references to the sounds. Row and setting lookups for the
// former links return empty or zero from here on.
void SequenceController::detachForRemoval(uint16_t uWorldId) {
  m_mapJointEntries.clear();
  m_mapControllerEntries.clear();
  ControllerBase::detachForRemoval(uWorldId);
}

// Entries hold absolute angles while the window edits steps, so each value is the difference from
// the frame before: angles 0, 90, 45 give the row 0, 90, -45.
std::vector<int32_t> SequenceController::getJointSettingsRow(uint32_t uJointId) const {
  auto it = m_mapJointEntries.find(uJointId);
  if (it == m_mapJointEntries.end()) return {};
  std::vector<int32_t> vecRow;
  vecRow.reserve(SequenceJointEntry::kFrameCount);
  int64_t iPrevious = 0;
  for (const SequenceJointEntry::Frame& frame : it->second.arrFrames) {
    // The difference of two 32-bit angles may need 33 bits. Going from the lowest to the highest
    // value gives 4294967295, which is cut to 2147483647 instead of wrapping to -1.
    vecRow.push_back(int32_t(std::clamp<int64_t>(int64_t(frame.iAngle) - iPrevious, INT32_MIN, INT32_MAX)));
    iPrevious = frame.iAngle;
  }
  return vecRow;
}

std::vector<int32_t> SequenceController::getControllerSettingsRow(uint32_t uControllerId) const {
  auto it = m_mapControllerEntries.find(uControllerId);
  if (it == m_mapControllerEntries.end()) return {};
  return std::vector<int32_t>(std::begin(it->second.arrSettings), std::end(it->second.arrSettings));
}

int32_t SequenceController::getJointInteger(const ControllerBase* pController) const {
  auto it = pController ? m_mapControllerEntries.find(pController->getId()) : m_mapControllerEntries.end();
  if (it == m_mapControllerEntries.end()) return 0;
  // The playback frame is bounded to the table, so a frame number from elsewhere cannot index
  // outside the eleven settings.
  const int32_t iFrame = std::clamp<int32_t>(m_iCurrentFrame, 0, SequenceControllerEntry::kFrameCount - 1);
  return it->second.arrSettings[iFrame];
}

// The speed is the distance between the two frames, lengthened by 2 in its own direction, over the
// time per frame. From setting 3 to 8 in 1 s, d is 5 and the result 7; from 8 to 3 it is -7.
float SequenceController::getJointFloat(const ControllerBase* pController) const {
  auto it = pController ? m_mapControllerEntries.find(pController->getId()) : m_mapControllerEntries.end();
  if (it == m_mapControllerEntries.end()) return 0.0f;
  const int32_t iLast = SequenceControllerEntry::kFrameCount - 1;
  float d = float(it->second.arrSettings[std::clamp(m_iCurrentFrame, 0, iLast)]);
  // With no frame to come from (-1), the setting itself counts as the distance.
  if (m_iFromFrame >= 0) d -= float(it->second.arrSettings[std::min(m_iFromFrame, iLast)]);
  // Equal settings would divide by zero below. Taking 1 instead gives a speed of 3 over the time
  // per frame.
  if (d == 0.0f) d = 1.0f;
  const float k = d > 0.0f ? 2.0f : -2.0f;
  return ((d + k) / d) * (d / m_fTimePerFrame);
}

// ---- logic tick ----

bool SequenceController::isHostOnLift() const {
  std::shared_ptr<RigidBody> pBody = m_pHostShape ? m_pHostShape->getBody() : nullptr;
  return pBody && pBody->isOnLift();
}

void SequenceController::tick() {
  if (std::shared_ptr<ControllerBase> pParent = getFirstParent()) {
    m_bParentActive = pParent->isActive();
    m_fPower = pParent->getPower();
    // Switching off a logic parent plays the sequence backwards, since a negative power makes
    // updateFramePosition count the time down. Other kinds of parent keep the power they report.
    if (!m_bParentActive && pParent->getConnectionTypeOut() == ConnectionType::Logic) m_fPower = -1.0f;
    // A power that is not a number plays nothing.
    if (!std::isfinite(m_fPower)) m_fPower = 0.0f;
  }
  // The frame position comes first because the bearing targets and piston lengths below are
  // computed from m_iCurrentFrame, m_iFromFrame and m_iLoopCount.
  updateFramePosition();
  updateJointEffects();
  driveChildJoints();
  updatePistons();
}

namespace {
// Where a bearing's sound sits: an eighth of a metre behind the joint on body A, in the world; the
// origin without body A or its proxy.
Vec3 bearingSoundPosition(const Joint& joint) {
  std::shared_ptr<RigidBody> pBodyA = joint.getBodyA();
  std::shared_ptr<BodyPhysicsProxy> pProxy = pBodyA && g_rigworkCreationManager
                                                 ? g_rigworkCreationManager->getBodyProxy(pBodyA->getBodyId())
                                                 : nullptr;
  if (!pProxy) return Vec3(0.0f);
  const btTransform local = joint.getLocalTransformA();
  // Column 2 of the basis is the joint's local z axis, and the offset is taken along it before the
  // body's world matrix is applied, so the sound follows the body's rotation.
  const btVector3 p = pProxy->getWorldMatrix() * (local.getOrigin() - 0.125f * local.getBasis().getColumn(2));
  return Vec3(p.x(), p.y(), p.z());
}
} // namespace

void SequenceController::updateJointEffects() {
  std::shared_ptr<RigidBody> pHostBody = m_pHostShape ? m_pHostShape->getBody() : nullptr;
  for (auto& [uJointId, entry] : m_mapJointEntries) {
    std::shared_ptr<RotationalJoint> pBearing;
    for (const std::shared_ptr<Joint>& pJoint : m_listChildJoints)
      if (pJoint->getId() == uJointId) pBearing = std::dynamic_pointer_cast<RotationalJoint>(pJoint);
    // An entry whose id matches no linked rotational joint has nothing to play and is passed over.
    if (!pBearing) continue;
    // The sound is made on first need. Without a host body or an effect manager the pointer stays
    // null, and the next tick tries again.
    if (!entry.pEffect && pHostBody && g_rigworkEffectManager)
      entry.pEffect = g_rigworkEffectManager->createEffect(m_strEffectName, pHostBody->getWorldId(), false,
                                                           EffectHost::None, -1);
    if (!entry.pEffect) continue;
    // What the bearing did in the last physics step, as the logic tick latched it.
    const float fTurns = std::fabs(pBearing->m_fPreviousAngularVelocity) * 0.15915494f;
    // Zero impulse gives the neutral load 0.5; an impulse of 800 gives 0.4 and one of -800 gives
    // 0.6.
    const float fLoad = 0.5f - pBearing->m_fPreviousAppliedImpulse * 0.000125f;
    entry.pEffect->setPosition(bearingSoundPosition(*pBearing));
    // The negated comparison also catches a speed that is not a number, which stops the sound
    // instead of feeding it in as a parameter.
    if (!(fTurns > 0.01f)) {
      entry.pEffect->stop();
      continue;
    }
    // Both parameters are set before the start, so a sound that begins now does so with the
    // bearing's current speed and load.
    entry.pEffect->setParameter("velocity", fTurns);
    entry.pEffect->setParameter("load", fLoad);
    if (!entry.pEffect->isPlaying()) entry.pEffect->start(0.0f);
  }
}

void SequenceController::updateFramePosition() {
  const bool bOnLift = isHostOnLift();
  // This is the offset from the frame being approached to the one being left: going forwards that
  // is the frame before, otherwise the one after.
  const int32_t iDir = (m_fPower <= 0.0f || bOnLift) ? 1 : -1;
  const int32_t iLast = std::clamp(m_iFrameCount, 1, int32_t(SequenceJointEntry::kFrameCount)) - 1;
  // A time per frame that is not a positive finite number never reaches the divisions below.
  const float fTimePerFrame =
      std::isfinite(m_fTimePerFrame) && m_fTimePerFrame > 0.0f ? m_fTimePerFrame : kMinTimePerFrame;
  // There is one step fewer than there are frames: five frames at 2 s each last 8 s. A single
  // frame gives a length of zero.
  const double T = double(float(iLast) * fTimePerFrame);
  double dt = kTickSeconds;
  // With an inactive parent the time stands still, except in mode 0, where the negative power set
  // in tick has to run the sequence back to its start.
  if (!m_bParentActive && m_uPlayMode != 0) dt = 0.0;
  if (bOnLift)
    m_dTime = 0.0;
  else if (m_fPower > 0.0f)
    m_dTime += dt;
  else if (m_fPower < 0.0f)
    m_dTime -= dt;
  if (!std::isfinite(m_dTime)) m_dTime = 0.0;
  m_iLoopCount = 0;
  // The frame is the one being approached, so 1.2 becomes 2 going forwards and 1 going backwards.
  // The bound is applied before the cast, which keeps the value within the integer range.
  auto frameOf = [&](double x) {
    x = m_fPower > 0.0f ? std::ceil(x) : std::floor(x);
    if (x < 0.0) return 0;
    return int32_t(std::min<double>(x, iLast));
  };
  int32_t iFrame = 0;
  switch (m_uPlayMode) {
  // Mode 0 plays once: the time stops at either end and the frame there stays the target.
  case 0:
    m_dTime = std::clamp(m_dTime, 0.0, T);
    iFrame = frameOf(m_dTime / fTimePerFrame);
    break;
  case 2:
    // Mode 2 leaves the time unbounded and splits it into whole loops and a remainder. Rounding
    // down keeps the remainder positive when running backwards: -1 s with a length of 4 s is loop
    // -1 at 3 s. A zero length skips the division and stays on frame 0.
    if (T > 0.0) {
      const double dLoops = std::floor(m_dTime / T);
      m_iLoopCount = int32_t(std::clamp<double>(dLoops, INT32_MIN, INT32_MAX));
      iFrame = frameOf((m_dTime - double(m_iLoopCount) * T) / fTimePerFrame);
    }
    break;
  case 1:
    m_dTime = std::clamp(m_dTime, 0.0, 2.0 * T);
    return;
  case 3:
    m_dTime = std::clamp(m_dTime, 0.0, 2.0 * T);
    return;
  default:
    return;
  }
  m_iCurrentFrame = iFrame;
  // A neighbour past the last frame is stored as -1, and going forwards from frame 0 gives -1 as
  // well, so users need to test only for a negative value.
  m_iFromFrame = iFrame + iDir > iLast ? -1 : iFrame + iDir;
}

void SequenceController::driveChildJoints() {
  constexpr int32_t n = SequenceJointEntry::kFrameCount - 1;
  for (auto& [uJointId, entry] : m_mapJointEntries) {
    // Rows come from clients: the sweep and the loops are counted in 64 bits (they fit even at the
    // extremes), so a large row neither overflows nor wraps the target onto another angle.
    int64_t iAngle = (int64_t(entry.iEndAngle) - int64_t(entry.iStartAngle)) * int64_t(m_iLoopCount);
    // The frame's angle is added to the sweep of the loops already done, so a looping bearing
    // turns on instead of unwinding. With a sweep of 360, loop 2 and a frame at 90 the target is
    // 810 degrees.
    if (m_iCurrentFrame > n)
      iAngle += entry.iEndAngle;
    else if (m_iCurrentFrame >= 0)
      iAngle += entry.arrFrames[m_iCurrentFrame].iAngle;
    const float fTimePerFrame = m_fTimePerFrame > 0.0f ? m_fTimePerFrame : kMinTimePerFrame;
    // One full turn per frame time is the fallback when no frame supplies a speed.
    float fSpeed = kTwoPi / fTimePerFrame;
    // The speed of a step is stored with its higher frame. Between frames 2 and 3 both directions
    // therefore use frame 3: forwards it is the current frame, backwards the one being left.
    if (m_fPower <= 0.0f && m_iFromFrame >= 0 && m_iFromFrame <= n)
      fSpeed = entry.arrFrames[m_iFromFrame].fSpeed;
    else if (m_fPower > 0.0f && m_iCurrentFrame >= 0 && m_iCurrentFrame <= n)
      fSpeed = entry.arrFrames[m_iCurrentFrame].fSpeed;
    // Positive degrees turn the joint in its negative direction unless the entry is reversed: 90
    // becomes -1.5708 radians, or 1.5708 reversed.
    entry.dTargetAngle = -double(iAngle) * 0.017453292519943295 * (entry.bReverse ? -1.0 : 1.0);
    // The sign is dropped because the physics step takes the direction from the target. A speed
    // that is not finite becomes zero, which holds the commanded angle where it is.
    entry.dSpeed = std::isfinite(fSpeed) ? std::fabs(double(fSpeed)) : 0.0;
  }
}

void SequenceController::updatePistons() {
  for (const std::shared_ptr<ControllerBase>& pChild : m_listChildControllers) {
    // The type test must precede the cast below. A child without an entry is skipped, since its
    // lookups would return zeros and be taken for real settings.
    if (!isSequencedPiston(*pChild) || !m_mapControllerEntries.count(pChild->getId())) continue;
    auto* pPiston = static_cast<PistonController*>(pChild.get());
    // Setting 0 is a length of 1, so the setting counts the extension beyond the piston's shortest
    // target.
    pPiston->setTargetLength(float(getJointInteger(pChild.get())) + 1.0f, getJointFloat(pChild.get()), -1.0f);
  }
}

// ---- physics step ----

void SequenceController::prePhysicsTick() {
  for (PhysicsJoint& joint : m_vecPhysicsJoints) {
    // On the lift the tracking is held at zero and no motor command is given, so steering starts
    // afresh from angle zero afterwards.
    if (m_bAppliedOnLift) {
      joint.iRevolutions = 0;
      joint.dCommandedAngle = 0.0;
      joint.dMeasuredAngle = 0.0;
      continue;
    }
    if (!joint.pJoint) continue;
    const float a = float(joint.pJoint->m_dAngle);
    // A jump of more than half a turn means the joint's angle wrapped. From 3.1 to a reading of
    // -3.1 the difference is -6.2, so one revolution is added and the angle becomes about 3.18.
    // This holds while a bearing turns less than half a turn per step.
    const double d = double(float(joint.iRevolutions) * kTwoPi + a) - joint.dMeasuredAngle;
    if (d < -kPi)
      ++joint.iRevolutions;
    else if (d > kPi)
      --joint.iRevolutions;
    joint.dMeasuredAngle = double(float(joint.iRevolutions) * kTwoPi + a);
    // The commanded angle moves towards the target by at most one tick's travel, 0.05 radians at 2
    // radians per second. The min and max below make it land on the target without overshooting.
    const double dStep = joint.dAppliedSpeed * kTickSeconds;
    if (joint.dAppliedTargetAngle > joint.dCommandedAngle)
      joint.dCommandedAngle = std::min(joint.dCommandedAngle + dStep, joint.dAppliedTargetAngle);
    else if (joint.dAppliedTargetAngle < joint.dCommandedAngle)
      joint.dCommandedAngle = std::max(joint.dCommandedAngle - dStep, joint.dAppliedTargetAngle);
    // The factor 40 is one over the tick length: the velocity would close the remaining error
    // within one tick, so 0.05 radians gives 2 radians per second.
    const float v = float((joint.dCommandedAngle - joint.dMeasuredAngle) * 40.0);
    joint.pJoint->setMotorVelocity(v, 4000.0f);
    // This step's solver uses it at once.
    joint.pJoint->m_appliedMotor = joint.pJoint->getMotorState();
  }
}

void SequenceController::frameUpdate(uint32_t) {
  // What the physics step tracked goes back to the entries, unless a record replaced it since.
  for (const PhysicsJoint& joint : m_vecPhysicsJoints) {
    auto it = m_mapJointEntries.find(joint.uJointId);
    // A joint unlinked since the last rebuild has no entry, and its tracking is dropped with the
    // old list.
    if (it == m_mapJointEntries.end() || it->second.bTrackingFromRecord) continue;
    it->second.iRevolutions = joint.iRevolutions;
    it->second.dMeasuredAngle = joint.dMeasuredAngle;
    it->second.dCommandedAngle = joint.dCommandedAngle;
  }
  // The list may be cleared only after the loop above, because it holds the sole copy of what the
  // physics step tracked.
  m_vecPhysicsJoints.clear();
  m_vecPhysicsJoints.reserve(m_mapJointEntries.size());
  for (auto& [uJointId, entry] : m_mapJointEntries) {
    // The record's values enter the list now, so the flag is spent and the next frame writes
    // tracking back again.
    entry.bTrackingFromRecord = false;
    PhysicsJoint joint;
    for (const std::shared_ptr<Joint>& pJoint : m_listChildJoints)
      if (pJoint->getId() == uJointId) joint.pJoint = std::dynamic_pointer_cast<RotationalJoint>(pJoint);
    joint.uJointId = uJointId;
    // Targets reach the physics step only through this copy, so what the logic tick writes into an
    // entry later has no effect until the next rebuild.
    joint.dAppliedTargetAngle = entry.dTargetAngle;
    joint.dAppliedSpeed = entry.dSpeed;
    joint.iRevolutions = entry.iRevolutions;
    joint.dMeasuredAngle = entry.dMeasuredAngle;
    joint.dCommandedAngle = entry.dCommandedAngle;
    m_vecPhysicsJoints.push_back(std::move(joint));
  }
  // The lift state is latched with the list, so the physics step reads this flag and not the host
  // body.
  m_bAppliedOnLift = isHostOnLift();
}
