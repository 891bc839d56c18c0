// The records of a character: creation data, the grouped state and the per-tick input.
#include "character/Character.h"
#include "character/CharacterDefinition.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831853f;

// Red lands in the top byte and alpha in the lowest, the order readState unpacks. Channels are
// clamped to 0..1 and then cut off, not rounded: 0.5 becomes 127.
uint32_t packColor(const Color& color) {
  auto channel = [](float f) { return uint32_t(std::clamp(f, 0.0f, 1.0f) * 255.0f); };
  return channel(color.r) << 24 | channel(color.g) << 16 | channel(color.b) << 8 | channel(color.a);
}

// Round to the nearest integer, halves away from zero; values beyond int range saturate.
int64_t roundAway(float f) {
  // NaN would pass through the clamp below, and casting it to an integer is undefined, so anything
  // not finite counts as 0.
  if (!std::isfinite(f)) return 0;
  const double d = std::round(double(f));
  return int64_t(std::clamp(d, -1e15, 1e15));
}

// Checks all 13 floats; a single NaN or infinity makes readTickData refuse the whole state.
bool finiteTumble(const Character::TumbleState& state) {
  for (float f :
       {state.rotation.x, state.rotation.y, state.rotation.z, state.rotation.w, state.position.x,
        state.position.y, state.position.z, state.linearVelocity.x, state.linearVelocity.y,
        state.linearVelocity.z, state.angularVelocity.x, state.angularVelocity.y, state.angularVelocity.z})
    if (!std::isfinite(f)) return false;
  return true;
}

} // namespace

// 40.743664 is 256 / (2 * pi), so a full turn is 256 steps and the mask wraps negative angles:
// -pi/2 rounds to -64 and is stored as 192, which unpacks to 3 * pi/2, the same direction.
uint8_t Character::packAngle(float fAngle) { return uint8_t(roundAway(fAngle * 40.743664f) & 0xFF); }
// The offset of 64 steps moves -pi/2 to 0, level to 64 and +pi/2 to 128. Pitch is clamped where
// packAngle wraps, so a value past either end stays at that end instead of jumping to the other.
uint8_t Character::packPitch(float fPitch) {
  return uint8_t(std::clamp<int64_t>(roundAway(fPitch * 40.743664f + 64.0f), 0, 128));
}
// One step is 2 * pi / 256, so the result is never negative and stays below a full turn; rounding
// in packAngle costs up to half a step, about 0.012 radians.
float Character::unpackAngle(uint8_t uByte) { return float(uByte) * 0.024543693f; }
float Character::unpackPitch(uint8_t uByte) { return float(uByte) * 0.024543693f - 1.5707964f; }

// The order of the fields is the format: readDatabaseData reads them back in the same order, so
// both must change together. For the database nothing at all is written.
void Character::writeDatabaseData(BitStream& stream, bool bToDatabase) const {
  if (bToDatabase) return;
  stream.Write(m_uOwnerUserId);
  stream.Write(getWorldPosition());
  stream.Write(m_uWorldId);
  stream.Write(m_fYaw);
  stream.Write(m_fPitch);
  stream.Write<Uuid>(m_uidCharacterType);
}

bool Character::readDatabaseData(BitStream& stream, bool bFromDatabase) {
  if (bFromDatabase) RW_ASSERT_TEXT("fromDatabase == false");
  // The reads stop at the first failure, so when this returns false the fields before it already
  // hold the new values.
  if (!stream.Read(m_uOwnerUserId) || !stream.Read(m_position) || !stream.Read(m_uWorldId) ||
      !stream.Read(m_fYaw) || !stream.Read(m_fPitch) || !stream.Read(m_uidCharacterType))
    return false;
  // The smoothed angles start at the values read, so a new character does not turn towards them
  // from an old direction.
  m_fSmoothYaw = m_fYaw;
  m_fSmoothPitch = m_fPitch;
  if (!m_uidCharacterType.isNil() && g_rigworkCharacterManager) {
    // Movement values of a known type come with its set-up on this machine (init).
    if (!g_rigworkCharacterManager->getCharacterDefinition(m_uidCharacterType))
      RW_LOG_ERROR("Character dont exist! {", m_uidCharacterType.toString(), "}");
  }
  return true;
}

