// The block cell mesher: which faces of a cell's blocks are shown, by the material kinds on both
// sides, how faces of equal blocks merge into larger quads, and what a face's vertices hold.
#include "renderer/BlockCellMesher.h"

#include "core/ShapeGridData.h"
#include "renderer/BlockRendering.h"
#include "renderer/ShapeRendering.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace block_cell_mesher_test {

namespace {

constexpr uint32_t kOpaque = 1, kGlass = 2, kAlpha = 3, kOpaque2 = 4; // block type indices

std::vector<BlockType> types() {
  std::vector<BlockType> vec(5);
  vec[kOpaque] = {rend::blockShaderIdOf(1, 1), 1, 1, 3};
  vec[kGlass] = {rend::blockShaderIdOf(3, 4), 3, 4, 0};
  vec[kAlpha] = {rend::blockShaderIdOf(4, 2), 4, 2, 0};
  vec[kOpaque2] = {rend::blockShaderIdOf(1, 1), 1, 1, 5};
  return vec;
}

struct Vertex {
  int16_t x, y, z;
  uint16_t uTransform;
  uint32_t uWord;
};

struct Cell {
  std::unique_ptr<uint32_t[]> pCells = std::make_unique<uint32_t[]>(4096);
  void set(int x, int y, int z, uint32_t uType, uint32_t uColour = 0x123456) {
    pCells[ShapeGridData::cellIndex(x, y, z)] = uType << 24 | uColour;
  }
};

// The 16 arrays of a cell's mesh as byte vectors (the mesher builds into a cell block, which a
// second build reuses).
std::array<std::vector<uint8_t>, 16>
mesh(const Cell& cell, const std::array<const uint32_t*, 6>& neighbours = {}, bool bVisualization = false) {
  static CellBlock s_block;
  const std::vector<BlockType> vecTypes = types();
  rend::buildCellMesh(s_block, cell.pCells.get(), neighbours, Vec3i(32, 0, -16), 0x4C05, bVisualization,
                      vecTypes.data(), uint32_t(vecTypes.size()));
  std::array<std::vector<uint8_t>, 16> out;
  for (size_t i = 0; i < 16; ++i)
    out[i].assign(s_block[i].m_pData,
                  s_block[i].m_pData + size_t(s_block[i].m_uCount) * BlockVertexArray::kVertexBytes);
  return out;
}

size_t quads(const std::vector<uint8_t>& vec) { return vec.size() / (6 * BlockVertexArray::kVertexBytes); }

std::vector<Vertex> vertices(const std::vector<uint8_t>& vec) {
  std::vector<Vertex> out(vec.size() / sizeof(Vertex));
  if (!out.empty()) std::memcpy(out.data(), vec.data(), vec.size());
  return out;
}

TEST(BlockCellMesherTest, FacesShowByTheKindsOnBothSidesAndEqualFacesMerge) {
  const uint32_t uOpaqueId = rend::blockShaderIdOf(1, 1); // 0
  const uint32_t uGlassId = rend::blockShaderIdOf(3, 4);  // 12
  const uint32_t uAlphaId = rend::blockShaderIdOf(4, 2);  // 6
  struct Case {
    const char* szName;
    void (*fill)(Cell&);
    size_t uOpaqueQuads, uGlassQuads, uAlphaQuads;
  };
  const Case cases[] = {
      {"OneBlock", [](Cell& c) { c.set(3, 4, 5, kOpaque); }, 6, 0, 0},
      {"TwoEqualBlocksMerge", [](Cell& c) { c.set(3, 4, 5, kOpaque), c.set(3, 4, 6, kOpaque); }, 6, 0, 0},
      {"AnotherColourDoesNotMerge",
       [](Cell& c) { c.set(3, 4, 5, kOpaque), c.set(3, 4, 6, kOpaque, 0x654321); }, 10, 0, 0},
      {"OpaqueShowsTowardGlassGlassNotTowardOpaque",
       [](Cell& c) { c.set(3, 4, 5, kOpaque), c.set(4, 4, 5, kGlass); }, 6, 5, 0},
      // The two alpha blocks hide their common faces; their others merge in pairs. The opaque
      // block shows its face toward the alpha one.
      {"AlphaHidesAlphaButNotOpaque",
       [](Cell& c) { c.set(3, 4, 5, kAlpha), c.set(4, 4, 5, kAlpha), c.set(3, 4, 6, kOpaque); }, 6, 0, 6},
      {"WallOfOneBlockIsOneQuadPerFace",
       [](Cell& c) {
         for (int y = 0; y < 16; ++y)
           for (int z = 0; z < 16; ++z)
             c.set(7, y, z, kOpaque);
       },
       6, 0, 0},
      {"AnL",
       [](Cell& c) {
         for (int z = 0; z < 3; ++z)
           c.set(0, 0, z, kOpaque);
         c.set(0, 1, 0, kOpaque);
       },
       10, 0, 0},
      // A plate one block thick, and blocks with empty layers between them on every axis.
      {"PlateOfOneLayer",
       [](Cell& c) {
         for (int x = 0; x < 16; ++x)
           for (int y = 0; y < 16; ++y)
             c.set(x, y, 9, kOpaque);
       },
       6, 0, 0},
      {"BlocksLayersApart", [](Cell& c) { c.set(1, 2, 3, kOpaque), c.set(12, 14, 15, kGlass); }, 6, 6, 0},
      // After the cells above (the cell block is reused): nothing is left of them.
      {"Empty", [](Cell&) {}, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    Cell cell;
    c.fill(cell);
    const auto out = mesh(cell);
    EXPECT_EQ(quads(out[uOpaqueId]), c.uOpaqueQuads);
    EXPECT_EQ(quads(out[uGlassId]), c.uGlassQuads);
    EXPECT_EQ(quads(out[uAlphaId]), c.uAlphaQuads);
    size_t uTotal = 0;
    for (const auto& vec : out)
      uTotal += quads(vec);
    EXPECT_EQ(uTotal, c.uOpaqueQuads + c.uGlassQuads + c.uAlphaQuads);
  }
}

TEST(BlockCellMesherTest, AMergedWallCoversTheWholeFace) {
  Cell cell;
  for (int y = 0; y < 16; ++y)
    for (int z = 0; z < 16; ++z)
      cell.set(7, y, z, kOpaque);
  const std::vector<Vertex> vec = vertices(mesh(cell)[0]);
  ASSERT_EQ(vec.size(), 36u);
  // The -x face: at x = origin 32 + 7, spanning y 0..16 and z -16..0, word of colour, layer and face.
  int iMinY = 99, iMaxY = -99, iMinZ = 99, iMaxZ = -99;
  for (size_t v = 0; v < 6; ++v) {
    EXPECT_EQ(vec[v].x, 39);
    iMinY = std::min<int>(iMinY, vec[v].y), iMaxY = std::max<int>(iMaxY, vec[v].y);
    iMinZ = std::min<int>(iMinZ, vec[v].z), iMaxZ = std::max<int>(iMaxZ, vec[v].z);
    EXPECT_EQ(vec[v].uTransform, 0x4C05 & 0x3FF);
    EXPECT_EQ(vec[v].uWord, 0x123456u << 8 | 3u | 0u << 5);
  }
  EXPECT_EQ(iMinY, 0);
  EXPECT_EQ(iMaxY, 16);
  EXPECT_EQ(iMinZ, -16);
  EXPECT_EQ(iMaxZ, 0);
  // The +z face (face 5) of the same wall.
  EXPECT_EQ(vec[30].uWord & 0xE0u, 5u << 5);
}

TEST(BlockCellMesherTest, SeveralQuadsOfARowMergeWithTheirOwnPartnersOfTheRowBefore) {
  // Two strips of three blocks in each of two rows: every face direction gives two quads, and
  // each -x quad spans both rows.
  Cell cell;
  for (int y = 0; y < 2; ++y)
    for (int z : {0, 1, 2, 5, 6, 7})
      cell.set(0, y, z, kOpaque);
  const std::vector<Vertex> vec = vertices(mesh(cell)[0]);
  ASSERT_EQ(vec.size(), 12u * 6u);
  int iMinusX = 0;
  for (size_t q = 0; q < vec.size() / 6; ++q) {
    if ((vec[q * 6].uWord >> 5 & 7) != 0) continue;
    ++iMinusX;
    int iMinY = 99, iMaxY = -99, iMinZ = 99, iMaxZ = -99;
    for (size_t v = q * 6; v < q * 6 + 6; ++v) {
      iMinY = std::min<int>(iMinY, vec[v].y), iMaxY = std::max<int>(iMaxY, vec[v].y);
      iMinZ = std::min<int>(iMinZ, vec[v].z), iMaxZ = std::max<int>(iMaxZ, vec[v].z);
    }
    EXPECT_EQ(iMinY, 0);
    EXPECT_EQ(iMaxY, 2);
    EXPECT_EQ(iMaxZ - iMinZ, 3);
  }
  EXPECT_EQ(iMinusX, 2);
}

TEST(BlockCellMesherTest, BorderFacesReadTheNeighbourCellsAndTheFlagUsesArray15) {
  Cell cell, right;
  cell.set(15, 4, 5, kOpaque);
  right.set(0, 4, 5, kOpaque);
  // No neighbour: the +x face shows; an opaque neighbour block hides it.
  EXPECT_EQ(quads(mesh(cell)[0]), 6u);
  std::array<const uint32_t*, 6> neighbours{};
  neighbours[1] = right.pCells.get();
  EXPECT_EQ(quads(mesh(cell, neighbours)[0]), 5u);
  EXPECT_EQ(rend::lookupNeighbourValue(cell.pCells.get(), neighbours, 16, 4, 5), kOpaque << 24 | 0x123456u);
  EXPECT_EQ(rend::lookupNeighbourValue(cell.pCells.get(), neighbours, -1, 4, 5), 0u);
  const auto flagged = mesh(cell, {}, true);
  EXPECT_EQ(quads(flagged[15]), 6u);
  EXPECT_EQ(quads(flagged[0]), 0u);
}

TEST(BlockCellMesherTest, ShaderIdsAndQueues) {
  struct Case {
    uint8_t uKind, uTiling, uShaderId;
  };
  const Case cases[] = {{1, 1, 0}, {1, 16, 4}, {1, 3, 2}, {4, 2, 6}, {3, 8, 13}, {2, 1, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(rend::blockShaderIdOf(c.uKind, c.uTiling), c.uShaderId)
        << int(c.uKind) << " " << int(c.uTiling);
  EXPECT_EQ(rend::getBlockRenderQueueMask(3), 0x1554000202ull);
  EXPECT_EQ(rend::getBlockRenderQueueMask(15), 0x1554000000ull);
  EXPECT_EQ(rend::getBlockRenderQueueMask(16), 0u);
}

} // namespace

} // namespace block_cell_mesher_test
