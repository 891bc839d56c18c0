/*
 * Steps a small physics world tick by tick and compares the Bullet state it leaves with
 * hand-worked numbers. Tests build a TestScene, add bodies by id and advance it with frame, whose
 * first argument is the number of fixed ticks to run. Impulses, torques and gravity go through a
 * queue: a flush hands them over and the following tick applies them, so a test that wants them in
 * its first tick flushes by hand. Other cases cover solver choice, rejected input, repeatable
 * stepping, manifold order and the raycast copies of a body at the tick and at its drawn place.
 */
#include "support/PhysicsTestWorld.h"

#include "core/task/ThreadContext.h"
#include "support/CaseNames.h"

#include <BulletCollision/BroadphaseCollision/btCollisionAlgorithm.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/NarrowPhaseCollision/btPersistentManifold.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace physics_world_test {

namespace {

TEST(PhysicsWorld, FixedStepRunsCallbacksAroundEveryTick) {
  TestScene scene;
  auto pBox = scene.addBody(1, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 10), 1.0f);
  // Without this, damping would shave a little off the velocity in the tick and the exact figures
  // below would not hold.
  pBox->m_pDynamicsWorldRigidBody->setDamping(0, 0);
  std::vector<std::string> vecCalls;
  scene.physics().m_preTickCallback = [&](int32_t i) { vecCalls.push_back("pre" + std::to_string(i)); };
  scene.physics().m_postTickCallback = [&](int32_t i) { vecCalls.push_back("post" + std::to_string(i)); };
  scene.frame(1);
  EXPECT_EQ(vecCalls, (std::vector<std::string>{"pre0", "post0"}));
  // One step of exactly 0.025 s under gravity 10: no sub-steps, no accumulation.
  EXPECT_FLOAT_EQ(pBox->m_pDynamicsWorldRigidBody->getLinearVelocity().z(), -0.25f);
  EXPECT_FLOAT_EQ(pBox->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().z(),
                  10.0f - 0.025f * 0.25f);

  // A frame of zero ticks must call neither callback and must not integrate, so the velocity stays
  // at the -0.25 of the first tick.
  vecCalls.clear();
  scene.frame(0);
  EXPECT_TRUE(vecCalls.empty());
  EXPECT_FLOAT_EQ(pBox->m_pDynamicsWorldRigidBody->getLinearVelocity().z(), -0.25f);
}

// The order inside a frame is what counts here: the tick comes before the flush, so a request
// queued between frames waits for one whole frame. The impulse of 4 on a mass of 2 then gives 2
// m/s.
TEST(PhysicsWorld, RequestsOfALogicTickApplyInTheNextPhysicsTickInOrder) {
  TestScene scene;
  auto pBox = scene.addBody(7, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 10), 2.0f);
  pBox->m_pDynamicsWorldRigidBody->setDamping(0, 0);
  PhysicsRequest impulse;
  impulse.iTargetBodyId = 7;
  impulse.vector = btVector3(4, 0, 0);
  scene.physics().queueImpulse(impulse);
  scene.physics().queueGravity(20.0f);
  scene.physics().queueGravity(0.0f); // the last one of a flush wins
  // NaN is queued last, so it would win the flush if it were accepted. Gravity ending at 0 shows
  // that it was dropped and that the valid value before it still counts.
  scene.physics().queueGravity(std::numeric_limits<float>::quiet_NaN());

  scene.frame(1); // queued before this frame's flush: not seen by its tick
  EXPECT_FLOAT_EQ(pBox->m_pDynamicsWorldRigidBody->getLinearVelocity().x(), 0.0f);
  EXPECT_FLOAT_EQ(scene.physics().getGravity(), 10.0f);

  scene.frame(1);
  EXPECT_FLOAT_EQ(pBox->m_pDynamicsWorldRigidBody->getLinearVelocity().x(), 2.0f);
  EXPECT_FLOAT_EQ(scene.physics().getGravity(), 0.0f);
}

