#include "body/RigidBody.h"

#include "core/io/BitStream.h"
#include "network/NetObjUtil.h"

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
  const Aabb bounds = g_rigworkBodyBounds ? g_rigworkBodyBounds(*this) : NullAabb;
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
}
