// The save record of a unit.
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "network/NetObjUtil.h"
#include "unit/Unit.h"

#include <algorithm>
#include <cmath>

namespace {
bool finite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
} // namespace

// The key is built from the present world and position, so a unit that moved to another cell is
// filed under a different key.
void Unit::writeDatabaseKeys(BitStream& stream) const {
  writeCellKey(stream, NetObjUtil::makeCellKey(m_uWorldId, m_vPosition.x, m_vPosition.y, 255));
}

// The order of the fields must match readDatabaseData, as nothing in the stream names them.
void Unit::writeDatabaseData(BitStream& stream, bool bToDatabase) const {
  stream.Write<Uuid>(m_uidCharacterType);
  if (!bToDatabase) {
    RW_ASSERT_TEXT("toDatabase");
    return;
  }
  stream.Write(m_uWorldId);
  stream.Write(m_vPosition);
  stream.Write(m_fFacingYaw);
  stream.Write(m_fMovementYaw);
  stream.Write(m_fMovementPitch);
  stream.Write(uint32_t(m_vecRememberedPositions.size()));
  for (const Vec3& position : m_vecRememberedPositions)
    stream.Write(position);
}

// Fields are read straight into the unit, so after a false result it may be partly overwritten and
// must not be used.
bool Unit::readDatabaseData(BitStream& stream, bool bFromDatabase) {
  if (!stream.Read(m_uidCharacterType)) return false;
  if (!bFromDatabase) {
    RW_ASSERT_TEXT("fromDatabase");
    return true;
  }
  if (!stream.Read(m_uWorldId) || !stream.Read(m_vPosition) || !stream.Read(m_fFacingYaw) ||
      !stream.Read(m_fMovementYaw) || !stream.Read(m_fMovementPitch))
    return false;
  // Headings and feet feed the unit's input and its character's placement: nothing unbounded.
  if (!finite(m_vPosition) || !std::isfinite(m_fFacingYaw) || !std::isfinite(m_fMovementYaw) ||
      !std::isfinite(m_fMovementPitch)) {
    RW_LOG_ERROR("Refused the stored unit ", getId(), ": its position or a heading is not a finite number");
    return false;
  }
  uint32_t uCount = 0;
  if (!stream.Read(uCount)) return false;
  // The count comes from the record: positions the record cannot hold are not made room for.
  const uint32_t uFit = stream.GetNumberOfUnreadBits() / 96;
  m_vecRememberedPositions.clear();
  // A position takes 96 bits, three 32-bit floats. With 200 unread bits and a count of a million,
  // room is made for 2.
  m_vecRememberedPositions.reserve(std::min(uCount, uFit));
  for (uint32_t i = 0; i < uCount; ++i) {
    Vec3 position(0.0f);
    if (!stream.Read(position)) {
      RW_ASSERT_TEXT("bSuccess");
      // From here on no read can succeed, and a false count could otherwise keep the loop going
      // for billions of rounds.
      if (i >= uFit) break;
      continue;
    }
    // A remembered position that is not finite is dropped alone; the rest of the record stands.
    if (finite(position)) m_vecRememberedPositions.push_back(position);
  }
  // Targets equal to the stored headings keep a loaded unit from turning towards old or default
  // ones.
  m_fTargetMovementYaw = m_fMovementYaw;
  m_fTargetFacingYaw = m_fFacingYaw;
  m_fTargetMovementPitch = m_fMovementPitch;
  return true;
}