// Each accepted request pushes along an axis of its own, so the final velocity tells which of them
// arrived: (1, 1) for Logic and Trigger. The refused one pushes x by 100, which would be plain to
// see in v.x.
TEST(PhysicsWorld, ImpulsesFromLogicAndTriggerTasksApplyAndOtherThreadsAreRefused) {
  TestScene scene;
  auto pBox = scene.addBody(3, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 10), 1.0f);
  pBox->m_pDynamicsWorldRigidBody->setDamping(0, 0);
  PhysicsRequest request;
  request.iTargetBodyId = 3;
  {
    // The scope sets the thread context until the closing brace, so the queue call has to stay
    // inside the block.
    ThreadContextScope trigger(ThreadContext::Trigger);
    request.vector = btVector3(0, 1, 0);
    scene.physics().queueImpulse(request);
  }
  {
    ThreadContextScope logic(ThreadContext::Logic);
    request.vector = btVector3(1, 0, 0);
    scene.physics().queueImpulse(request);
  }
  AssertCapture asserts;
  {
    ThreadContextScope physics(ThreadContext::Physics);
    request.vector = btVector3(100, 0, 0);
    scene.physics().queueImpulse(request);
  }
  EXPECT_TRUE(asserts.saw("!\"Unsupported thread\""));
  // Flushes by hand and calls tick directly, so the requests are applied by this one tick and not
  // a frame later.
  scene.physics().flushRequestQueue();
  setFrame(1);
  scene.physics().tick(0.025f);
  const btVector3 v = pBox->m_pDynamicsWorldRigidBody->getLinearVelocity();
  EXPECT_FLOAT_EQ(v.x(), 1.0f);
  EXPECT_FLOAT_EQ(v.y(), 1.0f);
}

TEST(PhysicsWorld, LocalFrameImpulseIsTurnedByTheBodyAndItsLocalFrame) {
  TestScene scene;
  btTransform frame = at(0, 0, 10);
  // A quarter turn about z leaves gravity along the turn axis, so x and y of the velocity come
  // from the impulse alone.
  frame.setRotation(btQuaternion(btVector3(0, 0, 1), SIMD_HALF_PI));
  auto pBox = scene.addBody(5, scene.box(0.5f, 0.5f, 0.5f), frame, 1.0f);
  pBox->m_pDynamicsWorldRigidBody->setDamping(0, 0);
  PhysicsRequest request;
  request.iTargetBodyId = 5;
  request.worldSpace = 0;
  request.vector = btVector3(1, 0, 0); // body x is world y after the quarter turn
  scene.physics().queueImpulse(request);
  scene.physics().flushRequestQueue();
  scene.frame(1);
  const btVector3 v = pBox->m_pDynamicsWorldRigidBody->getLinearVelocity();
  EXPECT_NEAR(v.x(), 0.0f, 1e-5f);
  EXPECT_NEAR(v.y(), 1.0f, 1e-5f);
  // The impulse acts through the centre of mass, so it must not spin the box.
  EXPECT_NEAR(pBox->m_pDynamicsWorldRigidBody->getAngularVelocity().length(), 0.0f, 1e-5f);
}

// One row of the quality table: the value passed in, where nullopt stands for no quality at all,
// and the solver type and iteration count it must lead to.
struct QualityCase {
  std::optional<int32_t> quality;
  btConstraintSolverType eSolver;
  int iIterations;
};

class PhysicsQuality : public ::testing::TestWithParam<QualityCase> {};

TEST_P(PhysicsQuality, ChoosesSolverAndIterations) {
  TestScene scene;
  scene.addGround();
  // The half height is 0.5, so a centre at 0.49 puts the underside at z = -0.01. The box starts in
  // contact with the ground, and the single tick below has an island to solve.
  scene.addBody(1, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 0.49f), 1.0f);
  scene.physics().applyPhysicsQuality(GetParam().quality);
  EXPECT_EQ(scene.physics().getSolverPool()->getSolverType(), GetParam().eSolver);
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getSolverInfo().m_numIterations, GetParam().iIterations);
  scene.frame(1);
  // Solves are counted per solver type and slot. The sum over the slots makes the check
  // independent of which slot took the island.
  uint64_t uSolves = 0;
  for (int i = 0; i < SolverPool::kSlotCount; ++i)
    uSolves += scene.physics().getSolverPool()->getSolveCount(GetParam().eSolver, i);
  EXPECT_GT(uSolves, 0u) << "the island was not solved by the chosen kind of solver";
}

