// The split check: which clusters of touching shapes leave a body, and what applying the result
// does to bodies, shapes and joints, also when the body changed in between.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/Lift.h"
#include "body/LiftManager.h"
#include "body/RigidBody.h"
#include "core/FrameGlobals.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "creation/LoadedAreas.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "support/CaseNames.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace creation_split_tests {

namespace {

using Lists = std::vector<std::vector<int32_t>>;

struct SplitCase {
  const char* szName;
  Lists lists; // the body's neighbour lists
  uint32_t uLeavingClusters;
  // Per shape index: -1 stays, else the number of the cluster it leaves with.
  std::vector<int> vecCluster;
};

class FindSplitTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(FindSplitTest, ClustersLeaveLargestFirst) {
  const SplitCase& c = GetParam();
  const CreationManager::SplitResult result = CreationManager::findSplit(c.lists);
  EXPECT_EQ(result.uLeavingClusters, c.uLeavingClusters);
  std::vector<int> vecCluster(c.lists.size(), -1);
  uint32_t uPrevious = 0;
  for (size_t i = 0; i < result.vecLeaving.size(); ++i) {
    const auto& [uCluster, uIndex] = result.vecLeaving[i];
    if (i > 0) {
      EXPECT_LT(uPrevious, uIndex) << "pairs ordered by shape index";
    }
    uPrevious = uIndex;
    ASSERT_LT(uIndex, vecCluster.size());
    vecCluster[uIndex] = int(uCluster);
  }
  EXPECT_EQ(vecCluster, c.vecCluster);
}

INSTANTIATE_TEST_SUITE_P(
    Lists, FindSplitTest,
    ::testing::Values(SplitCase{"RowHoldsTogether", {{1}, {0, 2}, {1}}, 0, {-1, -1, -1}},
                      SplitCase{"SingleShape", {{}}, 0, {-1}}, SplitCase{"NoShapes", {}, 0, {}},
                      SplitCase{"LoneShapeLeaves", {{}, {2}, {1}}, 1, {0, -1, -1}},
                      // Both passes of a blueprint name a pair twice; the pair is still one cluster.
                      SplitCase{"DoubleEntriesHoldOnce", {{1, 1}, {0, 0}, {}}, 1, {-1, -1, 0}},
                      // Indices the lists do not hold (a list out of step) tie nothing together.
                      SplitCase{"IndicesOutsideTheListsAreNoNeighbours", {{-1, 7}, {2}, {1}}, 1, {0, -1, -1}},
                      // Reached only through a later shape: the walk still gathers the whole chain.
                      SplitCase{"ChainReachedBackwards", {{3}, {2}, {1, 3}, {0, 2}}, 0, {-1, -1, -1, -1}},
                      // Equal sizes: the cluster of the lowest shape index stays.
                      SplitCase{"EqualPairsTheFirstStays", {{2}, {3}, {0}, {1}}, 1, {-1, 0, -1, 0}},
                      // 5, 5 and 2 shapes: the five from shape 0 stays, the other five leave as cluster 0,
                      // the pair as 1.
                      SplitCase{
                          "FiveFiveTwo",
                          {{1}, {0, 2}, {1, 3}, {2, 4}, {3}, {6}, {5}, {8}, {7, 9}, {8, 10}, {9, 11}, {10}},
                          2,
                          {-1, -1, -1, -1, -1, 1, 1, 0, 0, 0, 0, 0}}),
    NameField<&SplitCase::szName>());

class BodySplitTest : public ::testing::Test {
public:
  void SetUp() override {
    m_pBody = std::make_shared<DynamicBody>(uint32_t(m_ids.getNextId(0)));
    NetObj::setSelf(m_pBody);
    m_pBody->setWorldId(4);
    m_pBody->m_uRestrictions = 0x05;
    m_pBody->setGridOrigin(Vec3(1.0f, 2.0f, 3.0f));
    m_creations.addBody(m_pBody, nullptr);
  }
  std::shared_ptr<ChildShape> addBlock(const Vec3i& position, const Vec3i& size = Vec3i(1, 1, 1)) {
    auto p = std::make_shared<ChildShape>(uint32_t(m_ids.getNextId(2)), Uuid(), position, Vec3i(0, 0, 1),
                                          Vec3i(1, 0, 0), size, 0u);
    m_creations.addChildShape(p);
    m_creations.mergeIntoBody(p, m_pBody);
    return p;
  }
  void runChecks() {
    m_creations.waitForSplitChecks();
    m_creations.tick(1);
  }
  size_t bodyCount() const {
    size_t uCount = 0;
    for (int32_t i = 0; i < 64; ++i)
      uCount += m_creations.getBody(i) != nullptr;
    return uCount;
  }

