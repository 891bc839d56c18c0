// The seat, steering and gyro a scripted part carries when its definition asks for them (set-up,
// links, the physics step, settings a client sends and the host's tick data), and the reversed
// flags of its child joints; its containers' items collected into another container.
#include "body/Joint.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "interactable/PartControllers.h"

#include <json/value.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace {

// Compares axis by axis, not by distance: with a threshold of 0.5, a shift of (0.4, 0.4, 0.4) does
// not count as moved, although it is about 0.69 long. A difference equal to the threshold does not
// count either.
bool movedBeyond(const btVector3& a, const btVector3& b, float fThreshold) {
  return std::fabs(a.x() - b.x()) > fThreshold || std::fabs(a.y() - b.y()) > fThreshold ||
         std::fabs(a.z() - b.z()) > fThreshold;
}

// Writes x, y, z as floats whatever the width of btScalar; readTarget has to read them in the same
// order and type.
void writeTarget(BitStream& stream, const btVector3& target) {
  stream.Write(float(target.x()));
  stream.Write(float(target.y()));
  stream.Write(float(target.z()));
}

// The target is assigned only after all three numbers were read, so a short stream leaves the
// caller's value alone. What arrives goes through boundTarget before it is used, for client
// settings and host tick data alike.
bool readTarget(BitStream& stream, btVector3& target) {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  if (!stream.Read(x) || !stream.Read(y) || !stream.Read(z)) return false;
  target = GyroComponent::boundTarget(btVector3(x, y, z));
  return true;
}

} // namespace

// Each component is created only when its key is present and is reused if the definition is loaded
// again. A key that is missing later does not remove a component made earlier.
bool ScriptController::loadDefinition(const Json::Value& definition) {
  if (!definition.isObject()) return true;
  const Json::Value& seat = definition["seat"];
  if (!seat.isNull()) {
    if (!m_pSeatComponent) m_pSeatComponent = std::make_unique<SeatComponent>(*this);
    m_pSeatComponent->readDescription(seat);
    m_uScriptCreateControllerFlags |= 0x2;
  }
  const Json::Value& steering = definition["steering"];
  if (!steering.isNull()) {
    if (!m_pSteeringComponent) m_pSteeringComponent = std::make_unique<SteeringComponent>();
    m_pSteeringComponent->readDefinition(steering);
    // Steering clears bit 0x1 and sets 0x4, so flags of 0x3 become 0x6. The saved flags' 0x4 bit
    // later tells readChildJointState which record form a save holds.
    m_uScriptCreateControllerFlags = uint16_t((m_uScriptCreateControllerFlags & ~0x1) | 0x4);
  }
  const Json::Value& gyro = definition["gyro"];
  if (!gyro.isNull()) {
    if (!m_pGyroComponent) m_pGyroComponent = std::make_unique<GyroComponent>();
    m_pGyroComponent->readDefinition(getSharedSelf(), gyro);
  }
  return true;
}

void ScriptController::updateTick(uint32_t uTickCount) {
  if (m_pSteeringComponent) m_pSteeringComponent->updateTick(uTickCount);
}

// Steering runs before the gyro. The gyro has no part in updateTick or frameUpdate, so this is its
// one regular step here.
void ScriptController::prePhysicsTick() {
  if (m_pSteeringComponent) m_pSteeringComponent->prePhysicsTick();
  if (m_pGyroComponent) m_pGyroComponent->prePhysicsTick();
}

void ScriptController::frameUpdate(uint32_t) {
  if (m_pSteeringComponent) m_pSteeringComponent->frameUpdate();
}

void ScriptController::handOverComponents() {
  if (m_pSteeringComponent) m_pSteeringComponent->handOver();
  if (m_pGyroComponent) m_pGyroComponent->handOver();
}

// The occupant is unseated before the base class releases the interaction.
void ScriptController::releaseInteraction() {
  if (m_pSeatComponent && m_pSeatComponent->getUser()) m_pSeatComponent->unseat();
  ControllerBase::releaseInteraction();
}

// Only the host resets the part. A pending activation is withdrawn and marked as a change, and the
// power is set to 0 whether or not one was pending.
void ScriptController::onPlacedOnLift() {
  if (!SharedCore::isServer()) return;
  if (m_bPendingActive) {
    m_bPendingActive = false;
    setChanged();
  }
  setPower(0.0f);
  if (m_pGyroComponent) m_pGyroComponent->clearTargets();
}

// The seat is told of the children as well as the base class, so each change has to reach both.
// The base class decides first; a child it refuses never reaches the seat.
bool ScriptController::addChild(const std::shared_ptr<ControllerBase>& pChild) {
  if (!ControllerBase::addChild(pChild)) return false;
  if (m_pSeatComponent) m_pSeatComponent->addChild(pChild);
  return true;
}

bool ScriptController::removeChild(const std::shared_ptr<ControllerBase>& pChild) {
  if (!ControllerBase::removeChild(pChild)) return false;
  if (m_pSeatComponent) m_pSeatComponent->removeChild(pChild.get());
  return true;
}

