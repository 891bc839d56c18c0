// The create data and state records of the part controllers, shared by the save database and
// the host's object updates.
#include "body/Joint.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "creation/ChildShape.h"
#include "creation/CreationManager.h"
#include "gameplay/ContainerManager2.h"
#include "interactable/ControllerFrame.h"
#include "interactable/LogicControllers.h"
#include "interactable/MotorController.h"
#include "interactable/PartControllerRegistry.h"
#include "interactable/PartControllers.h"
#include "interactable/PartGui.h"
#include "shape/ControllerKind.h"
#include "shape/ShapeManager.h"

#include "network/UuidNetworkMap.h"
#include <json/value.h>

#include <lz4.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

uint8_t ControllerBase::subTypeOfControllerType(int32_t iControllerType) {
  return ControllerKind::netSubTypeOf(iControllerType);
}

uint8_t ControllerBase::getSubType() const { return subTypeOfControllerType(m_iControllerType); }

void ControllerBase::writeDatabaseKeys(BitStream& stream) const {
  stream.Write(m_uHostId);
  stream.Write(m_uHostType);
}

void ControllerBase::writeDatabaseData(BitStream& stream, bool bToDatabase) const {
  stream.Write(m_uHostId);
  stream.Write(m_uHostType);
  writeCreateData(stream, bToDatabase);
}

bool ControllerBase::readDatabaseData(BitStream& stream, bool bFromDatabase) {
  if (!stream.Read(m_uHostId) || !stream.Read(m_uHostType)) return false;
  // The definition is not part of the record: a loaded or received controller takes it from its
  // host's part (or the joint's built-in one) first, as a new one does, and its data after.
  Uuid hostUuid;
  bool bHostFound = false;
  if (m_uHostType == ControllerHost::ChildShape) {
    std::shared_ptr<ChildShape> pShape =
        g_rigworkCreationManager ? g_rigworkCreationManager->getChildShape(m_uHostId) : nullptr;
    if (pShape) {
      m_pHostShape = pShape;
      pShape->m_uControllerId = getId();
      hostUuid = pShape->getUuid();
      bHostFound = true;
    } else {
      RW_LOG_ERROR("Could not find host shape for interactable ", getId());
    }
  } else if (m_uHostType == ControllerHost::Joint) {
    // A joint host is found again by id when the controller needs its body.
    std::shared_ptr<Joint> pJoint =
        g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(m_uHostId) : nullptr;
    if (pJoint) {
      hostUuid = pJoint->getUuid();
      bHostFound = true;
    } else {
      RW_LOG_ERROR("Could not find host joint for interactable ", getId());
    }
  }
  if (bHostFound && g_rigworkShapeManager &&
      (hostUuid.isNil() || g_rigworkShapeManager->findDefinition(hostUuid)))
    setupController(*g_rigworkShapeManager, hostUuid, *this);
  return readCreateData(stream, bFromDatabase);
}

void ControllerBase::writeNetState(BitStream& stream, bool bToDatabase, bool bIsCreate, int32_t) const {
  // The class's own state comes last, from the first line of the kind's members: asked for now,
  // it arrives while the link ids are written.
  __builtin_prefetch(reinterpret_cast<const char*>(this) + sizeof(ControllerBase));
  // The id lists mirror the link lists; only they are read here.
  if (m_linkIds.childCount() > kMaxLinks) RW_ASSERT_TEXT("m_listChildControllers.size() <= 0xffui8");
  if (m_linkIds.jointCount() > kMaxLinks) RW_ASSERT_TEXT("m_listChildJoints.size() <= 0xffui8");
  const uint32_t uChildren = std::min<uint32_t>(m_linkIds.childCount(), kMaxLinks);
  const uint32_t uJoints = std::min<uint32_t>(m_linkIds.jointCount(), kMaxLinks);
  if (uChildren == 0) {
    // No children: both count bytes in one write (the child count is the high byte).
    stream.Write(uint16_t(uJoints));
  } else if (m_bChildControllerState) {
    stream.Write(uint8_t(uChildren));
    for (uint32_t i = 0; i < uChildren; ++i) {
      const uint32_t uChild = m_linkIds.child(i);
      stream.Write(uChild);
      writeChildControllerState(uChild, stream, bToDatabase);
    }
    stream.Write(uint8_t(uJoints));
  } else {
    // Plain ids between the two counts: one run of writes with the position held in registers.
    BitStream::ValueWriter writer(stream);
    writer.write(uint8_t(uChildren));
    for (uint32_t i = 0; i < uChildren; ++i)
      writer.write(m_linkIds.child(i));
    writer.write(uint8_t(uJoints));
  }
  for (uint32_t i = 0; i < uJoints; ++i) {
    const uint32_t uJoint = m_linkIds.joint(i);
    stream.Write(uJoint);
    writeChildJointState(uJoint, stream, bToDatabase);
  }
  writeClassState(stream, bToDatabase, bIsCreate);
}

