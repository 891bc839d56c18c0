// The local player's first-person hands on the shipped models (loaded without a device): the
// built-in tool animations the local character's tool events play (alternating takes, the
// crowbar's raise running on into its idle, a repeat restarting the take), the parts they show,
// the hands placed in the view, and the bob and sway that move them.
#include "visualization/FirstPersonHands.h"

#include "Resources/ResourceManager.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "core/io/DirectoryManager.h"
#include "core/task/ThreadContext.h"
#include "renderer/RenderHandle.h"
#include "renderer/RenderStateManager.h"
#include "renderer/Renderable.h"
#include "visualization/SkinnedModel.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace first_person_hands_test {

namespace {

class FirstPersonHandsTest : public ::testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    DirectoryManager::addKey("$GAME_DATA", std::string(szData ? szData : "data") + "/Data");
    DirectoryManager::addKey("$CACHE_DATA", m_cache.path().string());
    m_hands.setDefaultModel();
    m_hands.m_bEnabled = true;
    m_hands.flushPendingRenderables();
    m_character.m_bOnGround = true;
  }
  // Frames of 1/60 s: the hands' update and placement.
  void run(float fSeconds) {
    for (int i = 0; i < int(std::lround(fSeconds * 60.0f)); ++i) {
      m_hands.flushPendingRenderables();
      m_hands.update(1.0f / 60.0f);
      m_hands.updateTransform(1.0f / 60.0f, m_character, Vec3(0.0f), Vec3(0.0f));
    }
  }
  bool enabled(int32_t iSlot) const {
    const AnimatedMesh::Part* pPart = m_hands.getMesh()->getPart(uint32_t(iSlot));
    return pPart && pPart->bEnabled;
  }
  // Whether the drawn model shows a part slot this frame.
  bool drawn(int32_t iSlot) const {
    const RenderHandle* pHandle = m_hands.getModel()->getHandle(uint32_t(iSlot));
    return pHandle && pHandle->getRenderable()->m_bVisible != 0;
  }
  // A bone of the hands in the view (metres; x right, y up, looking down -z).
  Vec3 inView(const char* szBone) const {
    const Mat4 bone =
        m_hands.getMesh()->getSkeleton()->getBoneAnimatedTransform(SkeletonResource::hashName(szBone));
    Transform placement = m_hands.getMesh()->getTransform();
    return Vec3(placement.getMatrix() * bone[3]);
  }

  ThreadContextScope m_context{ThreadContext::PreRend};
  DirectoryManager m_directories;
  TempDir m_cache;
  RenderStateManager m_render;
  ResourceManager m_resources{0};
  FirstPersonHands m_hands;
  Character m_character{7};
};

TEST_F(FirstPersonHandsTest, TheDefaultModelHoldsArmsHandsAndTheThreeToolsHiddenInTheFirstPersonScene) {
  const std::shared_ptr<AnimatedMesh>& pMesh = m_hands.getMesh();
  ASSERT_TRUE(pMesh && pMesh->getSkeleton());
  for (uint32_t uSlot = 0; uSlot < 6; ++uSlot)
    EXPECT_NE(pMesh->getPart(uSlot), nullptr) << "slot " << uSlot;
  EXPECT_EQ(m_hands.getNextFreeSlot(), 6);
  for (int32_t iSlot : {m_hands.getHammerSlot(), m_hands.getImpactDriverSlot(), m_hands.getCrowbarSlot()})
    EXPECT_FALSE(enabled(iSlot)) << "tool slot " << iSlot;
  EXPECT_EQ(m_hands.getModel()->getListedCount(), 6u);
  EXPECT_EQ(m_render.getRenderableList(FirstPersonHands::kScene)->getRenderables().size(), 6u)
      << "every part listed in the first-person scene";
  EXPECT_TRUE(m_render.getRenderableList(0)->getRenderables().empty()) << "none in the world's";
  run(0.5f);
  for (uint32_t uSlot = 0; uSlot < 6; ++uSlot)
    EXPECT_FALSE(drawn(int32_t(uSlot))) << "nothing plays: nothing drawn, slot " << uSlot;
  EXPECT_EQ(m_hands.getAnimation("smallhammer_use"), nullptr) << "a disabled tool lends no takes";
  // Each tool's takes come with its part.
  const std::pair<uint8_t, std::vector<const char*>> rows[] = {
      {1, {"smallhammer_use", "smallhammer_use2"}},
      {2, {"impactdriver_use", "impactdriver_use2"}},
      {3, {"crowbar_idlein", "crowbar_idle", "crowbar_idleout", "crowbar_use", "crowbar_use2"}}};
  for (const auto& [uKind, vecNames] : rows) {
    m_hands.playToolEvent(uKind);
    run(1.0f / 60.0f);
    for (const char* szName : vecNames)
      EXPECT_NE(m_hands.getAnimation(szName), nullptr) << szName;
  }
  EXPECT_EQ(m_hands.getAnimation("no_such_take"), nullptr);
}

