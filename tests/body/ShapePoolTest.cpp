// The pooled collision shapes: their keys, their use counts, the geometry built for a new key, and
// the shapes of blocks and parts that hold them.
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"
#include "support/AssertCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <gtest/gtest.h>
#include <xxhash.h>

#include <cmath>
#include <limits>
#include <memory>

namespace shape_pool_test {

namespace {

// Rebuilds each key by hand: the first parameter is hashed without a seed, and each later one
// takes the hash so far as its seed. The order and byte width of the parameters are therefore part
// of the key.
TEST(ShapePoolKeys, HashTheParametersBytesChainedThroughTheSeed) {
  const int32_t arrSize[3] = {2, 1, 3};
  // 12 bytes are the three 32-bit sizes, hashed in one go.
  const uint64_t uSize = XXH3_64bits(arrSize, 12);
  EXPECT_EQ(ShapeCollisionManager::boxKey({2, 1, 3}), uSize);
  const int32_t iA = 4, iB = 5;
  EXPECT_EQ(ShapeCollisionManager::slantKey({2, 1, 3}, 4, 5),
            XXH3_64bits_withSeed(&iB, 4, XXH3_64bits_withSeed(&iA, 4, uSize)));
  // Floats are hashed by their bytes, so two values share a key only if their bits are equal.
  const float fR = 0.5f, fH = 1.5f, fM = 0.16f;
  const int32_t iAxis = 1;
  uint64_t h = XXH3_64bits(&fR, 4);
  h = XXH3_64bits_withSeed(&fH, 4, h);
  h = XXH3_64bits_withSeed(&fM, 4, h);
  EXPECT_EQ(ShapeCollisionManager::cylinderKey(0.5f, 1.5f, 0.16f, 1), XXH3_64bits_withSeed(&iAxis, 4, h));
  EXPECT_EQ(ShapeCollisionManager::sphereKey(0.5f), XXH3_64bits(&fR, 4));
  const float arrPoint[3] = {1, 2, 3};
  // A hull's key starts from the margin, and the points follow with 12 bytes each.
  EXPECT_EQ(ShapeCollisionManager::hullKey(0.16f, {Vec3(1, 2, 3)}),
            XXH3_64bits_withSeed(arrPoint, 12, XXH3_64bits(&fM, 4)));
  // Every parameter counts.
  EXPECT_NE(ShapeCollisionManager::boxKey({2, 1, 3}), ShapeCollisionManager::boxKey({3, 1, 2}));
  // The same two directions in swapped order must give another key, since they describe another
  // wedge; chaining through the seed ensures this.
  EXPECT_NE(ShapeCollisionManager::slantKey({1, 1, 1}, 4, 5),
            ShapeCollisionManager::slantKey({1, 1, 1}, 5, 4));
}

TEST(ShapePool, EqualGeometriesShareOneShapeUntilTheLastRelease) {
  ShapeCollisionManager pools;
  const PooledCollisionShape a = pools.acquireBox({2, 1, 3});
  const PooledCollisionShape b = pools.acquireBox({2, 1, 3});
  ASSERT_NE(a.m_pShape, nullptr);
  EXPECT_EQ(a.m_uKind, PooledShapeKind::Box);
  EXPECT_EQ(a.m_pShape, b.m_pShape);
  EXPECT_EQ(pools.getUseCount(a.m_pShape), 2u);
  // The kind selects the pool, so a slant of the same size neither shares the box nor raises the
  // box count.
  const PooledCollisionShape c = pools.acquireSlant({2, 1, 3}, 4, 5); // another pool, same size
  EXPECT_NE(c.m_pShape, a.m_pShape);
  EXPECT_EQ(pools.getShapeCount(PooledShapeKind::Box), 1u);
  // a and b hold the same pointer, and each stands for one use; releasing one leaves the shape
  // alive for the other.
  pools.releaseShape(a);
  EXPECT_EQ(pools.getUseCount(b.m_pShape), 1u);
  pools.releaseShape(b);
  EXPECT_EQ(pools.getShapeCount(PooledShapeKind::Box), 0u);
  // After the last release the pointer serves only as a lookup key and must not be dereferenced;
  // an unknown address counts zero uses.
  EXPECT_EQ(pools.getUseCount(b.m_pShape), 0u);
  pools.releaseShape(b); // a shape no pool holds: nothing
  pools.releaseShape(c);
  EXPECT_EQ(pools.getShapeCount(PooledShapeKind::Slant), 0u);

  AssertCapture asserts;
  const PooledCollisionShape d = pools.acquireSphere(1.0f);
  // The handle's kind decides which pool is searched. With None the release asserts and changes
  // nothing, so the use remains and the unaltered handle still has to be released.
  pools.releaseShape({PooledShapeKind::None, d.m_pShape});
  EXPECT_TRUE(asserts.saw("!\"Invalid shape type!\""));
  EXPECT_EQ(pools.getUseCount(d.m_pShape), 1u);
  pools.releaseShape(d);
}

TEST(ShapePool, TheBuiltGeometry) {
  ShapeCollisionManager pools;
  {
    const PooledCollisionShape h = pools.acquireBox({1, 1, 1});
    auto* pBox = static_cast<btBoxShape*>(h.m_pShape);
    // One cell: 0.125 - 0.004 = 0.121, margin included.
    EXPECT_NEAR(float(pBox->getHalfExtentsWithMargin().x()), 0.121f, 1e-6f);
    EXPECT_FLOAT_EQ(float(pBox->getMargin()), 0.04f);
    pools.releaseShape(h);
  }
  {
    AssertCapture asserts;
    // Unlike the refused geometries in the next test, a box with a zero side asserts but is still
    // built. 0 * 0.125 - 0.004 would be negative, and the half extent comes out as 0.001 instead.
    const PooledCollisionShape h = pools.acquireBox({0, 1, 1});
    EXPECT_TRUE(asserts.saw("vSize.x >= 1"));
    ASSERT_NE(h.m_pShape, nullptr);
    EXPECT_NEAR(float(static_cast<btBoxShape*>(h.m_pShape)->getHalfExtentsWithMargin().x()), 0.001f, 1e-6f);
    pools.releaseShape(h);
  }
  {
    // The lengths are half measures in cells: 1.0 * 0.25 - 0.004 = 0.246 for the radius and 0.5 *
    // 0.25 - 0.004 = 0.121 along the axis.
    const PooledCollisionShape h = pools.acquireCylinder(1.0f, 0.5f, 0.16f, 1);
    auto* pCylinder = static_cast<btCylinderShape*>(h.m_pShape);
    const btVector3 half = pCylinder->getHalfExtentsWithMargin();
    EXPECT_NEAR(float(half.x()), 0.246f, 1e-6f);
    EXPECT_NEAR(float(half.y()), 0.121f, 1e-6f);
    // The margin is scaled from cells too: 0.16 * 0.25 = 0.04.
    EXPECT_NEAR(float(pCylinder->getMargin()), 0.04f, 1e-6f);
    EXPECT_EQ(pCylinder->getUpAxis(), 1);
    pools.releaseShape(h);
    // A margin of 1.0 would be 0.25 m, more than the cylinder's smallest half extent, so it is
    // capped at 0.121.
    const PooledCollisionShape capped = pools.acquireCylinder(1.0f, 0.5f, 1.0f, 1);
    EXPECT_NEAR(float(capped.m_pShape->getMargin()), 0.121f, 1e-6f);
    pools.releaseShape(capped);
  }
  {
    const PooledCollisionShape h = pools.acquireSlant({1, 1, 1}, 4, 5);
    auto* pHull = static_cast<btConvexHullShape*>(h.m_pShape);
    // A wedge has two triangular ends, hence six corners.
    EXPECT_EQ(pHull->getNumPoints(), 6);
    EXPECT_FLOAT_EQ(float(pHull->getMargin()), 0.004f);
    btVector3 mi(1, 1, 1), mx(-1, -1, -1);
    for (int i = 0; i < pHull->getNumPoints(); ++i) {
      // These are the raw hull points, so the spans below leave out the 0.004 margin.
      mi.setMin(pHull->getUnscaledPoints()[i]);
      mx.setMax(pHull->getUnscaledPoints()[i]);
    }
    EXPECT_NEAR(float((mx - mi).x()), 0.246f, 1e-6f);
    EXPECT_NEAR(float((mx - mi).y()), 0.246f, 1e-6f);
    EXPECT_NEAR(float((mx - mi).z()), 0.246f, 1e-6f);
    pools.releaseShape(h);
  }
  {
    const PooledCollisionShape h = pools.acquireSphere(0.5f);
    // A radius in cells again: 0.5 * 0.25 - 0.004.
    EXPECT_NEAR(float(static_cast<btSphereShape*>(h.m_pShape)->getRadius()), 0.121f, 1e-6f);
    pools.releaseShape(h);
  }
}

// A geometry that cannot be built is refused and never stored as an empty entry.
TEST(ShapePool, AShapeThatCannotBeBuiltIsRefusedAndNotStored) {
  ShapeCollisionManager pools;
  // Must come before the table, because the shapes are acquired while arrCases is being
  // initialised.
  AssertCapture asserts;
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* szName;
    PooledCollisionShape handle;
    // Names the pool to look into, since a refused handle reports the kind None.
    uint32_t uKind;
  };
  const Case arrCases[] = {
      {"cylinder axis 3", pools.acquireCylinder(1.0f, 0.5f, 0.1f, 3), PooledShapeKind::Cylinder},
      {"cylinder NaN", pools.acquireCylinder(fNaN, 0.5f, 0.1f, 1), PooledShapeKind::Cylinder},
      {"sphere of diameter 0", pools.acquireSphere(0.0f), PooledShapeKind::Sphere},
      {"sphere inf", pools.acquireSphere(std::numeric_limits<float>::infinity()), PooledShapeKind::Sphere},
      {"flat hull", pools.acquireHull(0.0f, {Vec3(0, 0, 0), Vec3(1, 0, 0), Vec3(0, 1, 0)}, "flat"),
       PooledShapeKind::Hull},
      {"empty hull", pools.acquireHull(0.0f, {}, "none"), PooledShapeKind::Hull},
  };
  for (const Case& c : arrCases) {
    EXPECT_EQ(c.handle.m_pShape, nullptr) << c.szName;
    EXPECT_EQ(c.handle.m_uKind, PooledShapeKind::None) << c.szName;
    // Counted after all the acquires have run, so a single stored failure of that kind would show.
    EXPECT_EQ(pools.getShapeCount(c.uKind), 0u) << c.szName;
  }
  EXPECT_TRUE(asserts.saw("0 && \"Cylinder axis error\""));
  // The flat hull's points all have z = 0; its extent there is 0, which is not above the float
  // epsilon in the message.
  EXPECT_TRUE(asserts.saw("( mx.z() - mi.z() ) > 1.192092896e-07F"));
}

} // namespace

