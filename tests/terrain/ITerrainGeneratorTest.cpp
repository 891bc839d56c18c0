/*
 * Checks what ITerrainGenerator derives from a generator's grid samples: interpolated heights,
 * colours and normals, the values of the next coarser grid, and the cell arithmetic beside them. A
 * sampling test puts a height or colour function into a FakeTerrainGenerator, asks the shared code
 * for a value and compares it with one worked out from that function. The functions are chosen so
 * that a wrong neighbour, weight or rounding changes the result.
 */
#include <cmath>
#include <gtest/gtest.h>

#include "FakeTerrainGenerator.h"
#include "support/CaseNames.h"
#include "terrain/TerrainGrid.h"

namespace i_terrain_generator_test {

namespace {

// A curved height field, so that a wrong corner or fraction shows in the interpolated value.
float curved(int32_t iX, int32_t iY) {
  // At (4, 6) this gives 0.16 + 18 + 2.4 = 20.56. The x and y terms differ, so swapped axes show
  // as well.
  return float(iX * iX) * 0.01f + float(iY) * 3.0f + float(iX * iY) * 0.1f;
}

// Works the expected height out independently of the generator; iS is the distance between two
// samples of the level.
float bilinearReference(float fX, float fY, int32_t iS) {
  // Floors instead of truncating so that the fraction stays in 0 to 1 below zero. For fX = -3.5
  // and iS = 2 the corner is -4 and the fraction 0.25; truncation would give -2 and -0.75.
  const int32_t iX0 = int32_t(std::floor(fX / float(iS))) * iS;
  const int32_t iY0 = int32_t(std::floor(fY / float(iS))) * iS;
  const float fFx = (fX - float(iX0)) / float(iS);
  const float fFy = (fY - float(iY0)) / float(iS);
  // Blends along x on the lower and the upper row, then between the two rows along y.
  return ((1 - fFx) * curved(iX0, iY0) + fFx * curved(iX0 + iS, iY0)) * (1 - fFy) +
         ((1 - fFx) * curved(iX0, iY0 + iS) + fFx * curved(iX0 + iS, iY0 + iS)) * fFy;
}

struct HeightCase {
  float fX, fY;
  uint32_t uLod;
};

class SharedHeight : public testing::TestWithParam<HeightCase> {};

TEST_P(SharedHeight, InterpolatesTheLevelsGridBilinearly) {
  FakeTerrainGenerator gen;
  gen.m_fnHeight = curved;
  const HeightCase c = GetParam();
  EXPECT_NEAR(gen.getHeight(c.fX, c.fY, c.uLod),
              bilinearReference(c.fX, c.fY, 2 * terrain::levelStep(c.uLod)), 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Points, SharedHeight,
                         testing::Values(HeightCase{0.5f, 0.25f, 0}, HeightCase{3.0f, 1.0f, 0},
                                         HeightCase{-3.5f, -0.5f, 0}, HeightCase{10.0f, 7.0f, 1},
                                         HeightCase{-70.0f, 33.0f, 3}, HeightCase{100.0f, -100.0f, 5}),
                         namedBy([](const HeightCase& c) {
                           // The name carries all three fields because gtest needs distinct names
                           // within a suite.
                           return "X " + numberName(c.fX) + " Y " + numberName(c.fY) + " Lod " +
                                  numberName(c.uLod);
                         }));

TEST(SharedHeight, GridPointsGiveTheSampleAlsoOnTheNegativeSide) {
  FakeTerrainGenerator gen;
  gen.m_fnHeight = curved;
  EXPECT_FLOAT_EQ(gen.getHeight(4.0f, 6.0f, 0), curved(4, 6));
  EXPECT_FLOAT_EQ(gen.getHeight(-2.0f, 0.0f, 0), curved(-2, 0));
  // The level 1 grid is 4 m wide, so (-8, -16) lies on one of its points.
  EXPECT_FLOAT_EQ(gen.getHeight(-8.0f, -16.0f, 1), curved(-8, -16));
  // The count holds although the fractions are 0 here: corners of weight 0 are read too. Code that
  // skips them would have to change this number.
  EXPECT_EQ(gen.m_iHeightCalls, 12); // four corners per point
}

TEST(SharedColor, InterpolatesEachByteAndTruncates) {
  FakeTerrainGenerator gen;
  // Red 0 and alpha 255 at x = 0, red 255 and alpha 0 at x = 2, green 255 everywhere.
  gen.m_fnColor = [](int32_t iX, int32_t) { return iX == 0 ? 0xFF00FF00u : 0x0000FFFFu; };
  const uint32_t uHalf = gen.getColor(1.0f, 0.0f, 0);
  // Half way between 0 and 255 is 127.5, and truncation makes it 127 where rounding would give
  // 128. Red sits in the lowest byte and alpha in the highest.
  EXPECT_EQ(uHalf & 0xFF, 127u);
  EXPECT_EQ((uHalf >> 8) & 0xFF, 255u);
  EXPECT_EQ((uHalf >> 16) & 0xFF, 0u);
  EXPECT_EQ((uHalf >> 24) & 0xFF, 127u);
  EXPECT_EQ(gen.getColor(2.0f, 0.0f, 0), 0x0000FFFFu);
}

TEST(SharedNormal, FlatGroundPointsUp) {
  FakeTerrainGenerator gen;
  // A height other than 0 shows that only differences between neighbours count.
  gen.m_fnHeight = [](int32_t, int32_t) { return 12.0f; };
  const Vec3 n = gen.getGridNormal(10, -6, 2);
  EXPECT_FLOAT_EQ(n.x, 0.0f);
  EXPECT_FLOAT_EQ(n.y, 0.0f);
  EXPECT_FLOAT_EQ(n.z, 1.0f);
}

TEST(SharedNormal, SlopeGivesTheCentralDifferenceNormal) {
  FakeTerrainGenerator gen;
  gen.m_fnHeight = [](int32_t iX, int32_t) { return float(iX); }; // 45 degrees along x
  const Vec3 n = gen.getGridNormal(0, 0, 0);
  // A slope of 1 along x gives the vector (-1, 0, 1), whose length is the root of 2; normalised, x
  // and z become -0.7071 and 0.7071.
  EXPECT_NEAR(n.x, -std::sqrt(0.5f), 1e-6f);
  EXPECT_NEAR(n.y, 0.0f, 1e-6f);
  EXPECT_NEAR(n.z, std::sqrt(0.5f), 1e-6f);
  // Interpolated normals are not renormalised, and between equal corners stay the corner's.
  const Vec3 m = gen.getNormal(1.0f, 1.0f, 0);
  EXPECT_NEAR(m.x, n.x, 1e-6f);
  EXPECT_NEAR(m.z, n.z, 1e-6f);
}

TEST(SharedNormal, InterpolatedNormalIsNotRenormalised) {
  FakeTerrainGenerator gen;
  // Flat for x <= 0, 45 degrees from x = 2 on: the normals at 0 and 2 differ.
  gen.m_fnHeight = [](int32_t iX, int32_t) { return iX <= 0 ? 0.0f : float(iX - 0); };
  // The point at 0 has flat ground on one side and the slope on the other, so its slope is 0.5,
  // while at 2 it is 1. The normals are about (-0.447, 0, 0.894) and (-0.707, 0, 0.707).
  const Vec3 n0 = gen.getGridNormal(0, 0, 0);
  const Vec3 n2 = gen.getGridNormal(2, 0, 0);
  const Vec3 m = gen.getNormal(1.0f, 0.0f, 0);
  EXPECT_NEAR(m.x, (n0.x + n2.x) * 0.5f, 1e-6f);
  EXPECT_NEAR(m.z, (n0.z + n2.z) * 0.5f, 1e-6f);
  // The mean of two different unit vectors is shorter than 1, here about 0.987, so a normalising
  // step would fail this check.
  EXPECT_LT(std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z), 1.0f);
}

// A grid point, its level and the height expected there. The expected value never contains the +5
// that the test adds off the multiples of 4.
struct CoarseCase {
  int32_t iX, iY;
  uint32_t uLod;
  float fExpected; // with heights h = x + 10 y
};

class CoarseHeight : public testing::TestWithParam<CoarseCase> {};

TEST_P(CoarseHeight, MeansTheCoarseNeighboursAndLiftsOnlyThoseCases) {
  FakeTerrainGenerator gen;
  gen.m_fnHeight = [](int32_t iX, int32_t iY) {
    // The remainder of a negative x is negative or 0, so the test against 0 holds on both sides.
    // At (2, 0) the plain sample is 2 + 5 = 7, while the neighbours at 0 and 4 average 2.
    return float(iX) + 10.0f * float(iY) + (iX % 4 ? 5.0f : 0.0f);
  };
  const CoarseCase c = GetParam();
  // The tolerance is a tenth of the 0.001 lift, so a missing lift fails. At (4, 2) it is the lift
  // alone that tells the two apart: the plain sample is 24, and so is the mean of 4 and 44.
  EXPECT_NEAR(gen.getCoarseHeightAt(c.iX, c.iY, c.uLod), c.fExpected, 1e-4f);
}

// Level 0: samples 2 m apart, the coarser grid 4 m apart. Heights off the x multiples of 4 carry +5
// so that the plain sample and the neighbour mean differ.
INSTANTIATE_TEST_SUITE_P(
    Cases, CoarseHeight,
    testing::Values(CoarseCase{4, 8, 0, 84.0f},           // on the coarser grid: the sample itself
                    CoarseCase{-4, -8, 0, -84.0f},        // also on the negative side
                    CoarseCase{2, 0, 0, 2.0f + 0.001f},   // odd x: mean of x - 2 and x + 2
                    CoarseCase{-2, 4, 0, 38.0f + 0.001f}, // odd x, negative
                    CoarseCase{4, 2, 0, 24.0f + 0.001f},  // odd y: mean of y - 2 and y + 2
                    CoarseCase{2, 2, 0, 22.0f + 0.001f},  // both odd: four diagonal neighbours
                    CoarseCase{8, 4, 1, 48.0f + 0.001f}),
    namedBy([](const CoarseCase& c) {
      return "X " + numberName(c.iX) + " Y " + numberName(c.iY) + " Lod " + numberName(c.uLod);
    })); // level 1 grid 4 m, coarser 8 m: odd y

TEST(CoarseNormal, TakesTheSameNeighboursWithoutLift) {
  FakeTerrainGenerator gen;
  gen.m_fnHeight = [](int32_t, int32_t) { return 3.0f; };
  // The four pairs of 0 and 2 cover every choice of neighbours: on the coarser grid, odd in x, odd
  // in y and odd in both.
  for (int32_t iX : {0, 2}) {
    for (int32_t iY : {0, 2}) {
      const Vec3 n = gen.getCoarseNormalAt(iX, iY, 0);
      EXPECT_FLOAT_EQ(n.z, 1.0f) << iX << "," << iY;
      EXPECT_FLOAT_EQ(n.x, 0.0f);
    }
  }
}

TEST(CoarseNormal, OddAxisIsTheHalfSumOfItsNeighbours) {
  FakeTerrainGenerator gen;
  // This curve has the slope 0.1 x, so 0 at x = 0 and 0.4 at x = 4. The half sum at x = 2 is about
  // -0.186 in n.x, while the point's own normal would have -0.196, so the two can't be confused.
  gen.m_fnHeight = [](int32_t iX, int32_t) { return float(iX * iX) * 0.05f; };
  const Vec3 a = gen.getGridNormal(0, 0, 0);
  const Vec3 b = gen.getGridNormal(4, 0, 0);
  const Vec3 n = gen.getCoarseNormalAt(2, 0, 0);
  EXPECT_FLOAT_EQ(n.x, (a.x + b.x) * 0.5f);
  EXPECT_FLOAT_EQ(n.z, (a.z + b.z) * 0.5f);
}

// A position, the cell size, and the expected cell and place inside it. In each case iPos = iCell
// * iSize + iInside, with iInside from 0 to iSize - 1.
struct CellCase {
  int32_t iPos, iSize, iCell, iInside;
};

class CellMaths : public testing::TestWithParam<CellCase> {};

TEST_P(CellMaths, FloorsAndKeepsTheRemainderNonNegative) {
  const CellCase c = GetParam();
  // Plain integer division rounds towards zero and would put -65 in cell -1 with remainder -1.
  // Flooring gives cell -2 and 63 inside, as -2 * 64 + 63 = -65.
  EXPECT_EQ(terrain::cellOf(c.iPos, c.iSize), c.iCell);
  EXPECT_EQ(terrain::insideCell(c.iPos, c.iSize), c.iInside);
}

INSTANTIATE_TEST_SUITE_P(
    Positions, CellMaths,
    testing::Values(CellCase{0, 64, 0, 0}, CellCase{63, 64, 0, 63}, CellCase{64, 64, 1, 0},
                    CellCase{-1, 64, -1, 63}, CellCase{-64, 64, -1, 0}, CellCase{-65, 64, -2, 63},
                    CellCase{-1, 128, -1, 127}, CellCase{-8192, 64, -128, 0}, CellCase{8191, 64, 127, 63}),
    namedBy([](const CellCase& c) { return "At " + numberName(c.iPos) + " Size " + numberName(c.iSize); }));

TEST(TileCellKey, EqualOnlyWhenUuidAndBothOffsetsMatch) {
  terrain::TileCellKey a{Uuid::generateRandom(), {1, 2}};
  terrain::TileCellKey b = a;
  EXPECT_EQ(a, b);
  // Equal keys must hash alike, or a hashed container would miss an entry it holds.
  EXPECT_EQ(terrain::TileCellKeyHash{}(a), terrain::TileCellKeyHash{}(b));
  b.m_offset.y = 3;
  EXPECT_NE(a, b);
  // Starts from an equal key again so that just one field differs in each comparison.
  b = a;
  b.m_offset.x = 2;
  EXPECT_NE(a, b);
  b = a;
  b.uuid = Uuid{};
  EXPECT_NE(a, b);
  EXPECT_TRUE(b.uuid.isNil());
}

} // namespace

} // namespace i_terrain_generator_test