// Sends up to four groups: state flags, colour, held item, and player with owner. A group goes out
// when its stamp is newer than the revision the receiver knows (stamp 7 is sent for known revision
// 6, not for 7); creation sends all four.
void Character::writeNetState(BitStream& stream, bool bToDatabase, bool bIsCreate,
                              int32_t iKnownRevision) const {
  if (bToDatabase) {
    RW_ASSERT_TEXT("toDatabase == false");
    return;
  }
  // All four presence bits precede the first group, because readState reads them together before
  // any contents.
  bool arrPresent[4];
  for (int i = 0; i < 4; ++i) {
    arrPresent[i] = bIsCreate || iKnownRevision < m_arrGroupStamps[i];
    stream.WriteBool(arrPresent[i]);
  }
  // Six bits, lowest first, match the 0x3F mask that setStateFlags keeps.
  if (arrPresent[0])
    for (int iBit = 0; iBit < 6; ++iBit)
      stream.WriteBool((m_uStateFlags >> iBit) & 1);
  if (arrPresent[1]) stream.Write(packColor(m_color));
  if (arrPresent[2]) {
    stream.Write<Uuid>(m_uidHeldItem);
    stream.Write(m_iHeldItemValue);
  }
  if (arrPresent[3]) {
    stream.WriteBool(m_bIsPlayer);
    stream.Write(m_iOwnerId);
  }
}

// The counterpart of writeNetState; a group whose presence bit is clear keeps its current values
// here.
void Character::readState(BitStream& stream, bool bFromDatabase) {
  if (bFromDatabase) RW_ASSERT_TEXT("fromDatabase == false");
  bool arrPresent[4] = {false, false, false, false};
  for (bool& bPresent : arrPresent)
    stream.ReadBit(bPresent);
  if (arrPresent[0]) {
    // Gathered in a local so that m_uStateFlags changes once; bits after a failed read stay clear.
    uint8_t uFlags = 0;
    for (int iBit = 0; iBit < 6; ++iBit) {
      bool b = false;
      if (!stream.ReadBit(b)) break;
      if (b) uFlags = uint8_t(uFlags | (1u << iBit));
    }
    m_uStateFlags = uFlags;
  }
  if (arrPresent[1]) {
    uint32_t uColor = 0;
    if (stream.Read(uColor)) {
      constexpr float k = 1.0f / 255.0f;
      m_color = Color{float(uColor >> 24) * k, float((uColor >> 16) & 0xFF) * k,
                      float((uColor >> 8) & 0xFF) * k, float(uColor & 0xFF) * k};
    }
  }
  if (arrPresent[2]) {
    // The previous item is kept only on the first change while the flag is clear. Going from A to
    // B to C with the flag still set leaves A as the previous item, as in setHeldItem.
    if (!m_bHeldItemChanged) {
      m_uidPreviousHeldItem = m_uidHeldItem;
      m_iPreviousHeldItemValue = m_iHeldItemValue;
    }
    m_bHeldItemChanged = true;
    stream.Read(m_uidHeldItem);
    stream.Read(m_iHeldItemValue);
  }
  if (arrPresent[3] && stream.ReadBit(m_bIsPlayer)) stream.Read(m_iOwnerId);
  bumpRevision();
}

// The leading bit selects one of two layouts: the 13 floats of a tumble, or the input flags, three
// one-byte angles and a full-precision position. The receiver goes by that bit, not by its own
// state flags.
void Character::writeTickData(BitStream& stream) const {
  const bool bTumbling = (m_uStateFlags & 0x20) != 0;
  stream.WriteBool(bTumbling);
  if (bTumbling) {
    stream.Write(m_tumble.rotation.x);
    stream.Write(m_tumble.rotation.y);
    stream.Write(m_tumble.rotation.z);
    stream.Write(m_tumble.rotation.w);
    for (const Vec3* p : {&m_tumble.position, &m_tumble.linearVelocity, &m_tumble.angularVelocity}) {
      stream.Write(p->x);
      stream.Write(p->y);
      stream.Write(p->z);
    }
    return;
  }
  const Vec3 position = getWorldPosition();
  stream.Write(m_input.uFlags);
  stream.Write(packAngle(m_input.fMoveAngle));
  stream.Write(packAngle(m_fYaw));
  stream.Write(packPitch(m_fPitch));
  stream.Write(position.x);
  stream.Write(position.y);
  stream.Write(position.z);
}