namespace {

// The value writer's checked writes, and the same writes made in room that was checked once.
struct CheckedWrites {
  BitStream::ValueWriter& writer;
  template <typename T> void write(const T& value) { writer.write(value); }
  void writeBool(bool bValue) { writer.writeBool(bValue); }
};
struct WritesInRoom {
  BitStream::ValueWriter& writer;
  template <typename T> void write(const T& value) { writer.writeInRoom(value); }
  void writeBool(bool bValue) { writer.writeBoolInRoom(bValue); }
};
// A value's bits as the stream writes them: its bytes as an unsigned number of its size.
template <typename T> [[gnu::always_inline]] inline uint32_t valueBits(const T& value) {
  static_assert(sizeof(T) == 1 || sizeof(T) == 2 || sizeof(T) == 4);
  using U =
      std::conditional_t<sizeof(T) == 1, uint8_t, std::conditional_t<sizeof(T) == 2, uint16_t, uint32_t>>;
  U u;
  std::memcpy(&u, &value, sizeof(T));
  return u;
}
// Values packed into a word, highest first, as the stream would write them: the fields of a record
// that fills at most a word (the word is the caller's to write), or, to a stream, any run of values,
// each full word written in one go once the next value would not fit (the stream's position is
// loaded and stored once a word, not once a value).
template <bool bToStream> struct WordPacker {
  BitStream* pStream = nullptr; // only when bToStream
  uint64_t uPacked = 0;
  uint32_t uBits = 0;
  template <typename T> [[gnu::always_inline]] void write(const T& value) {
    put(valueBits(value), uint32_t(sizeof(T) * 8));
  }
  [[gnu::always_inline]] void writeBool(bool bValue) { put(bValue ? 1u : 0u, 1); }
  [[gnu::always_inline]] void put(uint64_t u, uint32_t uCount) {
    if constexpr (bToStream) {
      if (uBits + uCount > BitStream::kMaxWordBits) {
        pStream->WriteBitsOf(uPacked, uBits);
        uPacked = 0;
        uBits = 0;
      }
    }
    uPacked = uPacked << uCount | u;
    uBits += uCount;
  }
  [[gnu::always_inline]] void finish() {
    static_assert(bToStream);
    if (uBits != 0) pStream->WriteBitsOf(uPacked, uBits);
  }
};
using PackedWrites = WordPacker<true>;
using WordWrites = WordPacker<false>;

// The links, then the kind's extras, through either kind of writes.
template <class Writes, class JointFn, class ClassFn>
[[gnu::always_inline]] inline void writeLinksAndState(Writes& writes, const ControllerLinkIds& linkIds,
                                                      JointFn& fnJoint, ClassFn& fnClass) {
  const uint32_t uChildren = linkIds.childCount();
  const uint32_t uJoints = linkIds.jointCount();
  if (uChildren == 0) {
    writes.write(uint16_t(uJoints));
  } else {
    writes.write(uint8_t(uChildren));
    for (uint32_t i = 0; i < uChildren; ++i)
      writes.write(linkIds.child(i));
    writes.write(uint8_t(uJoints));
  }
  for (uint32_t i = 0; i < uJoints; ++i) {
    const uint32_t uJoint = linkIds.joint(i);
    writes.write(uJoint);
    fnJoint(writes, uJoint);
  }
  fnClass(writes);
}

// Records with children or several joints: the loops, kept out of the common records' way.
template <class JointFn, class ClassFn>
[[gnu::noinline]] void writeLinkedStateRecord(BitStream& stream, const ControllerLinkIds& linkIds,
                                              JointFn fnJoint, ClassFn fnClass) {
  // Value by value with the position held in registers; when the buffer has room for a record of
  // a few links (the counts, their ids, a bit per joint and the kind's few bytes), no write checks
  // for room of its own.
  BitStream::ValueWriter writer(stream);
  constexpr uint32_t kFewLinks = ControllerLinkIds::kInline;
  constexpr uint32_t kFewBytes = 2 + 4 * kFewLinks + 1 + 8;
  if (linkIds.childCount() + linkIds.jointCount() <= kFewLinks && writer.hasRoom(kFewBytes)) {
    WritesInRoom writes{writer};
    writeLinksAndState(writes, linkIds, fnJoint, fnClass);
  } else {
    CheckedWrites writes{writer};
    writeLinksAndState(writes, linkIds, fnJoint, fnClass);
  }
}

} // namespace

template <class JointFn, class ClassFn>
inline void ControllerBase::writeStateRecord(BitStream& stream, JointFn&& fnJoint, ClassFn&& fnClass) const {
  __builtin_prefetch(reinterpret_cast<const char*>(this) + sizeof(ControllerBase));
  // The link lists hold at most what a count byte can say.
  static_assert(ControllerLinkIds::kMaxCount <= kMaxLinks);
  // Most parts have no children and at most one joint: both counts, the joint and the kind's few
  // bytes are packed into a word (two for a timer's with a joint), each stored whole, with no
  // loop. The bytes are writeNetState's.
  const uint32_t uJoints = m_linkIds.jointCount();
  if (m_linkIds.childCount() == 0 && uJoints <= 1) [[likely]] {
    PackedWrites writes{&stream};
    writes.write(uint16_t(uJoints));
    if (uJoints != 0) {
      const uint32_t uJoint = m_linkIds.joint(0);
      writes.write(uJoint);
      fnJoint(writes, uJoint);
    }
    fnClass(writes);
    writes.finish();
    return;
  }
  writeLinkedStateRecord(stream, m_linkIds, fnJoint, fnClass);
}

namespace {
// For the kinds that write nothing after a joint's id.
constexpr auto kNoJointState = [](auto&, uint32_t) {};

// The fields of the kinds whose records are written in line, after the links: joint(writes, id)
// after each joint's id, then state(writes). Each kind's writeNetState and the runs of records
// write them through these.
struct LeverFields {
  static constexpr uint32_t kJointBits = 0, kStateBits = 1; // what joint and state write
  const LeverController& controller;
  template <class Writes> void joint(Writes&, uint32_t) const {}
  template <class Writes> void state(Writes& writes) const { writes.writeBool(controller.isActive()); }
};
struct LogicFields {
  static constexpr uint32_t kJointBits = 0, kStateBits = 8;
  const LogicController& controller;
  template <class Writes> void joint(Writes&, uint32_t) const {}
  template <class Writes> void state(Writes& writes) const {
    writes.write(uint8_t((controller.isActive() ? 0x80 : 0) | (controller.m_uMode & 0x7F)));
  }
};
struct TimerFields {
  static constexpr uint32_t kJointBits = 0, kStateBits = 16;
  const TimerController& controller;
  bool bIsCreate;
  template <class Writes> void joint(Writes&, uint32_t) const {}
  template <class Writes> void state(Writes& writes) const {
    // The seconds and the flags byte after them in one write (the seconds are the high byte).
    const uint8_t uFlags =
        uint8_t((controller.isActive() ? 0x80 : 0) | (bIsCreate ? 0x40 : 0) | (controller.m_uTicks & 0x3F));
    writes.write(uint16_t(uint16_t(controller.m_uSeconds) << 8 | uFlags));
  }
};
struct MotorFields {
  static constexpr uint32_t kJointBits = 1, kStateBits = 8;
  const MotorController& controller;
  template <class Writes> void joint(Writes& writes, uint32_t uJoint) const {
    // The bearing list searched in line (an engine drives a handful).
    bool bReversed = false;
    for (const MotorController::BearingLink& link : controller.m_vecBearings)
      if (link.uJointId == uJoint) {
        bReversed = link.bReversed;
        break;
      }
    writes.writeBool(bReversed);
  }
  template <class Writes> void state(Writes& writes) const {
    if (controller.m_uGear == 0xFF) RW_ASSERT_TEXT("m_gear < 0xff");
    writes.write(controller.m_uGear);
  }
};
template <class Fields> auto jointFieldsOf(const Fields& fields) {
  return [fields](auto& writes, uint32_t uJoint) { fields.joint(writes, uJoint); };
}
template <class Fields> auto stateFieldsOf(const Fields& fields) {
  return [fields](auto& writes) { fields.state(writes); };
}
} // namespace

