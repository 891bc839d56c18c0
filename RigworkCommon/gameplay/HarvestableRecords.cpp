// The records of harvestables: create data, state and the indexed column.
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/KinematicSeatComponent.h"
#include "core/Assert.h"
#include "core/io/BitStream.h"
#include "gameplay/Harvestable.h"
#include "gameplay/HarvestableManager.h"
#include "network/NetObjUtil.h"
#include "network/UuidNetworkMap.h"

#include <algorithm>

namespace {

// Red lands in the top byte and alpha in the lowest. A channel is clamped to 0..1 and then
// truncated, not rounded: 1.0 gives 255 and 0.5 gives 127.
uint32_t packColor(const Color& color) {
  auto channel = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  return channel(color.r) << 24 | channel(color.g) << 16 | channel(color.b) << 8 | channel(color.a);
}

// Rotations travel as one 16-byte unit (x, y, z, w reversed as a whole), like a uuid.
void writeQuat(BitStream& stream, const Quat& q) { stream.Write(q); }
bool readQuat(BitStream& stream, Quat& q) { return stream.Read(q); }

bool readVec3(BitStream& stream, Vec3& v) { return stream.Read(v.x) && stream.Read(v.y) && stream.Read(v.z); }

} // namespace

void Harvestable::writeDatabaseKeys(BitStream& stream) const {
  writeCellKey(stream, NetObjUtil::makeCellKey(m_uWorldId, m_vPosition.x, m_vPosition.y, m_uSizeClass));
}

// Fields must keep the order readDatabaseData reads them in. The record does not say whether the
// harvestable is kinematic, so the reader needs the same m_bKinematic to know if scale or slope
// follows.
void Harvestable::writeDatabaseData(BitStream& stream, bool bToDatabase) const {
  stream.Write(m_uWorldId);
  if (bToDatabase && m_bKinematic) RW_ASSERT_TEXT("!toDatabase || !m_bKinematic");
  if (bToDatabase) {
    stream.Write<Uuid>(m_uuid);
  } else {
    stream.Write(g_rigworkUuidNetworkMap ? g_rigworkUuidNetworkMap->getNetworkId(2, m_uuid)
                                         : UuidNetworkMap::kUnknown);
  }
  stream.Write(m_vPosition.x);
  stream.Write(m_vPosition.y);
  stream.Write(m_vPosition.z);
  writeQuat(stream, m_qRotation);
  if (m_bKinematic) {
    stream.Write(m_vScale.x);
    stream.Write(m_vScale.y);
    stream.Write(m_vScale.z);
  } else {
    stream.Write(m_slopeNormal[0]);
    stream.Write(m_slopeNormal[1]);
  }
}

// A stream that runs short returns false with the fields read so far already overwritten. The uuid
// must be resolved before the harvestable data is looked up by it.
bool Harvestable::readDatabaseData(BitStream& stream, bool bFromDatabase) {
  if (!stream.Read(m_uWorldId)) return false;
  if (bFromDatabase) {
    if (!stream.Read(m_uuid)) return false;
  } else {
    uint16_t uIndex = UuidNetworkMap::kUnknown;
    if (!stream.Read(uIndex)) return false;
    // Without the network map the index cannot be resolved and the uuid becomes nil.
    m_uuid = g_rigworkUuidNetworkMap ? g_rigworkUuidNetworkMap->getUuid(2, uIndex) : UidNil;
  }
  m_pHarvestableData =
      g_rigworkHarvestableManager ? g_rigworkHarvestableManager->getHarvestableData(m_uuid) : nullptr;
  if (!m_pHarvestableData) RW_ASSERT_TEXT("m_pHarvestableData");
  if (!readVec3(stream, m_vPosition) || !readQuat(stream, m_qRotation)) return false;
  m_vInitialPosition = m_vPosition;
  m_qInitialRotation = m_qRotation;
  // Three floats follow for a kinematic harvestable, two slope components otherwise.
  if (m_bKinematic) return readVec3(stream, m_vScale);
  return stream.Read(m_slopeNormal[0]) && stream.Read(m_slopeNormal[1]);
}

// The user id is written only when there is a seat, with -1 for an empty one; readState tests
// m_pSeat the same way, so both ends must agree on it.
void Harvestable::writeState(BitStream& stream, bool bToDatabase) const {
  stream.Write(packColor(m_vColour));
  if (m_pSeat) {
    if (bToDatabase) RW_ASSERT_TEXT("!toDatabase");
    const std::shared_ptr<Character>& pUser = m_pSeat->getUser();
    stream.Write(pUser ? pUser->getId() : int32_t(-1));
  }
}

void Harvestable::readState(BitStream& stream, bool) {
  // Seeded with the current colour. A written 0.5 comes back as 127 * k, about 0.498.
  uint32_t uColor = packColor(m_vColour);
  if (stream.Read(uColor)) {
    constexpr float k = 0.003921569f;
    setColor(Color{float(uColor >> 24) * k, float((uColor >> 16) & 0xFF) * k, float((uColor >> 8) & 0xFF) * k,
                   float(uColor & 0xFF) * k});
  }
  if (m_pSeat) {
    // An id below 1, or one that finds no character, counts as nobody and empties an occupied
    // seat.
    int32_t iCharacterId = -1;
    stream.Read(iCharacterId);
    std::shared_ptr<Character> pCharacter = iCharacterId >= 1 && g_rigworkCharacterManager
                                                ? g_rigworkCharacterManager->getCharacter(iCharacterId, true)
                                                : nullptr;
    // A different character in an occupied seat is not swapped in.
    if (m_pSeat->getUser() && !pCharacter)
      m_pSeat->unseat();
    else if (!m_pSeat->getUser() && pCharacter)
      m_pSeat->seat(pCharacter);
  }
  // The revision moves on even when the values read equal the old ones.
  bumpRevision();
}
