#include "support/PhysicsTestWorld.h"

#include "physics/RagdollManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace tick_handover_test {

namespace {

// Several worlds step on their own threads beside a logic thread, as the play state runs them:
// in a frame of two ticks each physics task waits after its first tick until the logic task has
// flushed the requests of its first tick.
TEST(TickHandover, SecondTickOfEveryWorldSeesTheFirstLogicTicksRequests) {
  constexpr int kWorlds = 3;
  std::vector<std::unique_ptr<TestScene>> vecScenes;
  std::vector<std::shared_ptr<BodyPhysicsProxy>> vecBoxes;
  std::atomic<bool> bFlushed{false};
  std::atomic<int> iOrderFaults{0};
  std::vector<std::vector<float>> vecSeen(kWorlds);
  for (int w = 0; w < kWorlds; ++w) {
    vecScenes.push_back(std::make_unique<TestScene>(static_cast<uint16_t>(w + 1)));
    auto pBox = vecScenes.back()->addBody(5, vecScenes.back()->box(0.5f, 0.5f, 0.5f), at(0, 0, 10), 1.0f);
    pBox->m_pDynamicsWorldRigidBody->setDamping(0, 0);
    vecBoxes.push_back(pBox);
    vecScenes.back()->physics().m_preTickCallback = [&, w, pBox](int32_t iSubStep) {
      if (iSubStep == 1 && !bFlushed.load()) ++iOrderFaults;
      vecSeen[static_cast<size_t>(w)].push_back(pBox->m_pDynamicsWorldRigidBody->getLinearVelocity().x());
    };
  }
  RagdollManager ragdolls;

  g_logicSyncEvent.reset();
  setFrame(2);
  std::vector<std::thread> vecTasks;
  for (auto& pScene : vecScenes)
    vecTasks.emplace_back([&physics = pScene->physics()] { physics.run(0.05f); });
  vecTasks.emplace_back([&] { ragdolls.run(0.05f); });
  std::thread logic([&] {
    ThreadContextScope context(ThreadContext::Logic);
    // Logic tick 0 queues one impulse per world while the physics steps its tick 0.
    for (int w = 0; w < kWorlds; ++w) {
      PhysicsRequest request;
      request.iTargetBodyId = 5;
      request.vector = btVector3(static_cast<float>(w + 1), 0, 0);
      vecScenes[static_cast<size_t>(w)]->physics().queueImpulse(request);
    }
    std::vector<concurrency::Event*> vecEvents;
    for (auto& pScene : vecScenes)
      vecEvents.push_back(&pScene->physics().getTickEvent());
    vecEvents.push_back(&ragdolls.getTickEvent());
    concurrency::Event::waitForMultiple(vecEvents, true);
    {
      ThreadContextScope sync(ThreadContext::LogicSync);
      for (auto& pScene : vecScenes)
        pScene->physics().flushRequestQueue();
    }
    bFlushed = true;
    g_logicSyncEvent.set();
  });
  logic.join();
  for (auto& task : vecTasks)
    task.join();
  g_logicSyncEvent.reset();
  for (auto& pScene : vecScenes) {
    pScene->physics().flushRequestQueue();
    pScene->physics().updateInterpolatedWorld();
  }

  EXPECT_EQ(iOrderFaults.load(), 0);
  for (int w = 0; w < kWorlds; ++w) {
    ASSERT_EQ(vecSeen[static_cast<size_t>(w)].size(), 2u);
    EXPECT_FLOAT_EQ(vecSeen[static_cast<size_t>(w)][0], 0.0f) << "tick 0 runs before the logic queued";
    EXPECT_FLOAT_EQ(vecSeen[static_cast<size_t>(w)][1], static_cast<float>(w + 1))
        << "tick 1 applies logic tick 0";
    EXPECT_FALSE(vecScenes[static_cast<size_t>(w)]->physics().getTickEvent().isSet());
  }
}

TEST(TickHandover, OneTickFrameNeverWaits) {
  TestScene scene;
  g_logicSyncEvent.reset();
  setFrame(1);
  scene.physics().run(0.025f); // would block forever if it waited for the logic
  EXPECT_FALSE(scene.physics().getTickEvent().isSet());
}

} // namespace

} // namespace tick_handover_test
