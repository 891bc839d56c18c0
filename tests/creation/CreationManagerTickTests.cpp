// The creation manager's tick: creation ids and records, the fall check, the shape update set and
// graphics descriptions, record removal, proxies through the physics hooks, controllers through
// the controller hooks, the thread rule of removeShape, unloading outside the loaded areas.
#include "body/BodyPhysicsProxy.h"
#include "body/Joint.h"
#include "body/RigidBody.h"
#include "core/FrameGlobals.h"
#include "core/ShapeGridData.h"
#include "core/math/GridTransform.h"
#include "core/task/ThreadContext.h"
#include "creation/ChildShape.h"
#include "creation/CreationHooks.h"
#include "creation/CreationManager.h"
#include "network/NetObjManager.h"
#include "network/UniqueIdProvider.h"
#include "renderer/CreationRendering.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "support/DrawnWorlds.h"
#include "support/LogCapture.h"

#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <functional>
#include <glm/gtc/quaternion.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace creation_manager_tick_tests {

namespace {

class CreationTickTest : public ::testing::Test {
public:
  void SetUp() override {
    g_rigworkUniqueIdProvider = &m_ids;
    m_savedPhysics = getCreationPhysicsHooks();
  }
  void TearDown() override {
    setCreationPhysicsHooks(m_savedPhysics);
    g_rigworkUniqueIdProvider = nullptr;
  }

  std::shared_ptr<RigidBody> addBody(bool bStatic, const Vec3& origin = Vec3(0.0f)) {
    std::shared_ptr<RigidBody> p = makeRigidBody(uint32_t(m_ids.getNextId(0)), bStatic);
    p->setWorldId(1);
    p->setGridOrigin(origin);
    m_creations.addBody(p, nullptr);
    return p;
  }
  std::shared_ptr<ChildShape> addShape(const std::shared_ptr<RigidBody>& pBody, const Vec3i& position,
                                       const Vec3i& size = Vec3i(1, 1, 1)) {
    auto p = std::make_shared<ChildShape>(uint32_t(m_ids.getNextId(2)), Uuid(), position, Vec3i(0, 0, 1),
                                          Vec3i(1, 0, 0), size, 0xFF0000FFu);
    NetObj::setSelf(p);
    p->setShapeKind(31); // a block
    m_creations.addChildShape(p);
    m_creations.mergeIntoBody(p, pBody);
    return p;
  }
  std::shared_ptr<Joint> addBearing(const std::shared_ptr<ChildShape>& pA,
                                    const std::shared_ptr<ChildShape>& pB) {
    auto p = std::make_shared<RotationalJoint>(uint32_t(m_ids.getNextId(1)), Uuid(), 0u);
    NetObj::setSelf(p);
    p->setBodyA(pA->getBody());
    p->setChildShapeA(pA->getId());
    p->setChildShapeB(pB->getId());
    pA->addJoint(p->getId(), pA->getPosition());
    pB->addJoint(p->getId(), pB->getPosition());
    m_creations.addJoint(p);
    return p;
  }
  bool asserted(const std::string& sText) const { return m_log.exactAssertCount(sText) != 0; }

