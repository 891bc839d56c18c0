/*
 * Carries a joint's links, cells, axes and colour to and from bit streams, and keeps its two ends,
 * its motor commands and its effect consistent while they change. Shape ids are 0 in memory when
 * unset but -1 in a record. Linking goes through the body hooks: readState reports the joint as
 * linked once its ids are in place, unlink reports the opposite before clearing them. The motor
 * setters only store commands, which the physics uses after storePreviousState has latched them.
 */
#include "body/Joint.h"

#include "body/BodyHooks.h"
#include "body/RigidBody.h"
#include "core/io/BitStream.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"

#include "network/UuidNetworkMap.h"
#include <algorithm>
#include <cmath>

// An unset or expired body A counts as persistent, so such a joint is still saved.
bool Joint::isPersistent() const {
  std::shared_ptr<RigidBody> pBody = getBodyA();
  return pBody ? pBody->isPersistent() : true;
}

void Joint::writeDatabaseKeys(BitStream& stream) const {
  stream.Write(m_uShapeAId != 0 ? int32_t(m_uShapeAId) : int32_t(-1));
  stream.Write(m_uShapeBId != 0 ? int32_t(m_uShapeBId) : int32_t(-1));
}

namespace {

// End a goes into the low four bits and end b into the high four, each raised by 4 so that
// negative axis numbers fit. Axis 3 on both ends gives 7 and 7, the byte 0x77.
uint8_t packAxes(const Vec3i& a, const Vec3i& b) {
  return uint8_t(((Vec3i::toAxis(b) + 4) << 4) | ((Vec3i::toAxis(a) + 4) & 0x0F));
}

// A cell is one 96-bit unit, so z travels first. A cut-short read leaves the cell as it was.
void writeCell(BitStream& stream, const Vec3i& cell) { stream.Write<Vec3i>(cell); }

void readCell(BitStream& stream, Vec3i& cell) { stream.ReadChecked<Vec3i>(cell); }

// The part a saved joint of an unknown part falls back to: the standard part of its kind, when
// the shape database holds that one. Generic rotational joints have none.
const Uuid* fallbackPart(uint8_t uSubType) {
  static const Uuid s_bearing = Uuid::parse("4a1b886b-913e-4aad-b5b6-6e41b0db23a6");
  static const Uuid s_spring = Uuid::parse("aa8d89eb-919b-42f4-8b58-af6f0d5856bc");
  static const Uuid s_piston = Uuid::parse("260b4597-f1ac-409c-8e6b-90c998c5fe94");
  // The cases are the getSubType values of RotationalJoint, SpringJoint and PistonJoint. The
  // statics above keep the returned pointers valid for the caller.
  switch (uSubType) {
  case 3:
    return &s_bearing;
  case 4:
    return &s_spring;
  case 28:
    return &s_piston;
  default:
    return nullptr;
  }
}

} // namespace

// The order and width of the fields must match readState, which reads them back without any tags.
// Without a network map the part goes out as kUnknown.
void Joint::writeState(BitStream& stream, bool bToDatabase) const {
  if (bToDatabase)
    stream.Write<Uuid>(m_uuid);
  else
    stream.Write(g_rigworkUuidNetworkMap ? g_rigworkUuidNetworkMap->getNetworkId(0, m_uuid)
                                         : UuidNetworkMap::kUnknown);
  stream.Write(m_uShapeAId != 0 ? int32_t(m_uShapeAId) : int32_t(-1));
  stream.Write(m_uShapeBId != 0 ? int32_t(m_uShapeBId) : int32_t(-1));
  writeCell(stream, m_posA);
  writeCell(stream, m_posB);
  stream.Write(packAxes(m_zAxisA, m_zAxisB));
  stream.Write(packAxes(m_xAxisA, m_xAxisB));
  stream.Write(m_uColor);
}

void Joint::readState(BitStream& stream, bool bFromDatabase) {
  if (bFromDatabase) {
    Uuid uuid;
    if (stream.Read<Uuid>(uuid)) {
      // A part the shape database does not know is replaced by the fallback of its kind; when that
      // is unknown too, the joint keeps the uuid it already has.
      if (isKnownShape(uuid)) {
        m_uuid = uuid;
      } else if (const Uuid* pFallback = fallbackPart(getSubType()); pFallback && isKnownShape(*pFallback)) {
        m_uuid = *pFallback;
      }
    }
  } else {
    uint16_t uIndex = UuidNetworkMap::kUnknown;
    stream.ReadChecked(uIndex);
    if (g_rigworkUuidNetworkMap) m_uuid = g_rigworkUuidNetworkMap->getUuid(0, uIndex);
  }
  int32_t iShapeA = -1, iShapeB = -1;
  stream.ReadChecked(iShapeA);
  stream.ReadChecked(iShapeB);
  readCell(stream, m_posA);
  readCell(stream, m_posB);
  // If the stream ends early these starting values are decoded instead: 0x77 gives axis 3 for both
  // ends and 0x55 gives axis 1.
  uint8_t uZ = 0x77, uX = 0x55;
  stream.ReadChecked(uZ);
  stream.ReadChecked(uX);
  m_zAxisA = Vec3i::fromAxis(int8_t((uZ & 0x0F) - 4), m_zAxisA);
  m_xAxisA = Vec3i::fromAxis(int8_t((uX & 0x0F) - 4), m_xAxisA);
  // End B's axes are taken only when the record names a shape there, so a dangling joint keeps its
  // own. Its cell has been read either way.
  if (iShapeB > 0) {
    m_zAxisB = Vec3i::fromAxis(int8_t((uZ >> 4) - 4), m_zAxisB);
    m_xAxisB = Vec3i::fromAxis(int8_t((uX >> 4) - 4), m_xAxisB);
  }
  stream.ReadChecked(m_uColor);
  // An id of 0 or less leaves that end as it was.
  if (iShapeA > 0) m_uShapeAId = uint32_t(iShapeA);
  if (iShapeB > 0) m_uShapeBId = uint32_t(iShapeB);
  // The hook gets the joint itself, so it runs only after both ids, cells and axes have their new
  // values.
  if (getBodyHooks().fnLinkJoint) getBodyHooks().fnLinkJoint(*this, true);
  bumpRevision();
}

