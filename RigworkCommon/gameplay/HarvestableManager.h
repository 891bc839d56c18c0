#pragma once
// The harvestables of a game by id. The least manager so far: adding (with the script of its
// definition), removal marks and lookup. Game-logic side only.
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

class Harvestable;
class HarvestablePhysicsProxy;

class HarvestableManager {
public:
  HarvestableManager();
  ~HarvestableManager();
  HarvestableManager(const HarvestableManager&) = delete;
  HarvestableManager& operator=(const HarvestableManager&) = delete;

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

private:
  std::unordered_map<int32_t, std::shared_ptr<Harvestable>> m_mapHarvestables;
};

extern HarvestableManager* g_rigworkHarvestableManager;