void ControllerBase::readState(BitStream& stream, bool bFromDatabase) {
  // The links become the host's: known ids that are no longer named go, new ones come. An id that
  // names nothing here (a part or joint that did not load, or not yet arrived) is logged and passed
  // over: its per-link record has the same length either way, so the links after it, the joints
  // and the class's own state (an engine's gear) are still read.
  bool bComplete = true;
  std::vector<uint32_t> vecNoted = getChildren();
  auto strike = [](std::vector<uint32_t>& vec, uint32_t uId) {
    auto it = std::find(vec.begin(), vec.end(), uId);
    if (it == vec.end()) return false;
    vec.erase(it);
    return true;
  };
  uint8_t uCount = 0;
  if (!stream.Read(uCount)) bComplete = false;
  for (uint32_t i = 0; i < uCount && bComplete; ++i) {
    uint32_t uChild = 0;
    if (!stream.Read(uChild)) {
      bComplete = false;
      break;
    }
    std::shared_ptr<ControllerBase> pChild =
        g_rigworkCreationManager ? g_rigworkCreationManager->getController(uChild) : nullptr;
    if (!pChild)
      RW_LOG_ERROR("Interactable ", getId(), " links to interactable ", uChild, ", which does not exist");
    else if (!strike(vecNoted, uChild))
      addChild(pChild);
    readChildControllerState(uChild, stream, bFromDatabase);
  }
  if (bComplete) {
    for (uint32_t uGone : vecNoted)
      removeChild(uGone);
    std::vector<uint32_t> vecNotedJoints = getChildJoints();
    uCount = 0;
    if (!stream.Read(uCount)) bComplete = false;
    for (uint32_t i = 0; i < uCount && bComplete; ++i) {
      uint32_t uJoint = 0;
      if (!stream.Read(uJoint)) {
        bComplete = false;
        break;
      }
      std::shared_ptr<Joint> pJoint =
          g_rigworkCreationManager ? g_rigworkCreationManager->getJoint(uJoint) : nullptr;
      if (!pJoint)
        RW_LOG_ERROR("Interactable ", getId(), " links to joint ", uJoint, ", which does not exist");
      else if (!strike(vecNotedJoints, uJoint))
        addChildJoint(pJoint);
      readChildJointState(uJoint, stream, bFromDatabase);
    }
    if (bComplete) {
      for (uint32_t uGone : vecNotedJoints)
        removeChildJoint(uGone);
      readClassState(stream, bFromDatabase);
    }
  }
  // A record cut short leaves the links it did not reach as they were.
  m_iChangedTick = int32_t(ControllerFrame::getGameTick());
  bumpRevision();
}

// ---- active bit ----

void ActiveBitController::readActiveBit(BitStream& stream) {
  bool bActive = m_bActive;
  if (!stream.ReadBit(bActive)) return;
  if (bActive != m_bActive) m_bVisualsChanged = true;
  assignActive(bActive);
}

void ActiveBitController::changeActive(bool bActive) {
  assignActive(bActive);
  m_bActiveChanged = true;
  m_bVisualsChanged = true;
}

// ---- per class ----

void MotorController::writeClassState(BitStream& stream, bool, bool) const {
  if (m_uGear == 0xFF) RW_ASSERT_TEXT("m_gear < 0xff");
  stream.Write(m_uGear);
}
void MotorController::writeNetState(BitStream& stream, bool, bool, int32_t) const {
  const MotorFields fields{*this};
  writeStateRecord(stream, jointFieldsOf(fields), stateFieldsOf(fields));
}
void MotorController::readClassState(BitStream& stream, bool) {
  uint8_t uGear = 0;
  if (stream.Read(uGear)) takeGear(uGear);
}
void MotorController::writeChildJointState(uint32_t uJointId, BitStream& stream, bool) const {
  const BearingLink* pLink = findBearingLink(uJointId);
  stream.WriteBool(pLink && pLink->bReversed);
}
void MotorController::readChildJointState(uint32_t uJointId, BitStream& stream, bool) {
  bool bReversed = false;
  stream.ReadBit(bReversed);
  if (BearingLink* pLink = findBearingLink(uJointId)) pLink->bReversed = bReversed;
}

void SeatController::writeClassState(BitStream& stream, bool bToDatabase, bool) const {
  m_seat.writeState(stream, bToDatabase);
}
void SeatController::readClassState(BitStream& stream, bool bFromDatabase) {
  m_seat.readState(stream, bFromDatabase);
}

void SteeringController::writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const {
  SeatController::writeClassState(stream, bToDatabase, bIsCreate);
  stream.Write(m_steering.m_uSteeringFlags);
}
void SteeringController::readClassState(BitStream& stream, bool bFromDatabase) {
  SeatController::readClassState(stream, bFromDatabase);
  stream.Read(m_steering.m_uSteeringFlags);
}

void LeverController::writeClassState(BitStream& stream, bool, bool) const { stream.WriteBool(isActive()); }
void LeverController::writeNetState(BitStream& stream, bool, bool, int32_t) const {
  const LeverFields fields{*this};
  writeStateRecord(stream, kNoJointState, stateFieldsOf(fields));
}
void LeverController::readClassState(BitStream& stream, bool bFromDatabase) {
  bool bActive = isActive();
  stream.ReadBit(bActive);
  if (bActive == isActive()) return;
  m_bVisualsChanged = true;
  assignActive(bActive);
  // A loaded save shows the part as it was, without a click.
  if (!bFromDatabase) playToggleSound();
}

void SpringController::writeClassState(BitStream& stream, bool, bool) const {
  stream.Write(m_uStiffnessLevel);
}
void SpringController::readClassState(BitStream& stream, bool) {
  uint8_t uLevel = m_uStiffnessLevel;
  if (!stream.Read(uLevel)) return;
  const size_t uLast = m_vecStiffnessLevels.empty() ? 0 : m_vecStiffnessLevels.size() - 1;
  m_uStiffnessLevel = uint8_t(std::min<size_t>(uLevel, uLast));
  applyStiffness();
}

