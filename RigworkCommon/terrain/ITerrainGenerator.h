#pragma once
// The one interface through which a world obtains its static ground: samples of height, colour,
// ground material, clutter and normal at any grid point and level of detail, and the lists of what
// each 64 m cell holds. The operations keep this order; generators override them by position.
// The sampling operations that only combine others are implemented here once, for every generator.
//
// One generator instance is used from one thread at a time; a series of queries is bracketed by
// beginAccess and endAccess. Lists are returned by reference into the generator's caches and stay
// valid until the next call of the same operation on the same generator.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/Uuid.h"
#include "core/math/MathTypes.h"
#include "terrain/TerrainRecords.h"

namespace Json {
class Value;
}

namespace terrain {

struct CellVoxelTerrain; // the voxel terrain of one cell, filled by generators that have one

// Lists that prepareCell announces.
namespace PrepareCellFlag {
enum : uint32_t {
  Creations = 0x01,
  NodesAndTags = 0x02,
  Assets = 0x04,
  Decals = 0x08,
  Harvestables = 0x10,
  Kinematics = 0x20,
};
} // namespace PrepareCellFlag

class ITerrainGenerator {
public:
  using ClutterIndexMap = std::unordered_map<Uuid, uint8_t>;

  virtual void setClutterIndexMap(ClutterIndexMap&& map) = 0;
  // iIndex is the generator's number, -1 when the world does not number its generators.
  virtual void init(uint16_t uWorldId, uint8_t uTerrainFlag, int iIndex) = 0;
  virtual bool create(int iSeed, int iMinCellX, int iMaxCellX, int iMinCellY, int iMaxCellY) = 0;
  virtual bool load() = 0;
  virtual void reservedHook() = 0;
  virtual void beginAccess() = 0;
  virtual void endAccess() = 0;

  // Bilinear interpolation of getHeightAt on the level's grid (2 * step metres).
  virtual float getHeight(float fX, float fY, uint32_t uLod);
  virtual float getHeightAt(int32_t iX, int32_t iY, uint32_t uLod) = 0;
  // Per-channel bilinear interpolation of getColorAt, each byte truncated.
  virtual uint32_t getColor(float fX, float fY, uint32_t uLod);
  virtual uint32_t getColorAt(int32_t iX, int32_t iY, uint32_t uLod) = 0;
  // Eight ground-material weights in two words (weights 0-3, then 4-7, each from its low byte).
  virtual void getMaterialAt(int32_t iX, int32_t iY, uint32_t uLod, uint32_t& uWord0, uint32_t& uWord1) = 0;
  // Coordinates in half metres; 255 is no clutter.
  virtual uint8_t getClutterIdxAt(int32_t iX, int32_t iY) = 0;
  virtual std::string getEffectMaterialAt(float fX, float fY) = 0;
  virtual int getWorldId() = 0;
  virtual Vec3 getNormal(float fX, float fY, uint32_t uLod);
  virtual Vec3 getGridNormal(int32_t iX, int32_t iY, uint32_t uLod);
  // The height and normal that the next coarser level shows at this grid point.
  virtual float getCoarseHeightAt(int32_t iX, int32_t iY, uint32_t uLod);
  virtual Vec3 getCoarseNormalAt(int32_t iX, int32_t iY, uint32_t uLod);

  virtual const std::vector<TerrainAsset>& getAssetsForCell(int32_t iCellX, int32_t iCellY,
                                                            uint32_t uLevel) = 0;
  virtual const std::vector<TerrainHarvestable>& getHarvestablesForCell(int32_t iCellX, int32_t iCellY,
                                                                        uint32_t uSizeLevel) = 0;
  virtual const std::vector<TerrainHarvestable>& getKinematicsForCell(int32_t iCellX, int32_t iCellY,
                                                                      uint32_t uSizeLevel) = 0;
  // Announces which lists of the cell are about to be asked for (PrepareCellFlag bits).
  virtual void prepareCell(int32_t iCellX, int32_t iCellY, uint32_t uFeatureMask) = 0;
  virtual const std::vector<TerrainCreation>& getCreationsForCell(int32_t iCellX, int32_t iCellY) = 0;
  virtual const std::vector<TerrainNode>& getNodesForCell(int32_t iCellX, int32_t iCellY) = 0;
  virtual const std::vector<TerrainDecal>& getDecalsForCell(int32_t iCellX, int32_t iCellY) = 0;
  virtual const TagList& getTagsForCell(int32_t iCellX, int32_t iCellY) = 0;
  virtual void getVoxelTerrainForCell(int32_t iCellX, int32_t iCellY, CellVoxelTerrain& grid) = 0;
  virtual int getInitFlag() = 0;
  virtual const Json::Value& getTerrainParameters() = 0;

  virtual ~ITerrainGenerator();

private:
  // The lower grid corner of a point and its fractions on a grid of spacing iSpacing.
  struct GridPoint {
    int32_t iX, iY;
    float fFx, fFy;
  };
  static GridPoint gridPoint(float fX, float fY, int32_t iSpacing);
};

} // namespace terrain