uint32_t ScriptController::removeAllChildren() {
  if (m_pSeatComponent) m_pSeatComponent->clearChildren();
  return ControllerBase::removeAllChildren();
}

void ScriptController::validateConnections() {
  ControllerBase::validateConnections();
  if (m_pSeatComponent) m_pSeatComponent->validateConnections();
}

// The seat's links, the reversed flags and the steering's joints are dropped before the base class
// detaches the controller.
void ScriptController::detachForRemoval(uint16_t uWorldId) {
  if (m_pSeatComponent) m_pSeatComponent->clearChildren();
  m_mapChildJointReversed.clear();
  if (m_pSteeringComponent) m_pSteeringComponent->clearJoints();
  ControllerBase::detachForRemoval(uWorldId);
}

// Only a pending user id above 0 is a request; clearSettingsChanged puts it back to -1. The gyro's
// target is compared with the one last marked as sent, so small movements add up until one axis
// passes the threshold.
bool ScriptController::hasSettingsChanged() const {
  if (m_pSeatComponent && m_pSeatComponent->m_iPendingUserId > 0) return true;
  if (m_pSteeringComponent && m_pSteeringComponent->hasSettingsChanged()) return true;
  return m_pGyroComponent &&
         movedBeyond(m_pGyroComponent->m_vClientTarget, m_pGyroComponent->m_vSentTarget, kGyroSendThreshold);
}

// Has to come after writeSettings: clearing first would put -1 in the record in place of the
// requested user.
void ScriptController::clearSettingsChanged() {
  if (m_pSeatComponent) m_pSeatComponent->m_iPendingUserId = -1;
  if (m_pSteeringComponent) m_pSteeringComponent->clearSettingsChanged();
  if (m_pGyroComponent) m_pGyroComponent->m_vSentTarget = m_pGyroComponent->m_vClientTarget;
}

// The record holds the seat's user id, the steering settings and the gyro target, each only if the
// component exists. It carries no marks saying which are present, so readSettings needs the same
// components to stay in step.
void ScriptController::writeSettings(BitStream& stream) const {
  if (m_pSeatComponent) stream.Write(m_pSeatComponent->m_iPendingUserId);
  if (m_pSteeringComponent)
    m_pSteeringComponent->writeSettings(stream, m_pSeatComponent && m_pSeatComponent->m_iPendingUserId > 0);
  if (m_pGyroComponent) writeTarget(stream, m_pGyroComponent->m_vClientTarget);
}

bool ScriptController::readSettings(BitStream& stream, uint64_t uSender) {
  // Read whole before anything changes: a record cut short changes nothing.
  int32_t iCharacterId = -1;
  if (m_pSeatComponent && !stream.Read(iCharacterId)) return false;
  const uint32_t uSteeringStart = stream.GetReadOffset();
  bool bSeatBit = false;
  if (m_pSteeringComponent) {
    // A throwaway component consumes the steering settings, which checks that they are complete
    // and moves the stream on to the gyro target. The real component reads the same bits again
    // below.
    SteeringComponent probe;
    if (!probe.readSettings(stream, false, bSeatBit)) return false;
  }
  btVector3 target(0.0f, 0.0f, 0.0f);
  if (m_pGyroComponent && !readTarget(stream, target)) return false;
  const uint32_t uEnd = stream.GetReadOffset();
  // The seat request is applied before the check of who sits in the part, so that check sees the
  // occupant the request leaves behind.
  if (m_pSeatComponent && m_pSeatComponent->applyRequest(iCharacterId, uSender)) setChanged();
  // While somebody sits in the part, only the seated player steers and points it.
  bool bFromUser = true;
  if (m_pSeatComponent && m_pSeatComponent->getUser()) {
    std::shared_ptr<Player> pPlayer =
        g_rigworkPlayerManager ? g_rigworkPlayerManager->findPlayerByUserId(uSender) : nullptr;
    // A sender with no known player does not count as the user while the seat is taken.
    bFromUser = pPlayer && pPlayer->m_iCharacterId == m_pSeatComponent->getUserId();
  }
  if (m_pSteeringComponent) {
    // Goes back to the steering settings for the real read, then returns to the end of the record,
    // so whatever follows in the stream is read from the right place.
    stream.SetReadOffset(uSteeringStart);
    m_pSteeringComponent->readSettings(stream, bFromUser, bSeatBit);
    stream.SetReadOffset(uEnd);
  }
  if (m_pGyroComponent && bFromUser) m_pGyroComponent->m_vServerTarget = target;
  return true;
}

// The steering byte is written even without steering, as 0, so the gyro target always starts one
// byte into the record.
void ScriptController::writeTickData(BitStream& stream) const {
  stream.Write(m_pSteeringComponent ? m_pSteeringComponent->m_uSteeringFlags : uint8_t(0));
  if (m_pGyroComponent) writeTarget(stream, m_pGyroComponent->m_vServerTarget);
}

