/*
 * Keeps the worlds by id together with their recipes, the WorldInfo records from which a world can
 * be built again. On the host, createWorld(), loadWorld() and recreateWorld0() only queue a world;
 * the next update() adds it, creates it and publishes its recipe. On a client, update() takes
 * received recipes and zones and builds or queues the removal of worlds to match. Removal has two
 * stages: update() destroys the objects of queued worlds on the host, then processWorldRemovals()
 * drops the worlds themselves. Zones that arrive before their world wait in a map until it is
 * made.
 */
#include "world/WorldManager.h"

#include <algorithm>

#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/ProxyResolvers.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/blob/BlobDataManager.h"
#include "core/io/BitStream.h"
#include "core/net/SharedCore.h"
#include "creation/CreationManager.h"
#include "network/UniqueIdProvider.h"
#include "script/LuaCallRecord.h"
#include "script/LuaManager.h"
#include "world/Cell.h"
#include "world/SimplePhysicsTerrain.h"
#include "world/TerrainInfo.h"
#include "world/World.h"

// Set by the constructor and cleared by the destructor. The lookup functions in this code test it
// for null, so they return null when there is no manager.
WorldManager* g_rigworkWorldManager = nullptr;

namespace {
WorldRemovalServices s_removalServices;
} // namespace

// Replaces the whole set at once. A function left empty makes destroyWorldObjects() skip that
// step.
void setWorldRemovalServices(WorldRemovalServices services) { s_removalServices = std::move(services); }
const WorldRemovalServices& getWorldRemovalServices() { return s_removalServices; }

// Records are found by these ids, so changing one cuts off existing saves or peers that use the
// old id. The first two channels carry the same recipe bytes; clients take theirs from
// kWorldInfoChannel.
const Uuid WorldManager::kStoredWorldInfoChannel = Uuid::fromString("5297769d-f451-4e5e-9a38-8b0f95e2edad");
const Uuid WorldManager::kWorldInfoChannel = Uuid::fromString("3ff36c8b-93f7-4428-ae4d-429a6f0cf77d");
const Uuid WorldManager::kZonesChannel = Uuid::fromString("21736869-c01e-4d02-b789-fa8dfdced85a");

namespace {

// The id provider's kind of world ids.
constexpr uint32_t kWorldIdKind = 8;

// Texts and lists of a recipe: no list holds more entries than this.
constexpr uint32_t kMaxListEntries = 4096;

// Texts of a recipe are 16-bit counted; records our builds wrote before counted them in 32 bits.
enum class TextWidth { Bits16, Bits32 };

// The caller must have checked the length with fitsRecord(). A text of 65,536 bytes would be
// counted as 0 with its bytes still following, and the reader would lose its place.
void writeText(BitStream& stream, const std::string& s) {
  stream.Write(uint16_t(s.size()));
  if (!s.empty()) stream.WriteBytes(s.data(), uint32_t(s.size()));
}

bool readText(BitStream& stream, std::string& sOut, TextWidth eWidth) {
  uint32_t uSize = 0;
  if (eWidth == TextWidth::Bits16) {
    uint16_t u16 = 0;
    if (!stream.Read(u16)) return false;
    uSize = u16;
  } else if (!stream.Read(uSize)) {
    return false;
  }
  // Checked before the buffer is allocated, so a damaged count cannot ask for a huge one. With 80
  // unread bits at most 10 bytes can follow, and a count of 11 fails.
  if (uSize > stream.GetNumberOfUnreadBits() / 8) return false;
  std::string s(uSize, '\0');
  if (uSize > 0 && !stream.ReadBytes(s.data(), uSize)) return false;
  sOut = std::move(s);
  return true;
}

bool readList(BitStream& stream, std::vector<std::string>& vecOut, TextWidth eWidth) {
  uint32_t uCount = 0;
  // Every entry takes at least its length.
  const uint32_t uLengthBits = eWidth == TextWidth::Bits16 ? 16 : 32;
  // The entry count is 32 bits wide in both forms; only the text lengths differ. With 64 unread
  // bits left, up to four entries pass in the 16-bit form and two in the 32-bit form.
  if (!stream.Read(uCount) || uCount > kMaxListEntries ||
      uCount > stream.GetNumberOfUnreadBits() / uLengthBits)
    return false;
  std::vector<std::string> vec(uCount);
  for (std::string& s : vec)
    if (!readText(stream, s, eWidth)) return false;
  vecOut = std::move(vec);
  return true;
}

// The order must match WorldInfo::write(). Reading stops at the first failure and leaves info
// partly filled, which is why callers read into a local.
bool readInfo(BitStream& stream, WorldInfo& info, TextWidth eWidth) {
  return stream.Read(info.iSeed) && readText(stream, info.sScriptFile, eWidth) &&
         readText(stream, info.sScriptClass, eWidth) && readText(stream, info.sTerrainParams, eWidth) &&
         readList(stream, info.vecListA, eWidth) && readList(stream, info.vecListB, eWidth);
}

} // namespace

