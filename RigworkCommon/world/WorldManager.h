#pragma once
// The worlds of a game by id, the recipes of the worlds it knows (loaded or not) and, on the host,
// the worlds made but not yet added: additions wait for the next update so that no world appears
// in the middle of a tick. Game-logic side only.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Uuid.h"
#include "creation/ZoneTree.h"
#include "world/World.h"
#include "world/WorldDatabaseRequests.h"

class BitStream;
class BlobDataKey;

// The recipe of a world: enough to make it again from the save.
struct WorldInfo {
  int32_t iSeed = 0;
  std::string sScriptFile;
  std::string sScriptClass;
  std::string sTerrainParams; // JSON text, empty when none
  std::vector<std::string> vecListA;
  std::vector<std::string> vecListB;

  static constexpr size_t kMaxText = 0xFFFF;
  // Seed, then each text as a 16-bit length and its bytes, each list as a 32-bit count and its
  // texts. False (nothing written) when a text is longer than kMaxText or a list has more than
  // 4096 entries. A record that is cut, or whose counts exceed what it holds, is refused (false)
  // and the recipe stays as it was.
  bool fitsRecord() const;
  bool write(BitStream& stream) const;
  bool read(BitStream& stream);
};

class Character;
class PhysicsBase;
namespace terrain {
class SimplePhysicsTerrain;
}

// What taking a world away asks of the managers above the world layer; gameplay fills it at
// start-up (registerWorldRemovalServices), and an empty entry is skipped.
class World;

// A world made on the host but not yet added, with the recipe it is added with.
struct PendingWorldAddition {
  std::shared_ptr<World> pWorld;
  WorldInfo info;
};

struct WorldRemovalServices {
  // Marks every harvestable of the world for destruction.
  std::function<void(uint16_t uWorldId)> fnDestroyHarvestables;
  // A player's current character: the player lets go of it (its character id -1).
  std::function<void(Character&)> fnDetachPlayerCharacter;
};
void setWorldRemovalServices(WorldRemovalServices services);
const WorldRemovalServices& getWorldRemovalServices();

class WorldManager {
public:
  WorldManager();
  ~WorldManager();
  WorldManager(const WorldManager&) = delete;
  WorldManager& operator=(const WorldManager&) = delete;

  // The game mode new worlds take their terrain settings from.
  void setGameMode(uint32_t uGameMode) { m_uGameMode = uGameMode; }
  uint32_t getGameMode() const { return m_uGameMode; }

  // Adds the world with its recipe (a recipe stored under the id already stays) and creates its
  // physics and terrain (World::create).
  void addWorld(std::shared_ptr<World> pWorld, const WorldInfo& info);
  // The same with a recipe of the world's seed alone.
  void addWorld(std::shared_ptr<World> pWorld);
  // Removes the world from the managers (its cells leave its physics) and drops it.
  void removeWorld(uint16_t uWorldId);
  // Every world goes, with its part of the other managers (the end of a game).
  void removeAllWorlds();
  // The world the local client shows (set by the client world); cleared when that world goes, so
  // it never names a removed world.
  void setCurrentClientWorld(World* pWorld) { m_pCurrentClientWorld = pWorld; }
  World* getCurrentClientWorld() const { return m_pCurrentClientWorld; }
  // Empty when no world has that id.
  // With bIncludeRemoving false a world queued for removal counts as gone.
  std::shared_ptr<World> getWorld(uint16_t uWorldId, bool bIncludeRemoving = false) const;
  // The ids of the worlds present, ascending.
  std::vector<uint16_t> getWorldIds() const;

  // Host: the save database's request operations, copied into every world added afterwards.
  void setDatabaseRequests(const WorldDatabaseRequests& requests) { m_databaseRequests = requests; }
  const WorldDatabaseRequests& getDatabaseRequests() const { return m_databaseRequests; }
  // Where the players' characters stand, for every world added afterwards (and those present).
  void setPlayerAreaSource(PlayerAreaSource source);
  bool hasPlayerAreaSource() const { return bool(m_playerAreaSource); }

  // Recipes of the worlds the game knows, loaded or not.
  void storeWorldInfo(uint16_t uWorldId, const WorldInfo& info);
  bool getWorldInfo(uint16_t uWorldId, WorldInfo& out) const;

