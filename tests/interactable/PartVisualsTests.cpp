// The frame's visuals push: what a part shows reaches its visuals instance in the creation
// rendering once it changed, and only then.
#include "PartFixture.h"

#include "Resources/Skeleton.h"
#include "renderer/CreationRendering.h"
#include "support/TestSkeletons.h"

namespace part_visuals_tests {

using namespace parttest;

namespace {

// Both helpers work off the creation manager: a controller's state there names its world and its
// instance, and the frame's push fills that instance. The frame runs no logic ticks here, so what
// is shown comes from setup, settings and pushes alone.
class PartVisualsTest : public PartTest {
protected:
  // The part's visuals as its instance last got them; null before any push.
  const CreationRendering::PartVisuals* shown(const ControllerBase& controller) {
    const CreationManager::ControllerState* pState = m_creations.findControllerState(controller.getId());
    // Two ways to have nothing to look at: no state is kept for the id, or the state has no
    // instance yet.
    if (!pState || pState->uRenderId == CreationRendering::kNone) return nullptr;
    return m_creations.getWorldRendering(pState->uWorldId)->findPartVisuals(pState->uRenderId);
  }
  void push() {
    // The list is handed over anew on each push, so controllers made since the last one take part.
    m_frame.setControllers({m_vecOrder.begin(), m_vecOrder.end()});
    m_frame.pushVisuals(0.016f);
  }
};

TEST_F(PartVisualsTest, APartShowsWhatChangedOnceItHasAnInstance) {
  auto pGate = make<LogicController>(1);
  host(*pGate);
  pGate->setChanged();
  m_creations.tick(1);                      // the creation manager makes the gate's visuals instance
  auto pWaiting = make<LogicController>(2); // hosted after that tick: not yet drawn
  host(*pWaiting);
  ASSERT_EQ(shown(*pGate), nullptr);

  push();
  const CreationRendering::PartVisuals* pShown = shown(*pGate);
  ASSERT_NE(pShown, nullptr);
  EXPECT_EQ(pShown->uPushCount, 1u);
  EXPECT_TRUE(pShown->bHasUvFrame);
  EXPECT_EQ(pShown->uUvFrame, 0u); // and, off
  EXPECT_EQ(pShown->vecPoseWeights, std::vector<float>{0.0f});
  EXPECT_FLOAT_EQ(pShown->fGlow, 1.0f);
  EXPECT_FALSE(pGate->m_bVisualsChanged);
  EXPECT_TRUE(pWaiting->m_bVisualsChanged) << "kept for when it is drawn";

  push(); // nothing changed: nothing pushed
  EXPECT_EQ(shown(*pGate)->uPushCount, 1u);

  pGate->setPendingMode(4);
  // The pending mode takes effect once the settings are read back. That marks the visuals changed
  // again, so the count goes from 1 to 2. With the gate off the frame equals the mode: 0 before, 4
  // now.
  ASSERT_TRUE(sendSettings(*pGate));
  push();
  EXPECT_EQ(shown(*pGate)->uPushCount, 2u);
  EXPECT_EQ(shown(*pGate)->uUvFrame, 4u) << "nor, off";
}

// A switch that is off has a single weight of 0, as the gate has, but no uv frame.
TEST_F(PartVisualsTest, PoseWeightsArePushedByIndex) {
  auto pSwitch = make<LeverController>(3);
  host(*pSwitch);
  pSwitch->setChanged();
  m_creations.tick(1);
  push();
  ASSERT_NE(shown(*pSwitch), nullptr);
  EXPECT_EQ(shown(*pSwitch)->vecPoseWeights, std::vector<float>{0.0f});
  EXPECT_FALSE(shown(*pSwitch)->bHasUvFrame);
}

TEST_F(PartVisualsTest, AnAnimatedPartIsPosedFromItsAnimationsProgress) {
  TestSkeleton test;
  auto pPart = make<ScriptController>(4);
  pPart->addAnimation("open");
  host(*pPart);
  pPart->setChanged();
  m_creations.tick(1);
  const CreationManager::ControllerState* pState = m_creations.findControllerState(pPart->getId());
  ASSERT_NE(pState, nullptr);
  CreationRendering::WorldInstance& rendering = *m_creations.getWorldRendering(pState->uWorldId);
  rendering.setAnimationSource([&test](const Uuid&) {
    return CreationRendering::PartAnimationSource{&test.resource, &test.collection};
  });
  auto lidHeight = [&] {
    const Skeleton* pSkeleton = rendering.getSkeleton(pState->uRenderId);
    // Column 3 holds the bone's translation. Without a skeleton the height is -1, which no row
    // expects, so a missing one fails the row.
    return pSkeleton ? pSkeleton->getBoneAnimatedTransform(SkeletonResource::hashName("j_lid"))[3].z : -1.0f;
  };
  struct Row {
    const char* szWhat;
    float fProgress;
    bool bEnabled;
    float fLidHeight; // the lid rests 4 units up; "open" lifts it 4 more
  } const rows[] = {
      {"not yet enabled", 0.5f, false, 4.0f},
      {"enabled halfway", 0.5f, true, 6.0f},
      {"all the way", 1.0f, true, 8.0f},
      {"stopped where it was", 0.25f, false, 4.0f},
  };
  // The rows run in order on one part. Enabled, the height is 4 + 4 * progress, so 0.5 gives 6.
  // Disabled, the progress has no effect: the last row expects 4, not the 5 that 0.25 would give.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szWhat);
    pPart->setAnimationProgress("open", row.fProgress);
    pPart->setAnimationEnabled("open", row.bEnabled);
    push();
    EXPECT_FLOAT_EQ(lidHeight(), row.fLidHeight);
  }
}

} // namespace

} // namespace part_visuals_tests
