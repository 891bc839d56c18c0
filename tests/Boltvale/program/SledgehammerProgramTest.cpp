// The sledgehammer through the real window, seen from the third-person view: key 0 takes it, the
// host puts it in the character's hands and the client tool equips it (its pick-up runs into its
// idle) and the character's mesh shows the hammer's models; key 1 puts it away and they go. Key 0
// again and a click swing it: the third-person machine plays the swing. Seen from the first-person
// view, the hammer's head is drawn above the right fist, where the hands' pose puts it.
#include "Boltvale/player/SledgehammerTool.h"
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "renderer/FrameSettings.h"
#include "visualization/CharacterGraphics.h"
#include "visualization/FirstPersonHands.h"

#include <array>
#include <string>

namespace sledgehammer_program_test {

namespace {

using namespace building_driver;

Rigwork& game() { return *g_rigwork; }

std::shared_ptr<SledgehammerTool> heldHammer(const MyPlayer& player) {
  auto pHammer = std::dynamic_pointer_cast<SledgehammerTool>(player.getEquippedTool());
  return pHammer && pHammer->getSwingDuration(0) > 0.0f ? pHammer : nullptr;
}

// The parts of the own character's mesh that are drawn: enabled, shown and loaded.
int shownParts(MyPlayer& player) {
  const std::shared_ptr<CharacterGraphics> pGraphics = player.getOwnGraphics();
  if (!pGraphics || !pGraphics->getMesh()) return -1;
  int iCount = 0;
  for (const auto& [uSlot, part] : pGraphics->getMesh()->getParts())
    iCount += part.bEnabled && part.bVisible && part.source.pRenderable != nullptr;
  return iCount;
}

// How far the right hand is ahead of its shoulder in the own character's model (its front is +z).
float handAhead(MyPlayer& player) {
  const std::shared_ptr<CharacterGraphics> pGraphics = player.getOwnGraphics();
  const Skeleton* pSkeleton =
      pGraphics && pGraphics->getMesh() ? pGraphics->getMesh()->getSkeleton() : nullptr;
  if (!pSkeleton) return -1.0f;
  const Mat4 hand = pSkeleton->getBoneAnimatedTransform(SkeletonResource::hashName("jnt_right_hand"));
  const Mat4 shoulder = pSkeleton->getBoneAnimatedTransform(SkeletonResource::hashName("jnt_right_arm"));
  return hand[3].z - shoulder[3].z;
}

TEST_F(BuildingProgram, TheSledgehammerIsTakenIntoTheHandsWithItsModelsAndSwingsInThirdPerson) {
  int iSettle = 0, iHeldParts = -1, iAwayParts = -1;
  float fHandAhead = 0.0f;
  const std::vector<Step> vecSteps = {
      {"C zooms out to the third-person view",
       [](MyPlayer&) {
         key(SDL_SCANCODE_C, SDLK_c, true);
         key(SDL_SCANCODE_C, SDLK_c, false);
       },
       [](MyPlayer& player) { return !player.isFirstPerson(); }},
      {"key 0 takes the hammer into the hands and its pick-up runs into its idle",
       [](MyPlayer&) {
         key(SDL_SCANCODE_0, SDLK_0, true);
         key(SDL_SCANCODE_0, SDLK_0, false);
       },
       [](MyPlayer& player) {
         const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
         return pHammer && pHammer->isActive() && pHammer->getTpMachine().m_sCurrent == "idle" &&
                pHammer->getTpMachine().m_mapStates["equip"].fDuration > 0.0f;
       }},
      {"the character's mesh shows the hammer's models", [&](MyPlayer&) { iSettle = 0; },
       [&](MyPlayer& player) {
         // A moment for the camera to come to rest behind the character.
         if (++iSettle < 40) return false;
         iHeldParts = shownParts(player);
         fHandAhead = handAhead(player);
         frame_readback::keepShot(frame_readback::readFrame(game()), "sledgehammer-held");
         return iHeldParts > 0;
       }},
      {"key 1 puts the hammer away and its models go",
       [&](MyPlayer&) {
         iSettle = 0;
         key(SDL_SCANCODE_1, SDLK_1, true);
         key(SDL_SCANCODE_1, SDLK_1, false);
       },
       [&](MyPlayer& player) {
         if (player.getEquippedTool() != nullptr || ++iSettle < 40) return false;
         iAwayParts = shownParts(player);
         return iAwayParts >= 0 && iAwayParts < iHeldParts;
       }},
      {"key 0 again and a click: the character swings it",
       [](MyPlayer&) {
         key(SDL_SCANCODE_0, SDLK_0, true);
         key(SDL_SCANCODE_0, SDLK_0, false);
       },
       [](MyPlayer& player) {
         const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
         if (!pHammer || pHammer->getTpMachine().m_sCurrent != "idle") return false;
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
         return true;
       }},
      {"the third-person machine plays the swing", [](MyPlayer&) {},
       [](MyPlayer& player) {
         const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
         return pHammer && pHammer->getTpMachine().m_sCurrent.rfind("sledgehammer_attack", 0) == 0;
       },
       "sledgehammer-swing"},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  EXPECT_EQ(sFailed, "") << "parts shown: " << iHeldParts << " held, " << iAwayParts << " away\n"
                         << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
  // The idle holds the hammer forward: the hand ahead of the body, not swung back behind it.
  EXPECT_GT(fHandAhead, 0.2f) << "the right hand in the hammer's idle";
}

// The flat world's ground is green, its sky blue: neither is the hands nor what they hold.
bool isBackground(const std::array<int, 3>& p) {
  const int r = p[0], g = p[1], b = p[2];
  return (b > r + 20 && b > g) || (g > r + 6 && g > b + 6);
}

// Of the 5 x 5 pixels round a screen point, how many show something other than ground and sky.
int drawnAround(const frame_readback::Frame& frame, const Vec3& at) {
  int iCount = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int x = int(at.x) + dx, y = int(at.y) + dy;
      if (x < 0 || y < 0 || x >= int(frame.uWidth) || y >= int(frame.uHeight)) continue;
      iCount += !isBackground(frame.at(x, y));
    }
  return iCount;
}

// A point in the right hand's frame of the first-person hands, on the screen (z: the clip w, above
// 0 in front of the eye): the hand's pose, the hands' view-space placement, then the projection the
// first-person scene is drawn with.
Vec3 onScreenFromHand(const Vec3& inHand, const frame_readback::Frame& frame) {
  const std::shared_ptr<AnimatedMesh>& pMesh = g_rigworkMyPlayer->getHands()->getMesh();
  const Mat4 hand =
      pMesh->getSkeleton()->getBoneAnimatedTransform(SkeletonResource::hashName("jnt_right_hand"));
  Transform placement = pMesh->getTransform();
  const Mat4 toView = placement.getMatrix();
  const FrameSettings& fs = game().getCurrentState()->getFrameSettings();
  const Mat4 projection =
      Mat4::perspectiveFov(46.0f, float(frame.uWidth), float(frame.uHeight), fs.m_fFarPlane, fs.m_fNearPlane);
  const glm::vec4 clip =
      glm::mat4(projection) * (glm::mat4(toView) * (glm::mat4(hand) * glm::vec4(inHand, 1.0f)));
  return Vec3((clip.x / clip.w * 0.5f + 0.5f) * float(frame.uWidth),
              (0.5f - clip.y / clip.w * 0.5f) * float(frame.uHeight), clip.w);
}

// The hammer's head in the hand's frame (the model's own units, y up): its centre over the handle.
const Vec3 kHammerHead(0.0f, 0.52f, 0.02f);

TEST_F(BuildingProgram, InFirstPersonTheSledgehammerIsDrawnInTheRightHandWhereItsHeadIsPosed) {
  frame_readback::Frame before, held;
  Vec3 head(0.0f), hand(0.0f);
  int iSettle = 0;
  const std::vector<Step> vecSteps = {
      {"the view is first person with the hands put away and the ground bare",
       [&](MyPlayer&) { iSettle = 0; },
       [&](MyPlayer& player) {
         if (!player.isFirstPerson() || !player.getHands() || ++iSettle < 30) return false;
         before = frame_readback::readFrame(game());
         return before.valid() && !player.getHands()->getMesh()->isVisible();
       }},
      {"key 0 takes the hammer into the hands, its first-person pick-up runs into its idle",
       [&](MyPlayer&) {
         iSettle = 0;
         key(SDL_SCANCODE_0, SDLK_0, true);
         key(SDL_SCANCODE_0, SDLK_0, false);
       },
       [&](MyPlayer& player) {
         const std::shared_ptr<SledgehammerTool> pHammer = heldHammer(player);
         if (!pHammer || pHammer->getFpMachine().m_sCurrent != "idle" ||
             !player.getHands()->getMesh()->isVisible() || ++iSettle < 30)
           return false;
         held = frame_readback::readFrame(game());
         head = onScreenFromHand(kHammerHead, held);
         hand = onScreenFromHand(Vec3(0.0f), held);
         frame_readback::keepShot(held, "sledgehammer-first-person");
         return held.valid();
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed)), 0) << m_sLog;
  ASSERT_EQ(sFailed, "") << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
  ASSERT_GT(head.z, 0.0f) << "the head is ahead of the eye";
  EXPECT_GT(hand.x, 0.5f * float(held.uWidth)) << "the hand is on the right";
  EXPECT_LT(head.y, hand.y) << "the head stands above the fist";
  ASSERT_TRUE(head.x >= 2.0f && head.y >= 2.0f && head.x < float(held.uWidth) - 2.0f &&
              head.y < float(held.uHeight) - 2.0f)
      << "the head is in the view: " << head.x << ", " << head.y;
  EXPECT_LE(drawnAround(before, head), 5) << "the ground or sky is bare there without the hammer";
  EXPECT_GE(drawnAround(held, head), 20) << "the hammer's head is drawn where the hand's pose puts it";
}

} // namespace

} // namespace sledgehammer_program_test
