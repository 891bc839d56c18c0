#pragma once
// Per-thread memory of the voxel meshers, so that meshing a chunk allocates nothing per cell. Each
// worker thread has its own; a mesher fills what it uses at its start.
#include <array>
#include <cstddef>
#include <cstdint>

namespace terrain {

struct VoxelMeshScratch {
  // Vertex indices of the regular cells, 0xFFFF for none: four reuse slots per cell, the cell given
  // by its lowest voxel in the chunk (0 to 15 on each axis).
  std::array<uint16_t, 16 * 16 * 16 * 4> arrRegular;
  // The current and the previous row of transition cells, ten reuse slots per cell.
  std::array<uint16_t, 160> arrRowA;
  std::array<uint16_t, 160> arrRowB;
  // Vertex indices of the collision mesh, 0xFFFF for none: one per edge of the chunk's 17 x 17 x 17
  // samples, the edge given by its lower end and its axis.
  std::array<uint16_t, 17 * 17 * 17 * 3> arrCollisionEdges;

  static constexpr size_t regularEntry(int iX, int iY, int iZ, int iSlot) {
    return size_t(((iX * 16 + iY) * 16 + iZ) * 4 + iSlot);
  }
  static constexpr size_t collisionEdgeEntry(int iX, int iY, int iZ, int iAxis) {
    return size_t(((iX * 17 + iY) * 17 + iZ) * 3 + iAxis);
  }
};

// The calling thread's scratch.
VoxelMeshScratch& voxelMeshScratch();

} // namespace terrain
