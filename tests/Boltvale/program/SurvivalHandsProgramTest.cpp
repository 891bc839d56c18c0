// The survivor's own hands through the real window: in a new survival game the player looks down
// from the first-person view, takes the wood block of the starting hotbar and builds it; the
// build's hammer swing brings the hands into the view, and the fist is drawn in the look's skin
// colour (red over green over blue, as every entry of the skin palette is), never in the magenta
// of a texture or material that did not resolve.
#include "Boltvale/program/BuildingDriver.h"
#include "FrameReadBack.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedMesh.h"
#include "renderer/FrameSettings.h"
#include "visualization/FirstPersonHands.h"

#include <array>
#include <string>
#include <vector>

namespace survival_hands_program_test {

namespace {

using namespace building_driver;

// The right hand's joint on the screen: its pose, the hands' view-space placement, then the
// projection the first-person scene is drawn with (z: the clip w, above 0 ahead of the eye).
Vec3 rightHandOnScreen(const frame_readback::Frame& frame) {
  const std::shared_ptr<AnimatedMesh>& pMesh = g_rigworkMyPlayer->getHands()->getMesh();
  const Mat4 hand =
      pMesh->getSkeleton()->getBoneAnimatedTransform(SkeletonResource::hashName("jnt_right_hand"));
  Transform placement = pMesh->getTransform();
  const FrameSettings& fs = g_rigwork->getCurrentState()->getFrameSettings();
  const Mat4 projection =
      Mat4::perspectiveFov(46.0f, float(frame.uWidth), float(frame.uHeight), fs.m_fFarPlane, fs.m_fNearPlane);
  const glm::vec4 clip =
      glm::mat4(projection) * (glm::mat4(placement.getMatrix()) * glm::vec4(Vec4(hand[3])));
  return Vec3((clip.x / clip.w * 0.5f + 0.5f) * float(frame.uWidth),
              (0.5f - clip.y / clip.w * 0.5f) * float(frame.uHeight), clip.w);
}

// The magenta look of what did not resolve: red and blue high, green far below both.
bool isMagenta(const std::array<int, 3>& p) {
  return p[0] > 150 && p[2] > 120 && p[1] < p[0] - 60 && p[1] < p[2] - 40;
}
// Skin: warm, red over green over blue.
bool isSkin(const std::array<int, 3>& p) { return p[0] >= p[1] && p[1] >= p[2] && p[0] > p[2] + 30; }

TEST_F(BuildingProgram, TheSurvivorsFistIsDrawnInSkinColourWhenTheHandsComeIntoTheView) {
  std::vector<frame_readback::Frame> vecFrames;
  std::vector<Vec3> vecHands;
  int iSettle = 0;
  const std::vector<Step> vecSteps = {
      {"the survivor stands in first person, the hands put away", [&](MyPlayer&) { iSettle = 0; },
       [&](MyPlayer& player) {
         return player.isFirstPerson() && player.getHands() && !player.getHands()->getMesh()->isVisible() &&
                ++iSettle > 30;
       }},
      {"looking down at the ground a step ahead, the wood block of the first hotbar slot in hand",
       [&](MyPlayer&) {
         // Not straight down: the block would go where the survivor stands.
         move(0, 200);
         key(SDL_SCANCODE_1, SDLK_1, true);
         key(SDL_SCANCODE_1, SDLK_1, false);
         iSettle = 0;
       },
       [&](MyPlayer& player) {
         return player.getConstruction().getValidity() == Construction::Valid && ++iSettle > 20;
       }},
      {"a click builds it and the hammer's swing shows the hands",
       [&](MyPlayer&) {
         button(SDL_BUTTON_LEFT, true);
         button(SDL_BUTTON_LEFT, false);
       },
       [&](MyPlayer& player) {
         if (player.getHands()->getMesh()->isVisible()) {
           frame_readback::Frame frame = frame_readback::readFrame(*g_rigwork);
           if (frame.valid()) {
             vecHands.push_back(rightHandOnScreen(frame));
             vecFrames.push_back(std::move(frame));
           }
         }
         return vecFrames.size() >= 6;
       }},
  };
  std::string sFailed;
  ASSERT_EQ(run(playSteps(vecSteps, sFailed), {"-open", "RANDOM"}), 0) << m_sLog;
  ASSERT_EQ(sFailed, "") << m_sLog.substr(m_sLog.size() > 20000 ? m_sLog.size() - 20000 : 0);
  frame_readback::keepShot(vecFrames[vecFrames.size() / 2], "survival-first-person-fist");
  int iSkinFrames = 0;
  for (size_t i = 0; i < vecFrames.size(); ++i) {
    const frame_readback::Frame& frame = vecFrames[i];
    const Vec3& hand = vecHands[i];
    ASSERT_GT(hand.z, 0.0f) << "the hand is ahead of the eye";
    int iSkin = 0, iMagenta = 0, iInside = 0;
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx) {
        const int x = int(hand.x) + dx, y = int(hand.y) + dy;
        if (x < 0 || y < 0 || x >= int(frame.uWidth) || y >= int(frame.uHeight)) continue;
        ++iInside;
        iSkin += isSkin(frame.at(x, y));
        iMagenta += isMagenta(frame.at(x, y));
      }
    EXPECT_EQ(iMagenta, 0) << "frame " << i << " at " << hand.x << ", " << hand.y;
    iSkinFrames += iInside > 0 && iSkin * 2 > iInside;
  }
  EXPECT_GE(iSkinFrames, int(vecFrames.size()) * 2 / 3) << "the fist shows its skin colour";
}

} // namespace

} // namespace survival_hands_program_test
