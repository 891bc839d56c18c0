/*
 * Serves the ground of a tile-built world in two steps: a world cell is resolved to a TileCellKey
 * through a small cache in front of the subclass's findTileForCell, then the tile reader is asked
 * for the sample or list under that key. Height, colour, material and clutter queries first split
 * a sample position into its cell and the offset inside it. Lists are returned by reference, so an
 * unserved cell gets a member vector that stays empty and outlives the call. The remaining
 * overrides give fixed answers without asking the reader.
 */
#include "terrain/TileTerrainGenerator.h"

#include <json/value.h>

#include "core/Assert.h"
#include "terrain/TerrainTileReader.h"

namespace terrain {

// The reader gets a callback rather than a path because getTilePath is pure virtual here: it can
// run only once the subclass is constructed, so this constructor must not make the reader look for
// a tile.
TileTerrainGenerator::TileTerrainGenerator()
    : m_pReader(std::make_unique<TerrainTileReader>([this](const Uuid& uuid) { return getTilePath(uuid); })),
      m_lookupCache(kLookupCacheCapacity) {}

// Defined here because the header only forward-declares TerrainTileReader, and unique_ptr needs
// the complete type to delete it.
TileTerrainGenerator::~TileTerrainGenerator() = default;

void TileTerrainGenerator::setClutterIndexMap(ClutterIndexMap&& map) {
  m_pReader->setClutterIndexMap(std::move(map));
}
void TileTerrainGenerator::init(uint16_t, uint8_t, int) {}
bool TileTerrainGenerator::create(int, int, int, int, int) { return true; }
bool TileTerrainGenerator::load() { return false; }
void TileTerrainGenerator::reservedHook() {}
void TileTerrainGenerator::beginAccess() {}
void TileTerrainGenerator::endAccess() {}
std::string TileTerrainGenerator::getEffectMaterialAt(float, float) { return {}; }
int TileTerrainGenerator::getWorldId() { return 0; }
void TileTerrainGenerator::prepareCell(int32_t, int32_t, uint32_t) {}
void TileTerrainGenerator::getVoxelTerrainForCell(int32_t, int32_t, CellVoxelTerrain&) {}
int TileTerrainGenerator::getInitFlag() { return 0; }

const Json::Value& TileTerrainGenerator::getTerrainParameters() {
  // Static, so that the returned reference stays valid after the call.
  static const Json::Value s_null;
  return s_null;
}

bool TileTerrainGenerator::lookupTileForCell(int32_t iCellX, int32_t iCellY, TileCellKey& key) {
  const CellCoord cell{iCellX, iCellY};
  if (m_lookupCache.exist(cell)) {
    key = m_lookupCache.get(cell);
    return true;
  }
  // On false the key holds nothing usable. A found key stays cached until it is evicted, and
  // nothing here clears the cache, so findTileForCell must keep giving the same key for a cell.
  if (!findTileForCell(iCellX, iCellY, key)) return false;
  m_lookupCache.put(cell, key);
  return true;
}

float TileTerrainGenerator::getHeightAt(int32_t iX, int32_t iY, uint32_t uLod) {
  if (uLod >= uint32_t(kLevelCount)) {
    RW_ASSERT_TEXT("lod < 6");
    return 0.0f;
  }
  TileCellKey key;
  if (!lookupTileForCell(cellOf(iX), cellOf(iY), key)) return 0.0f;
  return m_pReader->getHeightSample(key, uLod, uint32_t(insideCell(iX)), uint32_t(insideCell(iY)));
}

uint32_t TileTerrainGenerator::getColorAt(int32_t iX, int32_t iY, uint32_t uLod) {
  if (uLod >= uint32_t(kLevelCount)) {
    RW_ASSERT_TEXT("lod < 6");
    return 0;
  }
  TileCellKey key;
  if (!lookupTileForCell(cellOf(iX), cellOf(iY), key)) return 0;
  return m_pReader->getColorSample(key, uLod, uint32_t(insideCell(iX)), uint32_t(insideCell(iY)));
}

void TileTerrainGenerator::getMaterialAt(int32_t iX, int32_t iY, uint32_t uLod, uint32_t& uWord0,
                                         uint32_t& uWord1) {
  // Cleared before the lookup, so that a cell without a tile does not leave the caller's old words
  // in place.
  uWord0 = uWord1 = 0;
  TileCellKey key;
  if (!lookupTileForCell(cellOf(iX), cellOf(iY), key)) return;
  m_pReader->getMaterialSample(key, uLod, uint32_t(insideCell(iX)), uint32_t(insideCell(iY)), uWord0, uWord1);
}

uint8_t TileTerrainGenerator::getClutterIdxAt(int32_t iX, int32_t iY) {
  TileCellKey key;
  // iX and iY count clutter samples, so the cell and the offset below must both be taken with
  // kClutterSamplesPerCell; with different counts they would name two different samples.
  if (!lookupTileForCell(cellOf(iX, kClutterSamplesPerCell), cellOf(iY, kClutterSamplesPerCell), key))
    return kNoClutter;
  return m_pReader->getClutterSample(key, uint32_t(insideCell(iX, kClutterSamplesPerCell)),
                                     uint32_t(insideCell(iY, kClutterSamplesPerCell)));
}

const std::vector<TerrainAsset>& TileTerrainGenerator::getAssetsForCell(int32_t iCellX, int32_t iCellY,
                                                                        uint32_t uLevel) {
  TileCellKey key;
  if (!lookupTileForCell(iCellX, iCellY, key)) return m_emptyAssets;
  return m_pReader->getAssets(key, uLevel);
}

const std::vector<TerrainCreation>& TileTerrainGenerator::getCreationsForCell(int32_t iCellX,
                                                                              int32_t iCellY) {
  TileCellKey key;
  if (!lookupTileForCell(iCellX, iCellY, key)) return m_emptyCreations;
  return m_pReader->getCreations(key);
}

const std::vector<TerrainDecal>& TileTerrainGenerator::getDecalsForCell(int32_t iCellX, int32_t iCellY) {
  TileCellKey key;
  if (!lookupTileForCell(iCellX, iCellY, key)) return m_emptyDecals;
  return m_pReader->getDecals(key);
}

const std::vector<TerrainHarvestable>& TileTerrainGenerator::getHarvestablesForCell(int32_t, int32_t,
                                                                                    uint32_t) {
  return m_emptyHarvestables;
}

const std::vector<TerrainHarvestable>& TileTerrainGenerator::getKinematicsForCell(int32_t, int32_t,
                                                                                  uint32_t) {
  return m_emptyKinematics;
}

const std::vector<TerrainNode>& TileTerrainGenerator::getNodesForCell(int32_t, int32_t) {
  return m_emptyNodes;
}
const TagList& TileTerrainGenerator::getTagsForCell(int32_t, int32_t) { return m_emptyTags; }

} // namespace terrain
