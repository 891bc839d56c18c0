#pragma once
// The harvestables of a game by id, with the definitions of their types. Adding applies the type's
// definition (script, seat, removal flag); the tick gives each harvestable whose type has collision
// its physics in its world and takes it away when the harvestable is destroyed or unloaded. Also
// removal marks, lookup and the local player's seat requests. Game-logic side only (the tick runs
// in the synchronised phase, before the physics tasks; the seat requests are written by the
// request flush on the main thread, after the tasks).
#include "body/TerraformingManager.h"
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "unit/AiHarvestables.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Json {
class Value;
}

class BitStream;
class Harvestable;
class HarvestableAssetPhysics;
class HarvestableAssetRendering;
class HarvestableCatalog;
class HarvestablePhysicsProxy;
class PhysicsBase;
struct HarvestableData;

class HarvestableManager {
public:
  HarvestableManager();
  // Takes every harvestable's physics out of its world first.
  ~HarvestableManager();
  HarvestableManager(const HarvestableManager&) = delete;
  HarvestableManager& operator=(const HarvestableManager&) = delete;

  // Which uuids name harvestable and kinematic types: registered as the terrain's catalog while the
  // manager lives, filled by the definitions as they load.
  HarvestableCatalog& getCatalog() { return *m_pCatalog; }

  // Reads the definitions of the game mode's data roots (a custom game's by its base content: 1
  // creative, 2 challenge, 3 survival) and then of every installed content, each type numbered in
  // the harvestable network domain in the order read. False, reading nothing, when they were
  // already loaded. Root lists this installation does not hold are passed over.
  bool loadDefinitions(uint32_t uGameMode, uint32_t uBaseContent = 0);
  bool areDefinitionsLoaded() const { return m_bLoaded; }
  // A set list ("harvestableSetList" or "kinematicSetList", each entry's "name" a set file that
  // must stay inside its data root) and a set file ("harvestableList" or "kinematicList"). A file
  // that cannot be read is logged and gives nothing; a definition that cannot be read (no uuid,
  // a value of the wrong kind) is refused with a line naming the file and the key, the others load.
  void loadSetList(const std::string& sPath, bool bKinematic);
  void loadSet(const std::string& sPath, bool bKinematic);
  // One definition stored under its uuid (a later one replaces it). Throws on a "uuid" that is
  // not a uuid and on a value of the wrong kind; *pKey then names the key being read.
  void readHarvestableData(const Json::Value& definition, bool bKinematic, const Uuid& contentUuid,
                           std::string* pKey = nullptr);
  // The type's definition, or the fresh stand-by record for a uuid without one.
  std::shared_ptr<const HarvestableData> getHarvestableData(const Uuid& uuid) const;
  bool hasHarvestableData(const Uuid& uuid) const;
  size_t getHarvestableDataCount() const { return m_mapHarvestableData.size(); }