// The look's first-person parts carry its skin index (the renderer shades their skin by it); the
// tools after them do not need it.
TEST_F(FirstPersonHandsTest, TheLooksPartsCarryItsSkinIndex) {
  const std::vector<std::string> vecLook = {
      "$GAME_DATA/Character/Char_Male/Animations/char_male_fp.rend",
      "$GAME_DATA/Character/Char_Classic/Char_classic_shared/char_classic_shared_fp_arms.rend",
      "$GAME_DATA/Character/Char_Classic/Char_classic_male/char_classic_male_hands.rend"};
  for (const uint32_t uSkin : {2u, 0u, 0xFFFFFFFFu}) {
    m_hands.setCustomization(vecLook, uSkin);
    const std::shared_ptr<AnimatedMesh>& pMesh = m_hands.getMesh();
    ASSERT_TRUE(pMesh);
    for (uint32_t uSlot = 0; uSlot < vecLook.size(); ++uSlot) {
      const AnimatedMesh::Part* pPart = pMesh->getPart(uSlot);
      ASSERT_NE(pPart, nullptr) << "slot " << uSlot;
      EXPECT_EQ(pPart->arrParameters[0], int32_t(std::min<uint32_t>(uSkin, uint32_t(INT32_MAX))))
          << "skin " << uSkin << ", slot " << uSlot;
    }
  }
}

// Each event plays its tool's take on its own part; two takes of a use alternate.
TEST_F(FirstPersonHandsTest, ToolEventsPlayTheirToolsTakesAlternatingAndPutTheToolAwayAfter) {
  struct Row {
    uint8_t uKind;
    int32_t iSlot;
    const char* szFirst;
    const char* szSecond;
  };
  const Row rows[] = {{1, m_hands.getHammerSlot(), "smallhammer_use", "smallhammer_use2"},
                      {2, m_hands.getImpactDriverSlot(), "impactdriver_use", "impactdriver_use2"},
                      {6, m_hands.getCrowbarSlot(), "crowbar_use", "crowbar_use2"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.szFirst);
    for (const char* szTake : {row.szFirst, row.szSecond, row.szFirst}) {
      m_hands.playToolEvent(row.uKind);
      EXPECT_EQ(m_hands.getPlayingAnimation(), szTake);
      EXPECT_EQ(m_hands.getPlayingSlot(), row.iSlot);
      run(0.1f);
      EXPECT_TRUE(drawn(0) && drawn(1) && drawn(row.iSlot)) << "arms and tool drawn during " << szTake;
      for (int32_t iOther :
           {m_hands.getHammerSlot(), m_hands.getImpactDriverSlot(), m_hands.getCrowbarSlot()})
        if (iOther != row.iSlot) {
          EXPECT_FALSE(drawn(iOther)) << "only the tool in use";
        }
      run(m_hands.getAnimation(szTake)->getDuration());
      EXPECT_TRUE(m_hands.getPlayingAnimation().empty()) << szTake << " is over";
      EXPECT_EQ(m_hands.getPlayingSlot(), 0);
      EXPECT_FALSE(enabled(row.iSlot));
      EXPECT_FALSE(drawn(0) || drawn(row.iSlot)) << "nothing drawn after " << szTake;
    }
  }
  m_hands.playToolEvent(7);
  m_hands.playToolEvent(0);
  EXPECT_TRUE(m_hands.getPlayingAnimation().empty()) << "a jump and an unknown kind play nothing";
}

