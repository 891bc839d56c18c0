// The local player's hands in the whole program: in a new flat creative world the player looks
// from the first-person view, where nothing of its own body is drawn. Building a block, the
// build's character event goes round the host and back to the player's own character, whose
// graphics hand it to the first-person hands: the arms and the small hammer are drawn at the
// bottom right of the view, where the hands' pose puts them, and move as the swing plays; then
// they are gone. Breaking the block with the remove key brings the crowbar into the view the same
// way.
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "ProgramFolders.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "body/PhysicsProxy.h"
#include "character/AnimatedMesh.h"
#include "core/io/PathGlobals.h"
#include "shape/ShapeManager.h"
#include "visualization/FirstPersonHands.h"

#include "FrameReadBack.h"
#include "NewWorldDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace first_person_hands_program_test {

namespace {

using namespace frame_readback;

// The flat world's ground is green, its sky blue: neither is the hands.
bool isBackground(const std::array<int, 3>& p) {
  const int r = p[0], g = p[1], b = p[2];
  return (b > r + 20 && b > g) || (g > r + 6 && g > b + 6);
}

struct Point {
  float fX = 0.0f, fY = 0.0f;
  bool bFront = false;
};

// Of the 5 x 5 pixels round a point, how many show something other than ground and sky.
int drawnAround(const Frame& frame, const Point& at) {
  int iCount = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int x = int(at.fX) + dx, y = int(at.fY) + dy;
      if (x < 0 || y < 0 || x >= int(frame.uWidth) || y >= int(frame.uHeight)) continue;
      iCount += !isBackground(frame.at(x, y));
    }
  return iCount;
}

// A drawn moment of the hands: the frame and where their bones are seen in it.
struct Moment {
  Frame frame;
  Point hand, toolTip;
  bool bShown = false;
  std::string sPlaying;
};

const FirstPersonHands& hands() { return *g_rigworkMyPlayer->getHands(); }

bool handsShown() {
  const std::shared_ptr<AnimatedMesh>& pMesh = hands().getMesh();
  return pMesh && pMesh->isVisible() && !hands().getPlayingAnimation().empty();
}

// A point of the hands' model on the screen: the hands' view-space placement, then the first-person
// projection the frame draws their scene with.
Point project(const PlayState& play, const Vec3& model, const Frame& frame) {
  const std::shared_ptr<AnimatedMesh>& pMesh = hands().getMesh();
  Transform placement = pMesh->getTransform();
  const Mat4 toView = placement.getMatrix();
  const FrameSettings& fs = play.getFrameSettings();
  const Mat4 projection =
      Mat4::perspectiveFov(46.0f, float(frame.uWidth), float(frame.uHeight), fs.m_fFarPlane, fs.m_fNearPlane);
  const glm::vec4 clip = glm::mat4(projection) * (glm::mat4(toView) * glm::vec4(model, 1.0f));
  Point out;
  out.bFront = clip.w > 0.01f;
  out.fX = (clip.x / clip.w * 0.5f + 0.5f) * float(frame.uWidth);
  out.fY = (0.5f - clip.y / clip.w * 0.5f) * float(frame.uHeight);
  return out;
}

bool takeMoment(Rigwork& game, const PlayState& play, Moment& moment, const Vec3& tipInHand) {
  const std::shared_ptr<AnimatedMesh>& pMesh = hands().getMesh();
  const Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
  if (!pSkeleton) return false;
  moment.frame = readFrame(game);
  if (!moment.frame.valid()) return false;
  const Mat4 hand = pSkeleton->getBoneAnimatedTransform(SkeletonResource::hashName("jnt_right_hand"));
  moment.hand = project(play, Vec3(hand[3]), moment.frame);
  moment.toolTip = project(play, Vec3(hand * Vec4(tipInHand, 1.0f)), moment.frame);
  moment.bShown = handsShown();
  moment.sPlaying = hands().getPlayingAnimation();
  return true;
}

