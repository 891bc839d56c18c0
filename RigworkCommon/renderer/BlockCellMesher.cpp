/*
 * Turns the block values of a cell into merged face quads, and runs that work for a list of cells
 * or a whole grid. For each face direction a cell is walked slice by slice and row by row: a
 * visible face lengthens the quad before it or appends six vertices, and a finished row then
 * absorbs matching quads of the row before. Quads are tracked by their vertex index in the output
 * arrays, so removing one shifts the indices kept for others. The block type table is read
 * throughout and must not change until the builds end.
 */
#include "renderer/BlockCellMesher.h"

#include "core/ShapeGridData.h"
#include "platform/concurrency/Parallel.h"
#include "renderer/ShapeRenderSystem.h"
#include "renderer/ShapeRendering.h"

#include <algorithm>
#include <cstring>

namespace rend {

namespace {

// Positions are in block units with the cell's origin added, so the sum has to fit 16 bits. The
// word packs the colour in bits 8 to 31, the face number in bits 5 to 7 and the texture layer in
// bits 0 to 4.
struct BlockVertex {
  int16_t arrPosition[3];
  uint16_t uTransform;
  uint32_t uWord;
};
static_assert(sizeof(BlockVertex) == BlockVertexArray::kVertexBytes);

// Whether a block of the row's kind shows its face toward a neighbour of the column's kind.
constexpr uint8_t kVisible[5][5] = {
    {0, 0, 0, 0, 0}, {1, 0, 1, 1, 1}, {1, 0, 0, 0, 0}, {1, 0, 1, 0, 1}, {1, 1, 1, 1, 0},
};

// Per face: the slice, row and along-row axes, the step toward the neighbour across the face and
// the six vertex offsets of a new quad.
struct FacePass {
  int iSlice, iRow, iAlong;
  int iStep;
  uint8_t arrOffsets[6][3];
};
// The order is that of the neighbours (-x, +x, -y, +y, -z, +z), and the row number goes into the
// vertex word as the face. In each triangle (v1 - v0) x (v2 - v0) points out of the block, so
// reordering offsets would flip the winding. A 1 on the row or along-row axis marks the far edge,
// which the merging relies on.
constexpr FacePass kPasses[6] = {
    {0, 1, 2, -1, {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
    {0, 1, 2, 1, {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
    {1, 0, 2, -1, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
    {1, 0, 2, 1, {{0, 1, 1}, {1, 1, 1}, {0, 1, 0}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}},
    {2, 0, 1, -1, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    {2, 0, 1, 1, {{1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}},
};

// A quad of one row of one array: its first cell along the row, its length, its first vertex and
// the rows it covers. A row holds at most 16.
struct RowQuad {
  // The vertex is kept as an index because the array can grow, and removals can shift it, while
  // the quad is still being extended.
  uint32_t uStart, uLength, uVertex, uRows;
};
struct RowQuads {
  RowQuad arr[16];
  uint32_t uCount = 0;
};

// Gives the row or column of kVisible, so the result must stay within 0 to 4. A type past the
// table and a kind above 4 both count as 1, the opaque kind.
uint32_t kindOf(uint32_t uValue, const BlockType* pTypes, uint32_t uTypeCount) {
  if (uValue == 0) return 0;
  const uint32_t uType = uValue >> 24;
  const uint32_t uKind = uType < uTypeCount ? pTypes[uType].uMaterialKind : 1;
  return uKind <= 4 ? uKind : 1;
}

BlockVertex* vertexAt(BlockVertexArray& array, uint32_t uIndex) {
  return reinterpret_cast<BlockVertex*>(array.m_pData) + uIndex;
}

} // namespace

uint32_t lookupNeighbourValue(const uint32_t* pCells, const std::array<const uint32_t*, 6>& neighbours,
                              int32_t x, int32_t y, int32_t z) {
  const int32_t arrCoords[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    if (arrCoords[a] >= 0 && arrCoords[a] <= 15) continue;
    // Low and high sides alternate per axis. Position (16, 3, 5) gives a = 0 and the high side, so
    // neighbour 1 is read at (0, 3, 5). The first coordinate out of range decides, which is why
    // one at most may be outside.
    const uint32_t* pSide = neighbours[size_t(a * 2 + (arrCoords[a] > 15 ? 1 : 0))];
    if (!pSide) return 0;
    int32_t arrLocal[3] = {x, y, z};
    arrLocal[a] = arrCoords[a] < 0 ? 15 : 0;
    return pSide[ShapeGridData::cellIndex(arrLocal[0], arrLocal[1], arrLocal[2])];
  }
  return pCells[ShapeGridData::cellIndex(x, y, z)];
}

void buildCellMesh(CellBlock& out, const uint32_t* pCells, const std::array<const uint32_t*, 6>& neighbours,
                   const Vec3i& origin, uint32_t uTransformIndex, bool bVisualization,
                   const BlockType* pTypes, uint32_t uTypeCount) {
  for (BlockVertexArray& array : out)
    array.clear();
  if (pCells == nullptr) return;
  // The slices of each axis that hold a block: an empty slice shows no face (a plate one block
  // thick fills one of a cell's sixteen layers), and a cell without blocks (the ring of cells a new
  // block makes around itself) has nothing to draw: its neighbours draw their own faces toward it.
  uint16_t arrFilledSlices[3] = {0, 0, 0};
  for (int32_t x = 0; x < 16; ++x)
    for (int32_t y = 0; y < 16; ++y)
      for (int32_t z = 0; z < 16; ++z)
        if (pCells[ShapeGridData::cellIndex(x, y, z)] != 0) {
          arrFilledSlices[0] = uint16_t(arrFilledSlices[0] | 1u << x);
          arrFilledSlices[1] = uint16_t(arrFilledSlices[1] | 1u << y);
          arrFilledSlices[2] = uint16_t(arrFilledSlices[2] | 1u << z);
        }
  // Each block sets a bit on all three axes, so one axis without bits proves the cell empty.
  if (arrFilledSlices[0] == 0) return;
  RowQuads arrRow[16], arrPrevious[16];
  const uint16_t uTransform = uint16_t(uTransformIndex & 0x3FF);
  for (uint32_t uFace = 0; uFace < 6; ++uFace) {
    const FacePass& pass = kPasses[uFace];
    for (int s = 0; s < 16; ++s) {
      const int iSlice = pass.iStep < 0 ? 15 - s : s;
      // Faces belong to the blocks of this cell, so a slice without blocks is skipped even where a
      // neighbour's blocks touch it.
      if (!(arrFilledSlices[pass.iSlice] >> iSlice & 1)) continue;
      // Quads may not join between slices, since their faces lie in different planes.
      for (RowQuads& row : arrPrevious)
        row.uCount = 0;
      for (int iRowCoord = 0; iRowCoord < 16; ++iRowCoord) {
        for (RowQuads& row : arrRow)
          row.uCount = 0;
        uint32_t uLastValue = 0;
        int iLastArray = -1;
        for (int iAlong = 0; iAlong < 16; ++iAlong) {
          int32_t p[3];
          p[pass.iSlice] = iSlice;
          p[pass.iRow] = iRowCoord;
          p[pass.iAlong] = iAlong;
          const uint32_t uValue = pCells[ShapeGridData::cellIndex(p[0], p[1], p[2])];
          int32_t q[3] = {p[0], p[1], p[2]};
          q[pass.iSlice] += pass.iStep;
          const uint32_t uNeighbour = lookupNeighbourValue(pCells, neighbours, q[0], q[1], q[2]);
          // The pair decides, not one block alone: opaque against opaque gives 0 and the face is
          // dropped, while alpha (4) against opaque (1) gives 1 and is drawn.
          if (!kVisible[kindOf(uValue, pTypes, uTypeCount)][kindOf(uNeighbour, pTypes, uTypeCount)]) {
            // Ends the run. With equal blocks at 3 and 5 and a hidden face at 4, the quad of 3
            // would otherwise grow by one and cover 4 in place of 5.
            iLastArray = -1;
            continue;
          }
          const uint32_t uType = uValue >> 24;
          const BlockType type = uType < uTypeCount ? pTypes[uType] : BlockType{0, 1, 2, 0};
          const int iArray = bVisualization ? 15 : int(std::min<uint8_t>(type.uShaderId, 15));
          BlockVertexArray& array = out[size_t(iArray)];
          RowQuads& row = arrRow[size_t(iArray)];
          // The whole value is compared, type and colour, so different types do not join along a
          // row even when their layers match.
          if (iLastArray == iArray && uLastValue == uValue && row.uCount != 0) {
            // The same block as the cell before: its quad grows along the row.
            RowQuad& quad = row.arr[row.uCount - 1];
            // Moving just the far-edge vertices stretches the quad: one starting at 3 with length
            // 1 ends at 4, and after two more equal cells it ends at 6.
            for (int v = 0; v < 6; ++v)
              if (pass.arrOffsets[v][pass.iAlong] == 1)
                ++vertexAt(array, quad.uVertex + uint32_t(v))->arrPosition[pass.iAlong];
            ++quad.uLength;
          } else {
            array.reserve(array.m_uCount + 6);
            if (!array.m_pData) continue;
            const uint32_t uWord = ((uValue & 0xFFFFFFu) << 8) | (type.uLayer & 0x1Fu) | (uFace << 5);
            // The count is read before the six vertices are appended, so it is the index of the
            // first of them.
            row.arr[row.uCount++] = {uint32_t(iAlong), 1, array.m_uCount, 1};
            for (int v = 0; v < 6; ++v) {
              BlockVertex& vertex = *vertexAt(array, array.m_uCount++);
              for (int a = 0; a < 3; ++a)
                vertex.arrPosition[a] = int16_t(origin[a] + p[a] + pass.arrOffsets[v][a]);
              vertex.uTransform = uTransform;
              vertex.uWord = uWord;
            }
          }
          iLastArray = iArray;
          uLastValue = uValue;
        }
        // Across rows: a quad covering the same cells with the same word as one of the row before
        // takes that one's place and grows back over it.
        for (size_t a = 0; a < 16; ++a) {
          // Merging stays within one array, as a quad's vertices are drawn with the shader id of
          // the array they are in.
          RowQuads& row = arrRow[a];
          RowQuads& previous = arrPrevious[a];
          BlockVertexArray& array = out[a];
          uint32_t arrRemoved[16];
          uint32_t uRemoved = 0;
          for (uint32_t i = 0; i < row.uCount; ++i) {
            RowQuad& quad = row.arr[i];
            for (uint32_t j = 0; j < previous.uCount; ++j) {
              const RowQuad& before = previous.arr[j];
              // Start, length and word must all agree. The six vertices of a quad share one word,
              // so reading the last is enough. The word has no type index, so two types with equal
              // layer and colour can join here.
              if (before.uStart != quad.uStart || before.uLength != quad.uLength ||
                  vertexAt(array, before.uVertex + 5)->uWord != vertexAt(array, quad.uVertex + 5)->uWord)
                continue;
              // The near edge moves back by the rows already covered and the far edge stays. For
              // rows 2 to 4, the quad of row 4 meets one covering 2 rows, moves its near edge from
              // 4 to 2 and then counts 3 rows.
              for (int v = 0; v < 6; ++v)
                if (pass.arrOffsets[v][pass.iRow] == 0) {
                  BlockVertex* pVertex = vertexAt(array, quad.uVertex + uint32_t(v));
                  pVertex->arrPosition[pass.iRow] =
                      int16_t(pVertex->arrPosition[pass.iRow] - int32_t(before.uRows));
                }
              quad.uRows = before.uRows + 1;
              arrRemoved[uRemoved++] = before.uVertex;
              break;
            }
          }
          // Removal runs from the highest index down, so closing one gap leaves the lower indices
          // still to be removed valid.
          std::sort(arrRemoved, arrRemoved + uRemoved);
          for (uint32_t r = uRemoved; r-- > 0;) {
            const uint32_t uAt = arrRemoved[r];
            std::memmove(vertexAt(array, uAt), vertexAt(array, uAt + 6),
                         size_t(array.m_uCount - uAt - 6) * sizeof(BlockVertex));
            array.m_uCount -= 6;
          }
          for (uint32_t i = 0; i < row.uCount; ++i) {
            RowQuad& quad = row.arr[i];
            // Shifts the index by six for each removed quad that lay before it: with 6 and 18
            // removed, a quad at 24 is now at 12.
            quad.uVertex -=
                6 * uint32_t(std::lower_bound(arrRemoved, arrRemoved + uRemoved, quad.uVertex) - arrRemoved);
          }
          // Quads of the older row that found no match are finished and drop out of tracking here,
          // so their shifted indices need no update.
          previous = row;
        }
      }
    }
  }
}

void runCellMeshJobs(std::vector<CellRebuildRecord>& vecRecords) {
  if (vecRecords.empty()) return;
  // Without the shape rendering the table stays empty, and kindOf then treats each block as
  // opaque.
  const BlockType* pTypes = nullptr;
  uint32_t uTypeCount = 0;
  if (g_rigworkShapeRendering) {
    pTypes = g_rigworkShapeRendering->m_vecBlockTypes.data();
    uTypeCount = uint32_t(g_rigworkShapeRendering->m_vecBlockTypes.size());
  }
  auto build = [&](CellRebuildRecord& record) {
    // Records without a grid or target, or with a cell index outside the grid, are skipped and
    // leave their target as it was.
    if (!record.pGrid || !record.pTarget) return;
    const ShapeGridData& grid = *record.pGrid;
    if (record.uCellIndex >= grid.m_uChunkCount || record.uCellIndex >= grid.m_arrChunkCells.size()) return;
    buildCellMesh(*record.pTarget, grid.m_arrChunkCells[record.uCellIndex].get(),
                  grid.m_arrChunkNeighbours[record.uCellIndex],
                  grid.m_arrChunkCoords[record.uCellIndex] * ShapeGridData::kChunkSize,
                  record.uTransformIndex, record.uFlag != 0, pTypes, uTypeCount);
    // Culling reads the mask in place of the arrays, so it is renewed right after the arrays
    // change.
    if (record.pFilled) *record.pFilled = filledArraysOf(*record.pTarget);
  };
  if (vecRecords.size() == 1) {
    build(vecRecords.front());
    return;
  }
  // Records run at the same time, so no two in the list may share a target or mask.
  concurrency::parallelFor(0, int64_t(vecRecords.size()), [&](int64_t i) { build(vecRecords[size_t(i)]); });
}

bool prebuildGridMeshes(ShapeGridData& grid, uint32_t uTransformIndex) {
  if (!g_rigworkShapeRendering || grid.m_uChunkCount == 0) return false;
  const BlockType* pTypes = g_rigworkShapeRendering->m_vecBlockTypes.data();
  const uint32_t uTypeCount = uint32_t(g_rigworkShapeRendering->m_vecBlockTypes.size());
  ShapeGridData* pGrid = &grid;
  // Pointers and numbers are captured by value because the task can outlive this call. The grid
  // and the type table must stay in place until it has finished.
  grid.startPrebuild([pGrid, pTypes, uTypeCount, uTransformIndex](uint32_t k) {
    buildCellMesh(pGrid->m_arrChunkCellBlocks[k], pGrid->m_arrChunkCells[k].get(),
                  pGrid->m_arrChunkNeighbours[k], pGrid->m_arrChunkCoords[k] * ShapeGridData::kChunkSize,
                  uTransformIndex, false, pTypes, uTypeCount);
  });
  return true;
}

} // namespace rend
