#pragma once
// The layout of a tile file as it lies on disk, shared by the game's reader and the tile model's
// writer: the magic "TILE", a 56-byte header, one cell header per cell and the data area, every
// section one LZ4 block. All numbers little-endian.
#include <array>
#include <cstddef>
#include <cstdint>

namespace tile {

constexpr char kMagic[4] = {'T', 'I', 'L', 'E'};
constexpr uint32_t kWrittenVersion = 13;
constexpr uint32_t kOldestReadVersion = 5;
constexpr uint32_t kNewestReadVersion = 13;
constexpr int kMipCount = 6;
constexpr int kListLevels = 4;
constexpr int ClutterTileSamples = 128;
constexpr int SamplesPerPatch = ClutterTileSamples * ClutterTileSamples;

#pragma pack(push, 1)
struct Header {
  uint32_t uVersion = 0;
  std::array<uint8_t, 16> uidTileId{};
  uint64_t ulCreatorId = 0;
  uint32_t uSizeX = 0;
  uint32_t uSizeY = 0;
  uint32_t uCellHeadersOffset = 0;
  uint32_t uCellHeaderSize = 0;
  uint32_t uDataOffset = 0;
  uint32_t uTotalDataSize = 0;
  uint32_t uTypeWord = 0; // type in bits 24-31, category 12-15, index 0-11
};

// Offset, compressed size and uncompressed size of a section with a record count.
struct ListSection {
  uint32_t count = 0;
  uint32_t offset = 0;
  uint32_t compressedSize = 0;
  uint32_t size = 0;
};

struct CellHeader {
  uint32_t mipOffset[kMipCount] = {};
  uint32_t mipCompressedSize[kMipCount] = {};
  uint32_t mipSize[kMipCount] = {};
  uint32_t clutterOffset = 0;
  uint32_t clutterCompressedSize = 0;
  uint32_t clutterSize = 0;
  uint32_t assetListCount[kListLevels] = {};
  uint32_t assetListOffset[kListLevels] = {};
  uint32_t assetListCompressedSize[kListLevels] = {};
  uint32_t assetListSize[kListLevels] = {};
  ListSection blueprints;
  ListSection nodes;
  ListSection script;
  ListSection prefabs;
  ListSection decals;
  uint32_t harvestableListCount[kListLevels] = {};
  uint32_t harvestableListOffset[kListLevels] = {};
  uint32_t harvestableListCompressedSize[kListLevels] = {};
  uint32_t harvestableListSize[kListLevels] = {};
  uint32_t kinematicListCount[kListLevels] = {};
  uint32_t kinematicListOffset[kListLevels] = {};
  uint32_t kinematicListCompressedSize[kListLevels] = {};
  uint32_t kinematicListSize[kListLevels] = {};
  ListSection voxelMesh;
  ListSection voxelTerrain;
};
#pragma pack(pop)

static_assert(sizeof(Header) == 56);
static_assert(sizeof(CellHeader) == 388);
static_assert(offsetof(CellHeader, assetListCount) == 84);
static_assert(offsetof(CellHeader, blueprints) == 148);
static_assert(offsetof(CellHeader, harvestableListCount) == 228);
static_assert(offsetof(CellHeader, voxelTerrain) == 372);

constexpr uint32_t kHeaderOffset = 4;
constexpr uint32_t kCellHeadersOffset = kHeaderOffset + sizeof(Header);

// Steps and grid sides of the surface mips: (32 / s + 1) height samples, (64 / s + 1) material
// samples per side, 8 bytes each.
constexpr uint32_t mipStep(int iMip) { return 1u << iMip; }
constexpr uint32_t surfaceSide(int iMip) { return 32u / mipStep(iMip) + 1u; }
constexpr uint32_t materialSide(int iMip) { return 64u / mipStep(iMip) + 1u; }
constexpr uint32_t mipSectionSize(int iMip) {
  return (surfaceSide(iMip) * surfaceSide(iMip) + materialSide(iMip) * materialSide(iMip)) * 8u;
}

// The most cells a tile has a side: the editors and the brushes walk side x side cells, so a header
// that claims more is refused as it is read.
constexpr uint32_t kMaxSide = 64;

// An LZ4 block writes at most 255 bytes for each byte it holds (a run of length bytes), so a
// section that claims more than this from its compressed bytes cannot decode to it; it is refused
// before anything is allocated for it.
constexpr uint64_t maxDecodedSize(uint32_t uCompressedSize) { return uint64_t(uCompressedSize) * 255u + 16u; }

// The most one section, and all sections of a tile together, may claim decoded.
constexpr uint32_t kMaxSectionSize = 64u << 20;
constexpr uint64_t kMaxDecodedTileSize = uint64_t(1) << 30;

// Decodes one section's LZ4 block into exactly uSize bytes at pOut; false when the block is damaged,
// reaches past its compressed size or decodes to another size. The game's reader and the editor's
// loader both decode through it.
bool decodeBlock(const uint8_t* pCompressed, uint32_t uCompressedSize, uint8_t* pOut, uint32_t uSize);

} // namespace tile
