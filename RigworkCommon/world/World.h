#pragma once
// A world of the game: a grid of 64 m cells (-128..127 on each axis at most), its terrain
// settings, its physics, its terrain generators and physics terrain, its script instance and
// class record, the data it was created with, and the per-cell bookkeeping of which features are
// wanted, requested and present. Cell load requests keep cells loaded for players and scripts.
// Game-logic side only.
#include "creation/ZoneTree.h"
#include "script/LuaScriptClasses.h"
#include "world/CellFeature.h"
#include "world/CellParts.h"
#include "world/TerrainInfo.h"
#include "world/WorldDatabaseRequests.h"

#include "core/math/MathTypes.h"

#include <json/value.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class PhysicsBase;
class PhysicsProxy;
class PortalShapeGroup;
class PortalShapeRenderSystem;
class Player;
class Cell;

namespace terrain {
class ITerrainGenerator;
class SimplePhysicsTerrain;
} // namespace terrain

// A request that keeps one cell loaded and calls back once it is (the log calls it a player
// dummy). States: 0 pending, 1 requested, 2 loaded (callback called with the id), 3 finished
// (dropped by the next World::update).
struct CellLoadRequest {
  enum State : int32_t { Pending = 0, Requested = 1, Loaded = 2, Finished = 3 };
  int32_t iId = 0;
  std::shared_ptr<Player> pOwner; // empty for reload requests and requests without a player
  int32_t iX = 0, iY = 0;
  std::function<void(int32_t)> callback;
  int32_t iState = Pending;
  bool bReload = false;
};

// Where a player's character stands in a world and how far the player wants to see: the world
// turns it into the square of cells it keeps loaded around the player.
struct PlayerArea {
  std::shared_ptr<Player> pPlayer;
  Vec3 position{0.0f, 0.0f, 0.0f};
  int32_t iDrawDistance = 2;    // the "DrawDistance" setting, 1 to 4 (others read as 2)
  bool bRemoteOnClient = false; // another player's character as a client sees it
};
// Fills the areas of the players whose characters are in the world with that id.
using PlayerAreaSource = std::function<void(uint16_t uWorldId, std::vector<PlayerArea>& vecOut)>;

// The radii in cells of a wanted area, by the features they cover.
struct WantedRadii {
  int32_t iCreationsAndScriptCreatedObjects = 0;
  int32_t iStaticPhysics = 0;
  int32_t iNodesAndTags = 0;
  int32_t iHarvestablesAndKinematics0 = 0;
  int32_t iHarvestablesAndKinematics1 = 0;
  int32_t iHarvestablesAndKinematics2 = 0;
  int32_t iHarvestablesAndKinematics3 = 0;
  int32_t iVoxelTerrain = 0;

  // The radius of harvestables and kinematic objects of size class 0-3.
  int32_t harvestablesAndKinematics(uint32_t uClass) const {
    const int32_t arr[4] = {iHarvestablesAndKinematics0, iHarvestablesAndKinematics1,
                            iHarvestablesAndKinematics2, iHarvestablesAndKinematics3};
    return arr[uClass & 3];
  }

  static WantedRadii forDrawDistance(int32_t iDrawDistance);
  static WantedRadii forRemotePlayer();
  static WantedRadii forRequest();
};

class World {
public:
  // The client's creation rendering draws the world's creations (with its portal group, which the
  // world owns, once it has one) from now on; nothing without a creation rendering or when the
  // world is in it already. Called when the world is made and by the client world for the worlds
  // made before it.
  void addToCreationRendering();
  // The world leaves the creation rendering (destroyed or unloaded).
  void removeFromCreationRendering();
  // The world's zones, received or waiting for it; given once.
  void setZones(const ZoneTree& zones);
  // Host: the zones a cell's creations made: kept and published to the clients (a u32 count and
  // six 32-bit values a zone, under the world id).
  void applyZones(const ZoneTree& zones);