void Character::readTickData(uint32_t uServerTick, BitStream& stream) {
  bool bTumbling = false;
  if (!stream.ReadBit(bTumbling)) return;
  if (bTumbling) {
    // Read into a local first, so a short or non-finite tumble leaves m_tumble and its history as
    // they were.
    TumbleState state;
    bool bOk = stream.Read(state.rotation.x) && stream.Read(state.rotation.y) &&
               stream.Read(state.rotation.z) && stream.Read(state.rotation.w);
    for (Vec3* p : {&state.position, &state.linearVelocity, &state.angularVelocity})
      bOk = bOk && stream.Read(p->x) && stream.Read(p->y) && stream.Read(p->z);
    if (!bOk) return;
    if (!finiteTumble(state)) {
      RW_LOG_ERROR("Refused tick data of character ", getId(),
                   " from the host: its tumble state is not finite");
      return;
    }
    m_tumble = state;
    m_tumbleHistory.push(uServerTick, state);
    return;
  }
  if (SharedCore::isServer()) RW_ASSERT_TEXT("!SharedCore::isServer()");
  uint8_t uFlags = 0, uMove = 0, uYaw = 0, uPitch = 0;
  if (!stream.Read(uFlags)) RW_ASSERT_TEXT("success");
  if (!stream.Read(uMove)) RW_ASSERT_TEXT("success");
  if (!stream.Read(uYaw)) RW_ASSERT_TEXT("success");
  if (!stream.Read(uPitch)) RW_ASSERT_TEXT("success");
  Vec3 position = getWorldPosition();
  stream.Read(position.x);
  stream.Read(position.y);
  stream.Read(position.z);
  // The position goes onto the replayed capsule: nothing that is not a number reaches the controller.
  if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
    RW_LOG_ERROR("Refused tick data of character ", getId(), " from the host: its position is not finite");
    return;
  }
  CharacterInput input;
  input.uFlags = uFlags;
  input.fMoveAngle = unpackAngle(uMove);
  input.fYaw = unpackAngle(uYaw);
  input.fPitch = unpackPitch(uPitch);
  m_input = input;
  // The local user's own character keeps the yaw and pitch it has on this machine; the received
  // ones are rounded to a byte and would overwrite them.
  if (m_uOwnerUserId != g_localUserId) {
    m_fYaw = input.fYaw;
    m_fPitch = input.fPitch;
  }
  // Input and position are stored under the same server tick so they can be paired. The position
  // goes into the history alone; m_position is not set here.
  m_inputHistory.push(uServerTick, input);
  m_positionHistory.push(uServerTick, position);
}

void Character::setStateFlags(uint8_t uFlags) {
  // Compared after masking, so bits 6 and 7 never count as a change: 0xC1 over a stored 0x01
  // returns here without a new stamp.
  if ((uFlags & 0x3F) == m_uStateFlags) return;
  m_uStateFlags = uFlags & 0x3F;
  setChanged();
  // Stamped after setChanged, so the stamp holds the revision as this change leaves it, which is
  // what writeNetState compares.
  m_arrGroupStamps[0] = m_iRevision;
}

// Unlike setStateFlags this does not compare first: setting the same item again still marks a
// change and stamps the group.
void Character::setHeldItem(const Uuid& uidItem, int32_t iValue) {
  if (!m_bHeldItemChanged) {
    m_uidPreviousHeldItem = m_uidHeldItem;
    m_iPreviousHeldItemValue = m_iHeldItemValue;
  }
  m_bHeldItemChanged = true;
  m_uidHeldItem = uidItem;
  m_iHeldItemValue = iValue;
  setChanged();
  m_arrGroupStamps[2] = m_iRevision;
}
