#pragma once
// The least of the tile model's writer: it lays a tile out as a tile file image (the magic, the
// header, one cell header per cell, then every cell's sections, each one LZ4 HC block) and encodes
// the cell records in the byte layout of a given file version. Records of older versions are
// written as those versions stored them, so that readers can be checked on every version.
#include <array>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/Uuid.h"
#include "terrain/TerrainRecords.h"
#include "terrain/TileFormat.h"

namespace tile {

// The ground of one cell at full detail: heights and colours every 2 units (33 x 33), material
// words every unit (65 x 65), clutter every half unit (128 x 128, 255 for none) with the clutter
// kinds it uses (local index, uuid).
struct CellGround {
  std::vector<float> vecHeights;
  std::vector<uint32_t> vecColors;
  std::vector<std::array<uint32_t, 2>> vecMaterials;
  std::vector<std::pair<uint8_t, Uuid>> vecClutterKinds;
  std::vector<uint8_t> vecClutter;

  // A flat cell at the height with one colour, no materials and no clutter.
  static CellGround flat(float fHeight, uint32_t uColor);
};

// Records of one section, encoded, with their count.
struct RecordStream {
  uint32_t uCount = 0;
  std::vector<uint8_t> vecBytes;
};

struct CellContent {
  CellGround ground; // written for tiles of type 0 only
  std::array<RecordStream, kListLevels> arrAssets;
  RecordStream blueprints;
  RecordStream nodes;
  RecordStream script;
  RecordStream prefabs;
  RecordStream decals;
  std::array<RecordStream, kListLevels> arrHarvestables;
  std::array<RecordStream, kListLevels> arrKinematics;
  RecordStream voxelMesh;
  RecordStream voxelTerrain;
};

struct TileDescription {
  uint32_t uVersion = kWrittenVersion;
  Uuid uuid;
  uint64_t ulCreatorId = 0;
  uint32_t uSizeX = 1;
  uint32_t uSizeY = 1;
  uint8_t uType = 0;     // 0: a tile with ground
  uint8_t uCategory = 0; // 0-3; the index is kept only with a category
  uint16_t uIndex = 0;
  uint32_t uCellHeaderSize = sizeof(CellHeader); // older files stored shorter cell headers
  std::vector<CellContent> vecCells;             // in cell index order, y * size x + x
};

uint32_t typeWord(uint8_t uType, uint8_t uCategory, uint16_t uIndex);

// Encodes a surface mip section (heights and colours, then materials, every step-th sample).
std::vector<uint8_t> encodeSurfaceMip(const CellGround& ground, int iMip);
// Encodes the clutter section: the kind count, the kinds, the 16,384 samples.
std::vector<uint8_t> encodeClutter(const CellGround& ground);

// The whole file image; empty when the description is inconsistent (logged).
std::vector<uint8_t> writeTileImage(const TileDescription& tile);
// Writes the image to a data path (a "$" key) or a file-system path.
bool saveTile(const std::string& sPath, const TileDescription& tile);

// Appends records in the byte layout of the file version.
class RecordWriter {
public:
  explicit RecordWriter(uint32_t uVersion) : m_uVersion(uVersion) {}

  void asset(RecordStream& out, const terrain::TerrainAsset& asset) const;
  void blueprint(RecordStream& out, const terrain::TerrainCreation& creation) const;
  void prefab(RecordStream& out, const terrain::TerrainPrefab& prefab) const;
  void decal(RecordStream& out, const terrain::TerrainDecal& decal) const;
  // Harvestables and kinematics share one record (a kinematic list starts at version 10).
  void harvestable(RecordStream& out, const terrain::TerrainHarvestable& harvestable) const;
  // The node section: the tag table of every node's tags, then the nodes.
  void nodes(RecordStream& out, const std::vector<terrain::TerrainNode>& vecNodes,
             const std::vector<std::vector<uint8_t>>& vecParams) const;
  void value(RecordStream& out, uint32_t uValue) const;

private:
  uint32_t m_uVersion;
};

} // namespace tile
