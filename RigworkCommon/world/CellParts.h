#pragma once
// The parts of a cell that hold what the terrain generator placed in it: its nodes with the
// volumes their tags stand for, the collision of its static assets, and its harvestables and
// kinematic harvestables. All are built on the cell's worker task; the logic thread then puts the
// asset bodies into the physics and hands the harvestables to the harvestable manager.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/math/MathTypes.h"
#include "terrain/TerrainRecords.h"

class BitStream;
class Harvestable;
struct AssetPhysicsInstance;

namespace terrain {
class AssetPhysics;
class ITerrainGenerator;
} // namespace terrain

// A line a world or cell draws: from, to (world metres) and an RGBA colour, red in the low byte.
struct LineRecord {
  Vec3 from{0.0f};
  Vec3 to{0.0f};
  uint32_t uColour = 0xFFFFFFFFu;
};

struct ReflectionProbe {
  Vec3 position{0.0f};
  Vec3 extent{0.0f};
  int32_t iId = 0;
};

struct ZonePortal {
  Vec3 position{0.0f};
  Vec3 scale{1.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
};

struct LiquidVolume {
  Vec3 min{0.0f};
  Vec3 max{0.0f};
  int32_t iKind = 2;
};

struct NumberedBox {
  Vec3 min{0.0f};
  Vec3 max{0.0f};
  float fValue = 1.0f;
  int32_t iNumber = 0;
};

// A cell's nodes in world space and what their special tags derive: reflection probes
// ("REFLECTION"), zone portals ("ZONE_PORTAL"), water, chemical and oil volumes ("WATER",
// "CHEMICALS", "OIL") and numbered boxes ("TBOX0" to "TBOX3"). Tags compare whole and by case.
class CellNodes {
public:
  void build(terrain::ITerrainGenerator& generator, int32_t iCellX, int32_t iCellY);

  std::vector<terrain::TerrainNode> vecNodes;
  std::vector<ReflectionProbe> vecReflectionProbes;
  std::vector<ZonePortal> vecZonePortals;
  std::vector<LiquidVolume> vecWaterVolumes;
  std::vector<LiquidVolume> vecChemicalVolumes;
  std::vector<LiquidVolume> vecOilVolumes;
  std::vector<NumberedBox> vecNumberedBoxes;

  // Probe ids run over the whole program, across cells, worlds and reloads, from 1.
  static int32_t nextReflectionProbeId();

  // The indices, in the given order, of the nodes carrying the tag; and of those carrying every
  // one of the tags and none of those written with a leading "~" (tags compare whole; a tag named
  // twice must be carried twice).
  static std::vector<size_t> selectByTag(const std::vector<terrain::TerrainNode>& vecNodes,
                                         const std::string& sTag);
  static std::vector<size_t> selectByTags(const std::vector<terrain::TerrainNode>& vecNodes,
                                          const std::vector<std::string>& vecTags);
};

// The collision objects of a cell's static assets, all four levels of the generator's placements.
// Owns them; whoever put them into a physics world takes them out first.
class CellAssets {
public:
  CellAssets();
  ~CellAssets();
  CellAssets(const CellAssets&) = delete;
  CellAssets& operator=(const CellAssets&) = delete;

  // A placement the asset physics makes nothing for (unknown or without collision) is skipped.
  void build(terrain::ITerrainGenerator& generator, int32_t iCellX, int32_t iCellY,
             terrain::AssetPhysics* pAssetPhysics);

  std::vector<std::unique_ptr<AssetPhysicsInstance>> vecInstances;
};

// What the cells ask of the harvestable manager, which lies above this layer and fills the services
// at start-up. create runs on a cell's worker task and must only make the object; add (logic
// thread) registers it with the game.
struct CellHarvestableServices {
  std::function<std::shared_ptr<Harvestable>(uint16_t uWorldId, const terrain::TerrainHarvestable& placement,
                                             const Vec3& worldPosition, bool bKinematic)>
      fnCreate;
  // Gives a new harvestable the placement's colour (marking it changed when that differs from its
  // own) and, when there is one, the placement's parameter stream.
  std::function<void(Harvestable& harvestable, const Color& colour, const BitStream* pParams)>
      fnApplyPlacement;
  std::function<void(std::shared_ptr<Harvestable> pHarvestable)> fnAdd;
  // Logic thread: a cell dropped the harvestables of a size level (kinematic or not), or the world
  // is going and takes all of its harvestables with it.
  std::function<void(uint16_t uWorldId, int32_t iCellX, int32_t iCellY, uint32_t uSizeLevel)> fnUnloadCell;
  std::function<void(uint16_t uWorldId)> fnUnloadWorld;
  // A world was created: its harvestables' collision prototypes are made.
  std::function<void(uint16_t uWorldId)> fnAddWorld;
};
void setCellHarvestableServices(CellHarvestableServices services);
const CellHarvestableServices& getCellHarvestableServices();

// What the world tells the units and the path graph (which lie above this layer and fill the
// services at start-up) of the cells whose script-made objects come and go. Logic thread; each
// may be empty, and is then not told.
struct CellScriptObjectServices {
  // Host: the units of the cell stay loaded; the units of a world loaded whole always do.
  std::function<void(uint16_t uWorldId, int32_t iCellX, int32_t iCellY)> fnCellPresent;
  std::function<void(uint16_t uWorldId)> fnWorldPresent;
  // The cell's units are let go and its path nodes unload; a world loaded whole unloads all of its
  // path nodes.
  std::function<void(uint16_t uWorldId, int32_t iCellX, int32_t iCellY)> fnReleaseCell;
  std::function<void(uint16_t uWorldId)> fnReleaseWorld;
};
void setCellScriptObjectServices(CellScriptObjectServices services);
const CellScriptObjectServices& getCellScriptObjectServices();

// The harvestables (or kinematic harvestables) a cell made, until the logic thread hands them over.
class CellHarvestables {
public:
  // Appends the objects of one size class.
  void add(terrain::ITerrainGenerator& generator, int32_t iCellX, int32_t iCellY, uint32_t uSizeClass,
           uint16_t uWorldId, bool bKinematic);
  const std::vector<std::shared_ptr<Harvestable>>& getHarvestableVector() const { return m_vecHarvestables; }
  // Hands every harvestable to the harvestable manager and empties the list.
  void handOver();

private:
  std::vector<std::shared_ptr<Harvestable>> m_vecHarvestables;
};