// The iteration count alone does not identify a row: 7, 8, -1 and no quality all give 1440, and
// only 8 and no quality choose the MLCP solver. Both columns are needed to tell them apart.
INSTANTIATE_TEST_SUITE_P(Table, PhysicsQuality,
                         ::testing::Values(QualityCase{std::nullopt, BT_MLCP_SOLVER, 1440},
                                           QualityCase{8, BT_MLCP_SOLVER, 1440},
                                           QualityCase{0, BT_SEQUENTIAL_IMPULSE_SOLVER, 50},
                                           QualityCase{4, BT_SEQUENTIAL_IMPULSE_SOLVER, 340},
                                           QualityCase{7, BT_SEQUENTIAL_IMPULSE_SOLVER, 1440},
                                           QualityCase{-1, BT_SEQUENTIAL_IMPULSE_SOLVER, 1440}),
                         namedBy([](const QualityCase& c) {
                           return c.quality ? "Quality" + numberName(*c.quality) : std::string("NoQuality");
                         }));

TEST(PhysicsWorld, QualityWithoutGameSettingsIsTheDefault) {
  TestScene scene;
  // Quality 2 is applied first so that the call without an argument has something to replace. The
  // expected values are those of the NoQuality row above.
  scene.physics().applyPhysicsQuality(2);
  scene.physics().applyPhysicsQuality();
  EXPECT_EQ(scene.physics().getSolverPool()->getSolverType(), BT_MLCP_SOLVER);
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getSolverInfo().m_numIterations, 1440);
}

TEST(PhysicsWorld, NonFiniteObjectsAndRequestsNeverReachTheDynamicsWorld) {
  TestScene scene;
  AssertCapture asserts;
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  // The helper still returns the pair although the world refuses it, so the checks below can look
  // at the body itself: it has no broadphase handle and cannot be found by its id.
  auto pBad = scene.addBody(9, scene.box(0.5f, 0.5f, 0.5f), at(0, fNaN, 1), 1.0f);
  EXPECT_TRUE(asserts.saw("!isnan( (p->m_pDynamicsWorldRigidBody->getWorldTransform()).getOrigin().y() )"));
  EXPECT_EQ(scene.physics().findBodyProxy(9), nullptr);
  EXPECT_EQ(pBad->m_pDynamicsWorldRigidBody->getBroadphaseHandle(), nullptr);
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 0);

  // The second half needs a healthy body, so that bad requests have a valid target and can fail
  // only because of their values. One infinite impulse and one NaN torque are queued; either would
  // spread through the velocities if it were applied.
  auto pGood = scene.addBody(10, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 10), 1.0f);
  PhysicsRequest request;
  request.iTargetBodyId = 10;
  request.vector = btVector3(std::numeric_limits<float>::infinity(), 0, 0);
  scene.physics().queueImpulse(request);
  request.vector = btVector3(0, fNaN, 0);
  scene.physics().queueTorque(request);
  scene.physics().flushRequestQueue();
  scene.frame(1);
  const btVector3 v = pGood->m_pDynamicsWorldRigidBody->getLinearVelocity();
  EXPECT_TRUE(std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()));
  EXPECT_FLOAT_EQ(v.x(), 0.0f);
}

TEST(PhysicsWorld, DuplicateBodyPairIsReportedAndAddsNothing) {
  TestScene scene;
  auto pBox = scene.addBody(4, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 1), 1.0f);
  // The count is taken after the first add, so that the check below sees just the one
  // interpolation caused by the duplicate call.
  const uint32_t uInterpolations = pBox->m_uInterpolationCount;
  AssertCapture asserts;
  scene.physics().addBodyProxyPair(pBox);
  EXPECT_TRUE(asserts.saw("itr == m_vecBodyProxyPairs.end()"));
  EXPECT_EQ(scene.physics().getBodyProxyPairs().size(), 1u);
  EXPECT_EQ(scene.physics().getDynamicsWorld()->getNumCollisionObjects(), 1);
  EXPECT_EQ(scene.physics().getTickRaycastWorld()->getNumCollisionObjects(), 1);
  EXPECT_EQ(pBox->m_uInterpolationCount, uInterpolations + 1) << "a duplicate is still interpolated once";

  // This pair was never added. Removing it must report the failed search and leave the list as it
  // was, still holding the box.
  auto pStranger = std::make_shared<BodyPhysicsProxy>(1, 99, scene.box(1, 1, 1), 1.0f, at(0, 0, 0), 0);
  scene.physics().removeBodyProxyPair(pStranger);
  EXPECT_TRUE(asserts.saw("it != m_vecBodyProxyPairs.end()"));
  EXPECT_EQ(scene.physics().getBodyProxyPairs().size(), 1u);
}

