#pragma once
// Material names to the small numeric ids that physics, sounds and effects use, the material of
// the terrain ground at a world position, and one shared physics proxy per terrain asset kind.
// The name table is filled in the constructor and only read afterwards (from any thread).
#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "shape/ShapeUuid.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

class TerrainAssetPhysicsProxy;

// The material record of a terrain asset kind: its material id and mass.
struct TerrainAssetMaterialRecord {
  uint32_t m_uMaterialId = 0;
  float m_fMass = 0.0f;
};

// The 64 x 64 grid of 8-bit material ids of one terrain cell's surface, indexed [x][y].
struct GroundMaterialGrid {
  uint8_t m_arrIds[64][64] = {};
};

class MaterialIdManager {
public:
  static constexpr int32_t CellSize = 64;

  // What the worlds answer about their ground: whether the world exists with static terrain
  // physics, whether the cell is loaded, and the cell's surface grid (null when it has none).
  struct GroundQuery {
    bool m_bWorldHasTerrain = false;
    bool m_bCellLoaded = false;
    const GroundMaterialGrid* m_pSurface = nullptr;
  };
  using GroundLookup = std::function<GroundQuery(uint16_t uWorldId, int32_t iCellX, int32_t iCellY)>;

  MaterialIdManager();
  explicit MaterialIdManager(const std::string& sPath);
  ~MaterialIdManager();
  MaterialIdManager(const MaterialIdManager&) = delete;
  MaterialIdManager& operator=(const MaterialIdManager&) = delete;

  void loadMaterialIds(const std::string& sPath);
  uint32_t getMaterialId(const std::string& sName) const;
  uint32_t getDefaultMaterialId() const { return getMaterialId("Default"); }
  // The name of a material id, empty for an id without one.
  std::string getMaterialName(uint32_t uId) const;
  uint32_t getGroundMaterialId(const Vec3& position, uint16_t uWorldId) const;
  void setGroundLookup(GroundLookup fnLookup) { m_fnGroundLookup = std::move(fnLookup); }

  std::shared_ptr<TerrainAssetPhysicsProxy> findAssetMaterial(const Uuid& assetUuid) const;
  // A new proxy for a terrain asset kind (the static asset loader inserts it into
  // m_mapAssetProxies when the uuid has none yet); empty when it cannot be allocated (logged).
  static std::shared_ptr<TerrainAssetPhysicsProxy>
  createAssetProxy(const Uuid& assetUuid, const TerrainAssetMaterialRecord* pRecord);

  std::map<std::string, uint32_t> m_mapMaterialIds;
  std::unordered_map<Uuid, std::shared_ptr<TerrainAssetPhysicsProxy>, ShapeUuidHash> m_mapAssetProxies;

private:
  GroundLookup m_fnGroundLookup;
};

extern MaterialIdManager* g_rigworkMaterialIdManager;