// Uses the same entry limit as readList(), so a recipe that can be written is not refused for its
// list size when read back.
bool WorldInfo::fitsRecord() const {
  auto fits = [](const std::string& s) { return s.size() <= kMaxText; };
  auto listFits = [&](const std::vector<std::string>& vec) {
    return vec.size() <= kMaxListEntries && std::all_of(vec.begin(), vec.end(), fits);
  };
  return fits(sScriptFile) && fits(sScriptClass) && fits(sTerrainParams) && listFits(vecListA) &&
         listFits(vecListB);
}

bool WorldInfo::write(BitStream& stream) const {
  // Checked before the first write, so a refused recipe leaves the stream untouched.
  if (!fitsRecord()) return false;
  stream.Write(iSeed);
  writeText(stream, sScriptFile);
  writeText(stream, sScriptClass);
  writeText(stream, sTerrainParams);
  for (const auto* pList : {&vecListA, &vecListB}) {
    stream.Write(uint32_t(pList->size()));
    for (const std::string& s : *pList)
      writeText(stream, s);
  }
  return true;
}

// Accepts just the 16-bit form and leaves this object unchanged on failure. readWorldInfoRecord()
// handles both forms.
bool WorldInfo::read(BitStream& stream) {
  WorldInfo info;
  if (!readInfo(stream, info, TextWidth::Bits16)) return false;
  *this = std::move(info);
  return true;
}

namespace {

// A terrain surface key's proxy: the surface of that cell of that world, while the cell has one.
PhysicsProxy* findSurfaceProxy(uint16_t uWorldId, uint32_t uCellX, uint32_t uCellY) {
  // A world queued for removal is not found here, so its surfaces stop resolving before the world
  // is gone.
  const std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId) : nullptr;
  const auto* pTerrain = pWorld ? pWorld->getPhysicsTerrain() : nullptr;
  if (!pTerrain) return nullptr;
  const auto& mapCells = pTerrain->getSurfaceCells();
  // The key holds the coordinates unsigned; the casts restore negative cells, so 0xFFFFFFFF
  // becomes -1.
  const auto it = mapCells.find(terrain::CellCoord{int32_t(uCellX), int32_t(uCellY)});
  if (it == mapCells.end() || !it->second || !it->second->getSurface()) return nullptr;
  return it->second->getSurface()->getPhysicsProxy().get();
}

} // namespace

// One manager may exist at a time. It also installs the resolver that turns terrain surface keys
// into proxies.
WorldManager::WorldManager() {
  RW_ASSERT(g_rigworkWorldManager == nullptr);
  g_rigworkWorldManager = this;
  ProxyResolver surfaces;
  surfaces.fnFindInWorld = &findSurfaceProxy;
  setProxyResolver(PhysicsProxyType::TerrainSurface, surfaces);
}

WorldManager::~WorldManager() {
  // The resolver goes first, so that surface lookups end before the global pointer is cleared.
  setProxyResolver(PhysicsProxyType::TerrainSurface, ProxyResolver{});
  RW_ASSERT(g_rigworkWorldManager == this);
  g_rigworkWorldManager = nullptr;
}

// Makes a recipe that holds only the seed. It takes effect only if none is stored for this id,
// since the other overload does not overwrite an existing one.
void WorldManager::addWorld(std::shared_ptr<World> pWorld) {
  if (!pWorld) return;
  WorldInfo info;
  info.iSeed = pWorld->m_iSeed;
  addWorld(std::move(pWorld), info);
}

