#pragma once
// The parts of a terrain cell that are loaded and released separately, as one bit set.
#include <cstdint>

namespace CellFeature {
enum : uint32_t {
  None = 0x0,
  Surface = 0x1,
  Assets = 0x2,
  Nodes = 0x4,
  Creations = 0x8,
  Harvestables0 = 0x10,
  Harvestables1 = 0x20,
  Harvestables2 = 0x40,
  Harvestables3 = 0x80,
  Harvestables_All = 0xF0,
  Kinematics0 = 0x100,
  Kinematics1 = 0x200,
  Kinematics2 = 0x400,
  Kinematics3 = 0x800,
  Kinematics_All = 0xF00,
  VoxelTerrain = 0x1000,
  ScriptObjects = 0x80000000u, // units, portals and path nodes the world itself loads for the cell
};
} // namespace CellFeature
