/*
 * Turns 16×16×16 cells of block values into triangle lists, one list per shader id. The render
 * system hands batches to runCellMeshJobs, which copies the block table once and runs
 * buildCellMesh for each job. That function sweeps the cell once per face direction and merges
 * equal faces, first along a row and then across rows, to keep the vertex count low. The finished
 * bytes are swapped back into the job's sub-meshes. registerWithRenderState has to be called
 * before any batch can arrive.
 */
#include "shape/BlockCellMesher.h"

#include "core/ShapeGridData.h"
#include "platform/concurrency/Parallel.h"
#include "renderer/ShapeRenderSystem.h"
#include "renderer/ShapeRendering.h"

#include <algorithm>
#include <cstring>

namespace BlockCellMesher {

namespace {

// These bytes are copied unchanged into the output buffers, so the field order and the 12-byte
// size are part of the vertex format.
struct BlockVertex {
  int16_t arrPosition[3];
  uint16_t uTransform;
  uint32_t uWord;
};
static_assert(sizeof(BlockVertex) == kVertexBytes);

// Whether a block of the row's kind shows its face toward a neighbour of the column's kind.
constexpr uint8_t kVisible[5][5] = {
    {0, 0, 0, 0, 0}, {1, 0, 1, 1, 1}, {1, 0, 0, 0, 0}, {1, 0, 1, 0, 1}, {1, 1, 1, 1, 0},
};

// Per face: the slice, row and along-row axes, and the six vertex offsets of a new quad.
struct FacePass {
  int iSlice, iRow, iAlong;
  int iStep; // toward the neighbour across the face
  // Two triangles, with each offset 0 or 1. The merging relies on this: corners at 1 along the row
  // move when a quad grows, and corners at 0 across rows move when it takes over an earlier one.
  uint8_t arrOffsets[6][3];
};
// The index in this table is the face number stored in each vertex word, so the order must not
// change.
constexpr FacePass kPasses[6] = {
    {0, 1, 2, -1, {{0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}}},
    {0, 1, 2, 1, {{1, 0, 0}, {1, 1, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}}},
    {1, 0, 2, -1, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}},
    {1, 0, 2, 1, {{0, 1, 1}, {1, 1, 1}, {0, 1, 0}, {1, 1, 1}, {1, 1, 0}, {0, 1, 0}}},
    {2, 0, 1, -1, {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}},
    {2, 0, 1, 1, {{1, 0, 1}, {1, 1, 1}, {0, 0, 1}, {1, 1, 1}, {0, 1, 1}, {0, 0, 1}}},
};

// A quad of the current or the previous row in one array: its first cell along the row, its
// length, its first vertex and the number of rows it covers.
struct RowQuad {
  // uVertex is a position in the vertex list of one shader and must be corrected whenever vertices
  // before it are erased.
  uint32_t uStart, uLength, uVertex, uRows;
};

// The type is the top byte of the value, and a value of 0 is an empty cell. An unknown type or a
// kind above 4 counts as kind 1, which keeps the result inside the 5×5 visibility table.
uint32_t kindOf(uint32_t uValue, const std::vector<BlockType>& vecTypes) {
  if (uValue == 0) return 0;
  const uint32_t uType = uValue >> 24;
  const uint32_t uKind = uType < vecTypes.size() ? vecTypes[uType].uMaterialKind : 1;
  return uKind <= 4 ? uKind : 1;
}

} // namespace

// Each kind owns five consecutive ids, one per tiling. Kind 4 with tiling 8 gives 5 + 3 = 8. A
// tiling outside the five listed is treated as 4.
uint8_t shaderIdOf(uint8_t uMaterialKind, uint8_t uTiling) {
  const uint8_t uBase = uMaterialKind == 3 ? 10 : uMaterialKind == 4 ? 5 : 0;
  const uint8_t uIndex = uTiling == 1    ? 0
                         : uTiling == 2  ? 1
                         : uTiling == 4  ? 2
                         : uTiling == 8  ? 3
                         : uTiling == 16 ? 4
                                         : 2;
  return uint8_t(uBase + uIndex);
}

// The ranges follow the groups of five made by shaderIdOf, so the two have to change together. An
// id above 15 gets no queue.
uint64_t renderQueueMaskOf(uint32_t uShaderId) {
  if (uShaderId <= 4) return 0x1554000202ull;
  if (uShaderId <= 9) return 0x2AA8004001ull;
  if (uShaderId <= 14) return 0x1554080000ull;
  if (uShaderId == 15) return 0x1554000000ull;
  return 0;
}

