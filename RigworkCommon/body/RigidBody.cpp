#include "body/RigidBody.h"

#include "body/BodyHooks.h"
#include "body/BodyPhysicsProxy.h"
#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "network/NetObjUtil.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <cstring>

std::shared_ptr<RigidBody> makeRigidBody(uint32_t uId, bool bStatic) {
  std::shared_ptr<RigidBody> pBody;
  if (bStatic)
    pBody = std::make_shared<StaticBody>(uId);
  else
    pBody = std::make_shared<DynamicBody>(uId);
  NetObj::setSelf(pBody);
  return pBody;
}

void RigidBody::writeDatabaseKeys(BitStream& stream) const {
  const Aabb bounds = getBodyHooks().fnBodyBounds ? getBodyHooks().fnBodyBounds(*this) : NullAabb;
  NetObjUtil::writeBodyKeys(stream, m_uWorldId, bounds, false);
}

void RigidBody::writeDatabaseData(BitStream& stream, bool bToDatabase) const {
  stream.Write(m_uWorldId);
  writeKindData(stream, bToDatabase);
}

bool RigidBody::readDatabaseData(BitStream& stream, bool bFromDatabase) {
  uint16_t uWorldId = 0;
  if (!stream.Read(uWorldId)) return false;
  m_uWorldId = uWorldId;
  return readKindData(stream, bFromDatabase);
}

void RigidBody::writeState(BitStream& stream, bool bToDatabase) const {
  stream.Write(m_uRestrictions);
  writeKindState(stream, bToDatabase);
}

void RigidBody::readState(BitStream& stream, bool bFromDatabase) {
  stream.ReadChecked(m_uRestrictions);
  readKindState(stream, bFromDatabase);
  bumpRevision();
}

namespace {

// Reads all the floats or none.
template <size_t N> bool readFloats(BitStream& stream, float (&arrOut)[N]) {
  float arr[N];
  for (float& f : arr)
    if (!stream.Read(f)) return false;
  std::memcpy(arrOut, arr, sizeof(arr));
  return true;
}

} // namespace

void StaticBody::writeKindData(BitStream& stream, bool) const {
  const float arrRotation[4] = {m_gridRotation.x, m_gridRotation.y, m_gridRotation.z, m_gridRotation.w};
  uint8_t arrRaw[16];
  std::memcpy(arrRaw, arrRotation, sizeof(arrRaw));
  stream.WriteBytes(arrRaw, sizeof(arrRaw));
  stream.Write(m_gridOrigin.x);
  stream.Write(m_gridOrigin.y);
  stream.Write(m_gridOrigin.z);
}

bool StaticBody::readKindData(BitStream& stream, bool) {
  uint8_t arrRaw[16];
  float arrOrigin[3];
  if (stream.GetNumberOfUnreadBits() < sizeof(arrRaw) * 8 || !stream.ReadBytes(arrRaw, sizeof(arrRaw)) ||
      !readFloats(stream, arrOrigin))
    return false;
  float arrRotation[4];
  std::memcpy(arrRotation, arrRaw, sizeof(arrRaw));
  m_gridRotation = Quat(arrRotation[3], arrRotation[0], arrRotation[1], arrRotation[2]);
  m_gridOrigin = Vec3(arrOrigin[0], arrOrigin[1], arrOrigin[2]);
  return true;
}

void StaticBody::writeKindState(BitStream& stream, bool) const { stream.Write(m_iLiftId); }

void StaticBody::readKindState(BitStream& stream, bool) { stream.ReadChecked(m_iLiftId); }

void DynamicBody::writeKindData(BitStream& stream, bool) const {
  const float arrValues[13] = {m_gridRotation.x,
                               m_gridRotation.y,
                               m_gridRotation.z,
                               m_gridRotation.w,
                               m_gridOrigin.x,
                               m_gridOrigin.y,
                               m_gridOrigin.z,
                               0.0f,
                               0.0f,
                               0.0f,
                               0.0f,
                               0.0f,
                               0.0f};
  for (float f : arrValues)
    stream.Write(f);
}

