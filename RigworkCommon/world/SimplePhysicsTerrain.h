#pragma once
// The per-world engine that turns the world's wish list of cell features into built cells. The
// world asks for a cell's features each tick; the terrain locks the cell, sorts the features into
// generated, removed, skipped and reloaded ones and queues one task on its own scheduler. A task
// borrows one of the world's generators and lets the cell build its parts. The result comes back
// on the logic thread (processFinished), where the cell's bodies go into or out of the physics
// world and the world applies the features; the next update with ticks frees removed parts and
// unlocks the cell.
//
// It lives with the world's cells, whose parts it builds, rather than with the generators.
// Threads: everything but the task body runs on the logic thread. Lock bit 0x01 of a cell is the
// only guard of its parts while a task works on it.
#include <atomic>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "core/task/LightTaskVector.h"
#include "terrain/TerrainGrid.h"
#include "world/Cell.h"
#include "world/TerrainInfo.h"

class PhysicsBase;

namespace terrain {

class AssetPhysics;
class ITerrainGenerator;
class StaticAssetPhysics;
class Visited;

// The world's generators with their busy flags; a task takes the first free one.
struct TerrainGeneratorPool {
  explicit TerrainGeneratorPool(std::vector<std::shared_ptr<ITerrainGenerator>> vecGenerators);
  ITerrainGenerator* claim(size_t& uIndex);
  void release(size_t uIndex);

  std::vector<std::shared_ptr<ITerrainGenerator>> m_vecGenerators;
  std::unique_ptr<std::atomic<uint32_t>[]> m_pBusy;
};

struct TerrainTaskRequest {
  Cell* pCell = nullptr;
  uint32_t featuresToGenerate = 0;
  uint32_t featuresToRemove = 0;
  uint32_t featuresToSkip = 0;
  uint32_t reloadFeatures = 0;
  uint32_t unwantedReload = 0;
  TerrainGeneratorPool* pPool = nullptr;
  AssetPhysics* pAssetPhysics = nullptr;
};

struct TerrainTaskResult {
  Cell* pCell = nullptr;
  uint32_t generatedFeatures = 0;
  uint32_t removedFeatures = 0;
  uint32_t skippedFeatures = 0;
  uint32_t reloadFeatures = 0;
  uint32_t unwantedReload = 0;
};

void runTerrainTask(LightTask<TerrainTaskRequest, TerrainTaskResult>& task);

class SimplePhysicsTerrain {
public:
  using TaskVector = LightTaskVector<TerrainTaskRequest, TerrainTaskResult, &runTerrainTask>;
  // Called for every applied result with the cell's key and masks; answers whether the world
  // started database loads for the cell (the cell then also takes lock bit 0x02).
  using ApplyFeatures = std::function<bool(const Cell& cell, uint32_t uAdded, uint32_t uRemoved,
                                           uint32_t uSkipped, uint32_t uReloaded, uint32_t uReloadSkipped)>;

  SimplePhysicsTerrain(const TerrainInfo& info, uint16_t uWorldId,
                       std::vector<std::shared_ptr<ITerrainGenerator>> vecGenerators, PhysicsBase* pPhysics,
                       std::shared_ptr<Visited> pVisited, uint32_t uGameMode = 0);
  ~SimplePhysicsTerrain();
  SimplePhysicsTerrain(const SimplePhysicsTerrain&) = delete;
  SimplePhysicsTerrain& operator=(const SimplePhysicsTerrain&) = delete;

  // True when the request is settled or queued, false when the cell is locked.
  bool requestCellFeatures(const CellCoord& key, uint32_t uWanted, uint32_t uReload);
  // Logic thread: applies every finished task's result (then saves the visited record).
  void processFinished();
  // Once per frame: destroys featureless cells; with ticks (or after shutdown) releases the
  // removed parts of the others and unlocks them.
  void update(uint32_t uTickCount);
  // Waits for every queued task.
  void waitAll() { m_taskVector.waitAll(); }
  // Removes every cell and waits until they are gone; no request is accepted afterwards. Runs
  // after the world's clean-up has set m_bShutdown (see World::removeFromManagers).
  void shutdown();

  // The cell when it exists and has one of the features; null otherwise.
  Cell* getCell(const CellCoord& key, uint32_t uFeatures) const;
  size_t getCellCount() const { return m_mapCells.size(); }
  // Every cell made; the logic side's requests and update change the map, never the client frame.
  const std::unordered_map<CellCoord, std::unique_ptr<Cell>, CellCoordHash>& getCells() const {
    return m_mapCells;
  }
  const std::vector<Cell*>& getNodeCells() const { return m_vecNodeCells; }
  const std::unordered_map<CellCoord, Cell*, CellCoordHash>& getSurfaceCells() const {
    return m_mapSurfaceCells;
  }
  uint32_t getTerrainFeatures() const { return m_terrainFeatures; }
  size_t getGeneratorCount() const { return m_generatorPool.m_vecGenerators.size(); }
  Visited* getVisited() const { return m_pVisited.get(); }
  // The collision of the static assets, read at construction from the game mode's asset set lists
  // (none when the world's cells have no assets); only read afterwards, from the cell tasks too.
  const std::shared_ptr<StaticAssetPhysics>& getStaticAssetPhysics() const { return m_pStaticAssetPhysics; }

  ApplyFeatures m_applyFeatures;
  bool m_isStatic = false;
  bool m_bShutdown = false;

private:
  void applyResult(TerrainTaskResult& result);

  uint32_t m_terrainFeatures = 0;
  uint16_t m_uWorldId;
  uint32_t m_uGameMode;
  int32_t m_iCellMinX, m_iCellMaxX, m_iCellMinY, m_iCellMaxY;
  PhysicsBase* m_pPhysicsBase;
  std::shared_ptr<Visited> m_pVisited;
  std::shared_ptr<StaticAssetPhysics> m_pStaticAssetPhysics;
  TerrainGeneratorPool m_generatorPool;
  TaskVector m_taskVector;
  std::unordered_map<CellCoord, std::unique_ptr<Cell>, CellCoordHash> m_mapCells;
  std::vector<Cell*> m_vecNodeCells;
  std::unordered_map<CellCoord, Cell*, CellCoordHash> m_mapSurfaceCells;
  std::vector<Cell*> m_vecUpdatedCells;
};

} // namespace terrain