void WorldManager::addWorld(std::shared_ptr<World> pWorld, const WorldInfo& info) {
  if (!pWorld) return;
  // The services, the area source and the game mode are handed over before create(), so they are
  // in place when the world sets itself up.
  if (SharedCore::isServer()) pWorld->m_databaseRequests = m_databaseRequests;
  pWorld->m_playerAreaSource = m_playerAreaSource;
  pWorld->m_uGameMode = m_uGameMode;
  // The reference and the id are taken before the move below, which leaves pWorld null.
  World& world = *pWorld;
  const uint16_t uWorldId = pWorld->getWorldId();
  // The world enters the map before create(), so code run by create() can find it by id. A world
  // already under this id is replaced, while emplace keeps an already stored recipe.
  m_mapWorlds[uWorldId] = std::move(pWorld);
  m_mapWorldInfos.emplace(uWorldId, info);
  world.create();
  publishWorldInfo(uWorldId);
  // The world script made by create() has not seen the script data its world already holds (a
  // loaded world's, or what arrived before the world): both of its records are delivered again.
  if (g_rigworkScriptDataManager)
    for (int iChannel : {1, 2})
      g_rigworkScriptDataManager->requeueData(BlobDataKey(
          LuaManager::getClientDataChannel(LuaScriptClassId::World, iChannel), int32_t(uWorldId)));
}

// Host only. Writes the recipe once and sets it under both channels; if it does not fit a record,
// neither is set.
void WorldManager::publishWorldInfo(uint16_t uWorldId) {
  if (!SharedCore::isServer() || !g_rigworkGenericDataManager) return;
  auto itInfo = m_mapWorldInfos.find(uWorldId);
  if (itInfo == m_mapWorldInfos.end()) return;
  BitStream stream;
  if (!itInfo->second.write(stream)) {
    RW_LOG_ERROR("The recipe of world ", uWorldId, " holds a text longer than a record can; not stored");
    return;
  }
  // Rounds up to whole bytes: 33 bits take 5. The unused bits are the remainder that
  // readWorldInfoRecord() allows for.
  const uint32_t uBytes = (stream.GetNumberOfBitsUsed() + 7) / 8;
  g_rigworkGenericDataManager->setRawData(BlobDataKey(kStoredWorldInfoChannel, int32_t(uWorldId)), uWorldId,
                                          3, stream.GetData(), uBytes);
  g_rigworkGenericDataManager->setRawData(BlobDataKey(kWorldInfoChannel, int32_t(uWorldId)), uWorldId, 13,
                                          stream.GetData(), uBytes);
}

bool WorldManager::readWorldInfoRecord(const uint8_t* pData, uint32_t uSize, WorldInfo& out) {
  if (!pData || uSize == 0) return false;
  // A whole record of the 16-bit form, else one of the 32-bit form that our saves held before.
  for (const TextWidth eWidth : {TextWidth::Bits16, TextWidth::Bits32}) {
    BitStream stream(pData, uSize, false);
    WorldInfo info;
    // Fewer than 8 bits may be left over, as padding of the last byte. A whole byte or more means
    // the record was read in the wrong form, so the next one is tried. out changes only on
    // success.
    if (!readInfo(stream, info, eWidth) || stream.GetNumberOfUnreadBits() >= 8) continue;
    out = std::move(info);
    return true;
  }
  return false;
}

// Client side: drains the received recipes until none is left. A bad record is skipped, so it does
// not hold up those behind it.
void WorldManager::processWorldRequests() {
  if (!g_rigworkGenericDataManager) return;
  BlobDataKey key;
  uint16_t uRecordWorld = 0;
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  for (;;) {
    const BlobDataManager::Result eResult = g_rigworkGenericDataManager->popReceivedData(
        kWorldInfoChannel, BlobDataKey::AnyWorld, key, uRecordWorld, pData, uSize);
    if (eResult == BlobDataManager::Result::NotFound) break;
    const int32_t iId = key.getInt();
    // World ids are 16 bits; a key outside that range would otherwise be cut down to the id of
    // some other world.
    if (iId < 0 || iId > 0xFFFF) continue;
    const uint16_t uWorldId = uint16_t(iId);
    if (eResult == BlobDataManager::Result::Failed) {
      RW_LOG_ERROR("WorldManager received invalid WorldInfo for world: ", uWorldId);
      continue;
    }
    if (eResult == BlobDataManager::Result::Empty || uSize == 0 || !pData) {
      // The host removed the record: the world goes.
      if (getWorld(uWorldId, true) && !isQueuedForRemoval(uWorldId)) m_vecRemovalQueue.push_back(uWorldId);
      continue;
    }
    WorldInfo info;
    if (!readWorldInfoRecord(pData, uSize, info)) {
      RW_LOG_ERROR("WorldManager received invalid WorldInfo for world: ", uWorldId);
      continue;
    }
    // A recipe for a world that already exists changes nothing: the call logs an error and returns
    // the existing world.
    createWorldWithId(uWorldId, info);
  }
}