TEST_F(FirstPersonHandsTest, TheCrowbarsRaiseRunsIntoItsIdleWhichEndsByItselfAndARepeatRestartsTheTake) {
  m_hands.playToolEvent(3);
  run(0.2f);
  EXPECT_EQ(m_hands.getPlayingAnimation(), "crowbar_idlein");
  run(0.15f);
  ASSERT_EQ(m_hands.getPlayingAnimation(), "crowbar_idle") << "the raise runs into the idle";
  EXPECT_TRUE(drawn(m_hands.getCrowbarSlot()));
  const SkeletonAnimation* pIdle = m_hands.getAnimation("crowbar_idle");
  ASSERT_TRUE(pIdle && pIdle->bLooping) << "a looping take";
  run(pIdle->getDuration() - 0.1f);
  EXPECT_EQ(m_hands.getPlayingAnimation(), "crowbar_idle") << "held until its own end";
  run(0.2f);
  EXPECT_TRUE(m_hands.getPlayingAnimation().empty()) << "then over, though it loops";
  EXPECT_FALSE(drawn(m_hands.getCrowbarSlot()));

  // A repeat on the tool already playing starts the take again at 0 without touching the parts.
  m_hands.playToolEvent(1);
  run(0.2f);
  const SkeletonAnimation* pUse = m_hands.getAnimation("smallhammer_use");
  ASSERT_NEAR(pUse->fTime, 0.2f, 0.02f);
  m_hands.playToolEvent(1);
  EXPECT_EQ(m_hands.getPlayingAnimation(), "smallhammer_use2");
  EXPECT_FALSE(pUse->bActive);
  EXPECT_EQ(pUse->fWeight, 0.0f);
  const SkeletonAnimation* pSecond = m_hands.getAnimation("smallhammer_use2");
  EXPECT_TRUE(pSecond->bActive);
  EXPECT_EQ(pSecond->fTime, 0.0f);
  EXPECT_FALSE(m_hands.areBonesDirty()) << "no rebuild: the parts stay as they were";
  run(pSecond->getDuration() - 0.05f);
  EXPECT_EQ(m_hands.getPlayingAnimation(), "smallhammer_use2") << "timed from the restart";
}

// The hands stand at the bottom right of the view, ahead of the eye, the hammer raised by its swing;
// out of first person nothing is drawn even while a take plays.
TEST_F(FirstPersonHandsTest, TheHandsArePlacedInTheViewAndTheSwingRaisesTheHammer) {
  // The start of the swing is the hands' rest pose.
  m_hands.playToolEvent(1);
  run(1.0f / 60.0f);
  const Vec3 rest = inView("jnt_right_hand");
  EXPECT_GT(rest.x, 0.05f) << "right of the view's middle";
  EXPECT_LT(rest.y, -0.05f) << "below the eye";
  EXPECT_LT(rest.z, -0.2f) << "ahead of it";
  // Inside the first-person projection (46 degrees high, a 16:9 view).
  const float fHalfHeight = -rest.z * std::tan(glm::radians(23.0f));
  EXPECT_LT(std::abs(rest.y), fHalfHeight);
  EXPECT_LT(std::abs(rest.x), fHalfHeight * 16.0f / 9.0f);
  EXPECT_GT(inView("jnt_left_hand").x, -fHalfHeight * 16.0f / 9.0f);
  EXPECT_LT(inView("jnt_left_hand").x, 0.0f) << "the left hand on the left";

  float fHighest = rest.y;
  for (int i = 0; i < 15; ++i) {
    run(1.0f / 60.0f);
    fHighest = std::max(fHighest, inView("jnt_right_hand").y);
  }
  EXPECT_GT(fHighest, rest.y + 0.03f) << "the swing lifts the hand";

  m_hands.m_bEnabled = false;
  m_hands.playToolEvent(2);
  run(0.1f);
  EXPECT_EQ(m_hands.getPlayingAnimation(), "impactdriver_use");
  EXPECT_FALSE(drawn(0) || drawn(m_hands.getImpactDriverSlot())) << "third person: nothing drawn";
}