  LogCapture m_log{LogCapture::Asserts::Apart};
  CreationPhysicsHooks m_savedPhysics;
  NetObjManager m_netObjects; // this process hosts
  UniqueIdProvider m_ids;
  DrawnWorlds m_drawn{1};
  CreationManager m_creations;
};

TEST_F(CreationTickTest, JointedBodiesShareOneCreationAndACutJointGivesEachItsOwn) {
  auto pA = addBody(false);
  auto pB = addBody(false, Vec3(0.0f, 0.0f, 2.0f));
  auto pLone = addBody(true, Vec3(10.0f, 0.0f, 0.0f));
  auto pShapeA = addShape(pA, Vec3i(0, 0, 0));
  auto pShapeB = addShape(pB, Vec3i(0, 0, 0));
  addShape(pLone, Vec3i(0, 0, 0));
  auto pJoint = addBearing(pShapeA, pShapeB);
  m_creations.tick(1);

  EXPECT_EQ(pA->m_iCreationId, pB->m_iCreationId);
  EXPECT_NE(pA->m_iCreationId, pLone->m_iCreationId);
  ASSERT_EQ(m_creations.getCreations().size(), 2u);
  const CreationManager::Creation& creation = m_creations.getCreations().at(pA->m_iCreationId);
  EXPECT_EQ(creation.m_vecBodies, (std::vector<int32_t>{pA->getBodyId(), pB->getBodyId()}));
  const Aabb& box = m_creations.getCreationAabb(pA->m_iCreationId);
  EXPECT_EQ(box.m_uState, Aabb::Finite);
  EXPECT_FLOAT_EQ(box.m_min.z, 0.0f);
  EXPECT_FLOAT_EQ(box.m_max.z, 2.25f);
  EXPECT_EQ(m_creations.getCreationAabb(-77), NullAabb);

  // Unchanged bodies keep their ids.
  const int32_t iCreation = pA->m_iCreationId, iLone = pLone->m_iCreationId;
  m_creations.tick(1);
  EXPECT_EQ(pA->m_iCreationId, iCreation);
  EXPECT_EQ(pLone->m_iCreationId, iLone);

  // Without the joint each body is a creation of its own, with a fresh id.
  m_creations.unlinkJoint(*pJoint);
  m_creations.removeJoint(pJoint->getId());
  pA->setChanged();
  m_creations.tick(1);
  EXPECT_NE(pA->m_iCreationId, pB->m_iCreationId);
  EXPECT_NE(pA->m_iCreationId, iCreation);
  EXPECT_EQ(pLone->m_iCreationId, iLone);
  EXPECT_EQ(m_creations.getCreations().size(), 3u);
  EXPECT_EQ(m_creations.findJointState(pJoint->getId()), nullptr);
}

// A creation's bounds (the save's keys of its bodies) hold every corner of every shape's cells as
// the shape's body turns and places them, and no more: the box of the turned corners.
TEST_F(CreationTickTest, ACreationsBoundsAreTheBoxOfItsShapesTurnedCorners) {
  const struct {
    const char* szName;
    Quat rotation;
  } cases[] = {
      {"Unturned", Quat(1.0f, 0.0f, 0.0f, 0.0f)},
      {"QuarterTurnAboutZ", glm::angleAxis(glm::radians(90.0f), glm::vec3(0.0f, 0.0f, 1.0f))},
      {"Oblique", glm::angleAxis(glm::radians(37.0f), glm::normalize(glm::vec3(1.0f, -2.0f, 0.5f)))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pBody = addBody(false, Vec3(3.0f, -2.0f, 1.5f));
    pBody->setGridRotation(c.rotation);
    auto pOther = addBody(false, Vec3(-4.0f, 0.0f, 0.0f));
    const std::vector<std::shared_ptr<ChildShape>> vecShapes = {
        addShape(pBody, Vec3i(0, 0, 0), Vec3i(2, 1, 1)), addShape(pBody, Vec3i(5, -3, 2), Vec3i(1, 4, 3)),
        addShape(pOther, Vec3i(0, 0, 0))};
    addBearing(vecShapes[0], vecShapes[2]);
    m_creations.tick(1);
    ASSERT_EQ(pBody->m_iCreationId, pOther->m_iCreationId);
    Aabb expected;
    for (const auto& pShape : vecShapes) {
      const RigidBody& body = *pShape->getBody();
      Vec3i min, max;
      pShape->getCellBounds(min, max);
      for (int i = 0; i < 8; ++i) {
        const Vec3 corner =
            body.getGridRotation() *
                (Vec3((i & 1 ? max.x : min.x), (i & 2 ? max.y : min.y), (i & 4 ? max.z : min.z)) * 0.25f) +
            body.getGridOrigin();
        expected.merge(Aabb::fromMinMax(corner, corner));
      }
    }
    for (const auto& pMember : {pBody, pOther}) {
      const Aabb bounds = m_creations.getCreationBounds(*pMember);
      ASSERT_EQ(bounds.m_uState, Aabb::Finite);
      for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(bounds.m_min[a], expected.m_min[a], 1e-5f) << a;
        EXPECT_NEAR(bounds.m_max[a], expected.m_max[a], 1e-5f) << a;
      }
    }
  }
}

TEST_F(CreationTickTest, FallCheckRunsEvery2400TicksAndTakesOnlyBodiesBelow512) {
  struct Case {
    float fZ;
    bool bDestroyed;
  };
  for (const Case& c : {Case{-512.0f, false}, Case{-512.5f, true}}) {
    auto pBody = addBody(false, Vec3(0.0f, 0.0f, c.fZ));
    auto pShape = addShape(pBody, Vec3i(0, 0, 0));
    const int32_t iCountdown = m_creations.getFallCheckCountdown();
    m_creations.tick(uint32_t(iCountdown - 1)); // leaves 1
    EXPECT_FALSE(pBody->wantsDestruction());
    m_creations.tick(2);
    EXPECT_EQ(m_creations.getFallCheckCountdown(), 2399) << c.fZ;
    EXPECT_EQ(pShape->wantsDestruction(), c.bDestroyed) << c.fZ;
    EXPECT_EQ(m_creations.getBody(pBody->getBodyId()) == nullptr, c.bDestroyed) << c.fZ;
  }
}

// Every body holds its block grid from the start: its render entry takes it with the body, and a
// block moving to another body leaves the first grid for the second's.
TEST_F(CreationTickTest, ABodysBlockGridIsItsOwnAndFollowsItsBlocks) {
  auto pFirst = addBody(true);
  auto pSecond = addBody(true, Vec3(4.0f, 0.0f, 0.0f));
  ASSERT_NE(pFirst->m_shapeGridData, nullptr);
  EXPECT_NE(pFirst->m_shapeGridData, pSecond->m_shapeGridData);
  EXPECT_EQ(m_creations.getBlockGrid(pFirst->getBodyId()), pFirst->m_shapeGridData.get());
  EXPECT_EQ(m_creations.getBlockGrid(9999), nullptr);
  EXPECT_EQ(pFirst->m_shapeGridData->m_uChunkCount, 0u);

  auto pBlock = addShape(pFirst, Vec3i(0, 0, 0));
  addShape(pSecond, Vec3i(3, 0, 0));
  m_creations.tick(1);
  EXPECT_NE(pFirst->m_shapeGridData->getCell(Vec3i(0, 0, 0)), 0u);
  EXPECT_EQ(pSecond->m_shapeGridData->getCell(Vec3i(0, 0, 0)), 0u);
  EXPECT_EQ(pFirst->collectPartRenderRecords().pShapeGrid, pFirst->m_shapeGridData);

  m_creations.takeOutOfBody(pBlock->getId());
  m_creations.mergeIntoBody(pBlock, pSecond);
  m_creations.tick(1);
  EXPECT_EQ(pFirst->m_shapeGridData->getCell(Vec3i(0, 0, 0)), 0u);
  EXPECT_NE(pSecond->m_shapeGridData->getCell(Vec3i(0, 0, 0)), 0u);
  EXPECT_NE(pSecond->m_shapeGridData->getCell(Vec3i(3, 0, 0)), 0u);
}

TEST_F(CreationTickTest, ShapeGraphicsFollowTheUpdateSetAndGoWithTheShape) {
  auto pBody = addBody(true);
  auto pBlock = addShape(pBody, Vec3i(0, 0, 0), Vec3i(2, 1, 1));
  auto pPart = addShape(pBody, Vec3i(5, 0, 0));
  pPart->setShapeKind(32);
  EXPECT_EQ(m_creations.getShapeUpdates().count(pBlock->getId()), 1u);
  m_creations.tick(1);
  EXPECT_TRUE(m_creations.getShapeUpdates().empty());

  // The block is in the body's grid, the part has an instance, the body one of its own.
  const ShapeGridData* pGrid = m_creations.getBlockGrid(pBody->getBodyId());
  ASSERT_NE(pGrid, nullptr);
  EXPECT_EQ(pGrid->getCell(Vec3i(1, 0, 0)) != 0, true);
  CreationRendering::WorldInstance& rendering = *m_creations.getWorldRendering(1);
  EXPECT_EQ(rendering.getInstanceCount(CreationRendering::GroupKind::Part), 1u);
  EXPECT_EQ(rendering.getInstanceCount(CreationRendering::GroupKind::Body), 1u);
  const uint32_t uPartId = uint32_t(pPart->m_uRenderId);
  ASSERT_NE(rendering.find(uPartId), nullptr);
  EXPECT_EQ(CreationRendering::kindOf(uPartId), CreationRendering::GroupKind::Part);
  EXPECT_EQ(m_creations.findShapeState(pBlock->getId())->iBlockGraphicsRevision, pBlock->getRevision());
  // A static body's shapes report their regions to the world and the renderer.
  EXPECT_EQ(m_creations.getChangedStaticRegions(1).size(), 2u);
  EXPECT_LT(rendering.getChangedRegions().front().fNegRadius, 0.0f);

  // A resized block leaves no stale cells.
  m_creations.takeOutOfBody(pBlock->getId());
  pBlock->setSize(Vec3i(1, 1, 1));
  m_creations.mergeIntoBody(pBlock, pBody);
  m_creations.tick(1);
  EXPECT_EQ(pGrid->getCell(Vec3i(1, 0, 0)), 0u);
  EXPECT_NE(pGrid->getCell(Vec3i(0, 0, 0)), 0u);

  // A shape whose destruction was requested is released and removed in the same tick.
  m_creations.removeChildShape(pPart->getId());
  EXPECT_EQ(m_creations.getChildShape(pPart->getId()), nullptr);
  ASSERT_NE(m_creations.findShapeState(pPart->getId()), nullptr) << "the record waits for the tick";
  m_creations.tick(1);
  EXPECT_EQ(m_creations.findShapeState(pPart->getId()), nullptr);
  EXPECT_EQ(rendering.find(uPartId), nullptr);
  EXPECT_EQ(pPart->m_uRenderId, CreationRendering::kNone);
}

// A shape is shown by its kind at its revision: a kind changed with the revision moves it between
// the block grid and the part instances, and it is drawn by one of them only; noted again at the
// same revision it stays as it is shown.
TEST_F(CreationTickTest, AShapeShownAtItsRevisionKeepsItsKindAndANewRevisionTakesTheNewOne) {
  struct Case {
    const char* szName;
    uint8_t uKindBefore, uKindAfter;
    bool bNewRevision;
    bool bInGridAfter;
  };
  const std::vector<Case> vecCases = {
      {"a block becomes a part", 31, 32, true, false},
      {"a part becomes a block", 32, 31, true, true},
      {"a block noted again", 31, 31, false, true},
      {"a part noted again", 32, 32, false, false},
  };
  for (const Case& c : vecCases) {
    auto pBody = addBody(true);
    auto pShape = addShape(pBody, Vec3i(0, 0, 0));
    pShape->setShapeKind(c.uKindBefore);
    m_creations.tick(1);
    const ShapeGridData* pGrid = m_creations.getBlockGrid(pBody->getBodyId());
    ASSERT_NE(pGrid, nullptr) << c.szName;
    EXPECT_EQ(pGrid->getCell(Vec3i(0, 0, 0)) != 0, c.uKindBefore == 31) << c.szName;
    pShape->setShapeKind(c.uKindAfter);
    if (c.bNewRevision)
      pShape->setChanged();
    else
      m_creations.noteChildShapeChanged(pShape->getId());
    m_creations.tick(1);
    EXPECT_EQ(pGrid->getCell(Vec3i(0, 0, 0)) != 0, c.bInGridAfter) << c.szName;
    // Drawn once: in the grid as a block, else by its part instance (a part that became a block
    // gives its instance up).
    EXPECT_EQ(pShape->m_uRenderId != CreationRendering::kNone, !c.bInGridAfter) << c.szName;
    EXPECT_EQ(m_creations.getWorldRendering(1)->getInstanceCount(CreationRendering::GroupKind::Part),
              c.bInGridAfter ? 0u : 1u)
        << c.szName;
    m_creations.removeChildShape(pShape->getId());
    m_creations.removeBody(pBody->getBodyId());
    m_creations.tick(1);
  }
}

// The tick tells every user of each noted shape once, in id order, also when the shapes are more
// than the users are given at a time: creates first, then updates and removals of a later tick.
TEST_F(CreationTickTest, EveryNotedShapeIsQueuedOnceInIdOrderForEveryUser) {
  m_netObjects.addClient(7);
  auto pBody = addBody(true);
  std::vector<std::shared_ptr<ChildShape>> vecShapes;
  for (int i = 0; i < 600; ++i) // apart, so that none merge
    vecShapes.push_back(addShape(pBody, Vec3i(2 * (i % 30), 2 * (i / 30), 0)));
  const auto pendingOf = [&](uint64_t uUser) {
    std::vector<std::pair<uint32_t, uint8_t>> vec;
    for (const auto& update : m_netObjects.findUser(uUser)->getPendingUpdates(NetObjType::ChildShape))
      vec.emplace_back(update.pNetObj->getId(), update.eUpdateType);
    return vec;
  };
  struct Round {
    const char* szName;
    std::function<void()> fnChange;
    std::function<uint8_t(size_t)> fnKind; // of the i-th shape's update
  };
  const std::vector<Round> vecRounds = {
      {"new", [] {}, [](size_t) { return uint8_t(NetObjUpdateType_Create); }},
      {"changed, every seventh removed",
       [&] {
         for (size_t i = 0; i < vecShapes.size(); ++i)
           if (i % 7 == 3)
             m_creations.removeChildShape(vecShapes[i]->getId());
           else
             vecShapes[i]->setChanged();
       },
       [](size_t i) { return uint8_t(i % 7 == 3 ? NetObjUpdateType_Remove : NetObjUpdateType_Update); }},
  };
  for (const Round& round : vecRounds) {
    for (uint64_t uUser : {uint64_t(0), uint64_t(7)})
      m_netObjects.findUser(uUser)->clearPendingUpdates();
    round.fnChange();
    m_creations.tick(1);
    std::vector<std::pair<uint32_t, uint8_t>> vecExpected;
    for (size_t i = 0; i < vecShapes.size(); ++i)
      vecExpected.emplace_back(vecShapes[i]->getId(), round.fnKind(i));
    for (uint64_t uUser : {uint64_t(0), uint64_t(7)})
      EXPECT_EQ(pendingOf(uUser), vecExpected) << round.szName << ", user " << uUser;
  }
}

// The regions reported for world 1 are the expected ones, in order, each within 1e-5.
void expectRegionsNear(const std::vector<ChangedRegion>& vecRegions,
                       const std::vector<ChangedRegion>& vecExpected) {
  ASSERT_EQ(vecRegions.size(), vecExpected.size());
  for (size_t i = 0; i < vecRegions.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(vecRegions[i].x, vecExpected[i].x, 1e-5f);
    EXPECT_NEAR(vecRegions[i].y, vecExpected[i].y, 1e-5f);
    EXPECT_NEAR(vecRegions[i].z, vecExpected[i].z, 1e-5f);
    EXPECT_NEAR(vecRegions[i].fNegRadius, vecExpected[i].fNegRadius, 1e-5f);
  }
}

// Every shape noted in a tick reports the region it leaves and then the region it takes, each from
// its own body's placement, also when the pass goes back and forth between bodies.
TEST_F(CreationTickTest, ChangedShapesReportTheirRegionsFromTheirOwnBodysPlacement) {
  auto pPlain = addBody(true);
  auto pTurned = addBody(true, Vec3(10.0f, 0.0f, 0.0f));
  pTurned->setGridRotation(glm::angleAxis(glm::half_pi<float>(), Vec3(0.0f, 0.0f, 1.0f)));
  // Ids in this order: the pass visits the plain body, the turned one, the plain one again.
  auto pLong = addShape(pPlain, Vec3i(0, 0, 0), Vec3i(2, 1, 1));
  auto pMoving = addShape(pTurned, Vec3i(0, 0, 0), Vec3i(2, 1, 1));
  auto pSmall = addShape(pPlain, Vec3i(4, 0, 0));
  m_creations.tick(1);
  const float fLong = std::sqrt(0.25f * 0.25f + 2 * 0.125f * 0.125f), fSmall = std::sqrt(3 * 0.125f * 0.125f);
  const ChangedRegion plainLong{0.25f, 0.125f, 0.125f, -fLong}, turnedLong{9.875f, 0.25f, 0.125f, -fLong},
      plainSmall{1.125f, 0.125f, 0.125f, -fSmall};
  auto expectRegions = [this](const std::vector<ChangedRegion>& vecExpected) {
    expectRegionsNear(m_creations.getChangedStaticRegions(1), vecExpected);
  };
  expectRegions({plainLong, turnedLong, plainSmall});

  // Changed in place, noted in no particular order and more than once: taken down, then put back.
  for (const auto& p : {pSmall, pLong, pMoving, pSmall})
    p->setChanged();
  m_creations.tick(1);
  expectRegions({plainLong, turnedLong, plainSmall, plainLong, turnedLong, plainSmall});

  // Moved to the other body: taken down where it was, put back where it went.
  m_creations.takeOutOfBody(pMoving->getId());
  m_creations.mergeIntoBody(pMoving, pPlain);
  m_creations.tick(1);
  expectRegions({turnedLong, plainLong});
  EXPECT_EQ(pTurned->m_shapeGridData->getCell(Vec3i(0, 0, 0)), 0u);
  EXPECT_NE(pPlain->m_shapeGridData->getCell(Vec3i(0, 0, 0)), 0u);
}

// The sphere around a shape's cells (0.25 m each) placed by a body's grid: the box the turned cell
// box takes in the world, its centre and half its diagonal.
ChangedRegion placedCellSphere(const RigidBody& body, const ChildShape& shape) {
  Vec3i min, max;
  shape.getCellBounds(min, max);
  const glm::mat3 rotation = glm::mat3_cast(body.getGridRotation());
  const Vec3 lo = Vec3(min) * 0.25f, hi = Vec3(max) * 0.25f;
  const Vec3 centre = body.getGridOrigin() + rotation * ((lo + hi) * 0.5f);
  Vec3 half(0.0f);
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r)
      half[r] += std::abs(rotation[c][r]) * (hi[c] - lo[c]) * 0.5f;
  return ChangedRegion{centre.x, centre.y, centre.z, -glm::length(half)};
}