std::shared_ptr<World> WorldManager::makeWorld(uint16_t uWorldId, const WorldInfo& info) const {
  // In game mode 6 only world 1 gets the terrain of mode 6; world 2, for example, gets that of
  // mode 5. The recipe below is still applied with the real game mode.
  const uint32_t uTerrainMode = m_uGameMode == 6 && uWorldId != 1 ? 5u : m_uGameMode;
  auto pWorld = std::make_shared<World>(uWorldId, TerrainInfo::fromGameMode(uTerrainMode));
  pWorld->applyRecipe(m_uGameMode, info.iSeed, info.sScriptFile, info.sScriptClass, info.sTerrainParams);
  return pWorld;
}

// Adds the world at once instead of queueing it.
std::shared_ptr<World> WorldManager::createWorldWithId(uint16_t uWorldId, const WorldInfo& info) {
  RW_LOG(UTILS::LogFlag::World, "Creating world ", uWorldId);
  if (std::shared_ptr<World> pExisting = getWorld(uWorldId, true)) {
    RW_LOG_ERROR("World ", uWorldId, " already exists!");
    return pExisting;
  }
  auto pWorld = makeWorld(uWorldId, info);
  // Zones that came before the world are applied now, ahead of create(), and leave the waiting
  // map.
  if (auto it = m_mapPendingZones.find(uWorldId); it != m_mapPendingZones.end()) {
    pWorld->setZones(it->second);
    m_mapPendingZones.erase(it);
  }
  // Must come before addWorld(): the overload used there would otherwise store a recipe with
  // nothing but the seed.
  if (!m_mapWorldInfos.count(uWorldId)) m_mapWorldInfos[uWorldId] = info;
  addWorld(pWorld);
  return pWorld;
}

// Drains the zones channel. Results other than Success are dropped without a message.
void WorldManager::registerZoneHandler() {
  if (!g_rigworkGenericDataManager) return;
  BlobDataKey key;
  uint16_t uRecordWorld = 0;
  const uint8_t* pData = nullptr;
  uint32_t uSize = 0;
  for (;;) {
    const BlobDataManager::Result eResult = g_rigworkGenericDataManager->popReceivedData(
        kZonesChannel, BlobDataKey::AnyWorld, key, uRecordWorld, pData, uSize);
    if (eResult == BlobDataManager::Result::NotFound) break;
    if (eResult == BlobDataManager::Result::Success) onZonesReceived(key, pData, uSize);
  }
}

// Takes in a stored recipe without making a world; loadWorld() builds from it later. A recipe
// already held for the id is replaced.
void WorldManager::receiveWorldData(const BlobDataKey& key, const uint8_t* pData, uint32_t uSize) {
  const int32_t iId = key.getInt();
  if (iId < 0 || iId > 0xFFFF || !pData || uSize == 0) return;
  WorldInfo info;
  if (!readWorldInfoRecord(pData, uSize, info)) {
    RW_LOG_ERROR("Stored WorldInfo of world ", iId, " could not be read; skipped");
    return;
  }
  m_mapWorldInfos[uint16_t(iId)] = std::move(info);
}

void WorldManager::onZonesReceived(const BlobDataKey& key, const uint8_t* pData, uint32_t uSize) {
  const int32_t iId = key.getInt();
  if (iId < 0 || iId > 0xFFFF || !pData) return;
  BitStream stream(pData, uSize, false);
  ZoneTree zones;
  // Read into a local tree first, so a damaged record leaves the current zones as they were.
  if (!zones.read(stream)) {
    RW_LOG_ERROR("Zones of world ", iId, " could not be read; skipped");
    return;
  }
  // A world queued for removal still takes its zones. Without a world the tree waits for
  // createWorldWithId() or loadWorld(), and a later record replaces it.
  if (std::shared_ptr<World> pWorld = getWorld(uint16_t(iId), true))
    pWorld->setZones(zones);
  else
    m_mapPendingZones[uint16_t(iId)] = std::move(zones);
}

