// What the simulation compound of a dynamic body is made of after merging.
#include "body/BodyPhysicsProxyOptimizer.h"
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"
#include "support/AssertCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

namespace proxy_optimizer_test {

namespace {

// The two ids differ only so that one test can show that boxes merge whichever definition they
// come from.
const Uuid kBlock = Uuid::parse("00000000-0000-0000-0000-0000000000b1");
const Uuid kOther = Uuid::parse("00000000-0000-0000-0000-0000000000b2");

class OptimizerFixture : public ::testing::Test {
protected:
  // The body of a destructor runs before the members are destroyed, so m_pools still exists when
  // the handles go back to it.
  ~OptimizerFixture() override {
    for (const PooledCollisionShape& h : m_vecHandles)
      m_pools.releaseShape(h);
  }
  // The default axes are the unturned orientation; the slant test passes its own z and x.
  struct Placed {
    std::unique_ptr<Shape> pShape;
    Vec3i pos;
    Vec3i z{0, 0, 1}, x{1, 0, 0};
  };
  // Adds a box of the kBlock definition only; a shape of another id or kind is pushed onto
  // m_vecShapes by the test itself.
  void block(const Vec3i& pos, const Vec3i& size = {1, 1, 1}) {
    m_vecShapes.push_back({std::make_unique<BoxShape>(kBlock, 0, size, 1.0f, true, 0.0f, 1.0f), pos});
  }
  // Builds from every placed shape inside the bounds [min, max).
  void build(const Vec3i& min, const Vec3i& max, const btTransform& t = btTransform::getIdentity()) {
    // The loop below tests no position against the bounds. A block at x = 1 with max.x = 1 is
    // still handed over and still ends up as a child, only unmerged (see "growth stops at the
    // bounds").
    BodyPhysicsProxyOptimizer optimizer(m_compound, m_vecHandles, min, max);
    for (const Placed& p : m_vecShapes)
      if (p.pShape->isOptimizable()) optimizer.addShape(*p.pShape, p.pos, p.z, p.x, t);
    // Comes after the loop because only shapes already recorded can be joined with each other.
    optimizer.build();
  }
  // The cast is unchecked, so child i must be a box. Bullet stores a box's half extents less its
  // margin; this getter adds the margin back, which gives the outer surface.
  btVector3 halfOf(int i) const {
    return static_cast<const btBoxShape*>(m_compound.getChildShape(i))->getHalfExtentsWithMargin();
  }
  btVector3 originOf(int i) { return m_compound.getChildTransform(i).getOrigin(); }

  // Never passed to the optimizer, yet its use counts follow what the optimizer acquires. Declared
  // first, it is destroyed after the shapes, the compound and the handles.
  ShapeCollisionManager m_pools;
  std::vector<Placed> m_vecShapes;
  btCompoundShape m_compound;
  // Each handle stands for one use in the pool. btCompoundShape does not own its children, so
  // removing a child leaves the use count alone and the handle has to be released separately.
  std::vector<PooledCollisionShape> m_vecHandles;
};

TEST_F(OptimizerFixture, ARowOfBlocksBecomesOneBox) {
  for (int x = 0; x < 4; ++x)
    block({x, 0, 0});
  build({0, 0, 0}, {4, 1, 1});
  ASSERT_EQ(m_compound.getNumChildShapes(), 1);
  // A cell is 0.25 m wide, so its half is 0.125 m. The 0.004 m shrink is taken once per outer side
  // of the merged box and not once per cell: 4 * 0.125 - 0.004 = 0.496.
  EXPECT_NEAR(float(halfOf(0).x()), 4 * 0.125f - 0.004f, 1e-6f);
  EXPECT_NEAR(float(halfOf(0).y()), 0.121f, 1e-6f);
  // The first block's centre moved by 0.375 m along x.
  EXPECT_NEAR(float(originOf(0).x()), 0.125f + 0.375f, 1e-6f);
  EXPECT_NEAR(float(originOf(0).y()), 0.125f, 1e-6f);
  // Four blocks, one handle: the pool is asked for the merged box, not for a box per block.
  EXPECT_EQ(m_vecHandles.size(), 1u);
  EXPECT_EQ(m_pools.getUseCount(m_vecHandles[0].m_pShape), 1u);
}

TEST_F(OptimizerFixture, MergesTable) {
  struct Case {
    const char* szName;
    std::vector<Vec3i> vecCells;
    Vec3i boundsMin, boundsMax;
    int iChildren;
  };
  // A merged box must not cover an empty cell: the L would need (1,1,0) and the gap would need
  // (1,0,0), so both keep two children. Chunk borders are counted from boundsMin, with one at
  // offset 32. From min 0 the cells 31 and 32 have offsets 31 and 32 and stay apart; from min 1
  // they have offsets 30 and 31 and merge.
  const Case arrCases[] = {
      {"square", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {0, 0, 0}, {2, 2, 1}, 1},
      {"L shape", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 0, 0}, {2, 2, 1}, 2},
      {"a gap", {{0, 0, 0}, {2, 0, 0}}, {0, 0, 0}, {3, 1, 1}, 2},
      {"solid cube",
       {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}},
       {0, 0, 0},
       {2, 2, 2},
       1},
      {"across a chunk border", {{31, 0, 0}, {32, 0, 0}}, {0, 0, 0}, {33, 1, 1}, 2},
      {"chunks count from the bounds", {{31, 0, 0}, {32, 0, 0}}, {1, 0, 0}, {33, 1, 1}, 1},
      {"growth stops at the bounds", {{0, 0, 0}, {1, 0, 0}}, {0, 0, 0}, {1, 1, 1}, 2},
  };
  for (const Case& c : arrCases) {
    m_vecShapes.clear();
    // Bullet fills the removed slot with the last child, so index 0 stays valid until the count is
    // zero.
    while (m_compound.getNumChildShapes() > 0)
      m_compound.removeChildShapeByIndex(0);
    for (const PooledCollisionShape& h : m_vecHandles)
      m_pools.releaseShape(h);
    // Without this the next round, or the destructor, would release the same handles a second
    // time.
    m_vecHandles.clear();
    for (const Vec3i& cell : c.vecCells)
      block(cell);
    build(c.boundsMin, c.boundsMax);
    EXPECT_EQ(m_compound.getNumChildShapes(), c.iChildren) << c.szName;
  }
}

