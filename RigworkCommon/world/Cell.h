#pragma once
// One 64 m square of a world's ground and the parts the terrain generator made for it, each
// loaded and released on its own (CellFeature bits). The world's physics terrain creates and owns
// cells: generateFeatures runs on a worker with a generator the worker holds; applyPhysicsChanges,
// applyCreations and releaseRemovedFeatures run on the logic thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "terrain/CellVoxelTerrain.h"
#include "terrain/TerrainRecords.h"
#include "world/CellCreations.h"
#include "world/CellFeature.h"
#include "world/CellParts.h"
#include "world/CellSurface.h"

class PhysicsBase;
class World;

namespace terrain {
class AssetPhysics;
class ITerrainGenerator;
} // namespace terrain

class Cell {
public:
  Cell(int32_t iX, int32_t iY, uint16_t uWorldId) : m_iX(iX), m_iY(iY), m_uWorldId(uWorldId) {}
  ~Cell();
  Cell(const Cell&) = delete;
  Cell& operator=(const Cell&) = delete;

  int32_t getX() const { return m_iX; }
  int32_t getY() const { return m_iY; }
  uint16_t getWorldId() const { return m_uWorldId; }
  uint32_t getFeatures() const { return m_features; }
  bool isLocked() const { return m_uLockBits != 0; }

  // Worker: builds the parts named by the added and reload masks; asset collision comes from the
  // world's asset physics (none: the cell's assets have no bodies).
  void generateFeatures(terrain::ITerrainGenerator& generator,
                        terrain::AssetPhysics* pAssetPhysics = nullptr);
  // Logic thread: surface and asset bodies into or out of the physics world; rebuilt twins swapped
  // in.
  void applyPhysicsChanges(PhysicsBase* pPhysics);
  // Logic thread: hands the harvestables and kinematics to the harvestable manager (the creation
  // placements stay with the cell).
  void applyCreations(World& world);
  // Logic thread: frees the parts of removed features and ends the request.
  void releaseRemovedFeatures(bool bShutdown);

  const std::vector<terrain::TerrainNode>& getNodes() const;
  const std::vector<LiquidVolume>& getWaterVolumes() const;
  const std::vector<LiquidVolume>& getChemicalVolumes() const;
  const std::vector<LiquidVolume>& getOilVolumes() const;
  const std::vector<ReflectionProbe>& getReflectionProbes() const;
  // The cell's own lines, drawn while its world is shown (logic thread writes them while the cell
  // is not locked).
  std::vector<LineRecord> m_vecLines;
  const CellNodes* getNodesPart() const { return m_pNodes.get(); }
  const std::vector<terrain::TerrainCreation>& getCreations() const;
  // What the creation service built of the placements (world/CellCreations.h); null without it,
  // and again once the cell's release dropped the records.
  const CellCreations* getCreationRecords() const { return m_pCreationRecords.get(); }
  const terrain::TagList& getTags() const;
  const CellSurface* getSurface() const { return m_pSurface.get(); }
  const CellAssets* getAssets() const { return m_pAssets.get(); }
  const CellHarvestables* getHarvestables() const { return m_pHarvestables.get(); }
  const CellHarvestables* getKinematics() const { return m_pKinematics.get(); }
  const terrain::CellVoxelTerrain* getVoxelTerrain() const { return m_pVoxelTerrain.get(); }
  // Logic thread, when the cell's result is applied: the generated voxel chunks go into the
  // world's voxel terrain (published, so that clients and the save get them); the number taken.
  size_t handOverVoxelTerrain(terrain::VoxelTerrainWorld* pVoxels);

  float m_fBottomHeight = -128.0f;
  uint32_t m_features = CellFeature::None;
  uint32_t m_addedFeatures = CellFeature::None;
  uint32_t m_reloadFeatures = CellFeature::None;
  uint32_t m_removedFeatures = CellFeature::None;
  uint32_t m_skippedFeatures = CellFeature::None;
  uint32_t m_skippedReloadFeatures = CellFeature::None;
  uint8_t m_uLockBits = 0;

private:
  void checkRequestMasks() const;

  int32_t m_iX;
  int32_t m_iY;
  uint16_t m_uWorldId;
  std::unique_ptr<CellSurface> m_pSurface;
  std::unique_ptr<CellSurface> m_pSurfaceReload;
  std::unique_ptr<CellAssets> m_pAssets;
  std::unique_ptr<CellAssets> m_pAssetsReload;
  std::unique_ptr<CellNodes> m_pNodes;
  std::unique_ptr<std::vector<terrain::TerrainCreation>> m_pCreations;
  std::unique_ptr<CellCreations> m_pCreationRecords;
  std::unique_ptr<CellHarvestables> m_pHarvestables;
  std::unique_ptr<CellHarvestables> m_pKinematics;
  std::unique_ptr<terrain::TagList> m_pTags;
  std::unique_ptr<terrain::CellVoxelTerrain> m_pVoxelTerrain;
};