void PistonController::writeClassState(BitStream& stream, bool, bool) const {
  stream.Write(m_uRange);
  stream.Write(m_uSpeedLevel);
}
void PistonController::readClassState(BitStream& stream, bool) {
  uint8_t uRange = m_uRange, uSpeed = m_uSpeedLevel;
  stream.Read(uRange);
  stream.Read(uSpeed);
  // A range beyond the piston's length or a level beyond its table cannot be driven; the bounds
  // are the ones the host applies to a client's settings.
  const uint8_t uOldRange = m_uRange, uOldSpeed = m_uSpeedLevel;
  m_uRange = clampRange(uRange);
  m_uSpeedLevel = clampSpeedLevel(uSpeed);
  echoToWindow(uOldRange, uOldSpeed);
}

void ThrusterController::writeCreateData(BitStream& stream, bool) const {
  stream.Write(m_fCycleTime_s);
  stream.Write(m_fCycle_l);
}
bool ThrusterController::readCreateData(BitStream& stream, bool) {
  float fCycleTime = 0.0f, fCycle = 0.0f;
  if (!stream.Read(fCycleTime) || !stream.Read(fCycle)) return false;
  // The physics step turns these into a force: a save or a host keeps them within their ranges.
  m_fCycleTime_s =
      std::isfinite(fCycleTime) ? std::clamp(fCycleTime, kMinCycleTime, kMaxCycleTime) : kMinCycleTime;
  m_fCycle_l = std::isfinite(fCycle) ? std::fmod(std::fabs(fCycle), 6.2831853f) : 0.0f;
  return true;
}
void ThrusterController::writeClassState(BitStream& stream, bool, bool) const { stream.Write(m_uLevel); }
void ThrusterController::readClassState(BitStream& stream, bool) {
  uint8_t uLevel = 0;
  if (!stream.Read(uLevel)) return;
  // Before its levels are set up the part keeps the value; frameUpdate bounds what it applies.
  if (m_vecLevels.empty()) {
    m_uLevel = uLevel;
    return;
  }
  m_uLevel = std::min(uLevel, getMaxLevel());
  m_currentLevel = m_vecLevels[m_uLevel];
}
void ThrusterController::readTickData(uint32_t uServerTick, BitStream& stream) {
  float fPhase = 0.0f;
  if (!stream.Read(fPhase)) return;
  m_arrSamples[m_uNextSample] = {uServerTick, fPhase};
  m_uSampleCount = std::min<uint32_t>(m_uSampleCount + 1, 10);
  m_uNextSample = (m_uNextSample + 1) % 10;
}

void SurvivalThrusterController::writeCreateData(BitStream& stream, bool bToDatabase) const {
  ThrusterController::writeCreateData(stream, bToDatabase);
  if (m_iFuelContainerId < 1) RW_ASSERT_TEXT("m_pFuelContainer");
  stream.Write(m_iFuelContainerId < 1 ? int32_t(0) : m_iFuelContainerId);
}
bool SurvivalThrusterController::readCreateData(BitStream& stream, bool bFromDatabase) {
  if (!ThrusterController::readCreateData(stream, bFromDatabase)) return false;
  int32_t iId = -1;
  stream.Read(iId);
  if (iId < 1) {
    RW_ASSERT_TEXT("false && \"Deserialized a survival thruster with no valid fuel container id\"");
    return true;
  }
  m_iFuelContainerId = iId;
  return true;
}
void SurvivalThrusterController::writeClassState(BitStream& stream, bool bToDatabase, bool bIsCreate) const {
  ThrusterController::writeClassState(stream, bToDatabase, bIsCreate);
  if (bToDatabase)
    stream.Write(m_fFuelPoints);
  else
    stream.WriteBool(m_bHasFuelLatched);
}
void SurvivalThrusterController::readClassState(BitStream& stream, bool bFromDatabase) {
  ThrusterController::readClassState(stream, bFromDatabase);
  if (bFromDatabase) {
    stream.Read(m_fFuelPoints);
    // The fuel step burns this value: one that is no number counts as none.
    if (!std::isfinite(m_fFuelPoints)) m_fFuelPoints = 0.0f;
    return;
  }
  stream.ReadBit(m_bHasFuelLatched);
  m_bHasFuel = m_bHasFuelLatched;
  // A client: the host replaced the part by the next level's.
  if (!m_pHostShape) {
    RW_ASSERT_TEXT("m_hostChildShape");
    return;
  }
  followUpgrade();
}
void SurvivalThrusterController::readActiveBit(BitStream& stream) {
  bool bLatched = m_bHasFuelLatched;
  if (!stream.ReadBit(bLatched)) return;
  if (m_bHasFuelLatched && !bLatched) showOutOfFuelAlert();
  m_bHasFuelLatched = bLatched;
  m_bHasFuel = bLatched;
}

void SequenceControllerEntry::write(BitStream& stream) const {
  stream.Write(kFrameCount);
  for (int32_t iSetting : arrSettings)
    stream.Write(iSetting);
  stream.Write(iFirstSetting);
  stream.Write(iIndex);
}
void SequenceControllerEntry::read(BitStream& stream) {
  uint8_t uCount = 0;
  stream.Read(uCount);
  if (uCount != kFrameCount) RW_ASSERT_TEXT("m_sequenceFrameList.size() == frameCount");
  // Values beyond the frames the entry keeps are read and dropped.
  for (uint32_t i = 0; i < uCount; ++i) {
    int32_t iSetting = 0;
    if (!stream.Read(iSetting)) return;
    if (i < kFrameCount) arrSettings[i] = iSetting;
  }
  stream.Read(iFirstSetting);
  stream.Read(iIndex);
}

