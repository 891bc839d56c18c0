#include "PlotsmithCommon/EditorPicking.h"

#include <btBulletCollisionCommon.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace editor_picking_test {

namespace {

using plotsmith::EditorCollisionWorld;

class EditorPickingTest : public ::testing::Test {
protected:
  // A 1 m box at (x, 0, 0) in the filter group.
  btCollisionObject* addBox(float fX, int iGroup = 1) {
    auto pObject = std::make_unique<btCollisionObject>();
    pObject->setCollisionShape(&m_box);
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(btVector3(fX, 0.0f, 0.0f));
    pObject->setWorldTransform(transform);
    m_world.getWorld()->addCollisionObject(pObject.get(), iGroup, -1);
    m_vecObjects.push_back(std::move(pObject));
    return m_vecObjects.back().get();
  }
  void TearDown() override {
    for (auto& pObject : m_vecObjects)
      m_world.getWorld()->removeCollisionObject(pObject.get());
  }

  EditorCollisionWorld m_world;
  btBoxShape m_box{btVector3(0.5f, 0.5f, 0.5f)};
  std::vector<std::unique_ptr<btCollisionObject>> m_vecObjects;
  Vec3 m_vPoint{-7.0f};
  Vec4 m_vNormal{-7.0f};
};

TEST_F(EditorPickingTest, TheNearestObjectNotIgnoredIsHit) {
  ASSERT_NE(m_world.getWorld(), nullptr);
  btCollisionObject* pNear = addBox(5.0f);
  addBox(10.0f);
  const Vec3 vFrom(0.0f), vTo(4000.0f, 0.0f, 0.0f);
  ASSERT_TRUE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, vTo, {}));
  EXPECT_NEAR(m_vPoint.x, 4.5f, 1e-3f);
  EXPECT_NEAR(m_vNormal.x, -1.0f, 1e-3f);

  ASSERT_TRUE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, vTo, {pNear}));
  EXPECT_NEAR(m_vPoint.x, 9.5f, 1e-3f) << "the object behind the ignored one";
}

TEST_F(EditorPickingTest, ObjectsOutsideTheMaskAreNotHit) {
  addBox(5.0f, 4);
  EXPECT_FALSE(m_world.pickRay(m_vPoint, m_vNormal, Vec3(0.0f), Vec3(4000.0f, 0.0f, 0.0f), {}));
  addBox(8.0f, 2);
  ASSERT_TRUE(m_world.pickRay(m_vPoint, m_vNormal, Vec3(0.0f), Vec3(4000.0f, 0.0f, 0.0f), {}));
  EXPECT_NEAR(m_vPoint.x, 7.5f, 1e-3f);
}

TEST_F(EditorPickingTest, AMissFallsBackToTheGridPlaneOnlyWhileItShows) {
  const Vec3 vFrom(0.0f, 0.0f, 10.0f), vTo(3.0f, 4.0f, -10.0f);
  EXPECT_FALSE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, vTo, {}));
  EXPECT_EQ(m_vPoint, Vec3(-7.0f)) << "outputs untouched";
  EXPECT_EQ(m_vNormal, Vec4(-7.0f));

  m_world.m_bGridShown = true;
  m_world.m_fGridHeight = 2.0f;
  ASSERT_TRUE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, vTo, {}));
  EXPECT_NEAR(m_vPoint.z, 2.0f, 1e-4f);
  EXPECT_NEAR(m_vPoint.x, 1.2f, 1e-4f);
  EXPECT_NEAR(m_vPoint.y, 1.6f, 1e-4f);
  EXPECT_EQ(m_vNormal, Vec4(0.0f, 0.0f, 1.0f, 0.0f));

  // Along the plane, or away from it: the grid is not under the mouse.
  m_vPoint = Vec3(-7.0f);
  EXPECT_FALSE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, Vec3(5.0f, 0.0f, 10.0f), {}));
  EXPECT_FALSE(m_world.pickRay(m_vPoint, m_vNormal, vFrom, Vec3(0.0f, 0.0f, 20.0f), {}));
  EXPECT_EQ(m_vPoint, Vec3(-7.0f));
}

} // namespace

