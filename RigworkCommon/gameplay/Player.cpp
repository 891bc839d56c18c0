/*
 * Carries a player's state between the live game, the save and the network. serialize and
 * deserialize share two layouts chosen by bHost: a host record with place, look and containers,
 * and a public record with character, name and customization; both are stored under the player's
 * id. A new customization or draw distance is applied directly on the server, while a client
 * uploads it. The rest fills the carry container within an open container transaction and reports
 * inventory changes to the player's script.
 */
#include "gameplay/Player.h"

#include "character/Character.h"
#include "character/CharacterCustomizationManager.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "gameplay/ContainerManager2.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "script/LuaObjectSerializer.h"
#include "script/LuaUserdataType.h"
#include "world/World.h"
#include "world/WorldManager.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string_view>

// The order and types of the reads must match serialize for the same bHost, since the stream
// carries no field names. The host layout has no character id, mask, name or customization, so
// those members keep what they had.
void Player::deserialize(BitStream& stream, bool bHost) {
  if (bHost) {
    stream.ReadChecked(m_u16WorldId)
        .ReadChecked(m_position)
        .ReadChecked(m_velocity)
        .ReadChecked(m_fYaw)
        .ReadChecked(m_fPitch)
        .ReadChecked(m_uUserId)
        .ReadChecked(m_iInventoryContainerId)
        .ReadChecked(m_iCarryContainerId)
        .ReadChecked(m_uCarryColor);
    return;
  }

  stream.Read(m_iCharacterId);
  stream.ReadChecked(m_uUserId)
      .ReadChecked(m_iInventoryContainerId)
      .ReadChecked(m_iCarryContainerId)
      .ReadChecked(m_uCarryColor)
      .ReadChecked(m_u8MaskBit);
  uint8_t uNameLength = 0;
  stream.Read(uNameLength);
  m_sName.resize(uNameLength);
  stream.ReadBytes(m_sName.data(), uNameLength);

  // Read into a copy because copyCustomization takes the old and the new one side by side. It also
  // needs to know whether this is the local player, so the user id has to come earlier in the
  // stream.
  CharacterCustomization received = m_customization;
  received.deserialize(stream);
  // Rises with each public record read, even one where nothing but the carry colour changed.
  ++m_uCustomizationRevision;
  if (g_rigworkCharacterCustomizationManager != nullptr) {
    g_rigworkCharacterCustomizationManager->copyCustomization(m_customization, received,
                                                              m_uUserId == g_localUserId);
  } else {
    m_customization = received;
  }
}

const Uuid Player::kServerRecordChannel = Uuid::fromString("67ce7fe2-f756-4898-b8f0-76080146a358");
const Uuid Player::kPublicRecordChannel = Uuid::fromString("51868883-d2d2-4953-9135-1ab0bdc2a47e");
const Uuid Player::kCustomizationUploadChannel = Uuid::fromString("d8255f81-8c57-4c02-ad6c-c69450361597");
const Uuid Player::kDrawDistanceUploadChannel = Uuid::fromString("f9990b14-89f9-4c2f-910b-b88d3c5cc21b");

namespace {

constexpr uint8_t kPublicRecordFlags = 13;

// Without a data manager nothing is stored. A failed write is asserted here, and callers get no
// result.
void storeRecord(const Uuid& channel, int32_t iPlayerId, uint8_t uFlags, const BitStream& stream) {
  if (!g_rigworkGenericDataManager) return;
  const BlobDataManager::Result eResult =
      g_rigworkGenericDataManager->setRawData(BlobDataKey(channel, iPlayerId), Player::kRecordWorld, uFlags,
                                              stream.GetData(), stream.GetNumberOfBytesUsed());
  if (eResult != BlobDataManager::Result::Success)
    RW_ASSERT_TEXT("eResult == BlobDataManager::Result::Success");
}

} // namespace