void SequenceJointEntry::write(BitStream& stream) const {
  stream.Write(kFrameCount);
  for (const Frame& frame : arrFrames) {
    stream.Write(frame.iAngle);
    stream.Write(frame.fSpeed);
  }
  stream.Write(iStartAngle);
  stream.Write(iEndAngle);
  stream.Write(iIndex);
  stream.WriteBool(bReverse);
  stream.Write(iRevolutions);
  stream.Write(dMeasuredAngle);
  stream.Write(dCommandedAngle);
}
void SequenceJointEntry::read(BitStream& stream) {
  uint8_t uCount = 0;
  stream.Read(uCount);
  if (uCount != kFrameCount) RW_ASSERT_TEXT("m_sequenceFrameList.size() == frameCount");
  for (uint32_t i = 0; i < uCount; ++i) {
    Frame frame;
    if (!stream.Read(frame.iAngle) || !stream.Read(frame.fSpeed)) return;
    if (i < kFrameCount) arrFrames[i] = frame;
  }
  stream.Read(iStartAngle);
  stream.Read(iEndAngle);
  stream.Read(iIndex);
  stream.ReadBit(bReverse);
  stream.Read(iRevolutions);
  stream.Read(dMeasuredAngle);
  stream.Read(dCommandedAngle);
}

void SequenceController::writeClassState(BitStream& stream, bool, bool) const {
  stream.Write(m_uPlayMode);
  stream.Write(m_fTimePerFrame);
  stream.Write(m_fPower);
  stream.Write(m_iFrameCount);
  stream.Write(m_dTime);
}
void SequenceController::readClassState(BitStream& stream, bool) {
  stream.Read(m_uPlayMode);
  stream.Read(m_fTimePerFrame);
  stream.Read(m_fPower);
  stream.Read(m_iFrameCount);
  stream.Read(m_dTime);
  // The settings and the window follow the host, unless an edit of this player waits.
  if (m_fGuiRefreshDelay != 0.0f) return;
  m_settings.uPlayMode = m_uPlayMode;
  m_settings.fTimePerFrame = m_fTimePerFrame;
  showSpeedAndLoop();
}
void SequenceController::writeChildControllerState(uint32_t uChildId, BitStream& stream, bool) const {
  auto it = m_mapControllerEntries.find(uChildId);
  (it == m_mapControllerEntries.end() ? SequenceControllerEntry() : it->second).write(stream);
}
void SequenceController::readChildControllerState(uint32_t uChildId, BitStream& stream, bool) {
  SequenceControllerEntry entry;
  entry.read(stream);
  auto it = m_mapControllerEntries.find(uChildId);
  if (it == m_mapControllerEntries.end()) return;
  it->second = entry;
  m_settings.mapPistonRows[int32_t(uChildId)] = getControllerSettingsRow(uChildId);
  if (entry.iIndex >= 0 && entry.iIndex < m_iMaxConnections)
    showGridRow(entry.iIndex, controllerGridRow(uChildId));
}
void SequenceController::writeChildJointState(uint32_t uJointId, BitStream& stream, bool) const {
  auto it = m_mapJointEntries.find(uJointId);
  (it == m_mapJointEntries.end() ? SequenceJointEntry() : it->second).write(stream);
}
void SequenceController::readChildJointState(uint32_t uJointId, BitStream& stream, bool) {
  SequenceJointEntry entry;
  entry.read(stream);
  auto it = m_mapJointEntries.find(uJointId);
  if (it == m_mapJointEntries.end()) return;
  it->second = entry;
  it->second.bTrackingFromRecord = true;
  m_settings.mapBearingRows[int32_t(uJointId)] = getJointSettingsRow(uJointId);
  if (entry.iIndex >= 0 && entry.iIndex < m_iMaxConnections)
    showGridRow(entry.iIndex, jointGridRow(uJointId));
}
void SequenceController::writeTickData(BitStream& stream) const {
  stream.Write(m_dTime);
  const uint8_t uCount = uint8_t(std::min<size_t>(m_mapJointEntries.size(), 0xFF));
  stream.Write(uCount);
  uint32_t uWritten = 0;
  for (const auto& [uJointId, entry] : m_mapJointEntries) {
    if (uWritten++ == uCount) break;
    stream.Write(uJointId);
    stream.Write(entry.iRevolutions);
    stream.Write(entry.dMeasuredAngle);
    stream.Write(entry.dCommandedAngle);
  }
}
void SequenceController::readTickData(uint32_t, BitStream& stream) {
  if (!stream.Read(m_dTime)) return;
  uint8_t uCount = 0;
  stream.Read(uCount);
  for (uint32_t i = 0; i < uCount; ++i) {
    uint32_t uJointId = 0;
    int32_t iRevolutions = 0;
    double dMeasured = 0.0, dCommanded = 0.0;
    if (!stream.Read(uJointId) || !stream.Read(iRevolutions) || !stream.Read(dMeasured) ||
        !stream.Read(dCommanded))
      return;
    auto it = m_mapJointEntries.find(uJointId);
    if (it == m_mapJointEntries.end() || !g_rigworkCreationManager ||
        !g_rigworkCreationManager->getJoint(uJointId))
      continue;
    it->second.iRevolutions = iRevolutions;
    it->second.dMeasuredAngle = dMeasured;
    it->second.dCommandedAngle = dCommanded;
    it->second.bTrackingFromRecord = true;
  }
}

void LogicController::writeClassState(BitStream& stream, bool, bool) const {
  stream.Write(uint8_t((isActive() ? 0x80 : 0) | (m_uMode & 0x7F)));
}
void LogicController::writeNetState(BitStream& stream, bool, bool, int32_t) const {
  const LogicFields fields{*this};
  writeStateRecord(stream, kNoJointState, stateFieldsOf(fields));
}
void LogicController::readClassState(BitStream& stream, bool) {
  uint8_t uByte = 0;
  if (!stream.Read(uByte)) return;
  const uint8_t uMode = uByte & 0x7F;
  const bool bActive = (uByte & 0x80) != 0;
  if (uMode != m_uMode || bActive != isActive()) m_bVisualsChanged = true;
  m_uMode = uMode;
  assignActive(bActive);
}

