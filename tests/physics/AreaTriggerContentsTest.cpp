// What an area trigger reports after the world's physics steps: one enter, stays while the object
// is inside, one exit; water triggers never report each other.
#include "support/PhysicsTestWorld.h"

#include "body/AreaTrigger.h"
#include "body/AreaTriggerManager.h"
#include "body/BodyHooks.h"

#include <BulletCollision/CollisionDispatch/btGhostObject.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace area_trigger_contents_test {

namespace {

struct Call {
  uint32_t uTrigger;
  AreaTriggerEvent eEvent;
  std::string sMethod;
  std::vector<AreaTriggerContent> vecObjects;
};
std::vector<Call> s_vecCalls;

void record(const AreaTrigger& trigger, AreaTriggerEvent eEvent, const AreaTriggerBinding& binding,
            const std::vector<AreaTriggerContent>& vecObjects) {
  s_vecCalls.push_back({trigger.getId(), eEvent, binding.sMethod, vecObjects});
}

class TriggerFixture : public ::testing::Test {
protected:
  TriggerFixture() {
    s_vecCalls.clear();
    m_triggers.addWorld(1);
    m_triggers.setCallbackSink(&record);
    m_scene.physics().m_postTickCallback = [this](int32_t) {
      m_triggers.detectContents(1, *m_scene.physics().getDynamicsWorld());
    };
  }
  ~TriggerFixture() override {
    for (AreaTrigger* p : m_triggers.getTriggers(1))
      m_scene.physics().removeAreaTrigger(p);
  }
  AreaTrigger* box(const Vec3& position, bool bWater, int32_t iFilter = 0x060F) {
    AreaTrigger* p = m_triggers.createBox(1, Vec3(2, 2, 2), position, Quat(1, 0, 0, 0), iFilter, -1, bWater);
    p->m_vecEnterBindings.push_back({1, "onEnter"});
    p->m_vecStayBindings.push_back({1, "onStay"});
    p->m_vecExitBindings.push_back({1, "onExit"});
    m_scene.physics().addAreaTrigger(p);
    return p;
  }
  void tick() {
    s_vecCalls.clear();
    m_scene.frame();
    m_triggers.dispatchCallbacks();
  }
  AreaTriggerManager m_triggers;
  TestScene m_scene;
};

TEST_F(TriggerFixture, AnObjectInsideEntersOnceStaysThenExitsOnce) {
  AreaTrigger* pTrigger = box(Vec3(0, 0, 5), false);
  auto pBody = m_scene.addBody(7, m_scene.box(0.2f, 0.2f, 0.2f), at(0, 0, 5), 0.0f, 0); // held in place
  tick();
  ASSERT_EQ(s_vecCalls.size(), 1u);
  EXPECT_EQ(s_vecCalls[0].sMethod, "onEnter");
  EXPECT_EQ(s_vecCalls[0].vecObjects, (std::vector<AreaTriggerContent>{{4, 7}}));
  for (int i = 0; i < 3; ++i) {
    tick();
    ASSERT_EQ(s_vecCalls.size(), 1u);
    EXPECT_EQ(s_vecCalls[0].sMethod, "onStay");
  }
  EXPECT_EQ(pTrigger->getContents().size(), 1u);
  pBody->m_pDynamicsWorldRigidBody->setWorldTransform(at(10, 0, 5));
  tick();
  ASSERT_EQ(s_vecCalls.size(), 1u);
  EXPECT_EQ(s_vecCalls[0].sMethod, "onExit");
  EXPECT_EQ(s_vecCalls[0].vecObjects, (std::vector<AreaTriggerContent>{{4, 7}}));
  tick();
  EXPECT_TRUE(s_vecCalls.empty());
  EXPECT_TRUE(pTrigger->getContents().empty());
}

TEST_F(TriggerFixture, WaterTriggersNeverReportEachOtherButAPlainTriggerSeesWater) {
  AreaTrigger* pWaterA = box(Vec3(0, 0, 5), true, 0x060F);
  AreaTrigger* pWaterB = box(Vec3(0.5f, 0, 5), true, 0x060F);
  AreaTrigger* pPlain = box(Vec3(-0.5f, 0, 5), false, 0x060F);
  EXPECT_TRUE(pWaterA->getProxy()->isWater());
  EXPECT_EQ(pWaterA->getProxy()->getCollisionGroup(), 0x18);
  tick();
  for (const AreaTriggerContent& c : pWaterA->getContents())
    EXPECT_NE(c.second, int32_t(pWaterB->getId()));
  const bool bPlainSeesWater = pPlain->getContents().count({11, int32_t(pWaterA->getId())}) == 1;
  EXPECT_TRUE(bPlainSeesWater);
}

TEST_F(TriggerFixture, TheFilterSelectsWhatIsReported) {
  AreaTrigger* pOnlyCharacters = box(Vec3(0, 0, 5), false, 4);
  m_scene.addBody(8, m_scene.box(0.2f, 0.2f, 0.2f), at(0, 0, 5), 0.0f, 0);
  tick();
  EXPECT_TRUE(s_vecCalls.empty());
  EXPECT_TRUE(pOnlyCharacters->getContents().empty());
}

} // namespace

