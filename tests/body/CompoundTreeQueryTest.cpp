// Finding a compound's children by box through its tree (all of them, or the first), and the child shape at a
// body point.
#include "body/CompoundTreeQuery.h"
#include "body/BodyProxyBuilder.h"
#include "body/Shape.h"
#include "body/ShapeCollisionManager.h"

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace compound_tree_query_test {

namespace {

const Uuid kBlock = Uuid::parse("00000000-0000-0000-0000-0000000000e2");

TEST(CompoundTreeQuery, FindsEveryChildWhoseBoxMeetsTheQuery) {
  // Unit boxes (half extent 0.5, no margin) centred at x = 0, 2, 4, ..., 198 along x.
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  box.setMargin(0.0f);
  btCompoundShape compound(true);
  for (int i = 0; i < 100; ++i)
    compound.addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(float(2 * i), 0, 0)), &box);
  struct Case {
    const char* szName;
    btVector3 min, max;
    std::vector<int32_t> vecWanted;
  };
  const Case arrCases[] = {
      {"inside one", {-0.1f, -0.1f, -0.1f}, {0.1f, 0.1f, 0.1f}, {0}},
      {"the gap between two", {0.6f, -1, -1}, {1.4f, 1, 1}, {}},
      {"touching faces count", {0.5f, -1, -1}, {1.5f, 1, 1}, {0, 1}},
      {"a run of five", {3.9f, 0, 0}, {12.1f, 0, 0}, {2, 3, 4, 5, 6}},
      {"above everything", {0, 0.6f, 0}, {200, 1, 1}, {}},
      // Far more hits than the walk's first 64 stack entries.
      {"all of them", {-1, -1, -1}, {200, 1, 1}, {}},
  };
  for (const Case& c : arrCases) {
    std::vector<int32_t> vecFound;
    queryCompoundTree(compound.getDynamicAabbTree()->m_root, c.min, c.max, vecFound);
    std::sort(vecFound.begin(), vecFound.end());
    std::vector<int32_t> vecWanted = c.vecWanted;
    if (std::string(c.szName) == "all of them")
      for (int i = 0; i < 100; ++i)
        vecWanted.push_back(i);
    EXPECT_EQ(vecFound, vecWanted) << c.szName;
    // The first-hit walk stops at the full walk's first leaf.
    std::vector<int32_t> vecInOrder;
    queryCompoundTree(compound.getDynamicAabbTree()->m_root, c.min, c.max, vecInOrder);
    EXPECT_EQ(findFirstInCompoundTree(compound.getDynamicAabbTree()->m_root, c.min, c.max),
              vecInOrder.empty() ? -1 : vecInOrder.front())
        << c.szName;
  }
  EXPECT_EQ(findFirstInCompoundTree(nullptr, btVector3(-1, -1, -1), btVector3(1, 1, 1)), -1);
  // An empty tree finds nothing and keeps what the list held.
  std::vector<int32_t> vecFound{7};
  queryCompoundTree(nullptr, btVector3(-1, -1, -1), btVector3(1, 1, 1), vecFound);
  EXPECT_EQ(vecFound, std::vector<int32_t>{7});
}

TEST(CompoundTreeQuery, TheProxyNamesTheChildShapeAtABodyPoint) {
  ShapeCollisionManager pools;
  std::vector<std::unique_ptr<Shape>> vecShapes;
  BodyProxyDesc desc;
  desc.iBodyId = 4;
  desc.transform = btTransform(btQuaternion(btVector3(0, 0, 1), 0.7f), btVector3(5, 6, 7));
  // An L of three blocks: cells (0,0,0), (1,0,0), (1,1,0).
  for (const Vec3i& cell : {Vec3i(0, 0, 0), Vec3i(1, 0, 0), Vec3i(1, 1, 0)}) {
    vecShapes.push_back(std::make_unique<BoxShape>(kBlock, 0, Vec3i(1, 1, 1), 640.0f, true, 0.0f, 1.0f));
    desc.vecShapes.push_back({vecShapes.back().get(), cell});
  }
  desc.boundsMax = Vec3i(2, 2, 1);
  struct Case {
    const char* szName;
    btVector3 point; // body frame, metres
    int32_t iWanted;
  };
  const Case arrCases[] = {
      {"centre of the first", {0.125f, 0.125f, 0.125f}, 0},
      {"centre of the corner", {0.375f, 0.375f, 0.125f}, 2},
      {"the empty corner, far from every block", {0.0f, 0.5f + 0.11f, 0.125f}, -1},
      {"above the blocks within 0.1 m", {0.375f, 0.125f, 0.3f}, 1},
      {"far above", {0.375f, 0.125f, 1.0f}, -1},
  };
  // A static body's objects share the body's own compound of its shapes at their cells.
  btCompoundShape bodyCompound(true);
  for (const BodyProxyShape& s : desc.vecShapes)
    bodyCompound.addChildShape(childLocalTransform(s), s.pShape->getCollisionShape());
  for (bool bDynamic : {true, false}) {
    std::shared_ptr<BodyPhysicsProxy> pProxy =
        bDynamic ? createDynamicBodyProxy(desc, 0) : createStaticBodyProxy(desc, &bodyCompound, 0);
    ASSERT_TRUE(pProxy);
    for (const Case& c : arrCases)
      EXPECT_EQ(pProxy->findShapeIndexAt(c.point), c.iWanted)
          << c.szName << (bDynamic ? " dynamic" : " static");
  }
}

} // namespace

} // namespace compound_tree_query_test