TEST_F(OptimizerFixture, TheSquareGrowsAlongXThenY) {
  for (const Vec3i& cell : {Vec3i(0, 0, 0), Vec3i(1, 0, 0), Vec3i(0, 1, 0), Vec3i(1, 1, 0)})
    block(cell);
  build({0, 0, 0}, {2, 2, 1});
  ASSERT_EQ(m_compound.getNumChildShapes(), 1);
  // Two cells per side give 2 * 0.125 - 0.004 = 0.246, and the centre lies on the shared corner at
  // 0.25. In z the box stays one cell thick.
  EXPECT_NEAR(float(halfOf(0).x()), 0.246f, 1e-6f);
  EXPECT_NEAR(float(halfOf(0).y()), 0.246f, 1e-6f);
  EXPECT_NEAR(float(halfOf(0).z()), 0.121f, 1e-6f);
  EXPECT_NEAR(float(originOf(0).x()), 0.25f, 1e-6f);
  EXPECT_NEAR(float(originOf(0).y()), 0.25f, 1e-6f);
}

TEST_F(OptimizerFixture, TheLShapesSecondBoxIsTheCellTheFirstLeftOut) {
  for (const Vec3i& cell : {Vec3i(0, 0, 0), Vec3i(1, 0, 0), Vec3i(0, 1, 0)})
    block(cell);
  build({0, 0, 0}, {2, 2, 1});
  ASSERT_EQ(m_compound.getNumChildShapes(), 2);
  // This tells the growth order: had the box grown along y first, it would cover (0,0)-(0,1) and
  // its x half would be 0.121.
  EXPECT_NEAR(float(halfOf(0).x()), 0.246f, 1e-6f); // (0,0)-(1,0) along x
  // The cell left over is (0,1,0), whose centre is at y = 0.25 + 0.125 and x = 0.125.
  EXPECT_NEAR(float(originOf(1).y()), 0.375f, 1e-6f);
  EXPECT_NEAR(float(originOf(1).x()), 0.125f, 1e-6f);
}

TEST_F(OptimizerFixture, OnlyEqualKindsMergeAndTheCompoundTransformApplies) {
  block({0, 0, 0});
  m_vecShapes.push_back(
      {std::make_unique<BoxShape>(kOther, 0, Vec3i(1, 1, 1), 1.0f, true, 0.0f, 1.0f), {1, 0, 0}});
  m_vecShapes.push_back({std::make_unique<SphereShape>(kBlock, 0, 1, 1.0f, 0.0f, 1.0f), {2, 0, 0}});
  // Boxes of any definition are one kind; the sphere is not optimisable and is not recorded.
  build({0, 0, 0}, {3, 1, 1}, btTransform(btQuaternion::getIdentity(), btVector3(-1, 0, 0)));
  // The sphere is filtered out by isOptimizable() in build() and leaves no child here. The two
  // boxes join around x = 0.25, which the compound transform then moves to -0.75.
  ASSERT_EQ(m_compound.getNumChildShapes(), 1);
  EXPECT_NEAR(float(originOf(0).x()), 0.25f - 1.0f, 1e-6f);
}

