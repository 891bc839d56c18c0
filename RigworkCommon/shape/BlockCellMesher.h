#pragma once
// The block cell mesher: one 16 x 16 x 16 cell of a body's block grid into the face quads of its
// visible block faces, as 12-byte block vertices in 16 arrays, one per block shader id. Faces that
// the neighbour across them hides are left out; faces of equal blocks are merged along rows and
// across rows. Cells are independent: jobs run in parallel, each writing only its own output, while
// the grid does not change.
#include "core/math/Vec3.h"

#include <array>
#include <cstdint>
#include <vector>

namespace rend {
struct BlockBuildJob;
}

// A block type as the mesher reads it: its shader id (0-14; the group from the material kind,
// the tiling index from the tiling), material kind (1 opaque, 3 glass, 4 alpha) and texture layer.
struct BlockType {
  uint8_t uShaderId = 0;
  uint8_t uMaterialKind = 0;
  uint8_t uTiling = 0;
  uint8_t uLayer = 0;
};

namespace BlockCellMesher {

constexpr uint32_t kVertexBytes = 12;
constexpr uint32_t kVisualizationShaderId = 15;

// Glass from base 10, alpha from 5, anything else opaque from 0; tiling 1, 2, 4, 8, 16 give the
// indices 0-4, any other tiling the 4 x 4 one (index 2).
uint8_t shaderIdOf(uint8_t uMaterialKind, uint8_t uTiling);
// The render queues the blocks of a shader id are drawn in; 0 above 15.
uint64_t renderQueueMaskOf(uint32_t uShaderId);

// The value at a position of the cell, one coordinate of which may be -1 or 16 (read from the
// neighbour on that side, at 15 or 0); a missing neighbour reads 0. Neighbours: -x, +x, -y, +y,
// -z, +z.
uint32_t lookupNeighbourValue(const uint32_t* pCells, const std::array<const uint32_t*, 6>& neighbours,
                              int32_t x, int32_t y, int32_t z);

// Fills the 16 vertex arrays (emptied first) of one cell. Cell values: block type index in the
// top 8 bits, colour in the low 24; value 0 is no block. Origin in block units (cell coordinates
// times 16), the low 10 bits of the transform index; with bVisualization every face goes to
// array 15. Types without an entry count as opaque blocks of shader id 0.
void buildCellMesh(std::array<std::vector<uint8_t>, 16>& arrOut, const uint32_t* pCells,
                   const std::array<const uint32_t*, 6>& neighbours, const Vec3i& origin,
                   uint32_t uTransformIndex, bool bVisualization, const std::vector<BlockType>& vecTypes);

// Builds every job's chunk of its grid into the job's 16 sub-mesh slots (vertices, vertex count,
// render-queue mask), with the block types registered with the shape rendering. One job is built
// on the calling thread, more in a parallel loop; returns when all are built.
void runCellMeshJobs(std::vector<rend::BlockBuildJob>& vecJobs);

// Makes runCellMeshJobs the render state manager's builder of the frame's block jobs. Called once
// at start-up.
void registerWithRenderState();

} // namespace BlockCellMesher
