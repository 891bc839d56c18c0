#pragma once
// The ground surface of a world's terrain keeps a fixed pool of 512 tile slots inside itself and a
// stack of the free slot indices; surface nodes take a slot when they need a tile and give it back
// when they no longer do. Main thread.
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/math/MathTypes.h"

#include "world/TerrainGroundMaterialSet.h"

namespace terrain {

class ITerrainGenerator;

// One vertex of a surface tile (20 bytes): the sample's height and the next coarser level's
// height at it, both normals' x and y, and the colour with the tile-edge marks.
struct SurfaceTileVertex {
  float fHeight = 0.0f;
  float fCoarseHeight = 0.0f;
  int16_t iNormalX = 0, iNormalY = 0;
  int16_t iCoarseNormalX = 0, iCoarseNormalY = 0;
  uint32_t uColorAndEdges = 0; // red, green, blue in bits 0-23; 24 last column, 25 last row,
                               // 26 first column, 27 first row
};
static_assert(sizeof(SurfaceTileVertex) == 20);

class Terrain3Tile {
public:
  static constexpr int kSide = 24;         // samples per side
  static constexpr int kMaterialSide = 47; // material samples per side (half the spacing)
  static constexpr uint16_t kRestart = 0xFFFF;
  static constexpr int32_t kBaseVertexPeriod = 113;

  Terrain3Tile() = default;
  ~Terrain3Tile();
  Terrain3Tile(const Terrain3Tile&) = delete;
  Terrain3Tile& operator=(const Terrain3Tile&) = delete;

  // Sets the index and name and reserves a render slot (-1 when none is free).
  void init(uint32_t uIndex, const std::string& sName);

  // The first vertex of a render slot's tiles in the shared vertex storage (0 without a slot).
  static uint16_t baseVertexOf(int32_t iSlot) {
    return iSlot < 0 ? 0 : uint16_t((iSlot % kBaseVertexPeriod) * kSide * kSide);
  }

  // Vertex spacing of a level: 2 m at level 0, doubling up to 256 m at level 7.
  static int32_t vertexSpacing(int iLevel) { return 2 << std::clamp(iLevel, 0, 7); }

  // Samples the generator at the 24 x 24 grid from (iX0, iY0) with the level's spacing and rebuilds
  // the vertices, the bounds, the strip indices and the two material grids.
  void build(ITerrainGenerator& generator, int32_t iX0, int32_t iY0, int iLevel);

  uint32_t m_uTileIdx = 0xFFFFFFFF;
  std::string m_sName;
  int32_t m_iRenderSlot = -1;
  // The tile's first vertex in the render system's shared vertex storage.
  uint16_t m_uBaseVertex = 0;
  Vec3 m_vBoundsMin{0.0f};
  Vec3 m_vBoundsMax{0.0f};
  bool m_bBoundsValid = false;
  int m_iLevel = 0;
  std::array<SurfaceTileVertex, kSide * kSide> m_vertices{};
  std::vector<uint16_t> m_vecIndices;
  std::vector<uint32_t> m_vecMaterialWords0; // 47 x 47, row-major
  std::vector<uint32_t> m_vecMaterialWords1;
};

class Terrain3Surface {
public:
  static constexpr uint32_t kTileCount = 512;
  static constexpr const char* kStandardMaterialSet =
      "$GAME_DATA/Terrain/Materials/gnd_standard_materialset.json";

  // Loads the ground materials (the standard set when the path is empty or fails), hands their
  // textures to the render system and fills the pool.
  void initialize(const std::string& sGroundMaterialSetPath);

  // The next free slot (the last of the stack), or null when all are taken.
  Terrain3Tile* takeTile();
  void giveBackTile(Terrain3Tile* pTile);

  std::array<Terrain3Tile, kTileCount> m_tiles;
  std::vector<uint32_t> m_freeTiles;
  TerrainGroundMaterialSet m_groundMaterials;
};

} // namespace terrain
