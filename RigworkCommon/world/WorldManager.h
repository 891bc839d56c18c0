#pragma once
// The worlds of a game by id. The least registry so far. Game-logic side only.
#include <cstdint>
#include <map>
#include <memory>

#include "world/WorldDatabaseRequests.h"

class World;

class WorldManager {
public:
  WorldManager();
  ~WorldManager();
  WorldManager(const WorldManager&) = delete;
  WorldManager& operator=(const WorldManager&) = delete;

  void addWorld(std::shared_ptr<World> pWorld);
  void removeWorld(uint16_t uWorldId);
  // Empty when no world has that id.
  std::shared_ptr<World> getWorld(uint16_t uWorldId) const;

  // Host: the save database's request operations, copied into every world added afterwards.
  void setDatabaseRequests(const WorldDatabaseRequests& requests) { m_databaseRequests = requests; }
  const WorldDatabaseRequests& getDatabaseRequests() const { return m_databaseRequests; }

private:
  std::map<uint16_t, std::shared_ptr<World>> m_mapWorlds;
  WorldDatabaseRequests m_databaseRequests;
};

extern WorldManager* g_rigworkWorldManager;