TEST_F(OptimizerFixture, CylindersEndToEndBecomeOneLongerCylinder) {
  // Diameter 1, depth 1 along x; the third has another radius.
  auto cylinder = [&](const Vec3i& pos, int32_t iDiameter, float fMargin) {
    // The 0 after the margin is the axis, here x, so neighbours along x touch end to end.
    m_vecShapes.push_back(
        {std::make_unique<CylinderShape>(kBlock, 0, iDiameter, 1, fMargin, 0, 1.0f, 0.0f, 1.0f), pos});
  };
  cylinder({0, 0, 0}, 1, 0.1f);
  cylinder({1, 0, 0}, 1, 0.1f);
  cylinder({0, 2, 0}, 1, 0.1f);
  cylinder({1, 2, 0}, 1, 0.2f); // another margin
  build({0, 0, 0}, {2, 3, 1});
  // The pair at y = 0 gives one child. The pair at y = 2 has margins 0.1 and 0.2 and gives two,
  // because a merged cylinder has a single margin.
  ASSERT_EQ(m_compound.getNumChildShapes(), 3);
  const auto* pLong = static_cast<const btCylinderShape*>(m_compound.getChildShape(0));
  EXPECT_NEAR(float(pLong->getHalfExtentsWithMargin().x()), 2 * 0.125f - 0.004f,
              1e-6f); // twice the half depth
  EXPECT_NEAR(float(originOf(0).x()), 0.25f, 1e-6f);
}