bool DynamicBody::readKindData(BitStream& stream, bool) {
  float arrValues[13];
  if (!readFloats(stream, arrValues)) return false;
  m_gridRotation = Quat(arrValues[3], arrValues[0], arrValues[1], arrValues[2]);
  m_gridOrigin = Vec3(arrValues[4], arrValues[5], arrValues[6]);
  return true;
}

void DynamicBody::writeKindState(BitStream& stream, bool bToDatabase) const {
  if (!bToDatabase) stream.Write(uint8_t(getRevision() & 0xFF));
}

void DynamicBody::readKindState(BitStream& stream, bool bFromDatabase) {
  if (bFromDatabase) return;
  uint8_t uRevision = 0;
  stream.ReadChecked(uRevision);
  m_uReceivedRevisionByte = uRevision;
}

void DynamicBody::writeTickData(BitStream& stream) const {
  if (getRevision() <= 0) RW_ASSERT_TEXT("getRevision() > 0");
  const BodyPhysicsProxy* pProxy = getBodyHooks().fnBodyProxy ? getBodyHooks().fnBodyProxy(*this) : nullptr;
  const btRigidBody* pSimulated = pProxy ? pProxy->m_pDynamicsWorldRigidBody : nullptr;
  btTransform transform = btTransform::getIdentity();
  btVector3 linear(0, 0, 0), angular(0, 0, 0);
  bool bAwake = true;
  if (pSimulated) {
    transform = pSimulated->getWorldTransform();
    linear = pSimulated->getLinearVelocity();
    angular = pSimulated->getAngularVelocity();
    const int iState = pSimulated->getActivationState();
    bAwake = iState != ISLAND_SLEEPING && iState != DISABLE_SIMULATION;
  } else if (!m_bMissingProxyReported) {
    // Once per body: it is asked every tick for every client.
    m_bMissingProxyReported = true;
    RW_ASSERT_TEXT("0 && \"Body proxy not found\"");
  }
  const btQuaternion rotation = transform.getRotation();
  const btVector3& origin = transform.getOrigin();
  const float arrValues[13] = {
      float(rotation.x()), float(rotation.y()), float(rotation.z()), float(rotation.w()), float(origin.x()),
      float(origin.y()),   float(origin.z()),   float(linear.x()),   float(linear.y()),   float(linear.z()),
      float(angular.x()),  float(angular.y()),  float(angular.z())};
  for (float f : arrValues)
    stream.Write(f);
  stream.Write(uint8_t((getRevision() & 0x7F) | (bAwake ? 0x80 : 0)));
}

void DynamicBody::readTickData(uint32_t uServerTick, BitStream& stream) {
  float arrValues[13];
  if (!readFloats(stream, arrValues)) return;
  BodyTickState state;
  state.uTick = uServerTick;
  state.rotation = Quat(arrValues[3], arrValues[0], arrValues[1], arrValues[2]);
  state.origin = Vec3(arrValues[4], arrValues[5], arrValues[6]);
  state.linearVelocity = Vec3(arrValues[7], arrValues[8], arrValues[9]);
  state.angularVelocity = Vec3(arrValues[10], arrValues[11], arrValues[12]);
  if (stream.GetNumberOfUnreadBits() >= 8) stream.Read(state.uRevisionByte);
  m_arrTickStates[m_uTickStateHead] = state;
  m_uTickStateHead = (m_uTickStateHead + 1) % kTickStates;
  m_uTickStateCount = std::min(m_uTickStateCount + 1, kTickStates);
}

DynamicBody::TickLookup DynamicBody::findTickState(uint32_t uTick, BodyTickState& outState) const {
  if (m_uTickStateCount == 0) return TickLookup::Empty;
  for (uint32_t i = 0; i < m_uTickStateCount; ++i) {
    const BodyTickState& state = m_arrTickStates[(m_uTickStateHead + kTickStates - 1 - i) % kTickStates];
    if (state.uTick == uTick) {
      outState = state;
      return TickLookup::Exact;
    }
    if (state.uTick < uTick) {
      outState = state;
      return i == 0 ? TickLookup::Newer : TickLookup::Between;
    }
  }
  outState = m_arrTickStates[(m_uTickStateHead + kTickStates - m_uTickStateCount) % kTickStates];
  return TickLookup::Older;
}