// A shape noted again reports the sphere of its cells where they are now, also when the cells or
// its body's placement changed since its last report without a new revision.
TEST_F(CreationTickTest, ANotedShapeReportsItsSphereAfterItsCellsOrItsBodyMoved) {
  struct Case {
    const char* szName;
    uint8_t uKind;
    std::function<void(RigidBody&, ChildShape&)> fnChange;
  };
  const GridTransform quarterTurn = GridTransform::fromAxisRotation(1, Vec3i(0, 0, 1));
  const std::vector<Case> vecCases = {
      {"the body moved", 31,
       [](RigidBody& body, ChildShape&) { body.setGridOrigin(Vec3(5.0f, 1.0f, 0.0f)); }},
      {"the body turned", 31,
       [](RigidBody& body, ChildShape&) {
         body.setGridRotation(glm::angleAxis(glm::half_pi<float>(), Vec3(0.0f, 0.0f, 1.0f)));
       }},
      {"the body placed", 31,
       [](RigidBody& body, ChildShape&) {
         body.setTransform(btTransform(btQuaternion(btVector3(0, 0, 1), 0.5f), btVector3(1, 2, 3)));
       }},
      {"the shape moved", 31, [](RigidBody&, ChildShape& shape) { shape.setPosition(Vec3i(3, 1, 0)); }},
      {"the shape resized", 31, [](RigidBody&, ChildShape& shape) { shape.setSize(Vec3i(1, 3, 1)); }},
      {"the shape boxed", 31,
       [](RigidBody&, ChildShape& shape) { shape.setBox(Vec3i(0, 2, 0), Vec3i(2, 2, 1)); }},
      {"a block turned", 31, [&](RigidBody&, ChildShape& shape) { shape.applyTransform(quarterTurn); }},
      {"a part turned", 32, [&](RigidBody&, ChildShape& shape) { shape.applyTransform(quarterTurn); }},
  };
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szName);
    auto pBody = addBody(true, Vec3(2.0f, 0.0f, 0.0f));
    auto pShape = addShape(pBody, Vec3i(1, 0, 0), Vec3i(2, 1, 1));
    pShape->setShapeKind(c.uKind);
    m_creations.tick(1);
    // Noted once more as it is: its sphere is the one it reported.
    m_creations.noteChildShapeChanged(pShape->getId());
    m_creations.tick(1);
    const ChangedRegion before = placedCellSphere(*pBody, *pShape);
    c.fnChange(*pBody, *pShape);
    const ChangedRegion after = placedCellSphere(*pBody, *pShape);
    ASSERT_FALSE(before.x == after.x && before.y == after.y && before.z == after.z &&
                 before.fNegRadius == after.fNegRadius);
    m_creations.noteChildShapeChanged(pShape->getId());
    m_creations.tick(1);
    // Taken down and put back: both where the cells are now.
    expectRegionsNear(m_creations.getChangedStaticRegions(1), {after, after});
    m_creations.removeChildShape(pShape->getId());
    m_creations.removeBody(pBody->getBodyId());
    m_creations.tick(1);
  }
}