// Boxes in stacks on the ground, stepped through the parallel narrow phase and island solves.
std::vector<btVector3> simulateStacks(int iTicks) {
  TestScene scene;
  scene.addGround();
  btCollisionShape* pBox = scene.box(0.5f, 0.5f, 0.5f);
  int32_t iId = 1;
  // Builds 12 stacks of 8 boxes, 96 bodies in all. Stacks stand 3 apart and boxes are 1 wide, so
  // neighbours start clear of each other. Each box is shifted 0.01 in y from the one below, so a
  // stack leans by 0.07 at the top, and the 1.02 spacing leaves gaps of 0.02 to close.
  for (int s = 0; s < 12; ++s) {
    for (int h = 0; h < 8; ++h) {
      scene.addBody(iId++, pBox,
                    at(static_cast<float>(s % 4) * 3.0f, static_cast<float>(s / 4) * 3.0f + 0.01f * h,
                       0.5f + 1.02f * static_cast<float>(h)),
                    1.0f);
    }
  }
  scene.physics().applyPhysicsQuality(3);
  for (int i = 0; i < iTicks; ++i)
    scene.frame(1);
  std::vector<btVector3> vecPositions;
  // The caller reads entry 7 as the top of the first stack, so it relies on the pairs keeping the
  // order in which the boxes were added. That box starts at 0.5 + 7 * 1.02 = 7.64, just above the
  // 7.6 it is compared with.
  for (const auto& pair : scene.physics().getBodyProxyPairs()) {
    vecPositions.push_back(pair.second->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin());
  }
  return vecPositions;
}

TEST(PhysicsWorld, SteppingIsDeterministicForTheSameInputs) {
  const std::vector<btVector3> first = simulateStacks(120);
  const std::vector<btVector3> second = simulateStacks(120);
  ASSERT_EQ(first.size(), second.size());
  for (size_t i = 0; i < first.size(); ++i) {
    // Exact comparison is intended. A tolerance would hide small differences in the order of
    // contacts or solves, which is what this test looks for.
    EXPECT_EQ(first[i].x(), second[i].x()) << i;
    EXPECT_EQ(first[i].y(), second[i].y()) << i;
    EXPECT_EQ(first[i].z(), second[i].z()) << i;
  }
  // The boxes did move: the top of the first stack has settled below its start height.
  EXPECT_LT(first[7].z(), 7.6f);
}

