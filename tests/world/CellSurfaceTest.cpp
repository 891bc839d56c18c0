// The collision surface of a cell: where it samples, how it cuts its quads, where its body sits.
#include "world/CellSurface.h"

#include "../terrain/FakeTerrainGenerator.h"

#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>

namespace cell_surface_test {

namespace {

TEST(CellSurface, AFlatCellIsCutAlongTheSameDiagonalEverywhere) {
  FakeTerrainGenerator generator;
  generator.m_fnHeight = [](int32_t, int32_t) { return 3.0f; };
  CellSurface surface;
  surface.build(2, 5, generator, 7);
  // Quads run row by row, 32 a row, while vertices run 33 a row, so a quad's first vertex is not
  // its own number: quad 33 is row 1, column 1 and starts at vertex 34. The last quad ends at
  // vertex 1088.
  for (int iQuad = 0; iQuad < 32 * 32; ++iQuad) {
    const int iRow = iQuad / 32, iCol = iQuad % 32;
    const uint16_t uP = uint16_t(iRow * 33 + iCol), uQ = uint16_t(uP + 1), uR = uint16_t(uP + 33);
    const uint16_t uS = uint16_t(uR + 1);
    // With all heights equal both diagonals differ by 0, and the tie goes to the cut from Q to R.
    EXPECT_EQ(surface.getTriangle(iQuad * 2), (std::array<uint16_t, 3>{uP, uQ, uR}));
    EXPECT_EQ(surface.getTriangle(iQuad * 2 + 1), (std::array<uint16_t, 3>{uQ, uS, uR}));
  }
  EXPECT_EQ(surface.getEffectMaterial(10, 20), 0); // no material table: 0
}

TEST(CellSurface, QuadsAreCutAlongTheDiagonalWhoseEndsDifferLeast) {
  FakeTerrainGenerator generator;
  // A ridge along x = y: P and S lie on it, Q below and R above it.
  generator.m_fnHeight = [](int32_t iX, int32_t iY) { return iX == iY ? 4.0f : (iX > iY ? 0.0f : 8.0f); };
  CellSurface surface;
  surface.build(0, 0, generator, 1);
  // P and S are both 4 while Q is 0 and R is 8, so the differences are 0 against 8 and the cut
  // runs from P to S.
  EXPECT_EQ(surface.getTriangle(0), (std::array<uint16_t, 3>{0, 1, 34}));
  EXPECT_EQ(surface.getTriangle(1), (std::array<uint16_t, 3>{0, 34, 33}));
}

TEST(CellSurface, CellMinusOneSamplesItsOwnGridAndSitsAtItsCorner) {
  FakeTerrainGenerator generator;
  // A set drops repeats, so its size counts distinct points however often each is sampled.
  std::set<std::pair<int32_t, int32_t>> setPoints;
  generator.m_fnHeight = [&](int32_t iX, int32_t iY) {
    setPoints.emplace(iX, iY);
    return float(iX) * 0.25f;
  };
  CellSurface surface;
  surface.build(-1, -1, generator, 3);
  EXPECT_EQ(setPoints.size(), 33u * 33u);
  // Pairs sort by x, then y, so the first and last are opposite corners: 32 steps of 2 span -64 to
  // 0.
  EXPECT_EQ(*setPoints.begin(), std::make_pair(-64, -64));
  EXPECT_EQ(*setPoints.rbegin(), std::make_pair(0, 0));
  EXPECT_FLOAT_EQ(surface.getVertexHeight(32, 0), 0.0f);
  // The west edge lies at x = -64, and -64 * 0.25 is -16.
  EXPECT_FLOAT_EQ(surface.getVertexHeight(0, 0), -16.0f);
  EXPECT_FLOAT_EQ(surface.getLowestHeight(), -16.0f);
  const auto pProxy = surface.getPhysicsProxy();
  ASSERT_TRUE(pProxy);
  EXPECT_EQ(pProxy->m_iCellX, -1);
  EXPECT_EQ(pProxy->m_iCellY, -1);
  EXPECT_EQ(pProxy->m_uWorldId, 3);
  EXPECT_EQ(pProxy->getCollisionGroup(), 0x80);
  EXPECT_EQ(pProxy->getCollisionMask(), 0x6025);
  const btVector3 origin = pProxy->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin();
  EXPECT_FLOAT_EQ(origin.x(), -64.0f);
  EXPECT_FLOAT_EQ(origin.y(), -64.0f);
  // The origin's height does not follow the ground, whose lowest point here is -16.
  EXPECT_FLOAT_EQ(origin.z(), -0.02f);
  EXPECT_FLOAT_EQ(pProxy->m_pDynamicsWorldRigidBody->getFriction(), 1.0f);
  EXPECT_FLOAT_EQ(pProxy->m_pDynamicsWorldRigidBody->getRestitution(), 0.5f);
  EXPECT_EQ(pProxy->m_pTickRaycastCollisionObject->getUserPointer(), pProxy.get());
}

} // namespace

} // namespace cell_surface_test