void Player::serialize(BitStream& stream, bool bHost) const {
  if (bHost) {
    stream.Write(m_u16WorldId);
    stream.Write(m_position);
    stream.Write(m_velocity);
    stream.Write(m_fYaw);
    stream.Write(m_fPitch);
    stream.Write(m_uUserId);
    stream.Write(m_iInventoryContainerId);
    stream.Write(m_iCarryContainerId);
    stream.Write(m_uCarryColor);
    return;
  }
  stream.Write(m_iCharacterId);
  stream.Write(m_uUserId);
  stream.Write(m_iInventoryContainerId);
  stream.Write(m_iCarryContainerId);
  stream.Write(m_uCarryColor);
  stream.Write(m_u8MaskBit);
  // The length travels in one byte: a name of 300 bytes is cut to 255, where a plain cast would
  // have kept just 44.
  const uint8_t uNameLength = uint8_t(std::min<size_t>(m_sName.size(), 255));
  stream.Write(uNameLength);
  stream.WriteBytes(m_sName.data(), uNameLength);
  m_customization.serialize(stream);
}

std::shared_ptr<Character> Player::getCharacter() const {
  if (!g_rigworkCharacterManager || m_iCharacterId == -1) return nullptr;
  // A character a script just made is the player's before the table takes it in.
  std::shared_ptr<Character> pCharacter = g_rigworkCharacterManager->getCharacter(m_iCharacterId, true);
  return pCharacter ? pCharacter : g_rigworkCharacterManager->getPendingCharacter(m_iCharacterId);
}

void Player::setCharacter(int32_t iCharacterId) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  // The id is set first: the public record carries it and updateLocation finds the character by
  // it. With -1, or with a character that is not found, the host record last stored stays as it
  // is.
  m_iCharacterId = iCharacterId;
  writePublicRecord();
  // Otherwise the first record of a new player reached the save only with the periodic save, at
  // leaving or at the end of the game: a game killed before that met a new player for the same
  // user next time, and the old player's tools and containers stayed in the save unowned.
  if (iCharacterId != -1 && updateLocation()) writeServerRecord();
}

// Stores the location members as they stand, so updateLocation has to run first if the character
// may have moved, as in setCharacter.
void Player::writeServerRecord() const {
  BitStream stream;
  serialize(stream, true);
  storeRecord(kServerRecordChannel, m_iId, kServerRecordFlags, stream);
}

// An empty string means the size is right. One exact size can be asked for because the host layout
// has no part of variable length; the values inside are not looked at.
std::string Player::checkServerRecord(const uint8_t* pData, uint32_t uSize) {
  // A place that is no number is no damage: the character is then made at the origin.
  if (pData != nullptr && uSize == kServerRecordBytes) return {};
  return std::to_string(uSize) + " bytes, not the " + std::to_string(kServerRecordBytes) +
         " of a saved player";
}

// On a client m_customization stays as it is and the choice is uploaded; the member changes when a
// public record is read by deserialize.
void Player::setCustomization(const CharacterCustomization& customization) {
  if (SharedCore::isServer()) {
    m_customization = customization;
    ++m_uCustomizationRevision;
    writePublicRecord();
    return;
  }
  // A client speaks only for its own player, and the host decides what that player wears.
  if (m_uUserId != g_localUserId) {
    RW_ASSERT_TEXT("isMe()");
    return;
  }
  if (!g_rigworkGenericDataManager) return;
  BitStream stream;
  customization.serialize(stream);
  const BlobDataManager::Result eResult =
      g_rigworkGenericDataManager->sendToServer(BlobDataKey(kCustomizationUploadChannel, m_iId), kRecordWorld,
                                                stream.GetData(), stream.GetNumberOfBytesUsed());
  if (eResult != BlobDataManager::Result::Success)
    RW_ASSERT_TEXT("eResult == BlobDataManager::Result::Success");
}

void Player::setDrawDistance(int32_t iDrawDistance) {
  // Bounded before the comparison below, so two requests that end at the same bound are sent once.
  const int32_t iDistance = boundedViewDistance(iDrawDistance);
  if (SharedCore::isServer()) {
    m_iViewDistance = iDistance;
    return;
  }
  // A client speaks only for its own player.
  if (m_uUserId != g_localUserId || iDistance == m_iSentDrawDistance) return;
  m_iViewDistance = iDistance;
  if (!g_rigworkGenericDataManager) return;
  BitStream stream;
  stream.Write(iDistance);
  const BlobDataManager::Result eResult =
      g_rigworkGenericDataManager->sendToServer(BlobDataKey(kDrawDistanceUploadChannel, m_iId), kRecordWorld,
                                                stream.GetData(), stream.GetNumberOfBytesUsed());
  if (eResult != BlobDataManager::Result::Success) {
    RW_ASSERT_TEXT("eResult == BlobDataManager::Result::Success");
    return;
  }
  // Noted only after a successful send, so a failed upload is tried again when the same distance
  // is next set.
  m_iSentDrawDistance = iDistance;
}

