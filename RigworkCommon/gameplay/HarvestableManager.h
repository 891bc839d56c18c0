#pragma once
// The harvestables of a game by id. The least manager so far: adding (with the script of its
// definition), removal marks, lookup and the local player's seat requests. Game-logic side only
// (the seat requests are written by the request flush on the main thread, after the tasks).
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>

class BitStream;
class Harvestable;
class HarvestableCatalog;
class HarvestablePhysicsProxy;

class HarvestableManager {
public:
  HarvestableManager();
  ~HarvestableManager();
  HarvestableManager(const HarvestableManager&) = delete;
  HarvestableManager& operator=(const HarvestableManager&) = delete;

  // Which uuids name harvestable and kinematic types: registered as the terrain's catalog while the
  // manager lives; loadTerrainCatalog fills it from the installed set lists.
  HarvestableCatalog& getCatalog() { return *m_pCatalog; }
  void loadTerrainCatalog();

  // Registers the harvestable; when its definition names a script file and class, loads the class
  // and queues the script instance only when the class loaded.
  void addHarvestable(std::shared_ptr<Harvestable> pHarvestable, const std::string& sScriptPath,
                      const std::string& sClassName);
  // Empty when none has that id, or when it is removed and bIncludeRemoved is false.
  std::shared_ptr<Harvestable> getHarvestable(int32_t iId, bool bIncludeRemoved = false) const;
  // The physics proxy of a harvestable that is not removed; empty when there is none.
  std::shared_ptr<HarvestablePhysicsProxy> getPhysicsProxy(int32_t iId) const;
  // Once a logic tick: on the host every harvestable is queued for every user; one whose
  // destruction or unloading was requested is let go once queued.
  void tick();

  // The local player's requests to sit on or leave the seat of a harvestable (message 57): the
  // harvestable and the character to seat or release (-1: none).
  void queueSeatRequest(int32_t iHarvestableId, int32_t iCharacterId);
  bool hasSeatRequests() const { return !m_deqSeatRequests.empty(); }
  // Takes the oldest request; when its harvestable still exists writes the harvestable id and,
  // when the harvestable has a seat, the character id (32 bits each), and answers true.
  bool writeSeatRequest(BitStream& stream);

private:
  std::unique_ptr<HarvestableCatalog> m_pCatalog;
  std::unordered_map<int32_t, std::shared_ptr<Harvestable>> m_mapHarvestables;
  struct SeatRequest {
    int32_t iHarvestableId = 0;
    int32_t iCharacterId = -1;
  };
  std::deque<SeatRequest> m_deqSeatRequests;
};

extern HarvestableManager* g_rigworkHarvestableManager;