// Copies the waiting zones and leaves them waiting; out is untouched when there are none.
bool WorldManager::getPendingZones(uint16_t uWorldId, ZoneTree& out) const {
  auto it = m_mapPendingZones.find(uWorldId);
  if (it == m_mapPendingZones.end()) return false;
  out = it->second;
  return true;
}

void WorldManager::removeWorld(uint16_t uWorldId) {
  auto it = m_mapWorlds.find(uWorldId);
  if (it == m_mapWorlds.end()) return;
  // m_pCurrentClientWorld is a plain pointer and would dangle once the world is freed.
  if (m_pCurrentClientWorld == it->second.get()) m_pCurrentClientWorld = nullptr;
  // Runs while the world is still in the map. Erasing then drops this manager's reference, and the
  // world lives on while others hold one. Its recipe stays, so the world can be loaded again.
  it->second->removeFromManagers();
  m_mapWorlds.erase(it);
}

void WorldManager::removeAllWorlds() {
  // Walks a copy of the ids, because removeWorld() erases from the map.
  for (uint16_t uWorldId : getWorldIds())
    removeWorld(uWorldId);
}

// Passes the source to the present worlds and keeps it for those that addWorld() takes in later.
void WorldManager::setPlayerAreaSource(PlayerAreaSource source) {
  m_playerAreaSource = std::move(source);
  for (auto& [uId, pWorld] : m_mapWorlds)
    pWorld->m_playerAreaSource = m_playerAreaSource;
}

void WorldManager::updateTerrain(uint32_t uTickCount) {
  for (const auto& [uId, pWorld] : m_mapWorlds)
    pWorld->updateTerrain(uTickCount);
}

std::vector<uint16_t> WorldManager::getWorldIds() const {
  std::vector<uint16_t> vecIds;
  vecIds.reserve(m_mapWorlds.size());
  for (const auto& [uId, pWorld] : m_mapWorlds)
    vecIds.push_back(uId);
  return vecIds;
}

// Worlds queued for removal are hidden unless asked for. Worlds still waiting to be added are not
// found here; getPendingWorld() finds those.
std::shared_ptr<World> WorldManager::getWorld(uint16_t uWorldId, bool bIncludeRemoving) const {
  auto itr = m_mapWorlds.find(uWorldId);
  if (itr == m_mapWorlds.end()) return nullptr;
  if (!bIncludeRemoving && isQueuedForRemoval(uWorldId)) return nullptr;
  return itr->second;
}

// Includes worlds queued for removal, so objects being taken down can still reach their physics.
// The pointer is borrowed and valid only as long as the world lives.
PhysicsBase* getWorldPhysics(uint16_t uWorldId) {
  const std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId, true) : nullptr;
  return pWorld ? pWorld->m_pPhysics.get() : nullptr;
}

terrain::SimplePhysicsTerrain* getWorldTerrainPhysics(uint16_t uWorldId) {
  const std::shared_ptr<World> pWorld =
      g_rigworkWorldManager ? g_rigworkWorldManager->getWorld(uWorldId, true) : nullptr;
  return pWorld ? pWorld->getPhysicsTerrain() : nullptr;
}

bool WorldManager::isQueuedForRemoval(uint16_t uWorldId) const {
  return std::find(m_vecRemovalQueue.begin(), m_vecRemovalQueue.end(), uWorldId) != m_vecRemovalQueue.end();
}

// Only marks the world. Queueing the same id twice has no further effect.
void WorldManager::queueWorldRemoval(uint16_t uWorldId) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  if (!isQueuedForRemoval(uWorldId)) m_vecRemovalQueue.push_back(uWorldId);
}

// On the host, update() has to run between queueWorldRemoval() and this call, because that is
// where the world's objects are destroyed.
void WorldManager::processWorldRemovals() {
  std::vector<uint16_t> vecQueue;
  // The queue is emptied first, so ids queued during the loop wait for the next call.
  vecQueue.swap(m_vecRemovalQueue);
  for (uint16_t uWorldId : vecQueue) {
    // The world script's saved value goes with its world.
    const BlobDataKey storageKey(LuaManager::getStorageChannel(LuaScriptClassId::World), int32_t(uWorldId));
    if (SharedCore::isServer() && g_rigworkScriptDataManager &&
        g_rigworkScriptDataManager->hasData(storageKey))
      g_rigworkScriptDataManager->removeData(storageKey);
    removeWorld(uWorldId);
    // With the recipe gone, loadWorld() cannot bring the world back.
    m_mapWorldInfos.erase(uWorldId);
    // Clients drop the world with its record.
    if (SharedCore::isServer() && g_rigworkGenericDataManager)
      g_rigworkGenericDataManager->removeData(BlobDataKey(kWorldInfoChannel, int32_t(uWorldId)));
  }
}

