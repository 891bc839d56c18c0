#pragma once
// What kind of terrain a world has and where it ends: the generator kind, the cell parts it can
// have, its inclusive cell bounds and whether it is generated once and never changes. Filled from
// the game mode; a world script may narrow it later. Plain value.
#include <cstdint>
#include <string>

struct TerrainInfo {
  static constexpr int32_t kCellSize = 64;
  static constexpr int32_t kMinCell = -128;
  static constexpr int32_t kMaxCell = 127;

  uint8_t terrainType = 0xFF; // 0 alpha tiles, 1 script generator, 2 menu tiles, 0xFF none
  bool bSurface = true, bAssets = true, bClutter = true, bNodes = true, bCreations = true,
       bHarvestables = true, bKinematics = true, bVoxelTerrain = true;
  bool bIsIndoor = false;
  uint8_t worldType = 0; // 0 outdoor, 1 challenge, 2 warehouse
  int32_t iCellMinX = 0, iCellMaxX = 0, iCellMinY = 0, iCellMaxY = 0;
  bool m_bStatic = false;
  bool bWorldBorder = false;
  bool bTunnelCatcher = false;
  float fBottomHeight = -96.0f;
  // Handed to the world's voxel terrain: its default voxel and ground material set.
  uint8_t uVoxelSetting = 0;
  std::string sVoxelGroundMaterialSet;

  // The settings of a game mode's worlds; an unknown mode logs "Unimplemented terrain type".
  static TerrainInfo fromGameMode(uint32_t uGameMode);

  // The CellFeature bits of the cell parts this terrain has.
  uint32_t cellFeatures() const;

  bool containsCell(int32_t iX, int32_t iY) const {
    return iX >= iCellMinX && iX <= iCellMaxX && iY >= iCellMinY && iY <= iCellMaxY;
  }
};