// At most one coordinate may lie outside 0 to 15, and by one step only. x = -1 reads x = 15 of
// neighbours[0], and x = 16 reads x = 0 of neighbours[1]. A missing neighbour reads as empty, so
// blocks on that border show their faces.
uint32_t lookupNeighbourValue(const uint32_t* pCells, const std::array<const uint32_t*, 6>& neighbours,
                              int32_t x, int32_t y, int32_t z) {
  const int32_t arrCoords[3] = {x, y, z};
  for (int a = 0; a < 3; ++a) {
    if (arrCoords[a] >= 0 && arrCoords[a] <= 15) continue;
    const uint32_t* pSide = neighbours[size_t(a * 2 + (arrCoords[a] > 15 ? 1 : 0))];
    if (!pSide) return 0;
    int32_t arrLocal[3] = {x, y, z};
    arrLocal[a] = arrCoords[a] < 0 ? 15 : 0;
    return pSide[ShapeGridData::cellIndex(arrLocal[0], arrLocal[1], arrLocal[2])];
  }
  return pCells[ShapeGridData::cellIndex(x, y, z)];
}

void buildCellMesh(std::array<std::vector<uint8_t>, 16>& arrOut, const uint32_t* pCells,
                   const std::array<const uint32_t*, 6>& neighbours, const Vec3i& origin,
                   uint32_t uTransformIndex, bool bVisualization, const std::vector<BlockType>& vecTypes) {
  std::array<std::vector<BlockVertex>, 16> arrVertices;
  std::array<std::vector<RowQuad>, 16> arrRow, arrPrevious;
  // Only ten bits are kept, so index 1024 would wrap to 0.
  const uint16_t uTransform = uint16_t(uTransformIndex & 0x3FF);
  for (uint32_t uFace = 0; uFace < 6; ++uFace) {
    const FacePass& pass = kPasses[uFace];
    for (int s = 0; s < 16; ++s) {
      const int iSlice = pass.iStep < 0 ? 15 - s : s;
      // Quads merge only within one slice, so nothing is carried over from the slice before.
      for (auto& vec : arrPrevious)
        vec.clear();
      for (int iRowCoord = 0; iRowCoord < 16; ++iRowCoord) {
        for (auto& vec : arrRow)
          vec.clear();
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
          if (!kVisible[kindOf(uValue, vecTypes)][kindOf(uNeighbour, vecTypes)]) {
            // A hidden face ends the run; otherwise the next visible cell would stretch a quad
            // across the gap.
            iLastArray = -1;
            continue;
          }
          const uint32_t uType = uValue >> 24;
          // A type missing from the table is drawn with shader 0 and layer 0, while kindOf treats
          // it as kind 1.
          const BlockType type = uType < vecTypes.size() ? vecTypes[uType] : BlockType{0, 1, 2, 0};
          // The clamp to 15 keeps the index within the sixteen lists. Visualization puts every
          // face into a single list.
          const int iArray =
              bVisualization ? int(kVisualizationShaderId) : int(std::min<uint8_t>(type.uShaderId, 15));
          std::vector<BlockVertex>& vecOut = arrVertices[size_t(iArray)];
          std::vector<RowQuad>& vecRow = arrRow[size_t(iArray)];
          if (iLastArray == iArray && uLastValue == uValue && !vecRow.empty()) {
            // The same block as the cell before: its quad grows along the row.
            RowQuad& quad = vecRow.back();
            // Only the far corners move. A quad starting at cell 4 has its far edge at 5, and
            // after two more equal cells at 7.
            for (int v = 0; v < 6; ++v)
              if (pass.arrOffsets[v][pass.iAlong] == 1)
                ++vecOut[quad.uVertex + uint32_t(v)].arrPosition[pass.iAlong];
            ++quad.uLength;
          } else {
            // Bits 0 to 4 hold the layer, 5 to 7 the face and 8 to 31 the low 24 bits of the
            // value. Value 0x02ABCDEF with layer 3 on face 5 gives 0xABCDEFA3.
            const uint32_t uWord = ((uValue & 0xFFFFFFu) << 8) | (type.uLayer & 0x1Fu) | (uFace << 5);
            vecRow.push_back({uint32_t(iAlong), 1, uint32_t(vecOut.size()), 1});
            for (int v = 0; v < 6; ++v) {
              BlockVertex vertex;
              for (int a = 0; a < 3; ++a)
                vertex.arrPosition[a] = int16_t(origin[a] + p[a] + pass.arrOffsets[v][a]);
              vertex.uTransform = uTransform;
              vertex.uWord = uWord;
              vecOut.push_back(vertex);
            }
          }
          iLastArray = iArray;
          uLastValue = uValue;
        }
        // Across rows: a quad covering the same cells with the same word as one of the row
        // before takes that one's place and grows back over it.
        for (size_t a = 0; a < 16; ++a) {
          std::vector<BlockVertex>& vecOut = arrVertices[a];
          std::vector<uint32_t> vecRemoved;
          for (RowQuad& quad : arrRow[a]) {
            for (const RowQuad& previous : arrPrevious[a]) {
              // The word leaves out the type, so two types that share shader, layer and low bits
              // may merge across rows. Their vertices carry the same data either way.
              if (previous.uStart != quad.uStart || previous.uLength != quad.uLength ||
                  vecOut[previous.uVertex + 5].uWord != vecOut[quad.uVertex + 5].uWord)
                continue;
              // If the earlier quad covers rows 2 to 4 and this one lies in row 5, its near
              // corners move back by 3 to row 2, and it then counts four rows.
              for (int v = 0; v < 6; ++v)
                if (pass.arrOffsets[v][pass.iRow] == 0)
                  vecOut[quad.uVertex + uint32_t(v)].arrPosition[pass.iRow] = int16_t(
                      vecOut[quad.uVertex + uint32_t(v)].arrPosition[pass.iRow] - int32_t(previous.uRows));
              quad.uRows = previous.uRows + 1;
              vecRemoved.push_back(previous.uVertex);
              break;
            }
          }
          std::sort(vecRemoved.begin(), vecRemoved.end());
          // Erasing from the highest index down leaves the lower indices still to be erased valid.
          for (auto it = vecRemoved.rbegin(); it != vecRemoved.rend(); ++it)
            vecOut.erase(vecOut.begin() + *it, vecOut.begin() + *it + 6);
          // Each removed quad in front of this one shifts it down by six vertices. With 0 and 12
          // removed, a quad at 24 moves to 12.
          for (RowQuad& quad : arrRow[a])
            quad.uVertex -=
                6 * uint32_t(std::lower_bound(vecRemoved.begin(), vecRemoved.end(), quad.uVertex) -
                             vecRemoved.begin());
          // Only this row's quads remain as candidates, so a quad that finds no match in the next
          // row stops growing.
          arrPrevious[a].swap(arrRow[a]);
        }
      }
    }
  }
  for (size_t a = 0; a < 16; ++a) {
    arrOut[a].resize(arrVertices[a].size() * kVertexBytes);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!arrVertices[a].empty()) std::memcpy(arrOut[a].data(), arrVertices[a].data(), arrOut[a].size());
  }
}