  // Host: a made world waits here until the next update adds it; false (world dropped) when one
  // with that id is already waiting.
  bool queueWorldAddition(PendingWorldAddition addition);
  // The waiting world of that id; empty when none.
  std::shared_ptr<World> getPendingWorld(uint16_t uWorldId) const;
  // A world of this game's mode made from a recipe (not added): a ChallengeBuilder game's worlds
  // other than world 1 are challenge worlds.
  std::shared_ptr<World> makeWorld(uint16_t uWorldId, const WorldInfo& info) const;
  // Host: a new world of the recipe under the next world id of the id provider (ids a world, a
  // waiting addition or a stored recipe holds are passed over), its recipe stored, queued for the
  // next update; empty, after an error line, when no id below 0xFFFE is left.
  std::shared_ptr<World> createWorld(const WorldInfo& info);
  // Host: world 0 made again from the recipe (the creative world of saves made before worlds kept
  // their recipes), queued; the recipe is stored when world 0 has none.
  std::shared_ptr<World> recreateWorld0(const WorldInfo& info);
  // Host: the world of that id, made from its stored recipe and queued when it is not loaded;
  // empty (after an error line) when no recipe is known.
  std::shared_ptr<World> loadWorld(uint16_t uWorldId);

  // The generic data records of the worlds, each keyed by the world id: the recipe the save keeps
  // (host), the recipe clients mirror (removed when the world goes) and the world's zones.
  static const Uuid kStoredWorldInfoChannel;
  static const Uuid kWorldInfoChannel;
  static const Uuid kZonesChannel;
  // Host: writes the world's recipe into both records (addWorld does it for every world it adds).
  void publishWorldInfo(uint16_t uWorldId);
  // A record's recipe; false for one that is cut, claims more than it holds or has bytes after it.
  static bool readWorldInfoRecord(const uint8_t* pData, uint32_t uSize, WorldInfo& out);
  // Client: makes the worlds whose recipes arrived (at once) and queues those whose record was
  // removed; a recipe that cannot be read is logged and skipped.
  void processWorldRequests();
  // Client, and at load: every zone record received goes to its world, or waits for it.
  void registerZoneHandler();
  // Host at start-up, one received record of kStoredWorldInfoChannel at a time: the recipes the
  // save kept, so that loadWorld finds them; a record that cannot be read is logged and skipped.
  void receiveWorldData(const BlobDataKey& key, const uint8_t* pData, uint32_t uSize);
  void onZonesReceived(const BlobDataKey& key, const uint8_t* pData, uint32_t uSize);
  bool getPendingZones(uint16_t uWorldId, ZoneTree& out) const;
  // Client: the world of a received recipe, added at once (with any zones that wait for it).
  std::shared_ptr<World> createWorldWithId(uint16_t uWorldId, const WorldInfo& info);

  // Per tick: adds the waiting worlds (host), then updates every world; on the host the objects
  // of every world queued for removal are marked for destruction.
  void update();
  // Host: the harvestables, creations and characters of the world are marked for destruction (a
  // player's current character is let go of first).
  void destroyWorldObjects(uint16_t uWorldId);
  // Host: queues the world for removal (once); it stays until processWorldRemovals, and a
  // pending addition of that id is dropped instead of added.
  void queueWorldRemoval(uint16_t uWorldId);
  bool isQueuedForRemoval(uint16_t uWorldId) const;
  // Once per tick after the update: the queued worlds leave the managers and are dropped with
  // their recipes.
  void processWorldRemovals();
  // First tick of a frame: every world runs the cell requests whose cells are loaded.
  void updateWantedCells();
  // Once per frame after the physics interpolation: every world's physics terrain frees the parts
  // of removed cell features (with at least one tick) and drops featureless cells.
  void updateTerrain(uint32_t uTickCount);

private:
  World* m_pCurrentClientWorld = nullptr;
  std::map<uint16_t, std::shared_ptr<World>> m_mapWorlds;
  std::map<uint16_t, ZoneTree> m_mapPendingZones;
  std::map<uint16_t, WorldInfo> m_mapWorldInfos;
  std::vector<PendingWorldAddition> m_vecPendingAdditions;
  std::vector<uint16_t> m_vecRemovalQueue;
  uint32_t m_uGameMode = 0;
  WorldDatabaseRequests m_databaseRequests;
  PlayerAreaSource m_playerAreaSource;
};

extern WorldManager* g_rigworkWorldManager;

// A world's physics and its static terrain physics by world id (a world queued for removal still
// answers until it is dropped): null for an unknown world, and the terrain's for a world whose
// terrain is not made yet. Nothing is kept: the caller uses them while the world stands.
PhysicsBase* getWorldPhysics(uint16_t uWorldId);
terrain::SimplePhysicsTerrain* getWorldTerrainPhysics(uint16_t uWorldId);