  // Its assertions kept apart and unchecked: a split may assert on the shapes it moves.
  LogCapture m_log{LogCapture::Asserts::Apart};
  NetObjManager m_netObjects; // splits are the host's
  UniqueIdProvider m_ids;
  CreationManager m_creations;
  std::shared_ptr<RigidBody> m_pBody;
};

TEST_F(BodySplitTest, RemovingTheMiddleOfARowGivesTheLooseEndABodyOfItsOwnWithItsJoints) {
  auto pLeft = addBlock(Vec3i(0, 0, 0), Vec3i(3, 1, 1));
  auto pMiddle = addBlock(Vec3i(3, 0, 0));
  auto pRight = addBlock(Vec3i(4, 0, 0));
  auto pJoint = std::make_shared<RotationalJoint>(uint32_t(m_ids.getNextId(1)), Uuid(), 0u);
  NetObj::setSelf(pJoint);
  pJoint->setBodyA(m_pBody);
  pJoint->setChildShapeA(pRight->getId());
  pRight->addJoint(pJoint->getId(), Vec3i(4, 1, 0));
  m_creations.addJoint(pJoint);

  std::vector<uint32_t> vecJoints;
  ASSERT_TRUE(m_creations.removeShapeWithJoints(m_pBody, pMiddle->getId(), vecJoints));
  EXPECT_TRUE(vecJoints.empty());
  m_creations.queueBodySplit(m_pBody, false);
  runChecks();

  ASSERT_EQ(m_creations.getBodyChildShapes(m_pBody->getBodyId()).size(), 1u);
  EXPECT_EQ(m_creations.getBodyChildShapes(m_pBody->getBodyId())[0], pLeft);
  std::shared_ptr<RigidBody> pNew = pRight->getBody();
  ASSERT_TRUE(pNew);
  EXPECT_NE(pNew, m_pBody);
  EXPECT_EQ(m_creations.getBody(pNew->getBodyId()), pNew);
  EXPECT_TRUE(pNew->isDynamicBody());
  EXPECT_EQ(pNew->getWorldId(), 4);
  EXPECT_EQ(pNew->m_uRestrictions, 0x05);
  EXPECT_EQ(pNew->getGridOrigin(), m_pBody->getGridOrigin());
  EXPECT_EQ(pRight->getChildIndex(), 0);
  EXPECT_EQ(pRight->getPosition(), Vec3i(4, 0, 0));
  EXPECT_EQ(pJoint->getBodyA(), pNew);
  EXPECT_EQ(m_creations.getQueuedSplitCheckCount(), 0u);
}

TEST_F(BodySplitTest, AResultForABodyEditedMeanwhileIsDroppedAndTheBodyCheckedAgain) {
  addBlock(Vec3i(0, 0, 0));
  addBlock(Vec3i(2, 0, 0));
  m_creations.queueBodySplit(m_pBody, false);
  m_creations.waitForSplitChecks();
  // The gap is closed before the result is applied: tearing shapes away by old indices would be wrong.
  addBlock(Vec3i(1, 0, 0));
  m_creations.tick(1);
  EXPECT_EQ(m_creations.getBodyChildShapes(m_pBody->getBodyId()).size(), 3u);
  EXPECT_EQ(m_creations.getQueuedSplitCheckCount(), 1u);
  runChecks();
  EXPECT_EQ(m_creations.getBodyChildShapes(m_pBody->getBodyId()).size(), 3u);
  EXPECT_EQ(bodyCount(), 1u);
}

TEST_F(BodySplitTest, AQueuedCheckOfTheSameBodyIsReplaced) {
  addBlock(Vec3i(0, 0, 0));
  addBlock(Vec3i(2, 0, 0));
  m_creations.queueBodySplit(m_pBody, false);
  m_creations.queueBodySplit(m_pBody, true);
  runChecks();
  EXPECT_EQ(bodyCount(), 2u);
  EXPECT_EQ(m_creations.getBodyChildShapes(m_pBody->getBodyId()).size(), 1u);
}

TEST_F(BodySplitTest, StaticBodiesSplitIntoStaticBodies) {
  auto pStatic = std::make_shared<StaticBody>(uint32_t(m_ids.getNextId(0)));
  NetObj::setSelf(pStatic);
  m_creations.addBody(pStatic, nullptr);
  m_pBody = pStatic;
  addBlock(Vec3i(0, 0, 0));
  auto pFar = addBlock(Vec3i(0, 0, 5));
  m_creations.queueBodySplit(m_pBody, false);
  runChecks();
  ASSERT_TRUE(pFar->getBody());
  EXPECT_NE(pFar->getBody(), pStatic);
  EXPECT_TRUE(pFar->getBody()->isStaticBody());
}

// A piece breaking off a moving body goes on where the body is simulated, with the body's
// velocity at the piece's centre; a body without its simulation leaves the piece at rest.
TEST_F(BodySplitTest, APieceBreakingOffAMovingBodyKeepsItsPartOfTheMotion) {
  auto pMoving = std::make_shared<DynamicBody>(uint32_t(m_ids.getNextId(0)));
  NetObj::setSelf(pMoving);
  pMoving->setWorldId(4);
  btBoxShape box(btVector3(0.5f, 0.5f, 0.5f));
  // Simulated at (1, 2, 3) turned a quarter about Z, its mass centre there; spinning about Z.
  const btTransform frame(btQuaternion(btVector3(0, 0, 1), float(M_PI / 2.0)), btVector3(1, 2, 3));
  auto pProxy = std::make_shared<BodyPhysicsProxy>(4, pMoving->getBodyId(), &box, 10.0f, frame,
                                                   uint8_t(BodyPhysicsProxyFlags::Dynamic));
  pProxy->m_pDynamicsWorldRigidBody->setLinearVelocity(btVector3(1, 0, 0));
  pProxy->m_pDynamicsWorldRigidBody->setAngularVelocity(btVector3(0, 0, 2));
  m_creations.addBody(pMoving, pProxy);
  m_pBody = pMoving;
  addBlock(Vec3i(0, 0, 0));
  // Cells 8..9 along x: centre 2.25 m out along the body's x, which the turn puts along world y.
  auto pFar = addBlock(Vec3i(8, 0, 0), Vec3i(2, 1, 1));
  m_creations.queueBodySplit(m_pBody, false);
  runChecks();
  auto pNew = std::dynamic_pointer_cast<DynamicBody>(pFar->getBody());
  ASSERT_TRUE(pNew);
  ASSERT_NE(pNew, pMoving);
  EXPECT_NEAR(pNew->getGridOrigin().x, 1.0f, 1e-5f);
  EXPECT_NEAR(pNew->getGridOrigin().y, 2.0f, 1e-5f);
  EXPECT_NEAR(pNew->getGridOrigin().z, 3.0f, 1e-5f);
  EXPECT_NEAR(std::abs(pNew->getGridRotation().z), std::sqrt(0.5f), 1e-5f);
  // The centre sits at (-0.125, 2.25, 0.125) from the mass centre: (1, 0, 0) + (0, 0, 2) x that.
  EXPECT_NEAR(pNew->m_initialLinearVelocity.x, 1.0f - 4.5f, 1e-4f);
  EXPECT_NEAR(pNew->m_initialLinearVelocity.y, -0.25f, 1e-4f);
  EXPECT_NEAR(pNew->m_initialLinearVelocity.z, 0.0f, 1e-4f);
  EXPECT_EQ(pNew->m_initialAngularVelocity, Vec3(0.0f, 0.0f, 2.0f));

  // Without a simulation: the body's own placement, at rest.
  auto pResting = std::make_shared<DynamicBody>(uint32_t(m_ids.getNextId(0)));
  NetObj::setSelf(pResting);
  pResting->setGridOrigin(Vec3(5.0f, 0.0f, 0.0f));
  m_creations.addBody(pResting, nullptr);
  m_pBody = pResting;
  addBlock(Vec3i(0, 0, 0));
  auto pLoose = addBlock(Vec3i(0, 0, 5));
  m_creations.queueBodySplit(m_pBody, false);
  runChecks();
  auto pAtRest = std::dynamic_pointer_cast<DynamicBody>(pLoose->getBody());
  ASSERT_TRUE(pAtRest);
  ASSERT_NE(pAtRest, pResting);
  EXPECT_EQ(pAtRest->getGridOrigin(), Vec3(5.0f, 0.0f, 0.0f));
  EXPECT_EQ(pAtRest->m_initialLinearVelocity, Vec3(0.0f));
}

TEST_F(BodySplitTest, WhatBreaksOffABodyOnALiftStaysOnTheLiftAndMayBecomeDynamic) {
  auto pStatic = std::make_shared<StaticBody>(uint32_t(m_ids.getNextId(0)));
  NetObj::setSelf(pStatic);
  pStatic->m_uRestrictions = 0x81;
  m_creations.addBody(pStatic, nullptr);
  LiftManager lifts;
  auto pLift = std::make_shared<Lift>(77, 4, 1);
  NetObj::setSelf(pLift);
  ASSERT_TRUE(lifts.addLift(pLift));
  pLift->placeBody(pStatic);
  pStatic->m_iLiftId = 77;
  m_pBody = pStatic;
  addBlock(Vec3i(0, 0, 0));
  auto pFar = addBlock(Vec3i(0, 0, 5));
  m_creations.queueBodySplit(m_pBody, false);
  runChecks();
  std::shared_ptr<RigidBody> pNew = pFar->getBody();
  ASSERT_TRUE(pNew);
  EXPECT_NE(pNew, pStatic);
  EXPECT_EQ(pLift->getBodies().count(pNew), 1u);
  EXPECT_EQ(pNew->m_uRestrictions, 0x01);
  pLift->removeBody(pStatic);
  pLift->removeBody(pNew);
}

TEST(CreationManagerShutdownTest, QueuedChecksAreCancelledWithTheManager) {
  auto pLog = std::make_unique<LogCapture>();
  UniqueIdProvider ids;
  auto pCreations = std::make_unique<CreationManager>();
  auto pBody = std::make_shared<StaticBody>(1);
  NetObj::setSelf(pBody);
  pCreations->addBody(pBody, nullptr);
  for (int i = 0; i < 200; ++i) {
    auto p = std::make_shared<ChildShape>(uint32_t(10 + i), Uuid(), Vec3i(2 * i, 0, 0), Vec3i(0, 0, 1),
                                          Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0u);
    pCreations->addChildShape(p);
    pCreations->mergeIntoBody(p, pBody);
  }
  pCreations->queueBodySplit(pBody, false);
  pCreations.reset(); // must neither crash nor split a body of a manager that is gone
  EXPECT_EQ(pBody.use_count(), 1);
}

TEST_F(BodySplitTest, AStaticPartBreakingOffInsideTheLoadedAreasFallsUnlessItRestsOnTheGround) {
  struct Case {
    const char* szName;
    bool bOnGround;
    bool bFalls;
  };
  const CreationPhysicsHooks saved = getCreationPhysicsHooks();
  g_rigworkUniqueIdProvider = &m_ids;
  for (const Case& c : {Case{"free", false, true}, Case{"on the ground", true, false}}) {
    SCOPED_TRACE(c.szName);
    CreationPhysicsHooks hooks = saved;
    hooks.fnRestsOnGround = [&c](uint16_t, RigidBody&) { return c.bOnGround; };
    setCreationPhysicsHooks(hooks);
    auto pStatic = std::make_shared<StaticBody>(uint32_t(m_ids.getNextId(0)));
    NetObj::setSelf(pStatic);
    pStatic->setWorldId(4);
    m_creations.addBody(pStatic, nullptr);
    m_pBody = pStatic;
    addBlock(Vec3i(0, 0, 0));
    auto pFar = addBlock(Vec3i(0, 0, 5));
    m_creations.m_vecLoadedCells = {LoadedCell{4, 0, 0, true}};
    ++g_uCurrentTick; // the areas are rebuilt once per game tick
    m_creations.updateLoadedAreas();
    m_creations.queueBodySplit(pStatic, true);
    runChecks();
    ASSERT_TRUE(pFar->getBody());
    EXPECT_NE(pFar->getBody(), pStatic);
    EXPECT_EQ(pFar->getBody()->isDynamicBody(), c.bFalls);
  }
  setCreationPhysicsHooks(saved);
  g_rigworkUniqueIdProvider = nullptr;
}

TEST(SplitOrderingTest, CellEntriesSortByWorldThenRowThenColumn) {
  std::vector<LoadedCell> vecCells = {LoadedCell{2, 5, 0, false}, LoadedCell{1, 0, 3, false},
                                      LoadedCell{2, 9, -1, false}};
  std::sort(vecCells.begin(), vecCells.end(), LoadedAreas::compareCellEntries);
  const std::vector<std::tuple<int, int, int>> vecExpected = {{1, 3, 0}, {2, -1, 9}, {2, 0, 5}};
  for (size_t i = 0; i < vecCells.size(); ++i)
    EXPECT_EQ(std::make_tuple(int(vecCells[i].uWorldId), vecCells[i].iY, vecCells[i].iX), vecExpected[i]);
}

TEST(SplitOrderingTest, NextPrimeIsTheSmallestPrimeAbove) {
  const std::pair<int32_t, int32_t> cases[] = {{1, 2},
                                               {2, 3},
                                               {7, 11},
                                               {24, 29},
                                               {48, 53},
                                               {0, 1},
                                               {-5, 1},
                                               {INT32_MIN, 1},
                                               {2147483629, 2147483647},
                                               {INT32_MAX, INT32_MAX}};
  for (const auto& [n, iPrime] : cases)
    EXPECT_EQ(nextPrime(n), iPrime) << n;
}

TEST(FindSplitCancelTest, ACancelledSearchFindsNoClusters) {
  const Lists lists(4000);
  std::atomic<bool> bCancel{true};
  EXPECT_EQ(CreationManager::findSplit(lists, &bCancel).uLeavingClusters, 0u);
  EXPECT_TRUE(CreationManager::findShapeClusters(lists, &bCancel).empty());
  bCancel = false;
  EXPECT_EQ(CreationManager::findSplit(lists, &bCancel).uLeavingClusters, 3999u);
}

TEST(FindSplitDepthTest, AChainLongerThanAnyFixedStackIsOneCluster) {
  // 200,000 shapes in a row, each touching the next: the walk never holds more than it has seen.
  const int32_t n = 200000;
  Lists lists(static_cast<size_t>(n));
  for (int32_t i = 0; i + 1 < n; ++i) {
    lists[size_t(i)].push_back(i + 1);
    lists[size_t(i + 1)].push_back(i);
  }
  const std::vector<std::vector<uint32_t>> clusters = CreationManager::findShapeClusters(lists);
  ASSERT_EQ(clusters.size(), 1u);
  EXPECT_EQ(clusters[0].size(), size_t(n));
  // Cut in the middle: two halves, the one holding shape 0 stays.
  lists[size_t(n / 2 - 1)].pop_back();
  lists[size_t(n / 2)].erase(lists[size_t(n / 2)].begin());
  const CreationManager::SplitResult result = CreationManager::findSplit(lists);
  EXPECT_EQ(result.uLeavingClusters, 1u);
  ASSERT_EQ(result.vecLeaving.size(), size_t(n / 2));
  EXPECT_EQ(result.vecLeaving.front().second, uint32_t(n / 2));
}

} // namespace

} // namespace creation_split_tests