// End B's body is looked up by shape id on each call rather than remembered as body A is, so the
// answer follows the shape when it changes bodies.
std::shared_ptr<RigidBody> Joint::getBodyB() const {
  const BodyHooks& hooks = getBodyHooks();
  if (m_uShapeBId == 0 || !hooks.fnShapeBodyById) return nullptr;
  return hooks.fnShapeBodyById(m_uShapeBId);
}

void Joint::replaceChildShape(uint32_t uOldShapeId, uint32_t uNewShapeId) {
  // An old id of 0 has to be turned away because it would match every unset end and link it to the
  // new shape.
  if (uOldShapeId == 0 || uOldShapeId == uNewShapeId) return;
  bool bMoved = false;
  if (m_uShapeAId == uOldShapeId) {
    m_uShapeAId = uNewShapeId;
    bMoved = true;
  }
  // Both ends are tested independently, so a joint with the same shape on both ends has both moved
  // and is marked changed once.
  if (m_uShapeBId == uOldShapeId) {
    m_uShapeBId = uNewShapeId;
    bMoved = true;
  }
  if (bMoved) setChanged();
}

void Joint::transformEndA(const GridTransform& transform) {
  // The cell takes the whole transform, but the axes are directions and are only rotated. End B is
  // untouched, as its cell and axes belong to the grid of its own body.
  m_posA = transform.applyToCell(m_posA);
  m_zAxisA = transform.rotate(m_zAxisA);
  m_xAxisA = transform.rotate(m_xAxisA);
  setChanged();
}

void Joint::transformEndB(const GridTransform& transform) {
  m_posB = transform.applyToCell(m_posB);
  m_zAxisB = transform.rotate(m_zAxisB);
  m_xAxisB = transform.rotate(m_xAxisB);
  setChanged();
}

void Joint::unlink() {
  // The hook is told first, while the ids still name the shapes being let go. The cells and axes
  // stay as they were.
  if (getBodyHooks().fnLinkJoint) getBodyHooks().fnLinkJoint(*this, false);
  m_uShapeAId = m_uShapeBId = 0;
}

void RotationalJoint::setMotorAngle(double dAngle, double dVelocity, float fMaxImpulse) {
  if (!std::isfinite(dAngle) || !std::isfinite(dVelocity) || !std::isfinite(fMaxImpulse)) {
    // Going through setMotorVelocity also leaves angle mode, so an earlier target angle is no
    // longer pursued.
    setMotorVelocity(0.0, 0.0f);
    return;
  }
  m_motor.dTargetAngle = dAngle;
  m_motor.dTargetVelocity = dVelocity;
  m_motor.fMaxImpulse = std::max(fMaxImpulse, 0.0f);
  m_motor.bAngleMode = true;
}

void PistonJoint::setTargetLength(float fTarget) {
  if (!std::isfinite(fTarget)) return;
  // The upper bound is at least 1 even for a length of 0, since std::clamp requires bounds in
  // order. With a length of 5, a target of 9 becomes 5 and 0.2 becomes 1.
  m_fTargetLength = std::clamp(fTarget, 1.0f, float(std::max<uint32_t>(m_uLength, 1)));
}

void PistonJoint::setSpeed(float fSpeed) {
  // A negative speed becomes 0, while a non-finite one leaves the previous speed in force.
  if (std::isfinite(fSpeed)) m_fSpeed = std::max(fSpeed, 0.0f);
}

void PistonJoint::setForce(float fForce) {
  if (std::isfinite(fForce)) m_fForce = std::max(fForce, 0.0f);
}

Joint::~Joint() {
  // The effect is shared, so dropping this reference alone need not end it; it is destroyed
  // explicitly.
  if (m_pEffect) m_pEffect->destroy();
}

void Joint::replaceEffect(const std::string& sName) {
  if (m_pEffect) m_pEffect->destroy();
  m_pEffect.reset();
  m_sEffectName = sName;
  // An empty name clears the pending mark, so the call below returns at once and the joint stays
  // silent.
  m_bEffectPending = !sName.empty();
  makePendingEffect();
}

void Joint::makePendingEffect() {
  // Without a manager or a body A the mark stays set, and a later call tries again. Once
  // createEffect has been called it is cleared, whatever came back.
  if (!m_bEffectPending || !g_rigworkEffectManager) return;
  std::shared_ptr<RigidBody> pBody = getBodyA();
  if (!pBody) return;
  m_pEffect =
      g_rigworkEffectManager->createEffect(m_sEffectName, pBody->getWorldId(), false, EffectHost::None, -1);
  m_bEffectPending = false;
}
