#pragma once
// The one writer of tile files: CellBuilder builds one cell's sections (each one LZ4 block) in the
// format's order into a buffer of its own, and joinCells lays the cells out behind the magic, the
// header and the cell headers. The editor's tile (Tile) builds its images with them, in parallel
// over cells; writeTileImage lays a described tile out with them, and RecordWriter encodes the
// cell records in the byte layout of a given file version, so that readers can be checked on every
// version.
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

// One LZ4 block of the bytes: HC at level 9, else the fast compressor.
std::vector<uint8_t> compressBlock(const uint8_t* pData, size_t uSize, bool bHighCompression);

// One cell's data: its sections back to back, their offsets within this buffer until joinCells
// moves them to the file's.
class CellBuilder {
public:
  explicit CellBuilder(bool bHighCompression) : m_bHighCompression(bHighCompression) {}

  // A section of raw bytes, compressed here.
  void section(const std::vector<uint8_t>& raw, uint32_t& uOffset, uint32_t& uCompressed, uint32_t& uSize);
  // A section compressed before (a cached ground section); an empty one stores nothing.
  void compressedSection(const uint8_t* pCompressed, uint32_t uCompressedSize, uint32_t uRawSize,
                         uint32_t& uOffset, uint32_t& uCompressed, uint32_t& uSize);
  // A record list: nothing is stored for no records (count, offset and compressed size 0).
  void list(uint32_t uRecords, const std::vector<uint8_t>& raw, uint32_t& uCount, uint32_t& uOffset,
            uint32_t& uCompressed, uint32_t& uSize);
  void list(uint32_t uRecords, const std::vector<uint8_t>& raw, ListSection& section) {
    list(uRecords, raw, section.count, section.offset, section.compressedSize, section.size);
  }
  // A record list compressed before (compressBlock with this builder's compression) from uRawSize
  // bytes; the same as list with those bytes.
  void packedList(uint32_t uRecords, uint32_t uRawSize, const std::vector<uint8_t>& packed, uint32_t& uCount,
                  uint32_t& uOffset, uint32_t& uCompressed, uint32_t& uSize);
  bool isHighCompression() const { return m_bHighCompression; }

  CellHeader m_header;
  std::vector<uint8_t> m_vecData;

private:
  bool m_bHighCompression;
};

// The header's own fields; the offsets and sizes are filled in by joinCells.
struct TileIdentity {
  uint32_t uVersion = kWrittenVersion;
  Uuid uuid;
  uint64_t ulCreatorId = 0;
  uint32_t uSizeX = 1;
  uint32_t uSizeY = 1;
  uint32_t uTypeWord = 0;
  uint32_t uCellHeaderSize = sizeof(CellHeader);
};

// The file image of the cells (in cell index order): each cell's offsets moved by where its data
// lands (the ground's always when bGround, a list's only when it has records). Empty when the
// cells do not match the size or the image would pass 4 GiB (logged).
std::vector<uint8_t> joinCells(const TileIdentity& identity, std::vector<CellBuilder>& vecCells,
                               bool bGround);

// Encodes a surface mip section (heights and colours, then materials, every step-th sample).
std::vector<uint8_t> encodeSurfaceMip(const CellGround& ground, int iMip);
// Encodes the clutter section: the kind count, the kinds, the 16,384 samples.
std::vector<uint8_t> encodeClutter(const CellGround& ground);

// The whole file image; empty when the description is inconsistent (logged).
std::vector<uint8_t> writeTileImage(const TileDescription& tile);
// Writes bytes to a data path (a "$" key) or a file-system path through a temporary file beside it
// that then takes the file's name, so a failed write leaves the file that was there whole.
bool writeImageFile(const std::string& sPath, const std::vector<uint8_t>& image);
// Writes the image to a data path (a "$" key) or a file-system path.
bool saveTile(const std::string& sPath, const TileDescription& tile);

// Appends records in the byte layout of the file version.
class RecordWriter {
public:
  explicit RecordWriter(uint32_t uVersion) : m_uVersion(uVersion) {}

  // Versions 4 and older store the x scale alone for the three axes; versions 3 and older the
  // asset's name (sName) in place of its uuid.
  void asset(RecordStream& out, const terrain::TerrainAsset& asset, const std::string& sName = {}) const;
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