// Thousands of pick spheres of radius 100 over a tile, all overlapping: the broadphase tree stays
// shallow as they are added in the order a tile is read (a tree that turned into a list made adding
// a tile's entities take
// the square of their number), then again after most are taken away and as many come back, and
// a click still finds the sphere it aims at.
TEST(EditorCollisionWorldTest, ManyOverlappingPickSpheresKeepTheTreeShallow) {
  EditorCollisionWorld world;
  btSphereShape sphere(100.0f);
  std::vector<std::unique_ptr<btCollisionObject>> vecObjects;
  // Added as a tile's records are read: cell by cell, so neighbours come one after another.
  int iNext = 0;
  const auto add = [&] {
    const int i = iNext++ % 4000;
    const float fX = float(64 * (i / 1000 % 4) + i % 1000 / 16), fY = float(64 * (i / 250 % 4) + i % 16 * 4);
    auto pObject = std::make_unique<btCollisionObject>();
    pObject->setCollisionShape(&sphere);
    btTransform transform;
    transform.setIdentity();
    transform.setOrigin(btVector3(fX, fY, 1.0f));
    pObject->setWorldTransform(transform);
    world.addObject(pObject.get(), 1, -1);
    vecObjects.push_back(std::move(pObject));
  };
  const auto depth = [&] {
    const btDbvt& tree = static_cast<btDbvtBroadphase*>(world.getWorld()->getBroadphase())->m_sets[0];
    return btDbvt::maxdepth(tree.m_root);
  };
  for (int i = 0; i < 4000; ++i)
    add();
  EXPECT_LE(depth(), 60) << "4,000 leaves";
  while (vecObjects.size() > 100) {
    world.getWorld()->removeCollisionObject(vecObjects.back().get());
    vecObjects.pop_back();
  }
  iNext = 100;
  for (int i = 0; i < 3900; ++i)
    add();
  EXPECT_LE(depth(), 60) << "4,000 leaves again";

  const btCollisionObject* pAimed = vecObjects[1234].get();
  const btVector3 at = pAimed->getWorldTransform().getOrigin();
  const Vec3 vAt(at.x(), at.y(), at.z());
  const btCollisionObject* pPicked =
      world.pickClosestToRay(vAt + Vec3(0.0f, 0.0f, 300.0f), vAt - Vec3(0.0f, 0.0f, 300.0f), -1);
  ASSERT_NE(pPicked, nullptr);
  EXPECT_EQ(pPicked->getWorldTransform().getOrigin().distance(at), 0.0f)
      << "a sphere standing where the aimed one does";
  for (auto& pObject : vecObjects)
    world.getWorld()->removeCollisionObject(pObject.get());
}

namespace {

// The click's pick as one sweep of the sphere through the whole world, every hit looked at: what
// the picking world must keep answering, however it finds its answer.
struct SweptPick : btCollisionWorld::ConvexResultCallback {
  btVector3 m_start, m_direction;
  float m_fLength;
  float m_fBest = std::numeric_limits<float>::max();
  const btCollisionObject* m_pBest = nullptr;