// Overwrites the recipe held in memory and publishes nothing.
void WorldManager::storeWorldInfo(uint16_t uWorldId, const WorldInfo& info) {
  m_mapWorldInfos[uWorldId] = info;
}

bool WorldManager::getWorldInfo(uint16_t uWorldId, WorldInfo& out) const {
  auto itr = m_mapWorldInfos.find(uWorldId);
  if (itr == m_mapWorldInfos.end()) return false;
  out = itr->second;
  return true;
}

// Refuses a null world and an id that is already waiting. It does not look at the worlds already
// added; callers check that themselves.
bool WorldManager::queueWorldAddition(PendingWorldAddition addition) {
  if (!addition.pWorld) {
    RW_ASSERT_TEXT("awp.pWorld");
    return false;
  }
  if (getPendingWorld(addition.pWorld->getWorldId())) return false;
  m_vecPendingAdditions.push_back(std::move(addition));
  return true;
}

std::shared_ptr<World> WorldManager::getPendingWorld(uint16_t uWorldId) const {
  for (const PendingWorldAddition& addition : m_vecPendingAdditions)
    if (addition.pWorld->getWorldId() == uWorldId) return addition.pWorld;
  return nullptr;
}

std::shared_ptr<World> WorldManager::loadWorld(uint16_t uWorldId) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  RW_LOG(UTILS::LogFlag::World, "Loading world ", uWorldId);
  if (std::shared_ptr<World> pExisting = getWorld(uWorldId, true)) {
    RW_LOG_WARNING("World ", uWorldId, " already exists!");
    return pExisting;
  }
  // Asking again before the next update() returns the same waiting world.
  if (std::shared_ptr<World> pPending = getPendingWorld(uWorldId)) return pPending;
  auto itInfo = m_mapWorldInfos.find(uWorldId);
  if (itInfo == m_mapWorldInfos.end()) {
    RW_LOG_ERROR("Load world ", uWorldId, " failed! No world info found.");
    return nullptr;
  }
  auto pWorld = makeWorld(uWorldId, itInfo->second);
  if (auto it = m_mapPendingZones.find(uWorldId); it != m_mapPendingZones.end()) {
    pWorld->setZones(it->second);
    m_mapPendingZones.erase(it);
  }
  // The world is returned at once, but getWorld() finds it only after the next update() has added
  // it.
  if (!queueWorldAddition({pWorld, itInfo->second})) return nullptr;
  return pWorld;
}

std::shared_ptr<World> WorldManager::createWorld(const WorldInfo& info) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  // A world whose recipe could not be stored would be lost with the next load.
  if (!info.fitsRecord()) {
    RW_LOG_ERROR("A new world's recipe holds a text longer than ", WorldInfo::kMaxText, " bytes; refused");
    return nullptr;
  }
  // World ids are 16 bits with 0xFFFF for none (and 0xFFFE for every world); an id another world
  // still names, loaded or only saved, is never handed out again.
  auto inUse = [this](int64_t iId) {
    // Narrowing is sound here because the loop checks the range before it calls this.
    const uint16_t uId = uint16_t(iId);
    return m_mapWorlds.count(uId) || getPendingWorld(uId) || m_mapWorldInfos.count(uId);
  };
  int64_t iId = 0; // without a provider (tools, tests) the lowest free id from 1
  for (;;) {
    // Without a provider, if ids 1 and 2 are taken, the loop tries 1, 2 and settles on 3.
    iId = g_rigworkUniqueIdProvider ? int64_t(g_rigworkUniqueIdProvider->getNextId(kWorldIdKind)) : iId + 1;
    // The last id that can be handed out is 0xFFFD. This limit also ends the search when all ids
    // are taken.
    if (iId < 0 || iId >= 0xFFFE) {
      RW_LOG_ERROR("No world id left for a new world");
      return nullptr;
    }
    if (!inUse(iId)) break;
  }
  const uint16_t uWorldId = uint16_t(iId);
  std::shared_ptr<World> pWorld = makeWorld(uWorldId, info);
  if (!queueWorldAddition({pWorld, info})) {
    RW_ASSERT_TEXT("!\"Shouldnt occur!\"");
    return nullptr;
  }
  // Stored right away, so the id counts as used before the world is added, and only after queueing
  // worked, so a refused world leaves no recipe behind.
  m_mapWorldInfos[uWorldId] = info;
  return pWorld;
}