// Shapes of bodies that move tick after tick report, every tick, the sphere of their cells where the
// body is now: also when their cells moved in the body between or in the same tick, when they went
// to another body that then moves, and when a still body's shapes come before a moving body's in the
// pass.
TEST_F(CreationTickTest, AMovingBodysShapesReportTheirSphereWhereTheBodyIsEveryTick) {
  struct World {
    std::shared_ptr<RigidBody> pStill, pMoving, pOther;
    std::shared_ptr<ChildShape> pStillShape, pShape;
  };
  struct Case {
    const char* szName;
    // What happens before the tick of each round (round 0 is the tick after the shapes were added).
    std::function<void(CreationManager&, World&, int)> fnRound;
  };
  const auto moveBody = [](RigidBody& body, int iRound) {
    body.setGridOrigin(Vec3(3.0f + float(iRound), 0.5f * float(iRound), 0.0f));
    body.setGridRotation(glm::angleAxis(0.3f * float(iRound), glm::normalize(Vec3(0.0f, 1.0f, 1.0f))));
  };
  const std::vector<Case> vecCases = {
      {"the body moves every tick",
       [&](CreationManager&, World& w, int iRound) { moveBody(*w.pMoving, iRound); }},
      {"the body moves only now and then",
       [&](CreationManager&, World& w, int iRound) {
         if (iRound % 2 == 1) moveBody(*w.pMoving, iRound);
       }},
      {"the shape moves in the body, the body the tick after",
       [&](CreationManager&, World& w, int iRound) {
         if (iRound == 1) w.pShape->setPosition(Vec3i(4, 2, 1));
         if (iRound >= 2) moveBody(*w.pMoving, iRound);
       }},
      {"the shape moves in the body as the body moves",
       [&](CreationManager&, World& w, int iRound) {
         w.pShape->setPosition(Vec3i(iRound, 1, 0));
         moveBody(*w.pMoving, iRound);
       }},
      {"the shape goes to another body, which then moves",
       [&](CreationManager& creations, World& w, int iRound) {
         moveBody(*w.pMoving, iRound);
         if (iRound == 2) {
           creations.takeOutOfBody(w.pShape->getId());
           creations.mergeIntoBody(w.pShape, w.pOther);
         }
         if (iRound >= 3) moveBody(*w.pOther, iRound + 7);
       }},
  };
  for (const Case& c : vecCases) {
    SCOPED_TRACE(c.szName);
    World w;
    w.pStill = addBody(true, Vec3(-4.0f, 0.0f, 0.0f));
    w.pMoving = addBody(true, Vec3(2.0f, 0.0f, 0.0f));
    w.pOther = addBody(true, Vec3(0.0f, -6.0f, 1.0f));
    w.pOther->setGridRotation(glm::angleAxis(glm::half_pi<float>(), Vec3(1.0f, 0.0f, 0.0f)));
    // Ids in this order: the still body's shape comes first in the pass.
    w.pStillShape = addShape(w.pStill, Vec3i(1, 1, 1), Vec3i(1, 2, 3));
    w.pShape = addShape(w.pMoving, Vec3i(1, 0, 0), Vec3i(2, 1, 3));
    m_creations.tick(1);
    for (int iRound = 1; iRound <= 5; ++iRound) {
      SCOPED_TRACE(iRound);
      // What each shape is shown in before the round: the region it leaves is reported from there.
      const std::shared_ptr<RigidBody> pShownIn = w.pShape->getBody();
      c.fnRound(m_creations, w, iRound);
      m_creations.noteChildShapeChanged(w.pStillShape->getId());
      m_creations.noteChildShapeChanged(w.pShape->getId());
      m_creations.tick(1);
      // Taken down in id order, then put back in id order.
      const std::vector<ChangedRegion> vecExpected = {
          placedCellSphere(*w.pStill, *w.pStillShape), placedCellSphere(*pShownIn, *w.pShape),
          placedCellSphere(*w.pStill, *w.pStillShape), placedCellSphere(*w.pShape->getBody(), *w.pShape)};
      expectRegionsNear(m_creations.getChangedStaticRegions(1), vecExpected);
    }
    for (const auto& pShape : {w.pStillShape, w.pShape})
      m_creations.removeChildShape(pShape->getId());
    for (const auto& pBody : {w.pStill, w.pMoving, w.pOther})
      m_creations.removeBody(pBody->getBodyId());
    m_creations.tick(1);
  }
}

// A shape registered under the id of one whose removal waits for the tick takes over its place in
// the tick's queue: the tick shows the new shape and forgets the old one.
TEST_F(CreationTickTest, AShapeTakingOverAQueuedIdIsTheOneTheTickShows) {
  auto pBody = addBody(true);
  auto pOld = addShape(pBody, Vec3i(0, 0, 0));
  m_creations.tick(1);
  m_creations.removeChildShape(pOld->getId());
  ASSERT_EQ(m_creations.getShapeUpdates().count(pOld->getId()), 1u);
  auto pNew = std::make_shared<ChildShape>(pOld->getId(), Uuid(), Vec3i(3, 0, 0), Vec3i(0, 0, 1),
                                           Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFF00FF00u);
  NetObj::setSelf(pNew);
  pNew->setShapeKind(31);
  ASSERT_TRUE(m_creations.addChildShape(pNew));
  m_creations.mergeIntoBody(pNew, pBody);
  EXPECT_EQ(m_creations.getShapeUpdates().size(), 1u);
  m_creations.tick(1);
  EXPECT_TRUE(m_creations.getShapeUpdates().empty());
  ASSERT_NE(m_creations.findShapeState(pNew->getId()), nullptr);
  EXPECT_EQ(m_creations.findShapeState(pNew->getId())->pShape, pNew);
  EXPECT_EQ(pBody->m_shapeGridData->getCell(Vec3i(0, 0, 0)), 0u);
  EXPECT_NE(pBody->m_shapeGridData->getCell(Vec3i(3, 0, 0)), 0u);
}