  SweptPick(const Vec3& vFrom, const Vec3& vTo, int32_t iMask) {
    m_start = btVector3(vFrom.x, vFrom.y, vFrom.z);
    const btVector3 ray = btVector3(vTo.x, vTo.y, vTo.z) - m_start;
    m_direction = ray.length2() < 1.4210855e-14f ? btVector3(1, 0, 0) : ray.normalized();
    m_fLength = std::max(float(ray.length()), 0.01f);
    m_collisionFilterGroup = -1;
    m_collisionFilterMask = iMask;
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool) override {
    const btVector3 offset = result.m_hitPointLocal - m_start;
    const float fAlong = float(offset.dot(m_direction));
    const float fLine = float((offset - m_direction * fAlong).length());
    if (fLine <= m_fBest && fLine <= fAlong / m_fLength * 100.0f + 0.75f) {
      m_fBest = fLine;
      m_pBest = result.m_hitCollisionObject;
    }
    return 1.0f;
  }
};

const btCollisionObject* sweptPick(const EditorCollisionWorld& world, const Vec3& vFrom, const Vec3& vTo,
                                   int32_t iMask) {
  const btSphereShape sphere(100.0f);
  btTransform from = btTransform::getIdentity(), to = btTransform::getIdentity();
  from.setOrigin(btVector3(vFrom.x, vFrom.y, vFrom.z));
  to.setOrigin(btVector3(vTo.x, vTo.y, vTo.z));
  SweptPick callback(vFrom, vTo, iMask);
  world.readWorld()->convexSweepTest(&sphere, from, to, callback);
  return callback.m_pBest;
}

// Entities' pick spheres (and a few other shapes) with an id each, registered as the entity
// manager registers them.
class ClickPickTest : public ::testing::Test {
protected:
  void add(int iId, const btCollisionShape* pShape, const Vec3& vAt, int iGroup = 0x04) {
    auto pObject = std::make_unique<btCollisionObject>();
    pObject->setCollisionShape(const_cast<btCollisionShape*>(pShape));
    pObject->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(vAt.x, vAt.y, vAt.z)));
    pObject->setUserIndex(iId);
    m_world.addObject(pObject.get(), iGroup, -1);
    m_vecObjects.push_back(std::move(pObject));
  }
  int pick(const Vec3& vFrom, const Vec3& vToward, int32_t iMask = 0x3FC) const {
    const btCollisionObject* pPicked =
        m_world.pickClosestToRay(vFrom, vFrom + glm::normalize(vToward - vFrom) * 4000.0f, iMask);
    return pPicked == nullptr ? 0 : pPicked->getUserIndex();
  }
  void TearDown() override {
    for (auto& pObject : m_vecObjects)
      m_world.getWorld()->removeCollisionObject(pObject.get());
  }

  EditorCollisionWorld m_world;
  btSphereShape m_pick{0.75f};
  btSphereShape m_large{5.0f};
  btBoxShape m_box{btVector3(1.0f, 2.0f, 0.5f)};
  std::vector<std::unique_ptr<btCollisionObject>> m_vecObjects;
};