void mouseButton(uint8_t uButton, bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = uButton;
  event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = 640;
  event.button.y = 360;
  event.button.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void look(int iDx, int iDy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 640;
  event.motion.y = 360;
  event.motion.xrel = iDx;
  event.motion.yrel = iDy;
  event.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

class FirstPersonHandsProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  TempDir m_user;
};

// Where the hammer's head and the crowbar's hook sit in the right hand's frame (the hands' model
// units, y up, ahead along +z).
const Vec3 kHammerHead(0.0f, 0.42f, 0.17f);
const Vec3 kCrowbarHook(0.0f, 0.39f, 0.8f);

TEST_F(FirstPersonHandsProgram, BuildingAndRemovingInFirstPersonShowTheHandsWithTheHammerAndTheCrowbar) {
  enum class Step { NewWorld, Settle, Select, Aim, Build, BuildOver, AimBlock, Remove, Leaving };
  Step eStep = Step::NewWorld;
  program_world::NewCreativeWorld world("Hands", "Flat world");
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed;
  Moment before, after;
  std::vector<Moment> vecSwing, vecCrowbar;
  bool bHiddenBefore = false;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 6000) {
      sFailed = "out of frames at step " + std::to_string(int(eStep));
      game.getWindow()->postQuit();
    }
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    if (eStep > Step::NewWorld && eStep != Step::Leaving && iStepFrames > 900) {
      sFailed = "step " + std::to_string(int(eStep)) + " timed out";
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    switch (eStep) {
    case Step::NewWorld:
      if (world.step(game)) next(Step::Settle);
      return;
    case Step::Settle:
      if (iStepFrames < 30) return;
      if (!g_rigworkMyPlayer->isFirstPerson() || !g_rigworkMyPlayer->getHands()) {
        sFailed = "the player does not start in first person with hands";
        pPlay->requestLeave();
        next(Step::Leaving);
        return;
      }
      // Down at the ground ahead, to build on it.
      look(0, 286);
      next(Step::Select);
      return;
    case Step::Select:
      if (iStepFrames < 20) return;
      for (int32_t i = 0; i < MyPlayer::kConnectToolSlot; ++i) {
        const Uuid item = g_rigworkMyPlayer->getHotbarItem(i);
        if (!item.isNil() && g_rigworkShapeManager && g_rigworkShapeManager->isBlock(item)) {
          menu_driver::key(SDL_Scancode(SDL_SCANCODE_1 + i), SDLK_1 + i, true);
          menu_driver::key(SDL_Scancode(SDL_SCANCODE_1 + i), SDLK_1 + i, false);
          next(Step::Aim);
          return;
        }
      }
      sFailed = "no block in the hotbar";
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    case Step::Aim:
      if (g_rigworkMyPlayer->getConstruction().getValidity() != Construction::Valid || iStepFrames < 30)
        return;
      bHiddenBefore = !handsShown() && !hands().getMesh()->isVisible();
      if (!takeMoment(game, *pPlay, before, kHammerHead)) return;
      mouseButton(SDL_BUTTON_LEFT, true);
      mouseButton(SDL_BUTTON_LEFT, false);
      next(Step::Build);
      return;
    case Step::Build: {
      Moment moment;
      if (handsShown() && takeMoment(game, *pPlay, moment, kHammerHead))
        vecSwing.push_back(std::move(moment));
      if ((vecSwing.empty() || handsShown()) && iStepFrames < 240) return;
      next(Step::BuildOver);
      return;
    }
    case Step::BuildOver:
      if (iStepFrames < 10) return;
      if (!takeMoment(game, *pPlay, after, kHammerHead)) return;
      // The block stands beside the ground cell the view was on: turn a little onto it.
      look(12, 0);
      next(Step::AimBlock);
      return;
    case Step::AimBlock:
      if (iStepFrames < 10) return;
      if (g_rigworkMyPlayer->getLookTarget().type != PhysicsProxyType::Body) {
        if (iStepFrames % 10 == 0) look(4, 0);
        return;
      }
      // A right click on the block just built breaks it.
      mouseButton(SDL_BUTTON_RIGHT, true);
      mouseButton(SDL_BUTTON_RIGHT, false);
      next(Step::Remove);
      return;
    case Step::Remove: {
      Moment moment;
      if (handsShown() && takeMoment(game, *pPlay, moment, kCrowbarHook))
        vecCrowbar.push_back(std::move(moment));
      if ((vecCrowbar.empty() || handsShown()) && iStepFrames < 240) return;
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  const std::string sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << sLog;
  EXPECT_TRUE(bHiddenBefore) << "no hands before the first build";

  // The swing: the hammer's use plays, the hands drawn at the bottom right where its pose puts the
  // hand and the hammer's head, over ground that the frame before the build showed bare.
  ASSERT_GE(vecSwing.size(), 3u) << "the build showed no hands";
  EXPECT_EQ(vecSwing.front().sPlaying, "smallhammer_use");
  const Frame& frame = before.frame;
  int iHandDrawn = 0, iHeadDrawn = 0;
  float fHighest = 1e9f, fLowest = -1e9f;
  for (const Moment& m : vecSwing) {
    ASSERT_TRUE(m.hand.bFront && m.toolTip.bFront);
    EXPECT_GT(m.hand.fX, 0.5f * float(frame.uWidth)) << "on the right";
    EXPECT_GT(m.hand.fY, 0.4f * float(frame.uHeight)) << "low in the view";
    EXPECT_LT(m.hand.fY, float(frame.uHeight)) << "in the view";
    iHandDrawn += drawnAround(m.frame, m.hand) >= 13;
    iHeadDrawn += drawnAround(m.frame, m.toolTip) >= 13;
    fHighest = std::min(fHighest, m.toolTip.fY);
    fLowest = std::max(fLowest, m.toolTip.fY);
  }
  const Moment& first = vecSwing.front();
  keepShot(vecSwing[vecSwing.size() / 2].frame, "hands-hammer");
  EXPECT_GE(iHandDrawn, int(vecSwing.size()) * 8 / 10) << "the hand is drawn where its pose puts it";
  EXPECT_GE(iHeadDrawn, int(vecSwing.size()) * 8 / 10) << "and the hammer's head";
  EXPECT_GT(fLowest - fHighest, 20.0f) << "the swing moves the hammer on the screen";
  EXPECT_LE(drawnAround(before.frame, first.hand), 5) << "the ground was bare there before the build";
  EXPECT_LE(drawnAround(after.frame, first.hand), 5) << "and is again once the swing is over";
  EXPECT_FALSE(after.bShown);

  // The removal: the crowbar comes up into the view and is drawn where its hook is posed.
  ASSERT_GE(vecCrowbar.size(), 3u) << "the removal showed no crowbar";
  int iHookDrawn = 0;
  for (const Moment& m : vecCrowbar) {
    EXPECT_EQ(m.sPlaying.rfind("crowbar_", 0), 0u) << m.sPlaying;
    iHookDrawn += drawnAround(m.frame, m.toolTip) >= 13;
  }
  keepShot(vecCrowbar[vecCrowbar.size() / 2].frame, "hands-crowbar");
  EXPECT_GE(iHookDrawn, int(vecCrowbar.size()) * 8 / 10) << "the crowbar's hook is drawn where it is posed";
}

} // namespace

} // namespace first_person_hands_program_test