std::shared_ptr<World> WorldManager::recreateWorld0(const WorldInfo& info) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  std::shared_ptr<World> pWorld = makeWorld(0, info);
  // An existing world 0 stops the queueing, even if it is already marked for removal.
  const bool bResult = !getWorld(0, true) && queueWorldAddition({pWorld, info});
  if (!bResult) {
    RW_ASSERT_TEXT("bResult && \"recreate world on already existing world 0\"");
    return nullptr;
  }
  // A recipe already stored for world 0 is kept, and it is the one that addWorld() publishes.
  if (!m_mapWorldInfos.count(0)) m_mapWorldInfos[0] = info;
  return pWorld;
}

void WorldManager::update() {
  if (SharedCore::isServer()) {
    std::vector<PendingWorldAddition> vecAdditions;
    // Swapped out first, so a world queued while another is being created waits for the next
    // update instead of changing the list under this loop.
    vecAdditions.swap(m_vecPendingAdditions);
    for (PendingWorldAddition& addition : vecAdditions) {
      // Queued for removal before it was ever added, so the world is dropped without running
      // create().
      if (isQueuedForRemoval(addition.pWorld->getWorldId())) {
        RW_LOG_WARNING("Skipped adding world: ", addition.pWorld->getWorldId(),
                       " since it is being destroyed");
        continue;
      }
      addWorld(std::move(addition.pWorld), addition.info);
    }
  } else {
    processWorldRequests();
    registerZoneHandler();
  }
  // A world's update() must not add or remove worlds directly, as that would change the map under
  // this loop; the queues take such changes.
  for (const auto& [uId, pWorld] : m_mapWorlds)
    pWorld->update();
  // Repeats in each update until processWorldRemovals() empties the queue, so
  // destroyWorldObjects() must cope with a world it has already handled.
  if (SharedCore::isServer())
    for (uint16_t uWorldId : m_vecRemovalQueue)
      destroyWorldObjects(uWorldId);
}

// Clears out what stands in the world while the world itself still exists: harvestables,
// creations, lifts, then characters. Managers and services that are not set are skipped.
void WorldManager::destroyWorldObjects(uint16_t uWorldId) {
  const WorldRemovalServices& services = getWorldRemovalServices();
  if (services.fnDestroyHarvestables) services.fnDestroyHarvestables(uWorldId);
  if (g_rigworkCreationManager) g_rigworkCreationManager->destroyWorldObjects(uWorldId);
  if (g_rigworkLiftManager) {
    // A lift lets go of what stands on it as it is destroyed.
    std::vector<std::shared_ptr<Lift>> vecLifts;
    for (const auto& [uId, pLift] : g_rigworkLiftManager->getLifts())
      if (pLift->getWorldId() == uWorldId && pLift->getRevision() >= 0) vecLifts.push_back(pLift);
    // The lifts were gathered first, so the destroy calls run outside the walk over the lift
    // manager's list, and the shared pointers keep each lift alive meanwhile.
    for (const std::shared_ptr<Lift>& pLift : vecLifts)
      pLift->setWantsDestroy();
  }
  if (!g_rigworkCharacterManager) return;
  for (const std::shared_ptr<Character>& pCharacter : g_rigworkCharacterManager->getCharacters()) {
    if (pCharacter->getWorldId() != uWorldId) continue;
    // A player's character is detached from its player and given owner -1 before it is removed;
    // other characters are removed directly.
    if (pCharacter->isPlayer()) {
      if (services.fnDetachPlayerCharacter) services.fnDetachPlayerCharacter(*pCharacter);
      pCharacter->setOwner(-1, false);
    }
    g_rigworkCharacterManager->removeCharacter(pCharacter->getId());
  }
}

void WorldManager::updateWantedCells() {
  for (const auto& [uId, pWorld] : m_mapWorlds)
    pWorld->updateWantedCells();
}