TEST_F(ClickPickTest, AClickPicksTheSameEntityAsASweepOfTheWholeWorld) {
  add(1, &m_pick, Vec3(150.0f, 0.0f, 0.0f));
  add(2, &m_pick, Vec3(150.0f, 0.6f, 0.0f)); // overlapping 1
  add(3, &m_pick, Vec3(180.0f, 10.0f, 0.0f));
  add(4, &m_pick, Vec3(180.0f, 10.0f, 0.0f)); // standing where 3 does
  add(5, &m_box, Vec3(220.0f, -10.0f, 5.0f));
  add(6, &m_pick, Vec3(-150.0f, 0.0f, 0.0f));    // behind the camera
  add(7, &m_pick, Vec3(160.0f, -4.0f, 0.0f), 1); // the ground's group, outside the mask
  add(8, &m_large, Vec3(400.0f, 40.0f, 0.0f));
  add(9, &m_pick, Vec3(40.0f, 1.0f, 0.0f)); // inside the swept sphere's reach from the start
  for (int i = 0; i < 300; ++i)             // a field of others, well away from the rays below
    add(100 + i, &m_pick, Vec3(float(i % 20) * 7.0f, 300.0f + float(i / 20) * 7.0f, 0.0f));

  const Vec3 vCamera(0.0f);
  struct Case {
    const char* szWhat;
    Vec3 vToward;
    int32_t iMask;
    int iExpected;
  };
  const Case cases[] = {
      {"straight at the first of two overlapping entities", Vec3(150.0f, 0.0f, 0.0f), 0x3FC, 1},
      {"at the second of them", Vec3(150.0f, 0.6f, 0.0f), 0x3FC, 2},
      {"between them, nearer the second", Vec3(150.0f, 0.35f, 0.0f), 0x3FC, 2},
      {"at two entities in one place", Vec3(180.0f, 10.0f, 0.0f), 0x3FC, 4},
      {"at the box", Vec3(220.0f, -10.0f, 5.0f), 0x3FC, 5},
      {"at the ground's own object: the nearest entity instead", Vec3(160.0f, -4.0f, 0.0f), 0x3FC, 1},
      {"at the ground's own object with its group in the mask", Vec3(160.0f, -4.0f, 0.0f), -1, 7},
      {"at the large sphere", Vec3(400.0f, 40.0f, 0.0f), 0x3FC, 8},
      {"a little beside the large sphere", Vec3(400.0f, 47.0f, 0.0f), 0x3FC, 8},
      {"at the near entity", Vec3(40.0f, 1.0f, 0.0f), 0x3FC, 9},
      {"at the field", Vec3(70.0f, 335.0f, 0.0f), 0x3FC, 210},
      {"at the sky: a miss", Vec3(0.0f, 0.0f, 100.0f), 0x3FC, 0},
      {"away from everything behind the camera", Vec3(-150.0f, -150.0f, -20.0f), 0x3FC, 0},
      {"at the prefab kind only", Vec3(150.0f, 0.0f, 0.0f), 0x10, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(pick(vCamera, c.vToward, c.iMask), c.iExpected) << c.szWhat;
    const btCollisionObject* pSwept =
        sweptPick(m_world, vCamera, glm::normalize(c.vToward) * 4000.0f, c.iMask);
    EXPECT_EQ(pSwept == nullptr ? 0 : pSwept->getUserIndex(), c.iExpected) << c.szWhat << ", the whole sweep";
  }
}

// Thousands of entities at random, some in one place, some crowded together, with rays from
// cameras near and far: every click picks what sweeping the whole world picks.
TEST_F(ClickPickTest, RandomClicksAmongManyEntitiesMatchTheWholeSweep) {
  std::mt19937 random(29);
  std::uniform_real_distribution<float> across(0.0f, 300.0f), up(0.0f, 12.0f), unit(-1.0f, 1.0f);
  std::vector<Vec3> vecPlaces;
  for (int i = 0; i < 3000; ++i) {
    Vec3 vAt(across(random), across(random), up(random));
    if (i % 10 == 9) vAt = vecPlaces[size_t(random() % vecPlaces.size())]; // a copy left in place
    if (i % 10 == 8) vAt = vecPlaces.back() + Vec3(unit(random), unit(random), 0.0f) * 0.5f;
    vecPlaces.push_back(vAt);
    const btCollisionShape* pShape = i % 50 == 0   ? static_cast<const btCollisionShape*>(&m_box)
                                     : i % 50 == 1 ? static_cast<const btCollisionShape*>(&m_large)
                                                   : &m_pick;
    add(i + 1, pShape, vAt, i % 7 == 0 ? 0x08 : 0x04);
  }
  int iPicked = 0;
  for (int i = 0; i < 400; ++i) {
    const Vec3 vTarget(across(random), across(random), up(random));
    // Cameras from just above the entities to far off, looking down at a slant or level.
    const float fHeight = i % 4 == 0 ? 2.0f : 20.0f + float(i % 5) * 60.0f;
    const Vec3 vFrom = vTarget + Vec3(unit(random) * 150.0f, unit(random) * 150.0f, fHeight);
    const Vec3 vTo = vFrom + glm::normalize(vTarget - vFrom + Vec3(0.0f, 0.0f, unit(random))) * 4000.0f;
    const int32_t iMask = i % 3 == 0 ? 0x04 : 0x3FC;
    const btCollisionObject* pSwept = sweptPick(m_world, vFrom, vTo, iMask);
    ASSERT_EQ(m_world.pickClosestToRay(vFrom, vTo, iMask), pSwept)
        << "click " << i << " picks " << (pSwept == nullptr ? 0 : pSwept->getUserIndex());
    iPicked += pSwept != nullptr ? 1 : 0;
  }
  EXPECT_GT(iPicked, 300) << "most clicks meet an entity";
}

} // namespace

} // namespace editor_picking_test