// The solver reads manifolds in list order and Bullet releases them by their stored index: after
// either path of the narrow phase the list must follow the pairs and every index must match.
TEST(PhysicsWorld, ManifoldListFollowsThePairsAfterSerialAndParallelNarrowPhases) {
  // The box count decides which path the dispatcher takes: 4 boxes stay on the serial one and 60
  // go to the parallel one. If that threshold moves, these counts must move too.
  struct Case {
    int iBoxes;
    bool bParallel;
  };
  for (const Case& c : {Case{4, false}, Case{60, true}}) {
    TestScene scene;
    scene.addGround();
    btCollisionShape* pBox = scene.box(0.5f, 0.5f, 0.5f);
    for (int i = 0; i < c.iBoxes; ++i) {
      scene.addBody(i + 1, pBox,
                    at(static_cast<float>(i % 10) * 1.5f, static_cast<float>(i / 10) * 1.5f,
                       0.5f + 0.3f * static_cast<float>(i % 3)),
                    1.0f);
    }
    // Boxes start up to 0.6 above their resting height of 0.5. 30 ticks make 0.75 s, and a fall of
    // 0.6 under gravity 10 takes about 0.35 s, so they have landed and hold manifolds.
    for (int t = 0; t < 30; ++t)
      scene.frame(1);
    ParallelDispatcher* pDispatcher = scene.physics().getDispatcher();
    EXPECT_EQ(pDispatcher->lastPassWasParallel(), c.bParallel) << c.iBoxes;
    ASSERT_GT(pDispatcher->getNumManifolds(), 1) << c.iBoxes;
    for (int i = 0; i < pDispatcher->getNumManifolds(); ++i) {
      EXPECT_EQ(pDispatcher->getManifoldByIndexInternal(i)->m_index1a, i) << c.iBoxes;
    }
    // Walking the pairs meets the manifolds in list order.
    btOverlappingPairCache* pPairs = scene.physics().getDynamicsWorld()->getPairCache();
    btManifoldArray manifolds;
    int iNext = 0;
    for (int p = 0; p < pPairs->getNumOverlappingPairs(); ++p) {
      btCollisionAlgorithm* pAlgorithm = pPairs->getOverlappingPairArray()[p].m_algorithm;
      // A pair without an algorithm has no manifolds to offer and does not advance the count.
      if (!pAlgorithm) continue;
      // getAllContactManifolds appends to the array, so without the reset the manifolds of earlier
      // pairs would be counted again.
      manifolds.resize(0);
      pAlgorithm->getAllContactManifolds(manifolds);
      for (int m = 0; m < manifolds.size(); ++m) {
        // The order against the pairs is compared for the parallel pass alone. For the serial pass
        // the test checks the stored indices above and the total below.
        if (c.bParallel) {
          EXPECT_EQ(manifolds[m]->m_index1a, iNext) << c.iBoxes;
        }
        ++iNext;
      }
    }
    EXPECT_EQ(iNext, pDispatcher->getNumManifolds()) << c.iBoxes;
  }
}

// A body has two raycast copies: one follows the last tick, the other the drawn position. At 4 m/s
// a tick of 0.025 s moves it 0.1, which makes the offsets below easy to work out.
TEST(Interpolation, FrameWithoutTicksPlacesOnlyTheDrawnObjects) {
  TestScene scene;
  auto pBox = scene.addBody(1, scene.box(0.5f, 0.5f, 0.5f), at(0, 0, 10), 1.0f);
  pBox->m_pDynamicsWorldRigidBody->setDamping(0, 0);
  pBox->m_pDynamicsWorldRigidBody->setLinearVelocity(btVector3(4, 0, 0));
  pBox->m_pDynamicsWorldRigidBody->setGravity(btVector3(0, 0, 0));
  scene.frame(1, 0.0125f);
  const float fTickX = pBox->m_pDynamicsWorldRigidBody->getWorldTransform().getOrigin().x();
  EXPECT_FLOAT_EQ(pBox->m_pTickRaycastCollisionObject->getWorldTransform().getOrigin().x(), fTickX);
  // Drawn 0.0125 s behind the last tick at 4 m/s.
  EXPECT_NEAR(pBox->m_pInterpolatedRaycastCollisionObject->getWorldTransform().getOrigin().x(),
              fTickX - 0.05f, 1e-5f);

  // Move the rigid body by hand: a frame without ticks leaves the tick copy alone.
  pBox->m_pDynamicsWorldRigidBody->getWorldTransform().setOrigin(btVector3(50, 0, 10));
  // The capped leftover lies 0.025 s past the tick, and 4 m/s over that time gives the expected
  // 0.1. Both copies ignore the hand-set 50, so the drawn place is worked out from the stored tick
  // state and not from the rigid body.
  scene.frame(0, 0.2f); // leftover above 0.05 counts as 0.05
  EXPECT_FLOAT_EQ(pBox->m_pTickRaycastCollisionObject->getWorldTransform().getOrigin().x(), fTickX);
  EXPECT_NEAR(pBox->m_pInterpolatedRaycastCollisionObject->getWorldTransform().getOrigin().x(), fTickX + 0.1f,
              1e-5f);
}

} // namespace

} // namespace physics_world_test