void TimerController::writeCreateData(BitStream& stream, bool) const {
  uint8_t arrLine[kLineBytes];
  getLineBytes(arrLine);
  char arrCompressed[LZ4_COMPRESSBOUND(kLineBytes)];
  const int iSize = LZ4_compress_default(reinterpret_cast<const char*>(arrLine), arrCompressed,
                                         int(kLineBytes), int(sizeof(arrCompressed)));
  stream.Write(uint16_t(std::max(iSize, 0)));
  if (iSize > 0) stream.WriteBits(reinterpret_cast<const uint8_t*>(arrCompressed), uint32_t(iSize) * 8);
}
bool TimerController::readCreateData(BitStream& stream, bool) {
  uint16_t uSize = 0;
  if (!stream.Read(uSize)) return false;
  if (uSize == 0 || uSize > LZ4_COMPRESSBOUND(kLineBytes) ||
      stream.GetNumberOfUnreadBits() < uint32_t(uSize) * 8) {
    RW_LOG_ERROR("Timer ", getId(), " has a delay line of ", uSize, " bytes that cannot be read");
    return false;
  }
  std::vector<uint8_t> vecCompressed(uSize);
  stream.ReadBits(vecCompressed.data(), uint32_t(uSize) * 8);
  uint8_t arrLine[kLineBytes] = {};
  const int iRead = LZ4_decompress_safe(reinterpret_cast<const char*>(vecCompressed.data()),
                                        reinterpret_cast<char*>(arrLine), int(uSize), int(kLineBytes));
  if (iRead != int(kLineBytes)) {
    RW_LOG_ERROR("Timer ", getId(), " has a delay line that does not decompress to ", kLineBytes, " bytes");
    return false;
  }
  setLineBytes(arrLine);
  return true;
}
void TimerController::writeClassState(BitStream& stream, bool, bool bIsCreate) const {
  // The seconds and the flags byte after them in one write (the seconds are the high byte).
  const uint8_t uFlags = uint8_t((isActive() ? 0x80 : 0) | (bIsCreate ? 0x40 : 0) | (m_uTicks & 0x3F));
  stream.Write(uint16_t(uint16_t(m_uSeconds) << 8 | uFlags));
}
void TimerController::writeNetState(BitStream& stream, bool, bool bIsCreate, int32_t) const {
  const TimerFields fields{*this, bIsCreate};
  writeStateRecord(stream, kNoJointState, stateFieldsOf(fields));
}
void TimerController::readClassState(BitStream& stream, bool) {
  uint8_t uSeconds = m_uSeconds, uByte = 0;
  if (!stream.Read(uSeconds) || !stream.Read(uByte)) return;
  const uint8_t uTicks = uByte & 0x3F;
  const bool bActive = (uByte & 0x80) != 0;
  // A changed delay empties the line, unless the record is the one the timer was created with.
  if ((uByte & 0x40) == 0 && (uSeconds != m_uSeconds || uTicks != m_uTicks)) clearLine();
  if (bActive != isActive()) m_bVisualsChanged = true;
  // A delay past the line is never taken, whatever the record says.
  m_uSeconds = m_uPendingSeconds = std::min(uSeconds, kMaxSeconds);
  m_uTicks = m_uPendingTicks = std::min(uTicks, kMaxTicks);
  assignActive(bActive);
}
void TimerController::readTickData(uint32_t, BitStream& stream) {
  uint16_t uMask = m_uDisplayMask;
  if (!stream.Read(uMask)) return;
  if (uMask != m_uDisplayMask) m_bVisualsChanged = true;
  m_uDisplayMask = uMask;
}

void ParticlePreviewController::readClassState(BitStream& stream, bool) {
  // A name cut short is the empty name, and is put in force like any other.
  std::string sEffect;
  uint16_t uLength = 0;
  if (stream.Read(uLength) && uLength > 0) {
    stream.AlignReadToByteBoundary();
    sEffect.assign(uLength, '\0');
    if (uint64_t(uLength) * 8 > stream.GetNumberOfUnreadBits() ||
        !stream.ReadAlignedBytes(sEffect.data(), uLength))
      sEffect.clear();
  }
  takeActiveEffect(effectName(std::move(sEffect)));
}

void ChestController::writeCreateData(BitStream& stream, bool) const {
  if (m_uContainerId == 0) RW_ASSERT_TEXT("m_pContainer");
  stream.Write(m_uContainerId);
}
bool ChestController::readCreateData(BitStream& stream, bool) {
  uint32_t uContainerId = 0;
  if (!stream.Read(uContainerId)) return false;
  // The chest's container arrives before it; an unknown one leaves the chest with what it had.
  if (g_rigworkContainerManager2 && g_rigworkContainerManager2->getContainer(int32_t(uContainerId)))
    m_uContainerId = uContainerId;
  else
    RW_LOG_ERROR("Could not find container ", uContainerId, " for chest ", getId());
  return true;
}

bool ChestController::addContainer(int32_t iContainerId) {
  if (m_uContainerId != 0 || iContainerId <= 0) return false;
  m_uContainerId = uint32_t(iContainerId);
  return true;
}

bool ScriptController::addContainer(int32_t iContainerId) {
  if (iContainerId < 0 || m_mapContainers.count(0) != 0) return false;
  m_mapContainers.emplace(uint8_t(0), uint32_t(iContainerId));
  return true;
}

int32_t ScriptController::getContainerId() const {
  auto itr = m_mapContainers.find(0);
  return itr != m_mapContainers.end() ? int32_t(itr->second) : m_iContainerId;
}

void ItemStackController::writeClassState(BitStream& stream, bool bToDatabase, bool) const {
  stream.Write(m_uQuantity);
  if (bToDatabase) {
    stream.Write<Uuid>(m_uidItem);
  } else {
    stream.Write(g_rigworkUuidNetworkMap ? g_rigworkUuidNetworkMap->getNetworkId(0, m_uidItem)
                                         : UuidNetworkMap::kUnknown);
  }
}
void ItemStackController::readClassState(BitStream& stream, bool bFromDatabase) {
  stream.Read(m_uQuantity);
  if (bFromDatabase) {
    stream.Read(m_uidItem);
  } else {
    uint16_t uIndex = UuidNetworkMap::kUnknown;
    if (stream.Read(uIndex))
      m_uidItem = g_rigworkUuidNetworkMap ? g_rigworkUuidNetworkMap->getUuid(0, uIndex) : UidNil;
  }
}

