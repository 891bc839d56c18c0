#pragma once
// The ground surface of a world's terrain keeps a fixed pool of 512 tile slots inside itself and a
// stack of the free slot indices; surface nodes take a slot when they need a tile and give it back
// when they no longer do. Main thread.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "world/TerrainGroundMaterialSet.h"

namespace terrain {

class Terrain3Tile {
public:
  Terrain3Tile() = default;
  ~Terrain3Tile();
  Terrain3Tile(const Terrain3Tile&) = delete;
  Terrain3Tile& operator=(const Terrain3Tile&) = delete;

  // Sets the index and name and reserves a render slot (-1 when none is free).
  void init(uint32_t uIndex, const std::string& sName);

  uint32_t m_uTileIdx = 0xFFFFFFFF;
  std::string m_sName;
  int32_t m_iRenderSlot = -1;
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