void ScriptController::readTickData(uint32_t uServerTick, BitStream& stream) {
  if (m_pSteeringComponent) {
    m_pSteeringComponent->readTickData(uServerTick, stream);
  } else {
    // Without steering the byte is still read and dropped; otherwise the gyro target would be read
    // one byte too early.
    uint8_t uSteering = 0;
    if (!stream.Read(uSteering)) return;
  }
  if (!m_pGyroComponent) return;
  // A target cut short keeps the last one received.
  btVector3 target;
  if (readTarget(stream, target)) m_pGyroComponent->m_vServerTarget = target;
}

// A joint's reversed flag is kept in one place: in the steering component if there is one,
// otherwise in the map, where it starts as not reversed.
bool ScriptController::addChildJoint(const std::shared_ptr<Joint>& pJoint) {
  if (!ControllerBase::addChildJoint(pJoint)) return false;
  if (m_pSteeringComponent)
    m_pSteeringComponent->addJoint(pJoint);
  else
    m_mapChildJointReversed[pJoint->getId()] = false;
  return true;
}

bool ScriptController::removeChildJoint(const std::shared_ptr<Joint>& pJoint) {
  if (!ControllerBase::removeChildJoint(pJoint)) return false;
  if (m_pSteeringComponent) m_pSteeringComponent->removeJoint(pJoint->getId());
  m_mapChildJointReversed.erase(pJoint->getId());
  return true;
}

// Changes are made on the host alone; elsewhere the call returns false and nothing is toggled. It
// also returns false for a null joint or, without steering, one that has no entry in the map.
bool ScriptController::toggleChildJointReversed(const std::shared_ptr<Joint>& pJoint) {
  if (!SharedCore::isServer()) return false;
  setChanged();
  if (m_pSteeringComponent) return pJoint && m_pSteeringComponent->toggleJointReversed(pJoint->getId());
  auto it = pJoint ? m_mapChildJointReversed.find(pJoint->getId()) : m_mapChildJointReversed.end();
  if (it == m_mapChildJointReversed.end()) return false;
  it->second = !it->second;
  return true;
}

// A null or unknown joint reads as not reversed.
bool ScriptController::isChildJointReversed(const Joint* pJoint) const {
  if (m_pSteeringComponent) return pJoint && m_pSteeringComponent->isJointReversed(pJoint->getId());
  auto it = pJoint ? m_mapChildJointReversed.find(pJoint->getId()) : m_mapChildJointReversed.end();
  return it != m_mapChildJointReversed.end() && it->second;
}

// Writes one of two forms: the steering component's entry, or a single bit that is false for an
// unknown joint. readChildJointState has to choose the same form, or everything after it in the
// stream is misread.
void ScriptController::writeChildJointState(uint32_t uJointId, BitStream& stream, bool) const {
  if (m_pSteeringComponent) {
    m_pSteeringComponent->writeJointState(uJointId, stream, true);
    return;
  }
  auto it = m_mapChildJointReversed.find(uJointId);
  stream.WriteBool(it != m_mapChildJointReversed.end() && it->second);
}

// Outside a save, the form follows the component the part has now; in a save, it follows the saved
// flags. Saved flags of 0x6 contain 0x4 and mean a steering entry, while 0x2 means a single bit
// even if the part steers today.
void ScriptController::readChildJointState(uint32_t uJointId, BitStream& stream, bool bFromDatabase) {
  // A steering part's record is a steering entry with its settings; one a save carries for a part
  // that no longer steers is passed over, and a save of a part that did not steer yet has the bit.
  const bool bSteeringRecord = !bFromDatabase || (m_uScriptCreateControllerFlagsFromDatabase & 0x4) != 0;
  if (bSteeringRecord && m_pSteeringComponent) {
    m_pSteeringComponent->readJointState(uJointId, stream, true);
    return;
  }
  if (bSteeringRecord && bFromDatabase) {
    // The entry is read into a temporary component only to move the stream past it.
    SteeringComponent discard;
    discard.readJointState(uJointId, stream, true);
    return;
  }
  bool bReversed = false;
  if (!stream.ReadBit(bReversed)) return;
  auto it = m_mapChildJointReversed.find(uJointId);
  // The bit has been consumed by now, so a joint without an entry loses its flag but the stream
  // stays in step.
  if (it != m_mapChildJointReversed.end()) it->second = bReversed;
}

// Gathers the ids of all the part's containers first and passes them on in one call, whose result
// is returned unchanged. A part without containers passes an empty list.
uint32_t ScriptController::moveContainerItemsTo(int32_t iTargetContainerId) {
  std::vector<int32_t> vecSourceIds;
  vecSourceIds.reserve(m_mapContainers.size());
  for (const auto& [uIndex, uContainerId] : m_mapContainers)
    vecSourceIds.push_back(int32_t(uContainerId));
  return collectContainersInto(vecSourceIds, iTargetContainerId);
}