  explicit World(uint16_t uWorldId) : World(uWorldId, TerrainInfo{}) {}
  World(uint16_t uWorldId, const TerrainInfo& terrainInfo);
  virtual ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  uint16_t getWorldId() const { return m_uWorldId; }
  bool isIndoor() const { return m_terrainInfo.bIsIndoor; }
  // An indoor world is one cell and accepts any cell; an outdoor one only those in its bounds.
  bool acceptsCell(int32_t iX, int32_t iY) const { return isIndoor() || m_terrainInfo.containsCell(iX, iY); }
  // The cell of a world position: each coordinate truncated toward zero, then divided by 64
  // rounding down.
  static int32_t cellOfPosition(float fCoordinate);

  // The settings a world takes from its recipe (before it is added): the seed, the terrain
  // parameters (JSON text; one that cannot be parsed is logged and leaves them null) and, when
  // the recipe names a script file and class, the world script class's settings: terrain script,
  // ground material set, the parts its cells have, indoor and static, the bounds it gives (clamped
  // to -128..127) and, in game modes 14 and 15, its render mode and border. A created-terrain world
  // (game mode 4) takes its bounds from the first and last cell of the world file that its terrain
  // parameters name ("worldFile"), when that file is readable and of a version above 0.
  void applyRecipe(uint32_t uGameMode, int32_t iSeed, const std::string& sScriptFile,
                   const std::string& sScriptClass, const std::string& sTerrainParams);
  const std::string& getScriptFile() const { return m_sScriptFile; }
  const std::string& getScriptClass() const { return m_sScriptClassName; }

  // The wind the particles of this world drift with while it is the shown world (metres a second
  // for a particle of wind share 1; zero, still air, unless set). Main thread.
  const Vec3& getParticleVector() const { return m_particleVector; }
  void setParticleVector(const Vec3& wind) { m_particleVector = wind; }

  // Builds the physics world (unless one is set already), the terrain generators of the
  // terrain type and the physics terrain, and registers with the managers that keep a record per
  // world (projectiles among them); a static world generates all its cells here. Called
  // by the world manager when it adds the world.
  void create();
  // The world's half of its removal: its cells and limiters leave the physics world, its
  // projectile world goes and the terrain stops.
  void removeFromManagers();
  // The volume inside the world's border walls (its cells' span, from the bottom height to 1024 m;
  // the menu scene's own box in game mode 8); false, leaving both, for a world without a border.
  bool getBorderVolume(Vec3& vMin, Vec3& vMax) const;
  // The five border boxes around the world volume from min to max (walls 128 m thick starting at
  // the bounds, a ceiling above), put into the physics world.
  // The limits' edges are drawn as lines (the limiter lines).
  void createLimiters(const Vec3f& vMin, const Vec3f& vMax);
  // What the world draws of its limits: the twelve edges of the walled volume, red.
  static constexpr uint32_t kLimiterLineColour = 0xFF0000FFu;
  const std::vector<LineRecord>& getLimiterLines() const { return m_vecLimiterLines; }
  // Proxies the world put into its physics world itself (the limiters).
  const std::vector<std::shared_ptr<PhysicsProxy>>& getTerrainProxies() const { return m_vecTerrainProxies; }
  // Generators of the world's terrain type, count of them (indexed: numbered for workers).
  void createTerrainGenerators(size_t uCount,
                               std::vector<std::shared_ptr<terrain::ITerrainGenerator>>& vecOut,
                               bool bIndexed) const;

  // ---- cells ----
  uint32_t getWorldFeatureFlags() const { return m_worldFeatureFlags; }
  uint32_t getRequestedFeatures(int32_t iCellX, int32_t iCellY) const;
  uint32_t getPresentFeatures(int32_t iCellX, int32_t iCellY) const;
  // Whether a cell with these present features counts as loaded.
  bool isCellLoaded(uint32_t uPresent) const;
  terrain::SimplePhysicsTerrain* getPhysicsTerrain() const { return m_pPhysicsTerrain.get(); }
  // The cell of the physics terrain when it has one of the features; null otherwise.
  Cell* getCell(int32_t iCellX, int32_t iCellY, uint32_t uFeatures) const;
  // The physics terrain's answer for a finished cell; true when database loads were opened.
  bool applyCellFeatures(int32_t iCellX, int32_t iCellY, uint32_t uAdded, uint32_t uRemoved,
                         uint32_t uSkipped, uint32_t uReloaded, uint32_t uReloadSkipped);
  void completeLoadRequestsAt(int32_t iCellX, int32_t iCellY);
  void completeReloadRequestsAt(int32_t iCellX, int32_t iCellY, int32_t iValue);

