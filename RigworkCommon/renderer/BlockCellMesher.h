#pragma once
// The block cell mesher: one 16 x 16 x 16 cell of a body's block grid into the face quads of its
// visible block faces, written as 12-byte block vertices into the 16 vertex arrays of a cell block,
// one per block shader id. Faces the neighbour across them hides are left out (by the two material
// kinds); neighbouring faces of the same block type and colour merge along rows and across rows,
// so a flat wall of one colour becomes one quad per slice.
//
// Cells are independent: each build reads its cell and neighbour values and writes only its own
// cell block, so builds run in parallel while the grid does not change. No per-face allocation:
// the arrays grow by powers of two and are reused between rebuilds.
#include "core/BlockVertexArray.h"
#include "core/math/Vec3.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class ShapeGridData;
struct BlockType;

namespace rend {

struct CellRebuildRecord;

// The value at a position of the cell, one coordinate of which may be -1 or 16 (read from the
// neighbour on that side at 15 or 0); a missing neighbour reads 0. Neighbours: -x, +x, -y, +y,
// -z, +z.
uint32_t lookupNeighbourValue(const uint32_t* pCells, const std::array<const uint32_t*, 6>& neighbours,
                              int32_t x, int32_t y, int32_t z);

// Fills the 16 arrays (emptied first) of one cell. Cell values: block-type index in the top 8 bits,
// colour in the low 24; 0 is no block. The origin is the cell's coordinates times 16 (block units);
// with bVisualization every face goes to array 15. A type index past the table counts as an opaque
// block of shader id 0 with layer 0.
void buildCellMesh(CellBlock& out, const uint32_t* pCells, const std::array<const uint32_t*, 6>& neighbours,
                   const Vec3i& origin, uint32_t uTransformIndex, bool bVisualization,
                   const BlockType* pTypes, uint32_t uTypeCount);

// Builds every listed cell with the shape rendering's block types: one on the calling thread, more
// as a parallel loop; returns when all are built.
void runCellMeshJobs(std::vector<CellRebuildRecord>& vecRecords);

// Builds every chunk of the grid into the grid's own cell blocks, with the shape rendering's block
// types and the transform index, as a task beside the calling thread (ShapeGridData::startPrebuild):
// the grid is marked prebuilt when done and its meshes become the body's when the render system
// next updates it. False (nothing started) without the shape rendering or without chunks.
bool prebuildGridMeshes(ShapeGridData& grid, uint32_t uTransformIndex);

} // namespace rend