// Both layouts hold the colour, but only the public one is written here; the host record gets it
// with the next writeServerRecord.
void Player::setCarryColor(uint32_t uColor) {
  m_uCarryColor = uColor;
  writePublicRecord();
}

// False means no character was found; the last known place is then kept, because the members are
// assigned only at the end.
bool Player::updateLocation() {
  std::shared_ptr<Character> pCharacter = getCharacter();
  if (!pCharacter) return false;
  Vec3 position = pCharacter->getWorldPosition();
  const uint16_t uWorldId = pCharacter->getWorldId();
  std::shared_ptr<World> pWorld = g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  // An indoor world, or one that is not found, leaves the position as it is. Height is not clamped
  // in any case.
  if (pWorld && !pWorld->isIndoor()) {
    // Into the world's cells: the last cell reaches up to (but not onto) the next cell's edge, so
    // a player standing in it is saved where it stands, and its cell is still in the world.
    const TerrainInfo& info = pWorld->m_terrainInfo;
    // Were cells 64 wide, a last cell of 3 would end at 256 and the limit would be about
    // 255.99998, still in cell 3. Stepping towards the lowest float goes down for negative edges
    // too, where stepping towards zero would go up.
    const auto upperEdge = [](int32_t iMaxCell) {
      return std::nextafter(float((iMaxCell + 1) * TerrainInfo::kCellSize),
                            -std::numeric_limits<float>::max());
    };
    position.x =
        std::clamp(position.x, float(info.iCellMinX * TerrainInfo::kCellSize), upperEdge(info.iCellMaxX));
    position.y =
        std::clamp(position.y, float(info.iCellMinY * TerrainInfo::kCellSize), upperEdge(info.iCellMaxY));
  }
  m_u16WorldId = uWorldId;
  m_position = position;
  m_velocity = pCharacter->m_velocity;
  m_fYaw = pCharacter->m_fYaw;
  m_fPitch = pCharacter->m_fPitch;
  return true;
}

bool Player::isPresent() const {
  if (!g_rigworkGenericDataManager) return false;
  // A removed record stays in the store as its deletion until every client has heard of it.
  const BlobDataPtr pRecord =
      g_rigworkGenericDataManager->findRecord(BlobDataKey(kPublicRecordChannel, m_iId));
  return pRecord && !pRecord->isDeletion();
}

void Player::writePublicRecord() const {
  BitStream stream;
  serialize(stream, false);
  storeRecord(kPublicRecordChannel, m_iId, kPublicRecordFlags, stream);
}

// Works on pending containers, so the caller must have opened the transaction. The carry container
// has to be empty because it takes the source's shape: a source of 10 slots with stacks of 64
// makes it 10 slots of 64. A false return comes before anything is staged.
bool Player::moveAllToCarry(int32_t iSourceContainerId) {
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  if (!pContainers || !pContainers->isTransactionOpen()) {
    RW_LOG_ERROR("No pending container transaction! moveAll ignored");
    return false;
  }
  const Container* pCarry = pContainers->getPendingContainer(m_iCarryContainerId);
  if (!pCarry || !pCarry->isEmpty() || iSourceContainerId == m_iCarryContainerId) return false;
  const Container* pSource = pContainers->getPendingContainer(iSourceContainerId);
  if (!pSource) return false;
  pContainers->resize(m_iCarryContainerId, pSource->getSize(), pSource->getStackSize());
  pContainers->moveAll(iSourceContainerId, m_iCarryContainerId, false);
  return true;
}