TEST(ShapeCollision, TakenFromThePoolWhenFirstAskedAndSwappedAfterAResize) {
  // The shapes are never handed this manager, yet its counts follow what they ask for. Declared
  // first, it is destroyed after them.
  ShapeCollisionManager pools;
  const Uuid uuid = Uuid::fromString("c0000000-0000-4000-8000-000000000001");
  BoxShape block(uuid, 0u, Vec3i(1, 1, 1), 640.0f, true, 0.0f, 1.0f);
  // Resized before any physics shape is held: only size, mass and centre change.
  block.setSize(Vec3i(2, 1, 1));
  EXPECT_FALSE(block.holdsCollisionShape());
  // Two cells hold 2 * 0.25^3 = 0.03125 m3, and at density 640 that is 20. The centre is half the
  // size in metres.
  EXPECT_FLOAT_EQ(block.getMass(), 20.0f);
  EXPECT_EQ(block.getLocalCenter(), Vec3(0.25f, 0.125f, 0.125f));
  btCollisionShape* pFirst = block.getCollisionShape();
  ASSERT_TRUE(pFirst);
  // Asking again returns the held shape and takes no further use, so a block counts once however
  // often it is asked.
  EXPECT_EQ(block.getCollisionShape(), pFirst);
  EXPECT_EQ(pools.getUseCount(pFirst), 1u);

  // A second block of the first size shares nothing with it; resized to it, it shares the pooled
  // shape at its next ask, and the old one goes.
  BoxShape other(uuid, 0u, Vec3i(3, 1, 1), 640.0f, true, 0.0f, 1.0f);
  btCollisionShape* pOld = other.getCollisionShape();
  ASSERT_TRUE(pOld);
  ASSERT_NE(pOld, pFirst);
  other.setSize(Vec3i(2, 1, 1));
  EXPECT_EQ(other.getCollisionShape(), pFirst);
  EXPECT_EQ(pools.getUseCount(pFirst), 2u);
  // pOld is only looked up here; its shape went with the last use when the resized block asked
  // again.
  EXPECT_EQ(pools.getUseCount(pOld), 0u);
}

