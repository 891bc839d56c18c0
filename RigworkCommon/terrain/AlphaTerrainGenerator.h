#pragma once
// The generator of worlds of terrain type 0: prepared tiles laid out in square rings around the
// origin (ordinary ground, a fade into desert, desert, a barrier ring, nothing beyond). Each ring
// is a named group of tiles; inside a group a seeded randomiser picks, for every cell, a patch
// size and a tile of that size, so that the cells of one patch show consecutive cells of one tile.
// On top of the tiles colour, material and clutter fade toward desert between 512 m and 640 m and
// colours are darkened by a fixed 64 by 64 detail pattern.
//
// The layout is a pure function of the patch list and the seed: every machine that loads the
// same list with the same seed builds the same ground. One thread at a time, like every generator.
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "terrain/TileTerrainGenerator.h"

namespace terrain {

// A two-dimensional scalar field.
class Field2D {
public:
  virtual ~Field2D() = default;
  virtual float value(float fX, float fY) const = 0;
};

// Smooth value noise in (-1, 1] over the integer lattice, seeded.
class Noise2D : public Field2D {
public:
  float value(float fX, float fY) const override;
  int m_iSeed = 0;
};

// The lattice noise behind Noise2D: a value in (-1, 1] for an integer.
double latticeNoise(int32_t iM);
// Thomas Wang's 32-bit integer hash on signed values; never negative.
int32_t wangHash(int32_t iK);
// The brightness byte (36 to 199) of the 64 by 64 detail pattern at (x, y), both wrapped.
uint8_t detailPatternByte(int32_t iX, int32_t iY);
// The colour word darkened by the detail pattern at world grid point (x, y); alpha kept.
uint32_t applyDetailPattern(uint32_t uColor, int32_t iX, int32_t iY);

class AlphaTerrainPatchRandomizer {
public:
  virtual ~AlphaTerrainPatchRandomizer() = default;

  // The smallest size with tiles gets 100 %, every larger size with tiles 37 %, sizes without 0.
  void updateProbabilities();
  void setSeed(int32_t iGroupSeed);
  // The patch size (in cells) of the block the cell falls in.
  int32_t pickPatchSize(int32_t iX, int32_t iY) const;
  bool pickTile(int32_t iX, int32_t iY, TileCellKey& key) const;

  std::map<int32_t, std::vector<Uuid>> m_mapTilesBySize;
  std::map<int32_t, int32_t> m_mapProbabilities;
  std::map<int32_t, Noise2D> m_mapSizeSeeds;
  Noise2D m_tileSeed;
};

class AlphaTerrainGenerator : public TileTerrainGenerator {
public:
  static constexpr const char* kPatchListPath = "$GAME_DATA/Terrain/Database/alphaterrain.json";
  static constexpr const char* kTileFolder = "$GAME_DATA/Terrain/Tiles/ClassicCreativeTiles/";
  static constexpr int32_t kNormalRadius = 512;
  static constexpr int32_t kFadeEndRadius = 640;
  static constexpr int32_t kDesertRadius = 704;
  static constexpr int32_t kBarrierRadius = 768;
  static constexpr int32_t kFadeWidth = 128;
  static constexpr uint32_t kSandColor = 0xFF6FABFFu;

  AlphaTerrainGenerator();
  ~AlphaTerrainGenerator() override;

  // Loads the patch list (kPatchListPath unless another path was set) and the groups' chances.
  void init(uint16_t uWorldId, uint8_t uTerrainFlag, int iIndex) override;
  // Seeds every group; always true.
  bool create(int iSeed, int iMinCellX, int iMaxCellX, int iMinCellY, int iMaxCellY) override;
  bool findTileForCell(int32_t iCellX, int32_t iCellY, TileCellKey& key) override;
  // The tile's file in the tile folder; an unknown uuid throws std::out_of_range.
  std::string getTilePath(const Uuid& tileUuid) override;
  uint32_t getColorAt(int32_t iX, int32_t iY, uint32_t uLod) override;
  void getMaterialAt(int32_t iX, int32_t iY, uint32_t uLod, uint32_t& uWord0, uint32_t& uWord1) override;
  uint8_t getClutterIdxAt(int32_t iX, int32_t iY) override;

  // Reads the patch list from this path instead (tests, other tile libraries).
  void setPatchListPath(std::string sPath) { m_sPatchListPath = std::move(sPath); }
  // The name of the ring group that serves a cell ("normal", "desertFade", "desert",
  // "barrier" with its side letters, "unreachable").
  static std::string ringGroupOf(int32_t iCellX, int32_t iCellY);
  // The uuid of tile number k of the patch list.
  static Uuid tileUuid(uint32_t uNumber);

  const std::unordered_map<Uuid, std::string>& getTileNames() const { return m_mapTileNames; }
  const std::map<std::string, std::shared_ptr<AlphaTerrainPatchRandomizer>>& getGroups() const {
    return m_mapGroups;
  }

private:
  void loadPatchList();

  std::unordered_map<Uuid, std::string> m_mapTileNames;
  std::map<std::string, std::shared_ptr<AlphaTerrainPatchRandomizer>> m_mapGroups;
  std::string m_sPatchListPath = kPatchListPath;
};

} // namespace terrain