// Shapes taken out in the same tick as others change, and new shapes added in the next tick while
// the ones left change again: every shape keeps its own record and is shown where it now is,
// whichever places the removals freed and the new shapes took; the removed ones leave no cells.
TEST_F(CreationTickTest, ShapesLeftAfterRemovalsAndThoseAddedAfterKeepTheirOwnRecordsAndCells) {
  struct Case {
    const char* szName;
    std::vector<int> vecRemoved; // of shapes 0 to 5, added in that order
  };
  const Case arrCases[] = {
      {"the first", {0}},
      {"the last", {5}},
      {"the first and the last", {0, 5}},
      {"every other", {0, 2, 4}},
      {"all but the middle", {0, 1, 2, 4, 5}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    auto pBody = addBody(true);
    std::vector<std::shared_ptr<ChildShape>> vecShapes;
    for (int i = 0; i < 6; ++i)
      vecShapes.push_back(addShape(pBody, Vec3i(2 * i, 0, 0)));
    m_creations.tick(1);
    const ShapeGridData* pGrid = m_creations.getBlockGrid(pBody->getBodyId());
    ASSERT_NE(pGrid, nullptr);
    const auto grow = [&](const std::shared_ptr<ChildShape>& p, int iHeight) {
      m_creations.takeOutOfBody(p->getId());
      p->setSize(Vec3i(1, iHeight, 1));
      m_creations.mergeIntoBody(p, pBody);
    };
    // In one tick the removed ones go and every other one grows a cell upwards; in the next, as
    // many new shapes come (two rows up) as went, and the ones left grow once more.
    std::vector<bool> vecGone(vecShapes.size(), false);
    for (int i : c.vecRemoved) {
      vecGone[size_t(i)] = true;
      m_creations.removeChildShape(vecShapes[size_t(i)]->getId());
    }
    for (size_t i = 0; i < vecShapes.size(); ++i)
      if (!vecGone[i]) grow(vecShapes[i], 2);
    m_creations.tick(1);
    std::vector<std::shared_ptr<ChildShape>> vecNew;
    for (size_t n = 0; n < c.vecRemoved.size(); ++n)
      vecNew.push_back(addShape(pBody, Vec3i(2 * int(n), 4, 0)));
    for (size_t i = 0; i < vecShapes.size(); ++i)
      if (!vecGone[i]) grow(vecShapes[i], 3);
    m_creations.tick(1);
    EXPECT_TRUE(m_creations.getShapeUpdates().empty());
    for (size_t i = 0; i < vecShapes.size(); ++i) {
      SCOPED_TRACE("shape " + std::to_string(i));
      const CreationManager::ShapeState* pState = m_creations.findShapeState(vecShapes[i]->getId());
      if (vecGone[i]) {
        EXPECT_EQ(pState, nullptr);
        EXPECT_EQ(pGrid->getCell(Vec3i(int(2 * i), 0, 0)), 0u);
        continue;
      }
      ASSERT_NE(pState, nullptr);
      EXPECT_EQ(pState->pShape, vecShapes[i]);
      EXPECT_EQ(pState->iBlockGraphicsRevision, vecShapes[i]->getRevision());
      for (int y = 0; y < 3; ++y)
        EXPECT_NE(pGrid->getCell(Vec3i(int(2 * i), y, 0)), 0u) << "row " << y;
    }
    for (size_t n = 0; n < vecNew.size(); ++n) {
      SCOPED_TRACE("new shape " + std::to_string(n));
      const CreationManager::ShapeState* pState = m_creations.findShapeState(vecNew[n]->getId());
      ASSERT_NE(pState, nullptr);
      EXPECT_EQ(pState->pShape, vecNew[n]);
      EXPECT_NE(pGrid->getCell(Vec3i(2 * int(n), 4, 0)), 0u);
    }
    m_creations.removeAll();
  }
}

// Changes noted one after another find each shape's own record, whatever the place after the one
// noted last now holds (a shape added later in a place a removal freed, nothing, the next shape
// after a gap): every noted shape is queued once, and a shape noted after it is not taken for it.
TEST_F(CreationTickTest, NotesInSequenceFindEachShapesOwnRecordWhateverThePlacesNowHold) {
  struct Case {
    const char* szName;
    std::vector<int> vecRemoved; // of shapes 0 to 5, added in that order (each then takes a place)
    int iAddedAfter;             // new shapes 6, 7, ... added after the removals went
    std::vector<int> vecNoted;   // in this order
  };
  const Case arrCases[] = {
      {"over a place a later shape took", {1}, 1, {0, 2, 6}},
      {"over a freed place", {1}, 0, {0, 2, 3}},
      {"over two places later shapes took", {1, 3}, 2, {0, 2, 4, 5, 6, 7}},
      {"the later shape first", {1}, 1, {0, 6, 2}},
      {"the same shape twice, then on", {}, 0, {0, 0, 1, 2}},
      {"backwards", {}, 0, {3, 2, 1, 0}},
      {"the last place, then the first", {}, 0, {4, 5, 0, 1}},
  };
  for (const Case& c : arrCases) {
    SCOPED_TRACE(c.szName);
    auto pBody = addBody(true);
    std::vector<std::shared_ptr<ChildShape>> vecShapes;
    for (int i = 0; i < 6; ++i)
      vecShapes.push_back(addShape(pBody, Vec3i(2 * i, 0, 0)));
    m_creations.tick(1);
    for (int i : c.vecRemoved)
      m_creations.removeChildShape(vecShapes[size_t(i)]->getId());
    m_creations.tick(1);
    for (int n = 0; n < c.iAddedAfter; ++n)
      vecShapes.push_back(addShape(pBody, Vec3i(2 * n, 4, 0)));
    m_creations.tick(1);
    ASSERT_TRUE(m_creations.getShapeUpdates().empty());
    std::set<uint32_t> setNoted;
    for (int i : c.vecNoted) {
      m_creations.noteChildShapeChanged(vecShapes[size_t(i)]->getId());
      setNoted.insert(vecShapes[size_t(i)]->getId());
    }
    EXPECT_EQ(m_creations.getShapeUpdates(), setNoted);
    // Each noted shape waits in the queue as its own record: the tick takes each down and shows it
    // again where its cells are, and leaves the queue empty.
    m_creations.tick(1);
    EXPECT_TRUE(m_creations.getShapeUpdates().empty());
    const ShapeGridData* pGrid = m_creations.getBlockGrid(pBody->getBodyId());
    ASSERT_NE(pGrid, nullptr);
    for (int i : c.vecNoted) {
      const auto& pShape = vecShapes[size_t(i)];
      const CreationManager::ShapeState* pState = m_creations.findShapeState(pShape->getId());
      ASSERT_NE(pState, nullptr) << "shape " << i;
      EXPECT_EQ(pState->pShape, pShape) << "shape " << i;
      EXPECT_NE(pGrid->getCell(pShape->getPosition()), 0u) << "shape " << i;
    }
    m_creations.removeAll();
  }
}

// A world without an instance in the client's creation rendering (a host without a client world,
// or a world made before it) draws nothing; once it is added, what it holds is drawn.
TEST_F(CreationTickTest, OnlyAWorldWithAnInstanceIsDrawnAndOneAddedLateDrawsWhatItHeld) {
  auto pBody = addBody(true);
  pBody->setWorldId(2);
  auto pPart = addShape(pBody, Vec3i(5, 0, 0));
  pPart->setShapeKind(32);
  auto pOther = addShape(pBody, Vec3i(7, 0, 0));
  pOther->setShapeKind(32);
  auto pJoint = addBearing(pPart, pOther);
  m_creations.tick(1);
  EXPECT_EQ(m_creations.getWorldRendering(2), nullptr);
  EXPECT_EQ(pPart->m_uRenderId, CreationRendering::kNone);
  EXPECT_EQ(m_creations.findBodyState(pBody->getBodyId())->uRenderId, CreationRendering::kNone);
  EXPECT_EQ(m_creations.getJointRenderId(pJoint->getId()), CreationRendering::kNone);
  EXPECT_EQ(m_creations.getWorldRendering(1)->getInstanceCount(), 0u) << "nothing lands in another world";
  EXPECT_NE(m_creations.getBlockGrid(pBody->getBodyId()), nullptr) << "the body's own grid is kept";

  // Added late: the next tick draws the body, its parts and its joint.
  m_drawn.world(2);
  m_creations.redrawWorld(2);
  m_creations.tick(1);
  CreationRendering::WorldInstance* pRendering = m_creations.getWorldRendering(2);
  ASSERT_NE(pRendering, nullptr);
  EXPECT_EQ(pRendering->getInstanceCount(CreationRendering::GroupKind::Body), 1u);
  EXPECT_EQ(pRendering->getInstanceCount(CreationRendering::GroupKind::Part), 2u);
  EXPECT_EQ(pRendering->getInstanceCount(CreationRendering::GroupKind::Joint), 1u);
  EXPECT_NE(pRendering->find(uint32_t(pPart->m_uRenderId)), nullptr);
  EXPECT_NE(pRendering->find(m_creations.getJointRenderId(pJoint->getId())), nullptr);

  // The world leaves the rendering; its objects go later without touching it.
  m_drawn.rendering().removeWorld(2);
  m_creations.removeChildShape(pPart->getId());
  m_creations.tick(1);
  EXPECT_EQ(pPart->m_uRenderId, CreationRendering::kNone);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

// The shape database decides which joints are drawn: a generic rotational joint has no place of
// its own on its body and is left out, its removal touching nothing; a joint of a part the
// database does not know is drawn like a bearing.
TEST_F(CreationTickTest, AGenericRotationalJointIsNotDrawnAndAJointOfAnUnknownPartIs) {
  ShapeManager shapes;
  const Uuid kGeneric = Uuid::fromString("e0000000-0000-4000-8000-000000000004");
  ShapeDefinition& definition = shapes.m_shapeMap[kGeneric];
  definition.m_uuid = kGeneric;
  definition.m_uFlags = ShapeFlag::Joint | ShapeFlag::GenericRotational;
  auto pBody = addBody(false);
  auto pOther = addBody(false, Vec3(0.0f, 0.0f, 2.0f));
  auto pA = addShape(pBody, Vec3i(0, 0, 0));
  auto pB = addShape(pOther, Vec3i(0, 0, 0));
  for (const auto& pShape : {pA, pB})
    pShape->setShapeKind(32);
  auto pUnknown = addBearing(pA, pB);
  auto pGeneric = std::make_shared<GenericRotationalJoint>(uint32_t(m_ids.getNextId(1)), kGeneric, 0u);
  NetObj::setSelf(pGeneric);
  pGeneric->setBodyA(pBody);
  pGeneric->setChildShapeA(pA->getId());
  pGeneric->setChildShapeB(pB->getId());
  m_creations.addJoint(pGeneric);
  m_creations.tick(1);
  CreationRendering::WorldInstance& rendering = *m_creations.getWorldRendering(1);
  EXPECT_EQ(rendering.getInstanceCount(CreationRendering::GroupKind::Joint), 1u);
  EXPECT_NE(rendering.find(m_creations.getJointRenderId(pUnknown->getId())), nullptr);
  EXPECT_EQ(m_creations.getJointRenderId(pGeneric->getId()), CreationRendering::kNone);

  m_creations.removeJoint(pGeneric->getId());
  m_creations.removeJoint(pUnknown->getId());
  m_creations.tick(1);
  EXPECT_EQ(rendering.getInstanceCount(CreationRendering::GroupKind::Joint), 0u);
  EXPECT_TRUE(m_log.asserts().empty()) << m_log.all();
}

TEST_F(CreationTickTest, AnIdInTheUpdateSetWithoutARecordIsLoggedAndDropped) {
  m_creations.noteChildShapeChanged(999); // not registered: ignored
  EXPECT_TRUE(m_creations.getShapeUpdates().empty());
  auto pBody = addBody(true);
  auto pShape = addShape(pBody, Vec3i(0, 0, 0));
  m_creations.tick(1);
  // The body goes with its shapes once the shapes are gone and it is marked.
  m_creations.removeChildShape(pShape->getId());
  pBody->setWantsDestroy();
  m_creations.tick(1);
  EXPECT_EQ(m_creations.findBodyState(pBody->getBodyId()), nullptr);
  EXPECT_EQ(m_creations.getWorldRendering(1)->getInstanceCount(), 0u);
}

TEST_F(CreationTickTest, ProxiesAreBuiltForChangedBodiesAndLeaveTheWorldWithThem) {
  std::vector<std::string> vecCalls;
  CreationPhysicsHooks hooks;
  hooks.fnHasPhysics = [](uint16_t uWorldId) { return uWorldId == 1; };
  hooks.fnCreateBodyProxy = [&](RigidBody& body, uint8_t uFlags) {
    vecCalls.push_back("create " + std::to_string(body.getBodyId()) + " " + std::to_string(uFlags));
    return std::make_shared<BodyPhysicsProxy>(body.getWorldId(), body.getBodyId(), nullptr, 0.0f,
                                              btTransform::getIdentity(), uint8_t(0));
  };
  hooks.fnAddBodyProxyPair = [&](uint16_t, const std::shared_ptr<BodyPhysicsProxy>& p) {
    vecCalls.push_back("add " + std::to_string(p->getBodyId()));
  };
  hooks.fnRemoveBodyProxyPair = [&](uint16_t, const std::shared_ptr<BodyPhysicsProxy>& p) {
    vecCalls.push_back("remove " + std::to_string(p->getBodyId()));
  };
  setCreationPhysicsHooks(hooks);
  auto pBody = addBody(false);
  const std::string sId = std::to_string(pBody->getBodyId());
  addShape(pBody, Vec3i(0, 0, 0));
  m_creations.tick(1);
  EXPECT_EQ(vecCalls, (std::vector<std::string>{"create " + sId + " 1", "add " + sId}));
  ASSERT_NE(m_creations.getBodyProxy(pBody->getBodyId()), nullptr);

  // Unchanged: nothing happens; changed: the proxy is replaced.
  vecCalls.clear();
  m_creations.tick(1);
  EXPECT_TRUE(vecCalls.empty());
  pBody->setChanged();
  m_creations.tick(1);
  EXPECT_EQ(vecCalls, (std::vector<std::string>{"create " + sId + " 1", "remove " + sId, "add " + sId}));

  // A shape joining the body (as a build puts it in first and registers it after), a shape's new
  // state and a shape leaving it each replace the proxy too, though the body itself is unchanged.
  const std::vector<std::string> vecReplaced{"create " + sId + " 1", "remove " + sId, "add " + sId};
  auto pJoined = std::make_shared<ChildShape>(uint32_t(m_ids.getNextId(2)), Uuid(), Vec3i(0, 0, 1),
                                              Vec3i(0, 0, 1), Vec3i(1, 0, 0), Vec3i(1, 1, 1), 0xFF0000FFu);
  NetObj::setSelf(pJoined);
  pJoined->setShapeKind(31);
  const std::vector<std::function<void()>> vecEdits = {
      [&] {
        m_creations.mergeIntoBody(pJoined, pBody);
        m_creations.addChildShape(pJoined);
      },
      [&] { pJoined->setChanged(); },
      [&] { m_creations.removeChildShape(pJoined->getId()); },
  };
  for (size_t i = 0; i < vecEdits.size(); ++i) {
    vecCalls.clear();
    const int32_t iRevision = pBody->getRevision();
    vecEdits[i]();
    m_creations.tick(1);
    EXPECT_EQ(vecCalls, vecReplaced) << "edit " << i;
    EXPECT_EQ(pBody->getRevision(), iRevision) << "edit " << i;
  }
  vecCalls.clear();
  m_creations.tick(1);
  EXPECT_TRUE(vecCalls.empty()) << "once rebuilt, the proxy stays";

  vecCalls.clear();
  pBody->setWantsDestroy();
  m_creations.tick(1);
  EXPECT_EQ(vecCalls, (std::vector<std::string>{"remove " + sId}));
  EXPECT_EQ(m_creations.findBodyState(pBody->getBodyId()), nullptr);
}

TEST_F(CreationTickTest, RemoveShapeRefusedByTheThreadRuleReportsFailureAndChangesNothing) {
  auto pBody = addBody(false);
  auto pShapeA = addShape(pBody, Vec3i(0, 0, 0));
  auto pShapeB = addShape(pBody, Vec3i(1, 0, 0));
  auto pJoint = addBearing(pShapeA, pShapeB);
  m_creations.tick(1);
  const int32_t iShapeRevision = pShapeA->getRevision(), iBodyRevision = pBody->getRevision();

  std::set<std::shared_ptr<Joint>> setJoints;
  {
    ThreadContextScope physics(ThreadContext::Physics);
    EXPECT_FALSE(m_creations.removeShape(pBody, pShapeA->getId(), setJoints));
  }
  EXPECT_TRUE(asserted("Attempting to add shape to body in a non thread safe way!"));
  EXPECT_TRUE(setJoints.empty());
  EXPECT_EQ(pShapeA->getBody(), pBody);
  EXPECT_EQ(pShapeA->getRevision(), iShapeRevision);
  EXPECT_EQ(pBody->getRevision(), iBodyRevision);
  EXPECT_EQ(m_creations.getJoint(pJoint->getId()), pJoint);
  EXPECT_EQ(m_creations.getBodyChildShapes(pBody->getBodyId()).size(), 2u);

  // In the synchronised phase the shape goes with the joint it hosts, which is reported.
  ThreadContextScope sync(ThreadContext::Synchronized);
  EXPECT_TRUE(m_creations.removeShape(pBody, pShapeA->getId(), setJoints));
  EXPECT_EQ(setJoints, (std::set<std::shared_ptr<Joint>>{pJoint}));
  EXPECT_TRUE(pShapeA->wantsDestruction());
  EXPECT_EQ(m_creations.getJoint(pJoint->getId()), nullptr);
  EXPECT_EQ(m_creations.getBodyChildShapes(pBody->getBodyId()).size(), 1u);
  EXPECT_FALSE(m_creations.removeShape(pBody, 12345, setJoints)) << "no such shape";
}

TEST_F(CreationTickTest, RemoveBlocksInBoxCutsCountsAndMatchesItsPreview) {
  struct Case {
    const char* szName;
    Vec3i blockSize;
    uint8_t uRestrictions;
    Vec3i min, max;
    bool bCut;
    int64_t iCount;        // cells under the block's uuid
    size_t uShapesAfter;   // blocks of the body afterwards
    bool bJointInsideGoes; // the joint hosted at cell (1,0,0) leaves with the block
  };
  const Case cases[] = {
      {"covering", Vec3i(2, 1, 1), 0, Vec3i(-1, -1, -1), Vec3i(3, 2, 2), true, 2, 0, true},
      {"middle of 4x1x1", Vec3i(4, 1, 1), 0, Vec3i(1, 0, 0), Vec3i(3, 1, 1), true, 2, 2, true},
      {"misses", Vec3i(2, 1, 1), 0, Vec3i(10, 10, 10), Vec3i(11, 11, 11), false, -1, 1, false},
      {"restricted", Vec3i(4, 1, 1), 0xFF, Vec3i(1, 0, 0), Vec3i(3, 1, 1), true, 2, 2, true},
  };
  int iWakes = 0;
  CreationPhysicsHooks physics = m_savedPhysics;
  physics.fnHasPhysics = [](uint16_t) { return true; };
  physics.fnWakeBodiesTouching = [&](uint16_t, const Vec3&, const Quat&, const Vec3&) { ++iWakes; };
  setCreationPhysicsHooks(physics);
  ThreadContextScope sync(ThreadContext::Synchronized);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.szName);
    auto pBody = addBody(false);
    auto pBlock = addShape(pBody, Vec3i(0, 0, 0), c.blockSize);
    pBody->m_uRestrictions = c.uRestrictions;
    const uint8_t uBlockRestrictions = pBlock->getRestrictionFlags();
    auto pOther = addShape(addBody(false, Vec3(0.0f, 0.0f, 5.0f)), Vec3i(0, 0, 0));
    // One joint hosted at cell (0,0,0), one at cell (1,0,0).
    auto pJointAt0 = addBearing(pBlock, pOther);
    auto pJointAt1 = addBearing(pBlock, pOther);
    pBlock->removeJoint(pJointAt1->getId());
    pBlock->addJoint(pJointAt1->getId(), Vec3i(1, 0, 0));

    std::map<Uuid, int64_t> mapPreview, mapRemoved;
    std::set<std::shared_ptr<Joint>> setPreview, setJoints;
    m_creations.previewBlockRemoval(pBody, c.min, c.max, mapPreview, setPreview);
    EXPECT_EQ(pBlock->getBody(), pBody) << "the preview changes nothing";
    EXPECT_EQ(pBlock->getJoints().size(), 2u);
    iWakes = 0;
    EXPECT_EQ(m_creations.removeBlocksInBox(pBody, c.min, c.max, mapRemoved, setJoints), c.bCut);
    EXPECT_EQ(iWakes, 1) << "the bodies around the box are woken, cut or not";
    EXPECT_EQ(mapRemoved, mapPreview);
    EXPECT_EQ(setJoints, setPreview);
    if (c.iCount < 0)
      EXPECT_TRUE(mapRemoved.empty());
    else
      EXPECT_EQ(mapRemoved, (std::map<Uuid, int64_t>{{pBlock->getUuid(), c.iCount}}));
    EXPECT_EQ(pBlock->wantsDestruction(), c.bCut);
    const auto& vecShapes = m_creations.getBodyChildShapes(pBody->getBodyId());
    ASSERT_EQ(vecShapes.size(), c.uShapesAfter);
    for (const auto& pPiece : vecShapes)
      EXPECT_EQ(pPiece->getRestrictionFlags(), uBlockRestrictions) << "pieces keep the block's restrictions";
    EXPECT_EQ(setJoints.count(pJointAt1), c.bJointInsideGoes ? 1u : 0u);
    EXPECT_EQ(m_creations.getJoint(pJointAt1->getId()) == nullptr, c.bJointInsideGoes);
    if (c.uShapesAfter == 2) {
      // The joint at cell 0 stays with the piece that holds that cell.
      EXPECT_EQ(setJoints.count(pJointAt0), 0u);
      std::shared_ptr<ChildShape> pHost = m_creations.getChildShape(pJointAt0->m_uShapeAId);
      ASSERT_NE(pHost, nullptr);
      EXPECT_EQ(pHost->getBody(), pBody);
      EXPECT_EQ(pHost->getPosition(), Vec3i(0, 0, 0));
      EXPECT_EQ(pHost->getSize(), Vec3i(1, 1, 1));
    }
  }
}

