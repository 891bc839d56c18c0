#pragma once
// The static terrain assets and ground decals of one world, streamed around the camera in four
// detail levels per 64 m cell (level 0 nearest). The world's render terrain runs update on its
// worker task with the generator held, then applies the pending changes on the render side:
// removed and new asset instances go to the asset rendering, the rebuilt decal batches replace
// the ones in use.
//
// Threads: update and the cell level operations on the owner's worker while the render side waits;
// applyPending and the batches in use on the render side between runs. No lock is taken.
#include "core/Uuid.h"
#include "core/math/Aabb.h"
#include "core/math/MathTypes.h"
#include "renderer/TerrainAssetInstanceBuffer.h"
#include "world/StaticAssetRendering.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace terrain {

class ITerrainGenerator;

struct AssetCellKey {
  int32_t x = 0;
  int32_t y = 0;
  int32_t level = 0;
  int32_t reserved = 0;
  friend bool operator==(const AssetCellKey&, const AssetCellKey&) = default;
};

struct AssetCellKeyHash {
  size_t operator()(const AssetCellKey& key) const;
};

struct DecalBatch {
  Aabb bounds;
  std::vector<TerrainDecalRecord> vecDecals;
};

struct AssetInstanceRecord {
  uint32_t uId = 0;
  Uuid uuid;
  Vec3 position{0.0f};
  Quat rotation{1.0f, 0.0f, 0.0f, 0.0f};
  Vec3 scale{1.0f};
  Vec3 slopeNormal{0.0f, 0.0f, 1.0f};
  std::map<std::string, uint32_t> colors;
};

struct AssetCellEntry {
  std::vector<uint32_t> vecInstanceIds;
  // Level 0 only.
  std::vector<TerrainDecalRecord> vecDecals;
  Aabb decalBounds;
};

class Terrain3Assets {
public:
  static constexpr int32_t MinX = -128, MaxX = 127, MinY = -128, MaxY = 127;
  // Load stops for the update once this much (instances plus decals) was created, unless the
  // update is a refresh.
  static constexpr uint32_t kUpdateCostLimit = 64;

  enum Mode : uint32_t { ByDistance = 0, AllLevels = 1, FarLevelOnly = 2 };

  Terrain3Assets();
  // Takes every instance of every entry, and every pending removal, out of the rendering.
  ~Terrain3Assets();
  Terrain3Assets(const Terrain3Assets&) = delete;
  Terrain3Assets& operator=(const Terrain3Assets&) = delete;

  // Makes the asset rendering and loads every asset set list into it, in order.
  void init(const std::vector<std::string>& vecAssetSetLists);

  // Loads and unloads cell levels around the camera (x, y in metres), fills the pending lists and
  // rebuilds the decal batches. force makes the update a refresh, which loads everything in reach.
  void update(ITerrainGenerator& generator, float fX, float fY, bool bForce);
  // Render side, after update: removals and new instances into the rendering, the decal batches
  // swapped into use, the pending lists emptied.
  void applyPending();

  bool isLoaded(int32_t iCellX, int32_t iCellY, uint32_t uLevel) const;
  void setLoaded(int32_t iCellX, int32_t iCellY, uint32_t uLevel, bool bLoaded);
  // Builds the entry of a cell level; its cost (instances plus decals), 0 when it exists.
  uint32_t loadCellLevel(ITerrainGenerator& generator, const AssetCellKey& key);
  void unloadCellLevel(const AssetCellKey& key);

  // Cells whose assets the owner was told to rebuild.
  void addRefreshCell(int32_t iCellX, int32_t iCellY) { m_vecRefreshCells.push_back({iCellX, iCellY}); }
  void setMode(uint32_t uMode) { m_uMode = uMode; }
  uint32_t getMode() const { return m_uMode; }

  // The decal manager's index of a decal kind; 0 for every kind unless set.
  std::function<uint32_t(const Uuid&)> m_fnDecalIndex;

  const std::shared_ptr<StaticAssetRendering>& getRendering() const { return m_pRendering; }
  const std::unordered_map<AssetCellKey, AssetCellEntry, AssetCellKeyHash>& getEntries() const {
    return m_mapEntries;
  }
  const std::vector<uint32_t>& getRemovedInstances() const { return m_vecRemovedInstances; }
  const std::unordered_map<uint32_t, AssetInstanceRecord>& getNewInstances() const {
    return m_mapNewInstances;
  }
  const std::vector<DecalBatch>& getDecalBatches() const { return m_vecDecalBatches; }
  const std::vector<DecalBatch>& getDecalBatchesInUse() const { return m_vecDecalBatchesInUse; }
  uint32_t getDecalCount() const { return m_uDecalCount; }
  // The cell positions the last update's load pass visited, in order (for the owner's statistics
  // and the tests).
  uint32_t getVisitedCount() const { return m_uVisited; }
  const AssetCellKey& getFirstVisited() const { return m_firstVisited; }

private:
  bool levelStays(int32_t iX, int32_t iY, uint32_t uLevel, uint32_t uRow, float fX, float fY) const;

  std::vector<std::pair<int32_t, int32_t>> m_vecRefreshCells;
  std::vector<DecalBatch> m_vecDecalBatches;
  std::vector<DecalBatch> m_vecDecalBatchesInUse;
  uint32_t m_uNextInstanceId = 1;
  std::shared_ptr<StaticAssetRendering> m_pRendering;
  std::unordered_map<AssetCellKey, AssetCellEntry, AssetCellKeyHash> m_mapEntries;
  std::vector<AssetCellKey> m_vecDecalCells;
  uint32_t m_uDecalCount = 0;
  std::vector<uint32_t> m_vecRemovedInstances;
  std::unordered_map<uint32_t, AssetInstanceRecord> m_mapNewInstances;
  uint32_t m_uMode = ByDistance;
  // Bit (x mod 8) * 4 + level of word (y + 128) * 32 + (x + 128) / 8.
  std::unique_ptr<std::array<uint32_t, 256 * 32>> m_pLoadedBits;
  uint32_t m_uVisited = 0;
  AssetCellKey m_firstVisited;
};

} // namespace terrain