void ScriptController::writeCreateData(BitStream& stream, bool bToDatabase) const {
  if (bToDatabase) stream.Write(m_uScriptCreateControllerFlags);
}
bool ScriptController::readCreateData(BitStream& stream, bool bFromDatabase) {
  if (!bFromDatabase) return true;
  if (!stream.Read(m_uScriptCreateControllerFlagsFromDatabase)) return false;
  if (m_uScriptCreateControllerFlagsFromDatabase == 0)
    RW_ASSERT_TEXT(
        "m_uScriptCreateControllerFlagsFromDatabase != 0 && \"Make sure database upgrade is correct!\"");
  return true;
}
void ScriptController::writeClassState(BitStream& stream, bool bToDatabase, bool) const {
  stream.WriteBool(m_bActive);
  // The power travels when the part's output carries it (bit 0x2 of its output types).
  if (bToDatabase || (m_uConnectionTypeOut & ConnectionType::Power) != 0) stream.Write(m_fPower);
  const uint8_t uCount = uint8_t(std::min<size_t>(m_mapContainers.size(), 0xFF));
  stream.Write(uCount);
  uint32_t uWritten = 0;
  for (const auto& [uIndex, uContainerId] : m_mapContainers) {
    if (uWritten++ == uCount) break;
    stream.Write(uIndex);
    stream.Write(uContainerId);
  }
  if (m_pSeatComponent) m_pSeatComponent->writeState(stream, bToDatabase);
  if (m_pSteeringComponent) stream.Write(m_pSteeringComponent->m_uSteeringFlags);
}
void ScriptController::readClassState(BitStream& stream, bool bFromDatabase) {
  stream.ReadBit(m_bActive);
  if (bFromDatabase || (m_uConnectionTypeOut & ConnectionType::Power) != 0) stream.Read(m_fPower);
  // A part read back from a save keeps its state through the host's next end of tick.
  m_bPendingActive = m_bActive;
  m_fPendingPower = m_fPower;
  uint8_t uCount = 0;
  stream.Read(uCount);
  for (uint32_t i = 0; i < uCount; ++i) {
    uint8_t uIndex = 0;
    uint32_t uContainerId = 0;
    if (!stream.Read(uIndex) || !stream.Read(uContainerId)) return;
    // Containers not (or no longer) known here are skipped.
    if (g_rigworkContainerManager2 && g_rigworkContainerManager2->getContainer(int32_t(uContainerId)))
      m_mapContainers.emplace(uIndex, uContainerId);
  }
  // A save carries the seat and steering records its writer's definition had: one the part no
  // longer has is skipped.
  if (!bFromDatabase || (m_uScriptCreateControllerFlagsFromDatabase & 0x2)) {
    if (m_pSeatComponent) {
      m_pSeatComponent->readState(stream, bFromDatabase);
    } else if (bFromDatabase) {
      int32_t iSeated = -1;
      stream.Read(iSeated);
    }
  }
  if (!bFromDatabase || (m_uScriptCreateControllerFlagsFromDatabase & 0x4)) {
    uint8_t uSteering = 0;
    if ((m_pSteeringComponent || bFromDatabase) && stream.Read(uSteering) && m_pSteeringComponent)
      m_pSteeringComponent->m_uSteeringFlags = uSteering;
  }
}

// ---- runs of records ----