TEST_F(CreationTickTest, RemoveBlocksInBoxRefusedByTheThreadRuleChangesNothing) {
  auto pBody = addBody(false);
  auto pBlock = addShape(pBody, Vec3i(0, 0, 0), Vec3i(4, 1, 1));
  m_creations.tick(1);
  const int32_t iShapeRevision = pBlock->getRevision(), iBodyRevision = pBody->getRevision();
  int iWakes = 0;
  CreationPhysicsHooks physics = m_savedPhysics;
  physics.fnHasPhysics = [](uint16_t) { return true; };
  physics.fnWakeBodiesTouching = [&](uint16_t, const Vec3&, const Quat&, const Vec3&) { ++iWakes; };
  setCreationPhysicsHooks(physics);

  std::map<Uuid, int64_t> mapRemoved;
  std::set<std::shared_ptr<Joint>> setJoints;
  {
    ThreadContextScope task(ThreadContext::Physics);
    EXPECT_FALSE(m_creations.removeBlocksInBox(pBody, Vec3i(1, 0, 0), Vec3i(3, 1, 1), mapRemoved, setJoints));
  }
  EXPECT_TRUE(asserted("Attempting to add shape to body in a non thread safe way!"));
  EXPECT_TRUE(mapRemoved.empty());
  EXPECT_EQ(iWakes, 0);
  EXPECT_EQ(pBlock->getBody(), pBody);
  EXPECT_FALSE(pBlock->wantsDestruction());
  EXPECT_EQ(pBlock->getRevision(), iShapeRevision);
  EXPECT_EQ(pBody->getRevision(), iBodyRevision);
  EXPECT_EQ(m_creations.getBodyChildShapes(pBody->getBodyId()).size(), 1u);
}

