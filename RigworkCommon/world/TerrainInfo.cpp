/*
 * Maps a game mode number to terrain settings through a fixed table, and folds the resulting
 * switches into a bit mask of cell features. The table stores what is turned off, while the
 * settings store what is on, so the lookup negates those columns.
 */
#include "world/TerrainInfo.h"

#include "world/CellFeature.h"

#include "core/Log.h"

namespace {

// One table row per game mode. Each mode appears once, so row order does not affect the lookup.
struct ModeRow {
  uint32_t uMode;
  uint8_t terrainType;
  // Parts turned off.
  bool bNoSurface, bNoClutter, bNoNodes, bNoCreations, bNoHarvestables, bNoKinematics;
  int32_t iMinX, iMaxX, iMinY, iMaxY;
  bool bStatic, bBorder, bCatcher;
  bool bIndoor;
};

// clang-format off
constexpr ModeRow kRows[] = {
  // mode type  surf  clut  node  crea  harv  kine   bounds             static border catcher indoor
  {0,    0,  false,false,true, true, true, true,  -11, 10, -11, 10, true,  true,  true,  false},
  {1,    1,  false,false,true, true, true, true,  -16, 15, -16, 15, true,  true,  true,  false},
  {16,   1,  false,false,true, true, true, true,  -16, 15, -16, 15, true,  true,  true,  false},
  {2,    1,  false,false,true, true, true, true,  -11, 10, -11, 10, true,  true,  true,  false},
  {4,    1,  false,false,false,true, false,true,  -11, 10, -11, 10, true,  true,  true,  false},
  {5,    1,  true, true, false,false,true, true,    0,  0,   0,  0, true,  false, false, false},
  {6,    1,  true, true, true, false,true, true,   -6,  5,  -7,  6, true,  true,  true,  false},
  {7,    1,  false,false,false,true, false,true,  -15, 14, -15, 14, true,  true,  true,  false},
  {8,    2,  false,false,true, true, true, true,    1,  2,   0,  0, true,  true,  true,  false},
  {14,   1,  false,false,false,false,false,false,   0,  0,   0,  0, false, false, false, true},
  {15,   1,  false,false,false,false,false,false,   0,  0,   0,  0, false, false, false, false},
};
// clang-format on

} // namespace

// Mode 4, for example, turns off creations and kinematics and leaves surface, clutter, nodes and
// harvestables on. Settings without a column, such as bAssets and bVoxelTerrain, keep their
// defaults.
TerrainInfo TerrainInfo::fromGameMode(uint32_t uGameMode) {
  TerrainInfo info;
  for (const ModeRow& row : kRows) {
    if (row.uMode != uGameMode) continue;
    info.terrainType = row.terrainType;
    info.bSurface = !row.bNoSurface;
    info.bClutter = !row.bNoClutter;
    info.bNodes = !row.bNoNodes;
    info.bCreations = !row.bNoCreations;
    info.bHarvestables = !row.bNoHarvestables;
    info.bKinematics = !row.bNoKinematics;
    info.iCellMinX = row.iMinX;
    info.iCellMaxX = row.iMaxX;
    info.iCellMinY = row.iMinY;
    info.iCellMaxY = row.iMaxY;
    info.m_bStatic = row.bStatic;
    info.bWorldBorder = row.bBorder;
    info.bTunnelCatcher = row.bCatcher;
    info.bIsIndoor = row.bIndoor;
    return info;
  }
  // Reached by modes without a row, such as 3, which get type 1; 255 gets 0xFF. Both log the
  // error, and everything else keeps its default.
  info.terrainType = uGameMode == 255 ? 0xFF : 1;
  RW_LOG_ERROR("Unimplemented terrain type");
  return info;
}

// Reads the current switches, so a change made after the lookup counts. Clutter adds no bit here;
// mode 4 yields Surface, Nodes and Harvestables_All, plus Assets and VoxelTerrain if those
// switches are set.
uint32_t TerrainInfo::cellFeatures() const {
  uint32_t u = 0;
  if (bSurface) u |= CellFeature::Surface;
  if (bAssets) u |= CellFeature::Assets;
  if (bNodes) u |= CellFeature::Nodes;
  if (bCreations) u |= CellFeature::Creations;
  if (bHarvestables) u |= CellFeature::Harvestables_All;
  if (bKinematics) u |= CellFeature::Kinematics_All;
  if (bVoxelTerrain) u |= CellFeature::VoxelTerrain;
  return u;
}