  // ---- save database loads (host) ----
  // Remembers a request opened for a cell feature, so that its answer finds the cell again.
  void recordDatabaseRequest(int32_t iRequestId, int32_t iCellX, int32_t iCellY, uint32_t uFeature);
  // The save database has loaded the objects of the request: the cell gains the feature and
  // stops waiting for that request. An unknown id is reported and ignored.
  void onDatabaseCellLoaded(uint32_t uRequestId);
  const std::vector<int32_t>& getPendingDatabaseRequests(int32_t iCellX, int32_t iCellY) const;
  bool hasDatabaseRequest(int32_t iRequestId) const { return m_mapDatabaseRequests.count(iRequestId) != 0; }

  WorldDatabaseRequests m_databaseRequests; // copied from the world manager on the host
  PlayerAreaSource m_playerAreaSource;      // copied from the world manager
  // The zones of a world divided into them (zone 0 the outside).
  ZoneTree m_zoneTree;
  // Made with the render system over it when the world first has zones: the zoned world's
  // shapes, drawn zone by zone through their openings. Null for a world without zones.
  PortalShapeGroup* getPortalShapeGroup() const { return m_pPortalShapeGroup.get(); }
  PortalShapeRenderSystem* getPortalRenderSystem() const { return m_pPortalRenderSystem.get(); }
  // What the client runs with the shown world's steps, set only on the world it shows: before each
  // physics step (its seconds) and before and after each tick (the tick number). Called on the
  // world's physics task; set and cleared on the main thread while no task runs.
  struct TickCallbacks {
    std::function<void(float fStepSeconds)> physicsStep;
    std::function<void(uint32_t uTick)> preTick;
    std::function<void(uint32_t uTick)> postTick;
  };
  TickCallbacks m_tickCallbacks;
  // Told of every cell that becomes loaded (world id, cell x, y): the client world redraws its
  // ground there.
  std::function<void(uint16_t uWorldId, int32_t iCellX, int32_t iCellY)> m_cellLoadedListener;
  // The client's view of the world on this process: told of every cell a script asks to rebuild
  // (world id, cell x, y), so that it redraws the cell's ground. Set and cleared by the client
  // world; empty elsewhere.
  using ClientHook = std::function<void(uint16_t uWorldId, int32_t iCellX, int32_t iCellY)>;
  void setClientHook(ClientHook hook) { m_clientHook = std::move(hook); }
  const ClientHook& getClientHook() const { return m_clientHook; }

  // Asks for a cell to be loaded for the owner (may be empty) and calls back with the request id
  // once it is. Returns the request id, or 0 (nothing created) for a cell outside the bounds.
  int32_t loadCell(std::shared_ptr<Player> pOwner, int32_t iX, int32_t iY,
                   std::function<void(int32_t)> callback);
  // Asks for a cell's parts to be rebuilt; the callback gets 1 when they were, 0 when not.
  int32_t reloadCell(int32_t iX, int32_t iY, std::function<void(int32_t)> callback);
  // Finishes a request (dropped at the next update); false when no unfinished request has the id.
  bool releaseCellRequest(int32_t iRequestId);
  const std::vector<CellLoadRequest>& getLoadRequests() const { return m_vecLoadRequests; }

  // Per tick: drops the finished requests and applies the physics terrain's finished cells.
  void update();
  // First tick of a frame: decides the wanted features of every cell from the players and the
  // requests and asks the physics terrain for the cells whose wish changed. Without a physics
  // terrain (no generator for the terrain type yet) the wanted features count as present at once.
  void updateWantedCells();
  // Once per frame after the physics interpolation: the physics terrain frees removed parts.
  void updateTerrain(uint32_t uTickCount);