void runCellMeshJobs(std::vector<rend::BlockBuildJob>& vecJobs) {
  // The position in this list is the block type id, so every entry has to be kept in order.
  // Without g_rigworkShapeRendering the list stays empty and all blocks use the fallback values.
  std::vector<BlockType> vecTypes;
  if (g_rigworkShapeRendering)
    for (const ShapeRendering::BlockEntry& entry : g_rigworkShapeRendering->getBlocks())
      vecTypes.push_back({shaderIdOf(entry.m_textures.m_uMaterialKind, entry.m_textures.m_uTiling),
                          entry.m_textures.m_uMaterialKind, entry.m_textures.m_uTiling,
                          uint8_t(std::min<uint32_t>(entry.m_uTextureLayer, 255))});
  // Runs on several threads at once: the type list is only read, and each job writes to its own
  // pSubMeshes, so no two jobs of a batch may share one.
  auto build = [&](rend::BlockBuildJob& job) {
    if (!job.pGrid || !job.pSubMeshes) return;
    const ShapeGridData& grid = *job.pGrid;
    if (job.uChunk >= grid.m_uChunkCount || job.uChunk >= grid.m_arrChunkCells.size()) return;
    std::array<std::vector<uint8_t>, 16> arrOut;
    // The old buffers are lent to the mesher so that their capacity is reused; the loop after the
    // build swaps them back.
    for (size_t i = 0; i < 16; ++i)
      arrOut[i].swap((*job.pSubMeshes)[i].vecVertices);
    buildCellMesh(arrOut, grid.m_arrChunkCells[job.uChunk].get(), grid.m_arrChunkNeighbours[job.uChunk],
                  grid.m_arrChunkCoords[job.uChunk] * ShapeGridData::kChunkSize, job.uTransformIndex,
                  job.uFlags != 0, vecTypes);
    for (size_t i = 0; i < 16; ++i) {
      rend::BlockSubMesh& subMesh = (*job.pSubMeshes)[i];
      subMesh.vecVertices.swap(arrOut[i]);
      subMesh.uElementCount = uint32_t(subMesh.vecVertices.size() / kVertexBytes);
      subMesh.uRenderQueueMask = renderQueueMaskOf(uint32_t(i));
    }
  };
  // A single job runs on the calling thread, without going through parallelFor.
  if (vecJobs.size() == 1) {
    build(vecJobs.front());
    return;
  }
  concurrency::parallelFor(0, int64_t(vecJobs.size()), [&](int64_t i) { build(vecJobs[size_t(i)]); });
}

void registerWithRenderState() { rend::setBlockBuildJobRunner(runCellMeshJobs); }

} // namespace BlockCellMesher