TEST_F(CreationTickTest, CreationsOutsideTheLoadedCellsUnloadUnlessOnALift) {
  auto pInside = addBody(true, Vec3(10.0f, 10.0f, 1.0f));
  auto pOutside = addBody(true, Vec3(200.0f, 10.0f, 1.0f));
  auto pOnLift = addBody(true, Vec3(300.0f, 10.0f, 1.0f));
  pOnLift->m_iLiftId = 5;
  auto pInsideShape = addShape(pInside, Vec3i(0, 0, 0));
  auto pOutsideShape = addShape(pOutside, Vec3i(0, 0, 0));
  addShape(pOnLift, Vec3i(0, 0, 0));
  m_creations.m_vecLoadedCells.push_back(LoadedCell{1, 0, 0, false});
  m_creations.m_vecLoadedCells.push_back(LoadedCell{1, 1, 0, false});
  const uint32_t uSavedTick = g_uCurrentTick;
  g_uCurrentTick = 10;
  m_creations.tick(1); // creations are recorded
  g_uCurrentTick = 11;
  m_creations.tick(1); // the one outside is listed and unloaded
  g_uCurrentTick = uSavedTick;
  ASSERT_EQ(m_creations.getLoadedAreas().size(), 1u);
  EXPECT_FLOAT_EQ(m_creations.getLoadedAreas()[0].aabb.m_max.x, 128.0f);
  EXPECT_TRUE(pOutside->wantsUnload());
  EXPECT_TRUE(pOutsideShape->wantsUnload());
  EXPECT_FALSE(pInside->wantsDestroyOrUnload());
  EXPECT_FALSE(pInsideShape->wantsDestroyOrUnload());
  EXPECT_FALSE(pOnLift->wantsDestroyOrUnload());
  EXPECT_EQ(m_creations.findBodyState(pOutside->getBodyId()), nullptr) << "removed in the same tick";
}

// A creation made where no cell is loaded goes the tick it was made, and that is told with its
// place; one that stood in a loaded cell for a while and is left behind goes without a word.
TEST_F(CreationTickTest, ACreationMadeOutsideTheLoadedCellsIsToldWhenItUnloadsAtOnce) {
  const uint32_t uSavedTick = g_uCurrentTick;
  m_creations.m_vecLoadedCells.push_back(LoadedCell{1, 0, 0, false});
  g_uCurrentTick = 10;
  auto pLeftBehind = addBody(true, Vec3(10.0f, 10.0f, 1.0f));
  addShape(pLeftBehind, Vec3i(0, 0, 0));
  m_creations.tick(1);
  g_uCurrentTick = 40;
  auto pBeside = addBody(true, Vec3(-2.0f, 2.5f, 0.0f));
  addShape(pBeside, Vec3i(0, 0, 0));
  m_creations.m_vecLoadedCells[0] = LoadedCell{1, 1, 0, false}; // the first body's cell went
  m_log.clear();
  m_creations.tick(1); // recorded
  g_uCurrentTick = 41;
  m_creations.tick(1); // unloaded
  g_uCurrentTick = uSavedTick;
  EXPECT_TRUE(pBeside->wantsUnload());
  EXPECT_TRUE(pLeftBehind->wantsUnload());
  EXPECT_EQ(m_log.count("lies outside the loaded cells and is unloaded the tick it was made"), 1u)
      << m_log.all();
  EXPECT_EQ(m_log.count("made at (-2, 2.5, 0) in world 1"), 1u) << m_log.all();
}

// A world whose last loaded cell went (its player left it) has no ground under its creations any
// more: they unload rather than fall and be lost; a world never streamed keeps its creations.
TEST_F(CreationTickTest, AWorldWhoseLastLoadedCellWentUnloadsItsCreations) {
  auto pLeft = addBody(true, Vec3(10.0f, 10.0f, 1.0f));
  addShape(pLeft, Vec3i(0, 0, 0));
  auto pElsewhere = addBody(true, Vec3(10.0f, 10.0f, 1.0f));
  pElsewhere->setWorldId(2);
  addShape(pElsewhere, Vec3i(0, 0, 0));
  const uint32_t uSavedTick = g_uCurrentTick;
  m_creations.m_vecLoadedCells.push_back(LoadedCell{1, 0, 0, false});
  g_uCurrentTick = 10;
  m_creations.tick(1);
  g_uCurrentTick = 11;
  m_creations.tick(1);
  EXPECT_FALSE(pLeft->wantsDestroyOrUnload()) << "its cell is loaded";
  m_creations.m_vecLoadedCells.clear();
  g_uCurrentTick = 12;
  m_creations.tick(1);
  g_uCurrentTick = uSavedTick;
  EXPECT_TRUE(pLeft->wantsUnload());
  EXPECT_FALSE(pElsewhere->wantsDestroyOrUnload());
}

TEST_F(CreationTickTest, RemoveAllMarksEverythingAndEmptiesEveryMap) {
  auto pBody = addBody(false);
  auto pA = addShape(pBody, Vec3i(0, 0, 0));
  auto pB = addShape(pBody, Vec3i(1, 0, 0));
  auto pJoint = addBearing(pA, pB);
  m_creations.removeAll();
  EXPECT_TRUE(m_creations.isRemovingAll());
  EXPECT_TRUE(pBody->wantsDestruction());
  EXPECT_TRUE(pA->wantsDestruction());
  EXPECT_TRUE(pJoint->wantsDestruction());
  EXPECT_EQ(pA->getBody(), nullptr);
  EXPECT_TRUE(m_creations.getBodyIds().empty());
  EXPECT_EQ(m_creations.findShapeState(pA->getId()), nullptr);
  EXPECT_EQ(m_creations.findJointState(pJoint->getId()), nullptr);
}

} // namespace

