#include "world/WorldManager.h"

#include <algorithm>

#include "core/Assert.h"
#include "core/Log.h"
#include "core/net/SharedCore.h"
#include "world/TerrainInfo.h"
#include "world/World.h"

WorldManager* g_rigworkWorldManager = nullptr;

WorldManager::WorldManager() {
  RW_ASSERT(g_rigworkWorldManager == nullptr);
  g_rigworkWorldManager = this;
}

WorldManager::~WorldManager() {
  RW_ASSERT(g_rigworkWorldManager == this);
  g_rigworkWorldManager = nullptr;
}

void WorldManager::addWorld(std::shared_ptr<World> pWorld) {
  if (!pWorld) return;
  if (SharedCore::isServer()) pWorld->m_databaseRequests = m_databaseRequests;
  pWorld->m_playerAreaSource = m_playerAreaSource;
  pWorld->m_uGameMode = m_uGameMode;
  World& world = *pWorld;
  m_mapWorlds[pWorld->getWorldId()] = std::move(pWorld);
  world.create();
}

void WorldManager::removeWorld(uint16_t uWorldId) {
  auto it = m_mapWorlds.find(uWorldId);
  if (it == m_mapWorlds.end()) return;
  it->second->removeFromManagers();
  m_mapWorlds.erase(it);
}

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

std::shared_ptr<World> WorldManager::getWorld(uint16_t uWorldId, bool bIncludeRemoving) const {
  auto itr = m_mapWorlds.find(uWorldId);
  if (itr == m_mapWorlds.end()) return nullptr;
  if (!bIncludeRemoving && isQueuedForRemoval(uWorldId)) return nullptr;
  return itr->second;
}

bool WorldManager::isQueuedForRemoval(uint16_t uWorldId) const {
  return std::find(m_vecRemovalQueue.begin(), m_vecRemovalQueue.end(), uWorldId) != m_vecRemovalQueue.end();
}

void WorldManager::queueWorldRemoval(uint16_t uWorldId) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  if (!isQueuedForRemoval(uWorldId)) m_vecRemovalQueue.push_back(uWorldId);
}

void WorldManager::processWorldRemovals() {
  std::vector<uint16_t> vecQueue;
  vecQueue.swap(m_vecRemovalQueue);
  for (uint16_t uWorldId : vecQueue) {
    removeWorld(uWorldId);
    m_mapWorldInfos.erase(uWorldId);
  }
}

void WorldManager::storeWorldInfo(uint16_t uWorldId, const WorldInfo& info) {
  m_mapWorldInfos[uWorldId] = info;
}

bool WorldManager::getWorldInfo(uint16_t uWorldId, WorldInfo& out) const {
  auto itr = m_mapWorldInfos.find(uWorldId);
  if (itr == m_mapWorldInfos.end()) return false;
  out = itr->second;
  return true;
}

bool WorldManager::queueWorldAddition(std::shared_ptr<World> pWorld) {
  if (!pWorld) {
    RW_ASSERT_TEXT("awp.pWorld");
    return false;
  }
  if (getPendingWorld(pWorld->getWorldId())) return false;
  m_vecPendingAdditions.push_back(std::move(pWorld));
  return true;
}

std::shared_ptr<World> WorldManager::getPendingWorld(uint16_t uWorldId) const {
  for (const auto& pWorld : m_vecPendingAdditions)
    if (pWorld->getWorldId() == uWorldId) return pWorld;
  return nullptr;
}

std::shared_ptr<World> WorldManager::loadWorld(uint16_t uWorldId) {
  if (!SharedCore::isServer()) RW_ASSERT_TEXT("SharedCore::isServer()");
  RW_LOG(UTILS::LogFlag::World, "Loading world ", uWorldId);
  if (std::shared_ptr<World> pExisting = getWorld(uWorldId, true)) {
    RW_LOG_WARNING("World ", uWorldId, " already exists!");
    return pExisting;
  }
  if (std::shared_ptr<World> pPending = getPendingWorld(uWorldId)) return pPending;
  auto itInfo = m_mapWorldInfos.find(uWorldId);
  if (itInfo == m_mapWorldInfos.end()) {
    RW_LOG_ERROR("Load world ", uWorldId, " failed! No world info found.");
    return nullptr;
  }
  auto pWorld = std::make_shared<World>(uWorldId, TerrainInfo::fromGameMode(m_uGameMode));
  pWorld->m_iSeed = itInfo->second.iSeed;
  if (!queueWorldAddition(pWorld)) return nullptr;
  return pWorld;
}

void WorldManager::update() {
  if (SharedCore::isServer()) {
    std::vector<std::shared_ptr<World>> vecAdditions;
    vecAdditions.swap(m_vecPendingAdditions);
    for (auto& pWorld : vecAdditions) {
      if (isQueuedForRemoval(pWorld->getWorldId())) {
        RW_LOG_WARNING("Skipped adding world: ", pWorld->getWorldId(), " since it is being destroyed");
        continue;
      }
      addWorld(std::move(pWorld));
    }
  }
  for (const auto& [uId, pWorld] : m_mapWorlds)
    pWorld->update();
}

void WorldManager::updateWantedCells() {
  for (const auto& [uId, pWorld] : m_mapWorlds)
    pWorld->updateWantedCells();
}