  TerrainInfo m_terrainInfo;
  std::shared_ptr<PhysicsBase> m_pPhysics; // empty until the world's physics is created
  uint32_t m_uGameMode = 0;
  int32_t m_iSeed = 0;
  int32_t m_iScriptRef = -2;
  WorldScriptSettings m_worldScriptSettings;
  Json::Value m_data; // the data the world was created with
  // A created world's layout as its world file holds it (null for other worlds): what its terrain
  // script is created with, in the same form as the world editor's preview gets it.
  Json::Value m_worldFile;

  // The clean-up before the physics terrain's shutdown: no further results reach the world,
  // outstanding cell work is waited for and what it finished is applied and released (the visited
  // cells saved), then the terrain updates once without ticks. The end of a game runs it for
  // every world before anything else leaves them; a terrain already stopped only updates.
  void stopCellWork();

private:
  bool m_bProjectileWorld = false; // the projectile manager holds a projectile world for it
  void attachZonesToRendering();
  // The world's group leaves the creation rendering before it goes.
  void detachZonesFromRendering();
  bool m_bInCreationRendering = false;
  std::unique_ptr<PortalShapeGroup> m_pPortalShapeGroup;
  std::unique_ptr<PortalShapeRenderSystem> m_pPortalRenderSystem;
  struct DatabaseRequest {
    int32_t iCellX = 0;
    int32_t iCellY = 0;
    uint32_t uFeature = 0;
  };
  struct CellState {
    uint32_t uRequestedFeatures = 0;
    uint32_t uPresentFeatures = 0;
    std::vector<int32_t> vecPendingDatabaseRequests;
  };
  struct WantedArea {
    int32_t iX = 0, iY = 0;
    WantedRadii radii;
    std::shared_ptr<Player> pPlayer;
  };
  static size_t cellIndex(int32_t iCellX, int32_t iCellY) {
    return size_t((iCellY + 128) * 256 + (iCellX + 128));
  }
  static bool validCell(int32_t iCellX, int32_t iCellY) {
    return iCellX >= -128 && iCellX < 128 && iCellY >= -128 && iCellY < 128;
  }
  void computeFeatureFlags();
  void applyWorldScript(uint32_t uGameMode, const std::string& sScriptFile, const std::string& sScriptClass);
  void applyWorldFileBounds();
  static void checkWantedRadii(const WantedRadii& radii);
  void clampBounds();
  void markSquare(const WantedArea& area, int32_t iRadius, uint32_t uBits);
  void openDatabaseRequest(int32_t iCellX, int32_t iCellY, uint32_t uFeature, int32_t iRequestId);
  void callCell(const char* szCallback, int32_t iCellX, int32_t iCellY);
  void onCellLoaded(int32_t iCellX, int32_t iCellY);
  // The world's voxel terrain takes the cell's chunks (a static or indoor world's all at once).
  void takeVoxelTerrain(int32_t iCellX, int32_t iCellY);
  std::pair<int32_t, int32_t> centreCell() const;
  void generateStaticTerrain();

  ClientHook m_clientHook;
  std::string m_sScriptFile;
  std::string m_sScriptClassName;
  Vec3 m_particleVector{0.0f};
  std::vector<CellLoadRequest> m_vecLoadRequests;
  int32_t m_iNextLoadRequestId = 1;
  uint16_t m_uWorldId;
  uint32_t m_worldFeatureFlags = 0;
  std::vector<CellState> m_vecCellStates;
  std::vector<uint32_t> m_vecWantedCellFeatures;
  std::vector<uint32_t> m_vecReloadFeatures;
  std::map<int32_t, DatabaseRequest> m_mapDatabaseRequests;
  std::shared_ptr<terrain::SimplePhysicsTerrain> m_pPhysicsTerrain;
  std::vector<std::shared_ptr<PhysicsProxy>> m_vecTerrainProxies;
  std::vector<LineRecord> m_vecLimiterLines;
};