TEST(ShapeCollision, KindsTheirFacesAndWhatTheyAreWorth) {
  ShapeCollisionManager pools;
  const Uuid uuid = Uuid::fromString("c0000000-0000-4000-8000-000000000002");
  struct Case {
    const char* szName;
    std::shared_ptr<Shape> pShape;
    uint8_t uSubType;
    int32_t iCells;
    uint8_t uFaces;
  };
  // The bool has opposite effects in the two classes: true makes a BoxShape a block (31), while
  // false makes a SlantShape one (40). Blocks count their cells, 2 * 3 * 1 = 6; parts count as one
  // whatever their size. Mask 63 is all six faces, 15 the slant block's four.
  const Case cases[] = {
      {"block", std::make_shared<BoxShape>(uuid, 0u, Vec3i(2, 3, 1), 1.0f, true, 0.0f, 1.0f), 31, 6, 63},
      {"box part", std::make_shared<BoxShape>(uuid, 0u, Vec3i(2, 3, 1), 1.0f, false, 0.0f, 1.0f), 32, 1, 63},
      {"slant block", std::make_shared<SlantShape>(uuid, 0u, Vec3i(2, 3, 1), 1.0f, false, 0.0f, 1.0f, 5, 4),
       40, 6, 15},
      {"slant part", std::make_shared<SlantShape>(uuid, 0u, Vec3i(2, 3, 1), 1.0f, true, 0.0f, 1.0f, 1, 2), 32,
       1, 63},
      {"cylinder", std::make_shared<CylinderShape>(uuid, 0u, 2, 1, 0.16f, 1, 1.0f, 0.0f, 1.0f), 32, 1, 63},
      {"sphere", std::make_shared<SphereShape>(uuid, 0u, 2, 1.0f, 0.0f, 1.0f), 32, 1, 63},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.pShape->getSubType(), c.uSubType) << c.szName;
    EXPECT_EQ(c.pShape->getCellCount(), c.iCells) << c.szName;
    EXPECT_EQ(c.pShape->getShapeBox().uFaceMask, c.uFaces) << c.szName;
    // Has to be checked before the next line, whose first ask takes the shape from the pool.
    EXPECT_FALSE(c.pShape->holdsCollisionShape()) << c.szName;
    EXPECT_TRUE(c.pShape->getCollisionShape()) << c.szName;
  }
  // A slant block resized keeps its faces.
  cases[2].pShape->setSize(Vec3i(1, 1, 1));
  EXPECT_EQ(cases[2].pShape->getShapeBox().uFaceMask, 15);
  EXPECT_EQ(cases[2].pShape->getCellCount(), 1);
  // A cylinder cannot be resized.
  cases[4].pShape->setSize(Vec3i(5, 5, 5));
  // The size stays that of diameter 2 and depth 1 with the depth along axis 1, which is (2, 1, 2).
  EXPECT_EQ(cases[4].pShape->getSizeInCells(), Vec3i(2, 1, 2));
}

TEST(ShapeCollision, AGeometryThePoolCannotBuildIsAskedForAgainLater) {
  ShapeCollisionManager pools;
  const Uuid uuid = Uuid::fromString("c0000000-0000-4000-8000-000000000003");
  CylinderShape broken(uuid, 0u, 2, 1, 0.16f, 3, 1.0f, 0.0f, 1.0f); // no such axis
  // A failed build leaves the shape holding nothing, so each later ask tries the pool again.
  // Callers must be ready for null every time, not just the first.
  EXPECT_FALSE(broken.getCollisionShape());
  EXPECT_FALSE(broken.holdsCollisionShape());
  EXPECT_FALSE(broken.getCollisionShape());
}

} // namespace shape_pool_test