namespace {

// The type byte of a state record in the update messages: the type, and kind 3 in the top bits.
constexpr uint64_t kUpdateStateHead = NetObjType::Controller | 3u << 5;

// Pads the record begun at uStartBit to a byte, fills in its 16-bit size and notes where it lies.
[[gnu::always_inline]] inline void closeRunRecord(BitStream& stream, uint32_t uStartBit,
                                                  NetObjUtil::RecordRunEntry& entry) {
  stream.AlignWriteToByteBoundary();
  const uint32_t uBytes = (stream.GetNumberOfBitsUsed() - uStartBit) / 8;
  if (uBytes > 65535) {
    writeLengthPrefix(stream, uStartBit); // reports it, as a record written alone does
  } else {
    uint8_t* pSize = stream.GetData() + uStartBit / 8;
    pSize[0] = uint8_t(uBytes >> 8);
    pSize[1] = uint8_t(uBytes);
  }
  entry.uByteOffset = uStartBit / 8;
  entry.uBytes = uBytes;
}

// One record through the stream: a controller of a kind written in line (its writeNetState is
// final, so the call is made in line) or, for ControllerBase, through the controller's own calls.
template <class Kind>
[[gnu::always_inline]] inline void writeRunRecord(NetObjUtil::RecordForm eForm, const Kind& controller,
                                                  NetObjUtil::RecordRunEntry& entry, BitStream& stream) {
  const uint32_t uStart = stream.GetNumberOfBitsUsed();
  if (eForm == NetObjUtil::RecordForm::UpdateState) {
    // The size (filled in at the end), the type byte and the id: 56 bits in one word.
    stream.WriteBitsOf(kUpdateStateHead << 32 | controller.getId(), 56);
    controller.writeNetState(stream, false, entry.bIsCreate, entry.iPreviousRevision);
    closeRunRecord(stream, uStart, entry);
    return;
  }
  if constexpr (std::is_same_v<Kind, ControllerBase>) {
    entry.uByteOffset = uStart / 8;
    entry.uBytes = NetObjUtil::writeStoreRecordInPlace(controller, stream)
                       ? (stream.GetNumberOfBitsUsed() - uStart) / 8
                       : 0;
  } else {
    // The size, type, subtype and store value, then the id and the host's columns.
    stream.WriteBitsOf(
        uint64_t(NetObjType::Controller) << 16 | uint64_t(controller.getSubType()) << 8 | DbStore, 40);
    stream.Write(controller.getId());
    const uint32_t uKeys = stream.GetNumberOfBitsUsed();
    controller.writeDatabaseKeys(stream);
    entry.uBytes = 0;
    if (!NetObjUtil::storeKeysFit(controller, stream.GetNumberOfBitsUsed() - uKeys)) {
      stream.SetWriteOffset(uStart);
      return;
    }
    controller.writeDatabaseData(stream, true);
    controller.writeNetState(stream, true, true, 0);
    if (!NetObjUtil::closeStoreRecord(controller, stream, uStart)) return;
    entry.uByteOffset = uStart / 8;
    entry.uBytes = (stream.GetNumberOfBitsUsed() - uStart) / 8;
  }
}

// An update state record of no children and at most one joint whose fields fill at most a word
// (eight records in ten), written whole: the frame with its size already known in one store, the
// fields in another, no size to fill in afterwards. False, writing nothing, for any other record
// or without room for both stores.
template <class Fields>
[[gnu::always_inline]] inline bool writeWordRecord(BitStream::ValueWriter& writer, uint32_t uId,
                                                   const ControllerLinkIds& linkIds, const Fields& fields,
                                                   NetObjUtil::RecordRunEntry& entry) {
  const uint32_t uJoints = linkIds.jointCount();
  if (linkIds.childCount() != 0 || uJoints > 1) return false;
  WordWrites writes;
  writes.write(uint16_t(uJoints));
  if (uJoints != 0) {
    const uint32_t uJoint = linkIds.joint(0);
    writes.write(uJoint);
    fields.joint(writes, uJoint);
  }
  fields.state(writes);
  // 7 bytes of frame, at most 8 of fields.
  if (writes.uBits > BitStream::kMaxWordBits || !writer.hasRoom(16)) return false;
  const uint32_t uBytes = 7 + (writes.uBits + 7) / 8;
  entry.uByteOffset = writer.byteOffset();
  entry.uBytes = uBytes;
  writer.writePaddedWordInRoom(uint64_t(uBytes) << 40 | kUpdateStateHead << 32 | uId, 56);
  writer.writePaddedWordInRoom(writes.uPacked, writes.uBits);
  return true;
}

// An update state record of a few links (as many as the link lists keep in the object), written
// through the same writer: its length follows from the counts, so the frame goes first with its
// size, then the fields value by value with no check for room of their own, then the padding.
// False, writing nothing, for a record of more links or without room.
template <class Fields>
[[gnu::always_inline]] inline bool writeFewLinksRecord(BitStream::ValueWriter& writer, uint32_t uId,
                                                       const ControllerLinkIds& linkIds, const Fields& fields,
                                                       NetObjUtil::RecordRunEntry& entry) {
  const uint32_t uChildren = linkIds.childCount(), uJoints = linkIds.jointCount();
  constexpr uint32_t kFewLinks = ControllerLinkIds::kInline;
  // The frame, the two counts, the ids, a byte for the joints' bits and two of state.
  constexpr uint32_t kMostBytes = 7 + 2 + 4 * kFewLinks + 1 + 2;
  if (uChildren + uJoints > kFewLinks || !writer.hasRoom(kMostBytes)) return false;
  const uint32_t uBits = 16 + 32 * (uChildren + uJoints) + Fields::kJointBits * uJoints + Fields::kStateBits;
  const uint32_t uBytes = 7 + (uBits + 7) / 8;
  entry.uByteOffset = writer.byteOffset();
  entry.uBytes = uBytes;
  writer.writePaddedWordInRoom(uint64_t(uBytes) << 40 | kUpdateStateHead << 32 | uId, 56);
  WritesInRoom writes{writer};
  auto fnJoint = jointFieldsOf(fields);
  auto fnState = stateFieldsOf(fields);
  writeLinksAndState(writes, linkIds, fnJoint, fnState);
  writer.padToByteInRoom();
  return true;
}

template <class Fields>
[[gnu::always_inline]] inline bool writeInRun(BitStream::ValueWriter& writer, uint32_t uId,
                                              const ControllerLinkIds& linkIds, const Fields& fields,
                                              NetObjUtil::RecordRunEntry& entry) {
  return writeWordRecord(writer, uId, linkIds, fields, entry) ||
         writeFewLinksRecord(writer, uId, linkIds, fields, entry);
}

// The controllers a few places ahead: their header and link ids, and the kind's first fields.
[[gnu::always_inline]] inline void askAhead(std::span<NetObjUtil::RecordRunEntry> entries, size_t i) {
  constexpr size_t kAhead = 8;
  if (i + kAhead >= entries.size()) return;
  const char* pAhead = reinterpret_cast<const char*>(entries[i + kAhead].pObject);
  __builtin_prefetch(pAhead);
  __builtin_prefetch(pAhead + 64);
  __builtin_prefetch(pAhead + sizeof(ControllerBase));
}

} // namespace

void ControllerBase::writeRecordRun(NetObjUtil::RecordForm eForm,
                                    std::span<NetObjUtil::RecordRunEntry> entries, BitStream& stream) {
  stream.AlignWriteToByteBoundary();
  const size_t uCount = entries.size();
  size_t i = 0;
  while (i < uCount) {
    if (eForm == NetObjUtil::RecordForm::UpdateState) {
      // The records that fit a word, one after another with the position held in registers; every
      // record ends on a byte, so each starts where the last one ended.
      BitStream::ValueWriter writer(stream);
      for (; i < uCount; ++i) {
        askAhead(entries, i);
        NetObjUtil::RecordRunEntry& entry = entries[i];
        const ControllerBase& c = static_cast<const ControllerBase&>(*entry.pObject);
        bool bWritten = false;
        switch (c.m_eRunRecord) {
        case RunRecord::Lever:
          bWritten = writeInRun(writer, c.getId(), c.m_linkIds,
                                LeverFields{static_cast<const LeverController&>(c)}, entry);
          break;
        case RunRecord::Logic:
          bWritten = writeInRun(writer, c.getId(), c.m_linkIds,
                                LogicFields{static_cast<const LogicController&>(c)}, entry);
          break;
        case RunRecord::Timer:
          bWritten = writeInRun(writer, c.getId(), c.m_linkIds,
                                TimerFields{static_cast<const TimerController&>(c), entry.bIsCreate}, entry);
          break;
        case RunRecord::Motor:
          bWritten = writeInRun(writer, c.getId(), c.m_linkIds,
                                MotorFields{static_cast<const MotorController&>(c)}, entry);
          break;
        default:
          break;
        }
        if (!bWritten) break;
      }
    }
    if (i == uCount) break;
    // A record with more links or fields, of a kind written by its own calls, or in the store
    // form: through the stream.
    askAhead(entries, i);
    NetObjUtil::RecordRunEntry& entry = entries[i];
    const ControllerBase& c = static_cast<const ControllerBase&>(*entry.pObject);
    switch (c.m_eRunRecord) {
    case RunRecord::Lever:
      writeRunRecord(eForm, static_cast<const LeverController&>(c), entry, stream);
      break;
    case RunRecord::Logic:
      writeRunRecord(eForm, static_cast<const LogicController&>(c), entry, stream);
      break;
    case RunRecord::Timer:
      writeRunRecord(eForm, static_cast<const TimerController&>(c), entry, stream);
      break;
    case RunRecord::Motor:
      writeRunRecord(eForm, static_cast<const MotorController&>(c), entry, stream);
      break;
    default:
      writeRunRecord(eForm, c, entry, stream);
      break;
    }
    ++i;
  }
}