  // Host: a new harvestable of a known type (not yet added), with one of its type's colours drawn
  // at random; empty on a client or for an unknown type (logged). A type that is not kinematic is
  // reported when given a scale other than the cell ratio, a kinematic one when given a slope.
  std::shared_ptr<Harvestable> createHarvestable(uint16_t uWorldId, const Uuid& type, const Vec3& position,
                                                 const Quat& rotation, const Vec3& scale,
                                                 const Vec3& slopeNormal);
  // Registers the harvestable with its type's definition: script data, removal flag, size level, the
  // seat of a kinematic type, and the script instance of a type that names a script file and class
  // whose class loads (a class that does not is logged). An unknown type is logged and added with
  // the stand-by record; an id already held is reported and not added.
  void addHarvestable(std::shared_ptr<Harvestable> pHarvestable);
  // Held back until the next tick, which adds it when its world is there and not being removed and
  // drops it (logged) otherwise; for harvestables made while the manager's tables are in use.
  void queueHarvestable(std::shared_ptr<Harvestable> pHarvestable);
  // The first queued harvestable with the id, or empty.
  std::shared_ptr<Harvestable> findQueuedHarvestable(int32_t iId) const;
  size_t getQueuedHarvestableCount() const { return m_vecNewHarvestables.size(); }
  // The same with a script given in place of the definition's.
  void addHarvestable(std::shared_ptr<Harvestable> pHarvestable, const std::string& sScriptPath,
                      const std::string& sClassName);
  // Every held harvestable is filed under the 64-unit cell of its spawn position. Unloading a cell's
  // size level (or a whole world) releases a seated character and requests the unloading of each
  // harvestable of that level (of any level for a world) and takes it out of the cell; an id filed
  // but no longer held is logged and stays. A destroyed harvestable leaves its cell when removed.
  void unloadCellHarvestables(uint16_t uWorldId, int32_t iCellX, int32_t iCellY, uint32_t uSizeLevel);
  void unloadWorldHarvestables(uint16_t uWorldId);
  // Leaving the game: every seat is emptied, on the host every harvestable's script hears of its
  // unloading at once, every harvestable is flagged to unload, the cells and the queue forget them
  // and a tick lets their physics and graphics go.
  void unloadAll();
  // Before the manager goes: reports what unloadAll should have emptied.
  void reportLeftovers() const;
  // The ids filed under a cell, those of one size level or, for -1, all; then those of the queued
  // harvestables of the world whose spawn position lies in the cell, in queue order.
  std::vector<int32_t> getHarvestablesInCell(uint16_t uWorldId, int32_t iCellX, int32_t iCellY,
                                             int32_t iSizeLevel) const;
  // Empty when none has that id, or when it is removed and bIncludeRemoved is false.
  std::shared_ptr<Harvestable> getHarvestable(int32_t iId, bool bIncludeRemoved = false) const;
  // The physics proxy of a harvestable that is not removed; empty when there is none.
  std::shared_ptr<HarvestablePhysicsProxy> getPhysicsProxy(int32_t iId) const;
  // The world bounds of a held harvestable's collision shape at its current placement; false when
  // it has no physics.
  bool getAabb(int32_t iId, Vec3& min, Vec3& max) const;
  // What the units' AI reads: a record per crop (types "farm" and "mature") and per tree (type
  // "tree") while its physics stands, in no particular order (a removed record's place is taken by
  // the last one).
  const std::vector<AiCropRecord>& getCrops() const { return m_vecCrops; }
  const std::vector<AiTreeRecord>& getTrees() const { return m_vecTrees; }

  // The collision prototypes of a world's harvestables, made from the definitions loaded when the
  // world is created (a world the manager has not heard of gets them when first needed). Removing
  // a world first takes its harvestables' physics away.
  // Host: every harvestable of the world is marked for destruction (a world taken away).
  void destroyWorldHarvestables(uint16_t uWorldId);
  void addWorld(uint16_t uWorldId);
  void removeWorld(uint16_t uWorldId);
  bool hasWorld(uint16_t uWorldId) const { return m_mapAssetPhysics.count(uWorldId) != 0; }

  // The drawn harvestables of a world: one render asset per type with a renderable, made with the
  // world's collision prototypes and hidden until the world is the visible one. Null (after an
  // assertion) for a world the manager does not know.
  std::shared_ptr<HarvestableAssetRendering> getAssetRendering(uint16_t uWorldId) const;
  // The one world drawn on this machine (0xFFFF: none): its rendering is shown, the one before
  // hidden; its harvestables get their instances in the next ticks, the old world's keep theirs.
  void setVisibleWorld(uint16_t uWorldId);
  uint16_t getVisibleWorld() const { return m_uVisibleWorldId; }
  // Whether the tick made a harvestable's graphics (or found it has none to make).
  bool hasGraphics(int32_t iId) const { return m_setGraphics.count(iId) != 0; }
  // Once a frame, after the frame's ticks: in the visible world, kinematics' instances follow them
  // (where their physics drew them, else where they are) and instances whose harvestable changed
  // colour, UV frame or pose weights take the new values.
  void updateRenderInstances();

  // Once a logic tick: the queued harvestables are added first; then physics made for
  // harvestables with collision that have none yet (retried
  // each tick while it cannot be made) and taken away from those whose destruction or unloading
  // was requested; then on the host every harvestable is queued for every user, and one whose
  // destruction or unloading was requested is let go once queued.
  // Last in the tick: each kinematic harvestable's proxy follows its moves and falls asleep 100
  // ticks after the last (HarvestablePhysicsProxy::updateKinematic); the moved flags are cleared.
  // Every 600 ticks or so (the countdown runs by the ticks that passed) the host calls
  // "server_onReceiveUpdate" of a batch of about 75 harvestables whose scripts have it, picked by a
  // prime stride from a rotating start, so that the calls are spread over the world and over time.
  void tick(uint32_t uTicks = 1);
  // The tick's script updates on their own (the tick runs them after the harvestables are queued).
  void runScriptUpdates(uint32_t uTicks);
  // The engine the batches' intervals and sizes are drawn from (and the spawned colours picked).
  void seedRandom(uint32_t uSeed) { m_random.seed(uSeed); }
  // After each physics tick, while no physics task steps a world (the synchronised step): every
  // kinematic harvestable whose proxy stands in its world's physics measures the motion of that
  // tick, which the drawing between ticks and the next contacts carry on.
  void syncTick();
  void updateKinematics();