// Puts the item in carry slot 0 and the source's content one slot further on: a source of 3 slots
// makes a carry of 4, with source slots 0 to 2 going to carry slots 1 to 3. An empty source slot
// leaves its carry slot empty.
bool Player::collectToCarry(const Uuid& item, int64_t iQuantity, int32_t iSourceContainerId) {
  ContainerManager2* pContainers = g_rigworkContainerManager2;
  if (!pContainers || !pContainers->isTransactionOpen()) {
    RW_ASSERT_TEXT("SharedCore::getContainerManager()->ongoingTransaction()");
    return false;
  }
  const Container* pCarry = pContainers->getPendingContainer(m_iCarryContainerId);
  if (!pCarry || !pCarry->isEmpty()) return false;
  // A negative id, the carry container itself or an id with no pending container counts as no
  // source; the carry then becomes one slot of stack size 1.
  const Container* pSource = iSourceContainerId >= 0 && iSourceContainerId != m_iCarryContainerId
                                 ? pContainers->getPendingContainer(iSourceContainerId)
                                 : nullptr;
  // The size is copied out here because the staged containers can move once the resize and the
  // moves below begin, so pSource must not be read after that.
  const uint16_t uSourceSize = pSource ? pSource->getSize() : 0;
  // The part goes in front of the source's slots: a source of the largest size leaves no room.
  if (uSourceSize == 0xFFFF) return false;
  // Without the test above, 65535 + 1 would wrap to 0 in 16 bits and ask for a carry container
  // with no slots.
  const uint16_t uWantedSize = uint16_t(uSourceSize + 1);
  const uint16_t uWantedStack = pSource ? pSource->getStackSize() : 1;
  if (pCarry->getSize() != uWantedSize || pCarry->getStackSize() != uWantedStack)
    pContainers->resize(m_iCarryContainerId, uWantedSize, uWantedStack);
  pContainers->collectToSlot(m_iCarryContainerId, 0, item, iQuantity, true);
  for (uint16_t u = 0; u < uSourceSize; ++u) {
    // Read again each time: the staged copy moves as the transaction goes on.
    const ContainerSlot slot = pContainers->getPendingContainer(iSourceContainerId)->getSlot(u);
    if (slot.isEmpty()) continue;
    // A move keeps the item whole (uuid and instance); the target slot is empty and as large as
    // the source's, so all of it fits or the transaction fails.
    pContainers->move(iSourceContainerId, m_iCarryContainerId, u, uint16_t(u + 1), slot.uQuantity, true);
  }
  return true;
}

bool Player::hearsInventoryChanges() const {
  return m_iScriptRef > 0 && classHasCallback(m_scriptClass, "server_onInventoryChanges");
}

void Player::onInventoryChanges(int32_t iContainerId, const std::vector<InventoryChange>& vecChanges) const {
  if (vecChanges.empty() || !g_rigworkLuaManager || !hearsInventoryChanges()) return;
  const LuaCallbackDescriptor* pDescriptor =
      LuaClassCallbacks::find(LuaScriptClassId::Player, "server_onInventoryChanges");
  if (!pDescriptor) return;
  static constexpr std::string_view kUuid = "uuid", kTool = "tool", kDifference = "difference";
  BitStream args;
  LuaObjectSerializer::writeHeader(args);
  LuaObjectSerializer::writeUserdataHeader(args, LuaUserdataTypeId::Container);
  args.Write<int32_t>(iContainerId);
  // The second argument is an array with one table per change, in the order of vecChanges.
  LuaObjectSerializer::writeTableHeader(args, uint32_t(vecChanges.size()), true);
  for (const InventoryChange& change : vecChanges) {
    const bool bTool = change.iTool > 0;
    // The count announced must equal the key and value pairs that follow: 3 with a tool, 2
    // without. A change of -5 with iTool 0 is written as a uuid and a difference of -5, with no
    // tool key.
    LuaObjectSerializer::writeTableHeader(args, bTool ? 3 : 2, false);
    LuaObjectSerializer::writeString(args, kUuid.data(), uint32_t(kUuid.size()));
    LuaObjectSerializer::writeUserdataHeader(args, LuaUserdataTypeId::Uuid);
    args.Write<Uuid>(change.uuid);
    if (bTool) {
      LuaObjectSerializer::writeString(args, kTool.data(), uint32_t(kTool.size()));
      LuaObjectSerializer::writeUserdataHeader(args, LuaUserdataTypeId::Tool);
      args.Write<int32_t>(change.iTool);
    }
    LuaObjectSerializer::writeString(args, kDifference.data(), uint32_t(kDifference.size()));
    LuaObjectSerializer::writeInt32(args, change.iDifference);
  }
  g_rigworkLuaManager->pushCallback(*pDescriptor, m_iScriptRef, args.GetNumberOfBytesUsed(), args.GetData());
}