TEST_F(OptimizerFixture, SlantsAlongTheirExtrusionAxisBecomeOneWedge) {
  // Slant blocks (back 5, bottom 4) extrude along x; turned ones along y stay apart from them.
  auto slant = [&](const Vec3i& pos, const Vec3i& z, const Vec3i& x) {
    // The last two arguments are the back and bottom directions; they are the same for all four,
    // so only the axes tell the pairs apart.
    m_vecShapes.push_back(
        {std::make_unique<SlantShape>(kBlock, 0, Vec3i(1, 1, 1), 1.0f, false, 0.0f, 1.0f, 5, 4), pos, z, x});
  };
  slant({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  slant({1, 0, 0}, {0, 0, 1}, {1, 0, 0});
  slant({0, 2, 0}, {0, 0, 1}, {0, 1, 0}); // turned a quarter about z
  slant({1, 2, 0}, {0, 0, 1}, {0, 1, 0});
  build({0, 0, 0}, {2, 3, 1});
  // The first pair gives one wedge. The turned pair also lies side by side along x, but its
  // extrusion now runs along y, so it stays as two.
  ASSERT_EQ(m_compound.getNumChildShapes(), 3);
  // The turned ones extend towards -x from their cells, so they sort first: find the long wedge.
  int iLong = 0;
  for (int iChild = 0; iChild < 3; ++iChild) {
    const auto* pWedge = static_cast<const btConvexHullShape*>(m_compound.getChildShape(iChild));
    // Starts inside out, so the first point replaces both corners; this works while all points lie
    // within 9 m of the origin.
    btVector3 mi(9, 9, 9), mx(-9, -9, -9);
    for (int i = 0; i < pWedge->getNumPoints(); ++i) {
      const btVector3 p = m_compound.getChildTransform(iChild) * pWedge->getUnscaledPoints()[i];
      mi.setMin(p);
      mx.setMax(p);
    }
    // 0.3 lies between the width of one cell, 0.246, and that of the merged wedge, 0.492, so it
    // separates the two sorts without relying on child order.
    if (mx.x() - mi.x() < 0.3f) {
      EXPECT_NEAR(float(mx.y() - mi.y()), 0.246f, 1e-5f);
      continue;
    }
    ++iLong;
    EXPECT_NEAR(float(mx.x() - mi.x()), 2 * 0.246f, 1e-5f); // size (2, 1, 1)
    EXPECT_NEAR(float(mx.y() - mi.y()), 0.246f, 1e-5f);
    // The wedge is centred at 0.25 and reaches 0.246 to each side.
    EXPECT_NEAR(float(mi.x()), 0.004f, 1e-5f);
  }
  EXPECT_EQ(iLong, 1);
}

TEST_F(OptimizerFixture, NothingRecordedAddsNothing) {
  std::vector<Vec3> vecPoints = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  m_vecShapes.push_back(
      {std::make_unique<HullShape>(kBlock, 0, Vec3i(1, 1, 1), 0.0f, vecPoints, 1.0f, 0.0f, 1.0f), {0, 0, 0}});
  // Has to exist before addShape() runs, since it records the assertion raised there.
  AssertCapture asserts;
  BodyPhysicsProxyOptimizer optimizer(m_compound, m_vecHandles, {0, 0, 0}, {1, 1, 1});
  // Calls the optimizer directly, past the isOptimizable() filter in the fixture's build(), to
  // show that addShape() itself refuses a hull: it asserts, returns false and records nothing.
  EXPECT_FALSE(optimizer.addShape(*m_vecShapes[0].pShape, {0, 0, 0}, {0, 0, 1}, {1, 0, 0},
                                  btTransform::getIdentity()));
  EXPECT_TRUE(asserts.saw("!\"Invalid path\""));
  optimizer.build();
  EXPECT_EQ(m_compound.getNumChildShapes(), 0);
  EXPECT_TRUE(m_vecHandles.empty());
}

// A large body with holes and blocks of several sizes, several chunks deep: the merged boxes cover
// exactly the blocks' cells (none reaches into a hole or outside), and the merge gives the child
// count it always gave for this layout.
TEST_F(OptimizerFixture, ALargeBodyWithHolesIsCoveredExactly) {
  // The expected cells, kept apart from the optimizer so that its boxes can be compared with them.
  std::set<std::tuple<int, int, int>> setCells;
  auto add = [&](const Vec3i& pos, const Vec3i& size) {
    block(pos, size);
    for (int z = 0; z < size.z; ++z)
      for (int y = 0; y < size.y; ++y)
        for (int x = 0; x < size.x; ++x)
          setCells.insert({pos.x + x, pos.y + y, pos.z + z});
  };
  int iBlocks = 0;
  // For a fixed x and y the sum is divisible by 11 once in every 11 layers, so 11 layers of 500
  // cells hold 5000 blocks. The limit of 10000 is reached exactly at the end of z = 21, inside the
  // bounds' 23 layers.
  for (int z = 0; z < 40 && iBlocks < 10000; ++z)
    for (int y = 0; y < 20 && iBlocks < 10000; ++y)
      for (int x = 0; x < 25 && iBlocks < 10000; ++x)
        if ((x * 7 + y * 13 + z * 5) % 11 != 0) {
          add({x, y, z}, {1, 1, 1});
          ++iBlocks;
        }
  build({0, 0, 0}, {25, 20, 23});
  // Pins the exact result of the merge; a change to the growth order can alter it even when the
  // covered cells stay the same. The cell-by-cell check further down runs on the second layout.
  EXPECT_EQ(m_compound.getNumChildShapes(), 1289);
  // A second layout: larger blocks beside single cells, across a chunk border in x.
  m_vecShapes.clear();
  for (const PooledCollisionShape& h : m_vecHandles)
    m_pools.releaseShape(h);
  m_vecHandles.clear();
  while (m_compound.getNumChildShapes() > 0)
    m_compound.removeChildShapeByIndex(m_compound.getNumChildShapes() - 1);
  setCells.clear();
  // Bars of three and single cells never overlap. In a row x only rises, bars start a multiple of
  // 7 apart, and singles skip cells already in setCells. With y = z = 0 the bar at x = 0 takes 0
  // to 2, so x = 1 and x = 2 add nothing.
  for (int z = 0; z < 6; ++z)
    for (int y = 0; y < 6; ++y)
      for (int x = 0; x < 40; x += (x % 9 == 4) ? 3 : 1)
        if ((x + 2 * y + 3 * z) % 7 == 0 && x + 3 <= 40 && y % 2 == 0)
          add({x, y, z}, {3, 1, 1});
        else if ((x * 5 + y + z) % 6 != 0 && !setCells.count({x, y, z}))
          add({x, y, z}, {1, 1, 1});
  build({0, 0, 0}, {42, 6, 6});
  std::set<std::tuple<int, int, int>> setCovered;
  for (int i = 0; i < m_compound.getNumChildShapes(); ++i) {
    // Adds the shrink back so that the faces lie on cell borders again.
    const btVector3 half = halfOf(i) + btVector3(0.004f, 0.004f, 0.004f);
    const btVector3 lo = originOf(i) - half, hi = originOf(i) + half;
    // Times 4 turns metres into cells. Rounding is needed because a border such as 0.75 may come
    // out slightly low, and truncation would then give 2 instead of 3.
    for (int z = int(std::lround(lo.z() * 4)); z < int(std::lround(hi.z() * 4)); ++z)
      for (int y = int(std::lround(lo.y() * 4)); y < int(std::lround(hi.y() * 4)); ++y)
        for (int x = int(std::lround(lo.x() * 4)); x < int(std::lround(hi.x() * 4)); ++x) {
          EXPECT_TRUE(setCells.count({x, y, z}))
              << "child " << i << " covers an empty cell " << x << " " << y << " " << z;
          setCovered.insert({x, y, z});
        }
  }
  // The check inside the loop finds cells covered by mistake; this one also finds blocks that no
  // child covers.
  EXPECT_EQ(setCovered, setCells);
  // One child per block would also pass the coverage checks, so this proves that merging took
  // place.
  EXPECT_LT(m_compound.getNumChildShapes(), int(m_vecShapes.size()) / 2);
}

} // namespace

} // namespace proxy_optimizer_test