// After the frame's steps the host's moving bodies take their grid frame from their physics, and
// the proxy says whether the body sleeps; bodies that stand still, and a frame without steps, are
// left alone.
TEST_F(CreationTickTest, TheFrameCarriesMovingBodiesToWhereTheirPhysicsTookThem) {
  btBoxShape box(btVector3(0.125f, 0.125f, 0.125f));
  auto pMoving = addBody(false, Vec3(1.0f, 2.0f, 3.0f));
  addShape(pMoving, Vec3i(0, 0, 0));
  auto pStanding = addBody(true, Vec3(5.0f, 0.0f, 0.0f));
  addShape(pStanding, Vec3i(0, 0, 0));
  CreationPhysicsHooks hooks;
  hooks.fnCreateBodyProxy = [&box](RigidBody& body, uint8_t) {
    const btTransform frame(
        btQuaternion(0, 0, 0, 1),
        btVector3(body.getGridOrigin().x, body.getGridOrigin().y, body.getGridOrigin().z));
    return std::make_shared<BodyPhysicsProxy>(
        body.getWorldId(), body.getBodyId(), &box, body.isStaticBody() ? 0.0f : 1.0f, frame,
        uint8_t(body.isStaticBody() ? 0 : BodyPhysicsProxyFlags::Dynamic));
  };
  setCreationPhysicsHooks(hooks);
  m_creations.tick(1);
  std::shared_ptr<BodyPhysicsProxy> pMovingProxy = m_creations.getBodyProxy(pMoving->getBodyId());
  std::shared_ptr<BodyPhysicsProxy> pStandingProxy = m_creations.getBodyProxy(pStanding->getBodyId());
  ASSERT_TRUE(pMovingProxy && pMovingProxy->m_pDynamicsWorldRigidBody);
  ASSERT_TRUE(pStandingProxy && pStandingProxy->m_pDynamicsWorldRigidBody);
  // The steps moved and turned the moving body and sent it to sleep; the standing one was shifted.
  const btQuaternion turned(btVector3(0, 0, 1), float(M_PI / 2.0));
  pMovingProxy->m_pDynamicsWorldRigidBody->setWorldTransform(btTransform(turned, btVector3(4, 5, 6)));
  pMovingProxy->m_pDynamicsWorldRigidBody->setActivationState(ISLAND_SLEEPING);
  pStandingProxy->m_pDynamicsWorldRigidBody->setWorldTransform(
      btTransform(btQuaternion(0, 0, 0, 1), btVector3(9, 9, 9)));

  m_creations.frameUpdate(0.025, 0);
  EXPECT_EQ(pMoving->getGridOrigin(), Vec3(1.0f, 2.0f, 3.0f)) << "no steps, nothing to take";

  m_creations.frameUpdate(0.025, 1);
  EXPECT_NEAR(pMoving->getGridOrigin().x, 4.0f, 1e-5f);
  EXPECT_NEAR(pMoving->getGridOrigin().y, 5.0f, 1e-5f);
  EXPECT_NEAR(pMoving->getGridOrigin().z, 6.0f, 1e-5f);
  EXPECT_NEAR(std::abs(pMoving->getGridRotation().z), std::sqrt(0.5f), 1e-5f);
  EXPECT_NE(pMovingProxy->m_uFlags & BodyPhysicsProxyFlags::Sleeping, 0u);
  EXPECT_EQ(pStanding->getGridOrigin(), Vec3(5.0f, 0.0f, 0.0f)) << "a static body off any lift stays";

  pMovingProxy->m_pDynamicsWorldRigidBody->setActivationState(ACTIVE_TAG);
  m_creations.frameUpdate(0.025, 2);
  EXPECT_EQ(pMovingProxy->m_uFlags & BodyPhysicsProxyFlags::Sleeping, 0u) << "awake again";

  // A body added after the frame's steps (an import between ticks) has no physics yet: the frame
  // leaves it where it was put, unreported, and it follows its physics from its first tick on.
  auto pAdded = addBody(false, Vec3(7.0f, 0.0f, 1.0f));
  addShape(pAdded, Vec3i(0, 0, 0));
  const size_t uReports = m_log.exactAssertCount("0 && \"Proxy not found!\"");
  m_creations.frameUpdate(0.025, 1);
  EXPECT_EQ(m_log.exactAssertCount("0 && \"Proxy not found!\""), uReports);
  EXPECT_EQ(pAdded->getGridOrigin(), Vec3(7.0f, 0.0f, 1.0f));
  m_creations.tick(2);
  std::shared_ptr<BodyPhysicsProxy> pAddedProxy = m_creations.getBodyProxy(pAdded->getBodyId());
  ASSERT_TRUE(pAddedProxy && pAddedProxy->m_pDynamicsWorldRigidBody);
  pAddedProxy->m_pDynamicsWorldRigidBody->setWorldTransform(
      btTransform(btQuaternion(0, 0, 0, 1), btVector3(7, 0, 0.5f)));
  m_creations.frameUpdate(0.025, 1);
  EXPECT_NEAR(pAdded->getGridOrigin().z, 0.5f, 1e-5f);
}

// Each body copies its own frame back: a static body a lift carries follows its simulated body,
// one that should move but has no proxy is reported, and an empty body has nothing to copy.
TEST_F(CreationTickTest, EachBodyTakesItsFrameFromItsOwnProxy) {
  btBoxShape box(btVector3(0.125f, 0.125f, 0.125f));
  auto pLifted = addBody(true, Vec3(5.0f, 0.0f, 0.0f));
  addShape(pLifted, Vec3i(0, 0, 0));
  CreationPhysicsHooks hooks;
  hooks.fnCreateBodyProxy = [&box](RigidBody& body, uint8_t) {
    const btTransform frame(
        btQuaternion(0, 0, 0, 1),
        btVector3(body.getGridOrigin().x, body.getGridOrigin().y, body.getGridOrigin().z));
    return std::make_shared<BodyPhysicsProxy>(body.getWorldId(), body.getBodyId(), &box, 0.0f, frame,
                                              uint8_t(0));
  };
  setCreationPhysicsHooks(hooks);
  m_creations.tick(1);
  std::shared_ptr<BodyPhysicsProxy> pProxy = m_creations.getBodyProxy(pLifted->getBodyId());
  ASSERT_TRUE(pProxy && pProxy->m_pDynamicsWorldRigidBody);
  pProxy->m_pDynamicsWorldRigidBody->setWorldTransform(
      btTransform(btQuaternion(0, 0, 0, 1), btVector3(5, 0, 2)));
  auto pUnbuilt = addBody(false, Vec3(1.0f, 1.0f, 1.0f)); // a shape but no proxy yet
  addShape(pUnbuilt, Vec3i(0, 0, 0));
  auto pEmpty = addBody(false, Vec3(2.0f, 2.0f, 2.0f));

  struct Row {
    const char* szWhat;
    std::shared_ptr<RigidBody> pBody;
    int32_t iLiftId;
    Vec3 origin;
    size_t uMissingReports;
  } const rows[] = {
      {"off any lift", pLifted, -1, Vec3(5.0f, 0.0f, 0.0f), 0},
      {"on a lift", pLifted, 3, Vec3(5.0f, 0.0f, 2.0f), 0},
      {"without a proxy", pUnbuilt, -1, Vec3(1.0f, 1.0f, 1.0f), 1},
      {"without shapes", pEmpty, -1, Vec3(2.0f, 2.0f, 2.0f), 0},
  };
  for (const Row& row : rows) {
    const size_t uBefore = m_log.exactAssertCount("0 && \"Proxy not found!\"");
    row.pBody->m_iLiftId = row.iLiftId;
    row.pBody->syncFromPhysics();
    EXPECT_EQ(row.pBody->getGridOrigin(), row.origin) << row.szWhat;
    EXPECT_EQ(m_log.exactAssertCount("0 && \"Proxy not found!\"") - uBefore, row.uMissingReports)
        << row.szWhat;
  }
}

namespace {

// A joined client: shapes change as the host sends them, their bodies often not with them.
TEST(ClientCreationTick, AShapeThatChangesRebuildsItsBodysPhysics) {
  const CreationPhysicsHooks saved = getCreationPhysicsHooks();
  std::vector<std::string> vecCalls;
  CreationPhysicsHooks hooks;
  hooks.fnHasPhysics = [](uint16_t uWorldId) { return uWorldId == 1; };
  hooks.fnCreateBodyProxy = [&](RigidBody& body, uint8_t) {
    vecCalls.push_back("create " + std::to_string(body.getBodyId()));
    return std::make_shared<BodyPhysicsProxy>(body.getWorldId(), body.getBodyId(), nullptr, 0.0f,
                                              btTransform::getIdentity(), uint8_t(0));
  };
  hooks.fnAddBodyProxyPair = [](uint16_t, const std::shared_ptr<BodyPhysicsProxy>&) {};
  hooks.fnRemoveBodyProxyPair = [](uint16_t, const std::shared_ptr<BodyPhysicsProxy>&) {};
  setCreationPhysicsHooks(hooks);
  {
    CreationManager creations;
    std::shared_ptr<RigidBody> pBody = makeRigidBody(7, true);
    pBody->setWorldId(1);
    creations.addBody(pBody, nullptr);
    pBody->bumpRevision(); // as received
    auto pShape = std::make_shared<ChildShape>(70, Uuid(), Vec3i(0, 0, 0), Vec3i(0, 0, 1), Vec3i(1, 0, 0),
                                               Vec3i(1, 1, 1), 0xFF0000FFu);
    NetObj::setSelf(pShape);
    creations.addChildShape(pShape);
    creations.mergeIntoBody(pShape, pBody);
    pShape->bumpRevision();
    creations.tick(1);
    EXPECT_EQ(vecCalls, std::vector<std::string>{"create 7"});

    vecCalls.clear();
    creations.tick(1);
    EXPECT_TRUE(vecCalls.empty()) << "nothing changed";
    // The host merged a second block into this one: the shape arrives longer, the body unchanged.
    ASSERT_TRUE(pShape->setSize(Vec3i(1, 2, 1)));
    pShape->bumpRevision();
    creations.tick(1);
    EXPECT_EQ(vecCalls, std::vector<std::string>{"create 7"});
    vecCalls.clear();
    creations.tick(1);
    EXPECT_TRUE(vecCalls.empty());
  }
  setCreationPhysicsHooks(saved);
}

} // namespace

} // namespace creation_manager_tick_tests