namespace {

std::shared_ptr<BodyPhysicsProxy> s_pWet;

TEST_F(TriggerFixture, ABodyInTwoWaterVolumesIsPushedByTheFirstOnlyInAPass) {
  BodyHooks saved = getBodyHooks();
  BodyHooks hooks = saved;
  hooks.fnWaterShapes = [](int32_t iBodyId, std::vector<WaterShape>& vecOut,
                           const BodyPhysicsProxy*& pProxy) {
    if (iBodyId != 9 || !s_pWet) return false;
    WaterShape shape;
    shape.iBuoyancy = 2;
    vecOut = {shape, shape};
    pProxy = s_pWet.get();
    return true;
  };
  setBodyHooks(hooks);
  AreaTrigger* pFirst = box(Vec3(0, 0, 5), true);
  AreaTrigger* pSecond = box(Vec3(0.2f, 0, 5), true);
  s_pWet = m_scene.addBody(9, m_scene.box(0.125f, 0.125f, 0.125f), at(0, 0, 5), 0.0f, 0);
  tick();
  ASSERT_EQ(pFirst->getContents().count({4, 9}), 1u);
  ASSERT_EQ(pSecond->getContents().count({4, 9}), 1u);
  std::vector<int32_t> vecPushed;
  m_triggers.applyWaterForces(1, [&](int32_t iBodyId, const WaterForce& force, const btTransform&) {
    vecPushed.push_back(iBodyId);
    EXPECT_GT(force.force.z(), 0.0f); // under water: buoyancy
  });
  EXPECT_EQ(vecPushed, (std::vector<int32_t>{9, 9})); // its two shapes, once
  s_pWet.reset();
  setBodyHooks(saved);
}

// The manager's own task: one water pass per physics tick of the frame, in the trigger context,
// and in a frame of two ticks it hands over after the first pass and waits for the step event.
TEST_F(TriggerFixture, TheWaterTaskPushesOncePerTickAndWaitsBetweenTheTwo) {
  BodyHooks saved = getBodyHooks();
  BodyHooks hooks = saved;
  hooks.fnWaterShapes = [](int32_t iBodyId, std::vector<WaterShape>& vecOut,
                           const BodyPhysicsProxy*& pProxy) {
    if (iBodyId != 9 || !s_pWet) return false;
    WaterShape shape;
    shape.iBuoyancy = 2;
    vecOut = {shape};
    pProxy = s_pWet.get();
    return true;
  };
  setBodyHooks(hooks);
  box(Vec3(0, 0, 5), true);
  s_pWet = m_scene.addBody(9, m_scene.box(0.125f, 0.125f, 0.125f), at(0, 0, 5), 0.0f, 0);
  tick();
  std::atomic<int> iPushes{0};
  std::atomic<bool> bOtherContext{false};
  m_triggers.setWorldImpulseSink(1, [&](int32_t, const WaterForce&, const btTransform&) {
    if (tls_threadContext != ThreadContext::Trigger) bOtherContext = true;
    ++iPushes;
  });
  concurrency::Event step;
  m_triggers.setStepEvent(&step);

  // One tick: one pass, no hand-over.
  g_uTickCount = 1;
  m_triggers.run(0.025f);
  EXPECT_EQ(iPushes.load(), 1);

  // Two ticks: the first pass, then the task waits for the step event.
  iPushes = 0;
  g_uTickCount = 2;
  std::thread task([&] { m_triggers.run(0.025f); });
  ASSERT_EQ(m_triggers.getTaskEvent().wait(2000), 0u);
  EXPECT_EQ(iPushes.load(), 1); // the second pass has not run
  step.set();
  task.join();
  EXPECT_EQ(iPushes.load(), 2);
  EXPECT_FALSE(bOtherContext.load());
  EXPECT_NE(m_triggers.getTaskEvent().wait(0), 0u); // reset again for the next frame

  // A step event that never comes (the first tick's physics ran late): the second pass goes on
  // after the wait, and the event stays set, so that a game that only now waits for the first
  // pass does not wait for ever; the frame's sync takes it back.
  iPushes = 0;
  concurrency::Event never;
  m_triggers.setStepEvent(&never);
  m_triggers.run(0.025f);
  EXPECT_EQ(iPushes.load(), 2);
  EXPECT_EQ(m_triggers.getTaskEvent().wait(0), 0u);
  m_triggers.resetTaskEvent();
  EXPECT_NE(m_triggers.getTaskEvent().wait(0), 0u);

  m_triggers.setStepEvent(nullptr);
  g_uTickCount = 1;
  s_pWet.reset();
  setBodyHooks(saved);
}

// A placement or size that is not finite never reaches the physics: the trigger stays put.
TEST_F(TriggerFixture, ANewPlacementThatIsNotFiniteIsRefused) {
  AreaTrigger* pTrigger = box(Vec3(0, 0, 5), false);
  const float fNaN = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* szName;
    Vec3 position;
    Quat rotation;
    Vec3 size;
    bool bMoves;
  };
  const Case arrCases[] = {
      {"moved", Vec3(3, 0, 5), Quat(1, 0, 0, 0), Vec3(1, 1, 1), true},
      {"position not a number", Vec3(fNaN, 0, 5), Quat(1, 0, 0, 0), Vec3(1, 1, 1), false},
      {"rotation infinite", Vec3(6, 0, 5), Quat(INFINITY, 0, 0, 0), Vec3(1, 1, 1), false},
      {"size not a number", Vec3(6, 0, 5), Quat(1, 0, 0, 0), Vec3(1, fNaN, 1), false},
  };
  for (const Case& c : arrCases) {
    const btVector3 before = pTrigger->getGhostObject()->getWorldTransform().getOrigin();
    pTrigger->m_position = c.position;
    pTrigger->m_rotation = c.rotation;
    pTrigger->setSize(c.size);
    pTrigger->updateTransform();
    const btVector3 after = pTrigger->getGhostObject()->getWorldTransform().getOrigin();
    EXPECT_EQ(after == before, !c.bMoves) << c.szName;
    EXPECT_TRUE(std::isfinite(float(after.x()))) << c.szName;
    EXPECT_FALSE(pTrigger->m_bTransformChanged) << c.szName;
  }
}

} // namespace

} // namespace area_trigger_contents_test
