#pragma once
// The base of the generators whose ground comes from tile files. Every world position maps to a
// world cell; the subclass says which tile and which cell of it serve that world cell and where
// the tile's file lies; the answers come from the generator's own tile reader. Cells that no tile
// serves give empty results: height, colour and material 0, clutter 255, empty lists.
//
// Used from one thread at a time, like every generator; no locks.
#include <memory>

#include "terrain/ITerrainGenerator.h"
#include "terrain/LRUCache.h"
#include "terrain/TerrainGrid.h"

namespace terrain {

class TerrainTileReader;

class TileTerrainGenerator : public ITerrainGenerator {
public:
  static constexpr size_t kLookupCacheCapacity = 64; // an 8 by 8 block of cells

  TileTerrainGenerator();
  ~TileTerrainGenerator() override;

  void setClutterIndexMap(ClutterIndexMap&& map) override;
  void init(uint16_t uWorldId, uint8_t uTerrainFlag, int iIndex) override;
  bool create(int iSeed, int iMinCellX, int iMaxCellX, int iMinCellY, int iMaxCellY) override;
  bool load() override;
  void reservedHook() override;
  void beginAccess() override;
  void endAccess() override;
  float getHeightAt(int32_t iX, int32_t iY, uint32_t uLod) override;
  uint32_t getColorAt(int32_t iX, int32_t iY, uint32_t uLod) override;
  void getMaterialAt(int32_t iX, int32_t iY, uint32_t uLod, uint32_t& uWord0, uint32_t& uWord1) override;
  uint8_t getClutterIdxAt(int32_t iX, int32_t iY) override;
  std::string getEffectMaterialAt(float fX, float fY) override;
  int getWorldId() override;
  const std::vector<TerrainAsset>& getAssetsForCell(int32_t iCellX, int32_t iCellY, uint32_t uLevel) override;
  const std::vector<TerrainHarvestable>& getHarvestablesForCell(int32_t iCellX, int32_t iCellY,
                                                                uint32_t uSizeLevel) override;
  const std::vector<TerrainHarvestable>& getKinematicsForCell(int32_t iCellX, int32_t iCellY,
                                                              uint32_t uSizeLevel) override;
  void prepareCell(int32_t iCellX, int32_t iCellY, uint32_t uFeatureMask) override;
  const std::vector<TerrainCreation>& getCreationsForCell(int32_t iCellX, int32_t iCellY) override;
  const std::vector<TerrainNode>& getNodesForCell(int32_t iCellX, int32_t iCellY) override;
  const std::vector<TerrainDecal>& getDecalsForCell(int32_t iCellX, int32_t iCellY) override;
  const TagList& getTagsForCell(int32_t iCellX, int32_t iCellY) override;
  void getVoxelTerrainForCell(int32_t iCellX, int32_t iCellY, CellVoxelTerrain& grid) override;
  int getInitFlag() override;
  const Json::Value& getTerrainParameters() override;

  // The tile and the cell inside it that serve a world cell; false when no tile covers it.
  virtual bool findTileForCell(int32_t iCellX, int32_t iCellY, TileCellKey& key) = 0;
  // The data path of the tile file with the uuid.
  virtual std::string getTilePath(const Uuid& tileUuid) = 0;

  // findTileForCell through the lookup cache; misses are not cached.
  bool lookupTileForCell(int32_t iCellX, int32_t iCellY, TileCellKey& key);

protected:
  TerrainTileReader& reader() { return *m_pReader; }

private:
  std::unique_ptr<TerrainTileReader> m_pReader;
  LRUCache<CellCoord, TileCellKey, CellCoordHash> m_lookupCache;
  const std::vector<TerrainAsset> m_emptyAssets;
  const std::vector<TerrainHarvestable> m_emptyHarvestables;
  const std::vector<TerrainHarvestable> m_emptyKinematics;
  const std::vector<TerrainCreation> m_emptyCreations;
  const std::vector<TerrainNode> m_emptyNodes;
  const std::vector<TerrainDecal> m_emptyDecals;
  const TagList m_emptyTags;
};

} // namespace terrain