// The walking bob follows the character's speed, a long frame moving it as a twentieth of a second
// does; the look sway stays within its limit and dies away.
TEST_F(FirstPersonHandsTest, TheBobFollowsTheWalkAndTheSwayIsLimitedAndDecays) {
  m_character.m_input.uFlags = 0x04;
  FirstPersonHands other;
  m_hands.updateTransform(1.0f, m_character, Vec3(0.0f), Vec3(0.0f));
  other.updateTransform(0.05f, m_character, Vec3(0.0f), Vec3(0.0f));
  EXPECT_FLOAT_EQ(m_hands.getBobPhase(), other.getBobPhase()) << "a 1 s frame bobs as a 0.05 s one";
  EXPECT_FLOAT_EQ(m_hands.getBobSpeed(), other.getBobSpeed());
  EXPECT_GT(m_hands.getBobPhase(), 0.0f);

  FirstPersonHands hands;
  m_character.m_input.uFlags = 0;
  hands.updateTransform(1.0f / 60.0f, m_character, Vec3(100.0f, 0.0f, 0.0f), Vec3(0.0f));
  EXPECT_NEAR(glm::length(hands.getSway()), 6.0f, 1e-4f) << "limited to 6";
  for (int i = 0; i < 120; ++i)
    hands.updateTransform(1.0f / 60.0f, m_character, Vec3(0.0f), Vec3(0.0f));
  EXPECT_LT(glm::length(hands.getSway()), 1e-3f) << "gone after 2 s";
  hands.updateTransform(1.0f / 60.0f, m_character, Vec3(NAN, 0.0f, 0.0f), Vec3(INFINITY, 0.0f, 0.0f));
  EXPECT_TRUE(std::isfinite(hands.getViewPosition().x)) << "no non-finite input moves the hands";
}

} // namespace

// At rest the hands stand 1.125 below the eye and 0.3 ahead, at a quarter of their size turned half
// a turn about the view's up axis; the first-person camera eases in and out at 8 a second.
TEST_F(FirstPersonHandsTest, AtRestTheHandsStandWhereTheViewExpectsThemAndTheCameraEases) {
  run(0.1f);
  EXPECT_EQ(m_hands.getViewPosition(), Vec3(0.0f, -1.125f, -0.3f));
  const Transform& placement = m_hands.getMesh()->getTransform();
  EXPECT_EQ(placement.getScale(), Vec3(0.25f));
  const Vec3 forward = placement.getRotation() * Vec3(0.0f, 0.0f, 1.0f);
  EXPECT_NEAR(forward.z, -1.0f, 1e-6f) << "the model's front looks down the view";
  m_hands.m_bCameraRequested = true;
  run(0.1f);
  EXPECT_NEAR(m_hands.getCameraBlend(), 1.0f - std::pow(1.0f - 8.0f / 60.0f, 6.0f), 1e-5f);
  m_hands.setTool(FirstPersonHands::ToolRef{Uuid::fromString("c60b9627-fc2b-4319-97c5-05921cb976c6"), 3});
  EXPECT_FALSE(m_hands.m_bCameraRequested) << "a new tool asks for its camera again";
  const float fBlend = m_hands.getCameraBlend();
  run(1.0f / 60.0f);
  EXPECT_NEAR(m_hands.getCameraBlend(), fBlend * (1.0f - 8.0f / 60.0f), 1e-6f);
}

} // namespace first_person_hands_test