  // The requests to sit on or leave the seat of a harvestable (message 57): the harvestable and
  // the character to seat or release (-1: none). The tick queues each seat's script request.
  void queueSeatRequest(int32_t iHarvestableId, int32_t iCharacterId);
  bool hasSeatRequests() const { return !m_deqSeatRequests.empty(); }
  // Takes the oldest request; when its harvestable still exists writes the harvestable id and,
  // when the harvestable has a seat, the character id (32 bits each), and answers true.
  bool writeSeatRequest(BitStream& stream);

private:
  // A state without proxy: physics was refused for good (reported once).
  struct PhysicsState {
    std::shared_ptr<HarvestablePhysicsProxy> pProxy;
    std::weak_ptr<PhysicsBase> wpPhysics; // where its objects are
    bool bKinematic = false;
  };
  bool createPhysics(Harvestable& harvestable);
  void removePhysics(int32_t iId);
  // Types that keep clutter away have their box in the world's terraforming index while their
  // physics stands (last step of createPhysics; removePhysics takes it out again).
  struct ClutterExclusion {
    uint16_t uWorldId = 0;
    TerraformingManager::Box box;
  };
  void addClutterExclusion(const Harvestable& harvestable);
  void removeClutterExclusion(int32_t iId);
  std::map<int32_t, ClutterExclusion> m_mapClutterExclusions;
  // The crop and tree records of a harvestable whose physics was just made, and their release
  // when it goes (removePhysics).
  void addGameplayRecords(const Harvestable& harvestable, const HarvestablePhysicsProxy& proxy);
  void releaseGameplayRecords(int32_t iId);
  std::vector<AiCropRecord> m_vecCrops;
  std::vector<AiTreeRecord> m_vecTrees;
  std::unordered_map<int32_t, size_t> m_mapCropIndex, m_mapTreeIndex;
  class AiView;
  std::unique_ptr<AiView> m_pAiView;
  // True once done: drawn in the visible world, or nothing to draw; false to be asked again.
  bool createGraphics(Harvestable& harvestable);
  void removeGraphics(const Harvestable& harvestable);
  // Writes the harvestable's colour into its instance and the instance's draw records.
  void applyInstanceState(HarvestableAssetRendering& rendering, Harvestable& harvestable, bool bForce);

  struct CellKey {
    int32_t iX = 0, iY = 0;
    uint16_t uWorldId = 0;
    friend auto operator<=>(const CellKey&, const CellKey&) = default;
  };
  static CellKey cellKeyOf(const Harvestable& harvestable);
  void appendQueuedInCell(const CellKey& key, int32_t iSizeLevel, std::vector<int32_t>& vecIds) const;
  void unloadCellIds(std::set<int32_t>& setIds, int32_t iSizeLevel);

  std::unique_ptr<HarvestableCatalog> m_pCatalog;
  std::map<CellKey, std::set<int32_t>> m_mapCellHarvestables;
  std::unordered_map<int32_t, std::shared_ptr<Harvestable>> m_mapHarvestables;
  std::vector<std::shared_ptr<Harvestable>> m_vecNewHarvestables;
  bool m_bLoaded = false;
  std::unordered_map<Uuid, std::shared_ptr<const HarvestableData>, UuidHash> m_mapHarvestableData;
  std::shared_ptr<const HarvestableData> m_pDefaultHarvestableData;
  std::map<uint16_t, std::shared_ptr<HarvestableAssetPhysics>> m_mapAssetPhysics;
  std::map<uint16_t, std::shared_ptr<HarvestableAssetRendering>> m_mapAssetRendering;
  uint16_t m_uVisibleWorldId = 0xFFFF;
  std::set<int32_t> m_setGraphics;
  std::unordered_map<int32_t, PhysicsState> m_mapPhysics;
  std::mt19937 m_random;
  int32_t m_iUpdateCountdown = 1; // ticks until the next batch of script updates
  int32_t m_iUpdateOffset = 0;
  struct SeatRequest {
    int32_t iHarvestableId = 0;
    int32_t iCharacterId = -1;
  };
  std::deque<SeatRequest> m_deqSeatRequests;
};

extern HarvestableManager* g_rigworkHarvestableManager;
