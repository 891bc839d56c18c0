// Surface tiles: samples of the generator at the tile's level, the strip indices that cut each
// quad along its flatter diagonal, the edge marks, the material grids and the base vertex.
#include "world/Terrain3Surface.h"

#include "../terrain/FakeTerrainGenerator.h"

#include <gtest/gtest.h>

namespace surface_tile_test {

namespace {

using terrain::Terrain3Tile;

TEST(SurfaceTile, AFlatTileIsOneStripPerQuadRow) {
  FakeTerrainGenerator generator;
  Terrain3Tile tile;
  tile.build(generator, 0, 0, 0);
  const std::vector<uint16_t>& v = tile.m_vecIndices;
  // Per row: 4 indices for the first quad, 2 for each of the other 22, one restart.
  ASSERT_EQ(v.size(), size_t(23 * (4 + 22 * 2 + 1)));
  EXPECT_EQ(std::vector<uint16_t>(v.begin(), v.begin() + 6), (std::vector<uint16_t>{0, 24, 1, 25, 2, 26}));
  EXPECT_EQ(v[4 + 22 * 2], Terrain3Tile::kRestart);
  EXPECT_EQ(v[4 + 22 * 2 + 1], 24);
  EXPECT_EQ(v.back(), Terrain3Tile::kRestart);
}

TEST(SurfaceTile, AQuadWhoseOtherDiagonalIsFlatterIsItsOwnStrip) {
  FakeTerrainGenerator generator;
  // Only the sample at (2, 0) (p10 of the first quad) is raised: p00-p11 is the flatter diagonal.
  generator.m_fnHeight = [](int32_t x, int32_t y) { return x == 2 && y == 0 ? 5.0f : 0.0f; };
  Terrain3Tile tile;
  tile.build(generator, 0, 0, 0);
  const std::vector<uint16_t>& v = tile.m_vecIndices;
  EXPECT_EQ(std::vector<uint16_t>(v.begin(), v.begin() + 9),
            (std::vector<uint16_t>{1, 0, 25, 24, Terrain3Tile::kRestart, 1, 25, 2, 26}));
}

TEST(SurfaceTile, SamplesAtTheLevelsSpacingWithEdgeMarksAndBounds) {
  struct Case {
    int iLevel;
    int32_t iSpacing;
  };
  const Case cases[] = {{0, 2}, {3, 16}, {7, 256}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iLevel);
    FakeTerrainGenerator generator;
    generator.m_fnHeight = [](int32_t x, int32_t y) { return float(x) * 0.01f + float(y) * 0.001f; };
    generator.m_fnColor = [](int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x & 0xFF); };
    generator.m_fnMaterial = [](int32_t x, int32_t y) { return uint32_t(x * 1000 + y); };
    Terrain3Tile tile;
    tile.build(generator, 64, -64, c.iLevel);
    EXPECT_EQ(Terrain3Tile::vertexSpacing(c.iLevel), c.iSpacing);
    const auto& last = tile.m_vertices[23 * 24 + 23];
    EXPECT_FLOAT_EQ(last.fHeight,
                    float(64 + 23 * c.iSpacing) * 0.01f + float(-64 + 23 * c.iSpacing) * 0.001f);
    // The generator's alpha byte gives way to the edge marks.
    EXPECT_EQ(tile.m_vertices[0].uColorAndEdges, (64u & 0xFF) | (1u << 26) | (1u << 27));
    EXPECT_EQ(last.uColorAndEdges >> 24, 0x3u);
    EXPECT_EQ(tile.m_vertices[5 * 24 + 5].uColorAndEdges >> 24, 0u);
    // Materials every half spacing, 47 per side.
    const int32_t m = c.iSpacing / 2;
    EXPECT_EQ(tile.m_vecMaterialWords0[46 * 47 + 46], uint32_t((64 + 46 * m) * 1000 + (-64 + 46 * m)));
    EXPECT_EQ(tile.m_vecMaterialWords0[1], uint32_t((64 + m) * 1000 - 64));
    ASSERT_TRUE(tile.m_bBoundsValid);
    EXPECT_EQ(tile.m_vBoundsMin.x, 64.0f);
    EXPECT_EQ(tile.m_vBoundsMax.y, float(-64 + 23 * c.iSpacing));
    EXPECT_EQ(tile.m_iLevel, c.iLevel);
  }
}

TEST(SurfaceTile, BaseVerticesRepeatEvery113SlotsAndStayBelowTheRestart) {
  struct Case {
    int32_t iSlot;
    uint16_t uBase;
  };
  const Case cases[] = {{-1, 0},      {0, 0},   {1, 576},
                        {112, 64512}, {113, 0}, {511, uint16_t((511 % 113) * 576)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.iSlot);
    EXPECT_EQ(Terrain3Tile::baseVertexOf(c.iSlot), c.uBase);
  }
  Terrain3Tile tile;
  tile.m_uBaseVertex = Terrain3Tile::baseVertexOf(112);
  FakeTerrainGenerator generator;
  generator.m_fnHeight = [](int32_t x, int32_t y) { return float((x * 7 + y * 13) % 5); };
  tile.build(generator, 0, 0, 1);
  for (uint16_t u : tile.m_vecIndices)
    if (u != Terrain3Tile::kRestart) {
      EXPECT_GE(u, 64512);
      EXPECT_LE(u, 65087);
    }
}

} // namespace

} // namespace surface_tile_test
