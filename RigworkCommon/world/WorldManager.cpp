#include "world/WorldManager.h"

#include "core/Assert.h"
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
  pWorld->m_databaseRequests = m_databaseRequests;
  m_mapWorlds[pWorld->getWorldId()] = std::move(pWorld);
}

void WorldManager::removeWorld(uint16_t uWorldId) { m_mapWorlds.erase(uWorldId); }

std::shared_ptr<World> WorldManager::getWorld(uint16_t uWorldId) const {
  auto itr = m_mapWorlds.find(uWorldId);
  return itr == m_mapWorlds.end() ? nullptr : itr->second;
}
