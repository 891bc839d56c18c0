// The player's character in the whole program: in a new flat creative world the player zooms out
// to the third-person view ("C") and sees its own character drawn, skinned by its skeleton, where
// its model stands; walking ahead ("W") the walk swings its legs, and the frames read back from
// the window show each foot where that frame's pose puts it, the legs' pixels changing as the feet
// trade places. Building a block then, the character swings the hammer: the build's character event
// goes round the host and back, the hammer shows in the right hand and the raised arm is drawn
// where its pose puts it. An explosion set off beside the player from the chat knocks the character
// over: it falls as its ragdoll, the bones drawn where the ragdoll's bodies lie, and gets up again.
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/ChatGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "ProgramFolders.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/RagDollFree.h"
#include "character/RagdollColliders.h"
#include "character/ThirdPersonAnimation.h"
#include "core/io/PathGlobals.h"
#include "shape/ShapeManager.h"
#include "visualization/CharacterGraphics.h"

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

namespace character_program_test {

namespace {

// The shipped figure is authored 1.9 m tall and drawn at its capsule's 1.4 m: the boxes and heights
// below are those of the authored figure at that scale.
constexpr float kFigure = 1.4f / 1.9f;

using namespace frame_readback;

// The flat world's ground is green over red and blue, its sky blue: neither is the character.
bool isBackground(const std::array<int, 3>& p) {
  const int r = p[0], g = p[1], b = p[2];
  const bool bSky = b > r + 20 && b > g;
  const bool bGround = g > r + 6 && g > b + 6;
  return bSky || bGround;
}

struct Projected {
  float fX = 0.0f, fY = 0.0f;
  bool bFront = false;
};

Projected project(const Mat4& viewProjection, const Vec3& p, const Frame& frame) {
  const glm::vec4 clip = glm::mat4(viewProjection) * glm::vec4(p, 1.0f);
  Projected out;
  out.bFront = clip.w > 0.1f;
  out.fX = (clip.x / clip.w * 0.5f + 0.5f) * float(frame.uWidth);
  out.fY = (0.5f - clip.y / clip.w * 0.5f) * float(frame.uHeight);
  return out;
}

// Of the 5 x 5 pixels round a point, how many show the character.
int characterPixelsAround(const Frame& frame, const Projected& at) {
  int iCount = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int x = int(at.fX) + dx, y = int(at.fY) + dy;
      if (x < 0 || y < 0 || x >= int(frame.uWidth) || y >= int(frame.uHeight)) continue;
      iCount += !isBackground(frame.at(x, y));
    }
  return iCount;
}

// A drawn moment: the frame, where the model stood and the feet as its skeleton put them.
struct Moment {
  Frame frame;
  Mat4 viewProjection;
  Vec3 leftFoot{0.0f}, rightFoot{0.0f}, rightHand{0.0f}, head{0.0f}, model{0.0f};
  float fSpread = 0.0f; // how far the left foot is ahead of the right along the facing
};

class CharacterProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  TempDir m_user;
  std::string m_sLog;
};

void key(SDL_Scancode eCode, SDL_Keycode iSym, bool bDown) { menu_driver::key(eCode, iSym, bDown); }

void push(SDL_Event event) {
  event.motion.windowID = SDL_GetWindowID(SDL_GL_GetCurrentWindow());
  ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void leftButton(bool bDown) {
  SDL_Event event{};
  event.type = bDown ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = bDown ? SDL_PRESSED : SDL_RELEASED;
  event.button.x = 640;
  event.button.y = 360;
  push(event);
}

void look(int iDx, int iDy) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.x = 640;
  event.motion.y = 360;
  event.motion.xrel = iDx;
  event.motion.yrel = iDy;
  push(event);
}

// The local character's third-person layer: the hammer's record playing, its tool shown.
bool swingsTheHammer() {
  const std::shared_ptr<CharacterGraphics> pGraphics = g_rigworkMyPlayer->getOwnGraphics();
  const std::shared_ptr<AnimatedCharacter> pAnimated =
      pGraphics ? pGraphics->getAnimatedCharacter() : nullptr;
  if (!pAnimated || !pAnimated->m_pThirdPersonAnimation || !pGraphics->getMesh()) return false;
  const ThirdPersonAnimation& layer = *pAnimated->m_pThirdPersonAnimation;
  if (layer.getActiveRecord() != int32_t(ThirdPersonAnimation::HammerUse)) return false;
  const AnimatedMesh::Part* pPart =
      pGraphics->getMesh()->getPart(layer.getToolRecord(ThirdPersonAnimation::HammerUse).uSlot);
  return pPart != nullptr && pPart->bVisible;
}

// The drawn model's place and its feet in the world, from the player's own graphics.
bool takeMoment(Rigwork& game, PlayState& play, Moment& moment) {
  const std::shared_ptr<CharacterGraphics> pGraphics = g_rigworkMyPlayer->getOwnGraphics();
  const std::shared_ptr<AnimatedMesh> pMesh = pGraphics ? pGraphics->getMesh() : nullptr;
  const Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
  if (pSkeleton == nullptr) return false;
  const Mat4 model =
      Transform(pGraphics->getModelPosition(), pGraphics->getModelRotation(), Vec3(1.0f)).makeMatrix();
  const auto bone = [&](const char* szName) {
    return Vec3(model * pSkeleton->getBoneAnimatedTransform(SkeletonResource::hashName(szName))[3]);
  };
  moment.leftFoot = bone("jnt_left_foot");
  moment.rightFoot = bone("jnt_right_foot");
  moment.rightHand = bone("jnt_right_hand");
  moment.head = bone("jnt_head");

  moment.model = pGraphics->getModelPosition();
  const Vec3 facing = pGraphics->getModelRotation() * Vec3(0.0f, 0.0f, 1.0f);
  moment.fSpread = glm::dot(moment.leftFoot - moment.rightFoot, facing);

  moment.viewProjection = Mat4(glm::mat4(play.getProjectionMatrix()) * glm::mat4(play.getViewMatrix()));
  moment.frame = readFrame(game);
  return moment.frame.valid();
}

TEST_F(CharacterProgram, TheOwnCharacterIsDrawnInThirdPersonAndItsWalkSwingsItsLegs) {
  enum class Step { NewWorld, Settle, ZoomOut, Still, Walk, Stop, Select, Build, Leaving };
  Step eStep = Step::NewWorld;
  program_world::NewCreativeWorld world("Walker", "Flat world");
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed;
  Moment still, beforeBuild;
  std::vector<Moment> vecWalk, vecSwing;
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
      // Five notches out: the camera stands back behind the character, its feet in view.
      for (int i = 0; i < 5; ++i)
        menu_driver::tap(SDL_SCANCODE_C, SDLK_c);
      next(Step::ZoomOut);
      return;
    case Step::ZoomOut:
      if (g_rigworkMyPlayer->isFirstPerson() || iStepFrames < 60) return;
      if (!takeMoment(game, *pPlay, still)) return;
      keepShot(still.frame, "character-standing");
      key(SDL_SCANCODE_W, SDLK_w, true);
      next(Step::Walk);
      return;
    case Step::Still:
      return;
    case Step::Walk: {
      // Past the start, two walk cycles of frames.
      if (iStepFrames < 40) return;
      Moment moment;
      if (takeMoment(game, *pPlay, moment)) vecWalk.push_back(std::move(moment));
      if (iStepFrames < 40 + 120) return;
      key(SDL_SCANCODE_W, SDLK_w, false);
      // A little down, to build on the ground ahead.
      look(0, 286);
      next(Step::Stop);
      return;
    }
    case Step::Stop:
      if (iStepFrames < 40) return;
      for (int32_t i = 1; i < MyPlayer::kPaintToolSlot; ++i) {
        const Uuid item = g_rigworkMyPlayer->getHotbarItem(i);
        if (!item.isNil() && g_rigworkShapeManager && g_rigworkShapeManager->isBlock(item)) {
          key(SDL_Scancode(SDL_SCANCODE_1 + i), SDLK_1 + i, true);
          key(SDL_Scancode(SDL_SCANCODE_1 + i), SDLK_1 + i, false);
          next(Step::Select);
          return;
        }
      }
      sFailed = "no block in the hotbar";
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    case Step::Select:
      if (g_rigworkMyPlayer->getConstruction().getValidity() != Construction::Valid || iStepFrames < 30)
        return;
      if (swingsTheHammer()) {
        sFailed = "the hammer swings before any build";
        pPlay->requestLeave();
        next(Step::Leaving);
        return;
      }
      if (!takeMoment(game, *pPlay, beforeBuild)) return;
      leftButton(true);
      leftButton(false);
      next(Step::Build);
      return;
    case Step::Build: {
      Moment moment;
      const bool bSwings = swingsTheHammer();
      if (bSwings && takeMoment(game, *pPlay, moment)) vecSwing.push_back(std::move(moment));
      // Until the swing is over (or it never came).
      if ((vecSwing.empty() || bSwings) && iStepFrames < 120) return;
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
  m_sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << m_sLog;
  ASSERT_TRUE(still.frame.valid());

  // Standing: the body covers its box (the capsule's 1.4 m tall, 0.45 m wide about where the model
  // stands) and little is drawn beside it.
  const Frame& frame = still.frame;
  float fLeft = 1e9f, fRight = -1e9f, fTop = 1e9f, fBottom = -1e9f;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner =
        still.model +
        Vec3((i & 1) ? 0.45f : -0.45f, (i & 2) ? 0.45f : -0.45f, (i & 4) ? 1.95f : -0.05f) * kFigure;
    const Projected p = project(still.viewProjection, corner, frame);
    ASSERT_TRUE(p.bFront) << "the character stands before the camera";
    fLeft = std::min(fLeft, p.fX), fRight = std::max(fRight, p.fX);
    fTop = std::min(fTop, p.fY), fBottom = std::max(fBottom, p.fY);
  }
  long lInside = 0, lBox = 0, lBeside = 0;
  for (uint32_t y = 0; y < frame.uHeight * 8 / 10; ++y)
    for (uint32_t x = 0; x < frame.uWidth; ++x) {
      const bool bIn = float(x) >= fLeft && float(x) <= fRight && float(y) >= fTop && float(y) <= fBottom;
      const bool bDrawn = !isBackground(frame.at(x, y));
      lBox += bIn;
      if (bIn)
        lInside += bDrawn;
      else
        lBeside += bDrawn;
    }
  ASSERT_GT(lBox, 400) << "the box is on screen";
  EXPECT_GT(double(lInside) / double(lBox), 0.25) << "the body fills its box";
  EXPECT_LT(lBeside, lInside / 2)
      << "little besides the body is drawn (the crosshair, the hotbar lies below)";

  // Walking: the frames where the left foot is furthest ahead and furthest behind.
  ASSERT_GT(vecWalk.size(), 100u);
  const auto [itBehind, itAhead] = std::minmax_element(
      vecWalk.begin(), vecWalk.end(), [](const Moment& a, const Moment& b) { return a.fSpread < b.fSpread; });
  EXPECT_GT(itAhead->fSpread, 0.3f) << "the walk puts the left foot ahead";
  EXPECT_LT(itBehind->fSpread, -0.3f) << "and behind";
  keepShot(itAhead->frame, "character-walk-left-ahead");
  keepShot(itBehind->frame, "character-walk-left-behind");
  for (const Moment* pMoment : {&*itAhead, &*itBehind}) {
    SCOPED_TRACE(pMoment == &*itAhead ? "left foot ahead" : "left foot behind");
    // Just above the joint: the foot's box.
    const Projected left =
        project(pMoment->viewProjection, pMoment->leftFoot + Vec3(0, 0, 0.03f), pMoment->frame);
    const Projected right =
        project(pMoment->viewProjection, pMoment->rightFoot + Vec3(0, 0, 0.03f), pMoment->frame);
    EXPECT_GE(characterPixelsAround(pMoment->frame, left), 13)
        << "the left foot is drawn where the pose puts it";
    EXPECT_GE(characterPixelsAround(pMoment->frame, right), 13)
        << "the right foot is drawn where the pose puts it";
  }
  // The legs' pixels (the lower half of the box about each frame's model) differ between the two.
  long lChanged = 0;
  const Projected aheadModel = project(itAhead->viewProjection, itAhead->model, itAhead->frame);
  const Projected behindModel = project(itBehind->viewProjection, itBehind->model, itBehind->frame);
  const int iHalfWidth = int((fRight - fLeft) / 2.0f), iHeight = int((fBottom - fTop) / 2.0f);
  for (int dy = -iHeight; dy <= 0; ++dy)
    for (int dx = -iHalfWidth; dx <= iHalfWidth; ++dx) {
      const int xa = int(aheadModel.fX) + dx, ya = int(aheadModel.fY) + dy;
      const int xb = int(behindModel.fX) + dx, yb = int(behindModel.fY) + dy;
      if (xa < 0 || ya < 0 || xb < 0 || yb < 0 || xa >= int(frame.uWidth) || xb >= int(frame.uWidth) ||
          ya >= int(frame.uHeight) || yb >= int(frame.uHeight))
        continue;
      lChanged += isBackground(itAhead->frame.at(xa, ya)) != isBackground(itBehind->frame.at(xb, yb));
    }
  EXPECT_GT(lChanged, 40) << "the legs' pixels change as the feet trade places";

  // The build: the hammer's record plays, and at its height the raised hand is drawn where its pose
  // puts it, where the frame before the build showed the background.
  ASSERT_FALSE(vecSwing.empty()) << "the build swung no hammer";
  const auto itRaised =
      std::max_element(vecSwing.begin(), vecSwing.end(), [](const Moment& a, const Moment& b) {
        return glm::dot(a.rightHand - a.model, Vec3(0, 0, 1)) <
               glm::dot(b.rightHand - b.model, Vec3(0, 0, 1));
      });
  keepShot(itRaised->frame, "character-hammer-raised");
  EXPECT_GT(itRaised->rightHand.z - itRaised->model.z, beforeBuild.rightHand.z - beforeBuild.model.z + 0.3f)
      << "the arm is raised";
  // The arm is drawn where the pose puts it: the hand hanging beside the hips before the build, and
  // raised by the swing, the ground seen where it hung.
  const Projected hung = project(beforeBuild.viewProjection, beforeBuild.rightHand, beforeBuild.frame);
  const Projected raised = project(itRaised->viewProjection, itRaised->rightHand, itRaised->frame);
  ASSERT_TRUE(hung.bFront && raised.bFront);
  EXPECT_GE(characterPixelsAround(beforeBuild.frame, hung), 13) << "the hand hangs there before";
  EXPECT_GE(characterPixelsAround(itRaised->frame, raised), 13) << "the raised hand is drawn";
  EXPECT_LE(characterPixelsAround(itRaised->frame, hung), 5) << "and no longer hangs";
  EXPECT_LT(raised.fY, hung.fY - 30.0f) << "higher on the screen";
}

// The tumbling character as drawn: where the model lies and, per bone the ragdoll drives, the bone
// as the skeleton puts it and as the ragdoll's body for it lies.
struct Fallen {
  Moment moment;
  Vec3 head{0.0f}, hips{0.0f};
  std::vector<std::pair<Vec3, Vec3>> vecBones; // drawn, ragdoll body
  float fRagdollSpeed = 0.0f;                  // the fastest of the ragdoll's bodies
};

bool takeFallen(Rigwork& game, PlayState& play, Fallen& fallen) {
  const std::shared_ptr<CharacterGraphics> pGraphics = g_rigworkMyPlayer->getOwnGraphics();
  const std::shared_ptr<AnimatedCharacter> pAnimated =
      pGraphics ? pGraphics->getAnimatedCharacter() : nullptr;
  const RagDollFree* pRagdoll = pAnimated ? pAnimated->getFreeRagdoll() : nullptr;
  const std::shared_ptr<AnimatedMesh> pMesh = pGraphics ? pGraphics->getMesh() : nullptr;
  const Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
  if (!pRagdoll || !pRagdoll->isRunning() || !pSkeleton) return false;
  if (!takeMoment(game, play, fallen.moment)) return false;
  const Mat4 model =
      Transform(pGraphics->getModelPosition(), pGraphics->getModelRotation(), Vec3(1.0f)).makeMatrix();
  const auto drawn = [&](uint32_t uHash) {
    return Vec3(model * pSkeleton->getBoneAnimatedTransform(uHash)[3]);
  };
  fallen.head = drawn(SkeletonResource::hashName("jnt_head"));
  fallen.hips = drawn(SkeletonResource::hashName("jnt_hips"));
  fallen.vecBones.clear();
  for (const RagDollFree::BoneLink& link : pRagdoll->getBoneLinks()) {
    const btTransform& body = pRagdoll->getColliders()[link.uColliderIndex].pBody->getWorldTransform();
    const glm::mat4 bone = glm::mat4(transformToMat4(body)) * glm::mat4(link.boneOffset);
    fallen.vecBones.emplace_back(drawn(link.uBoneHash), Vec3(bone[3]));
  }
  fallen.fRagdollSpeed = 0.0f;
  for (const RagdollColliderBody& collider : pRagdoll->getColliders())
    fallen.fRagdollSpeed =
        std::max(fallen.fRagdollSpeed, float(collider.pBody->getLinearVelocity().length()));
  return true;
}

TEST_F(CharacterProgram, AnExplosionBesideThePlayerKnocksItsCharacterOverAsARagdollAndItGetsUp) {
  enum class Step { NewWorld, Settle, ZoomOut, OpenChat, Type, Send, Tumble, Recover, Leaving };
  Step eStep = Step::NewWorld;
  program_world::NewCreativeWorld world("Tumbler", "Flat world");
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed, sCommand;
  Moment standing, upAgain;
  Vec3 blast(0.0f);
  std::vector<Fallen> vecFallen;
  bool bUp = false;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 12000) {
      sFailed = "out of frames at step " + std::to_string(int(eStep));
      game.getWindow()->postQuit();
    }
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    // The tumble lasts up to ten seconds of ticks: its steps wait longer.
    const int iLimit = eStep == Step::Tumble || eStep == Step::Recover ? 3000 : 900;
    if (eStep > Step::NewWorld && eStep != Step::Leaving && iStepFrames > iLimit) {
      sFailed = "step " + std::to_string(int(eStep)) + " timed out";
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
      return;
    }
    const std::shared_ptr<Character> pCharacter =
        g_rigworkMyPlayer ? g_rigworkMyPlayer->getCharacter() : nullptr;
    switch (eStep) {
    case Step::NewWorld:
      if (world.step(game)) next(Step::Settle);
      return;
    case Step::Settle:
      if (iStepFrames < 30) return;
      for (int i = 0; i < 5; ++i)
        menu_driver::tap(SDL_SCANCODE_C, SDLK_c);
      next(Step::ZoomOut);
      return;
    case Step::ZoomOut: {
      if (g_rigworkMyPlayer->isFirstPerson() || iStepFrames < 60 || !pCharacter) return;
      if (!takeMoment(game, *pPlay, standing)) return;
      // Two metres to the right of the character, a metre up: the blast reaches it.
      const Vec3 at = pCharacter->getWorldPosition();
      blast = Vec3(std::round(at.x) + 2.0f, std::round(at.y), std::round(at.z) + 1.0f);
      sCommand = "/explode " + std::to_string(int(blast.x)) + " " + std::to_string(int(blast.y)) + " " +
                 std::to_string(int(blast.z)) + " 3";
      next(Step::OpenChat);
      return;
    }
    case Step::OpenChat: {
      ChatGui& chat = g_rigworkInGameGuiManager->getChatGui();
      if (iStepFrames == 1) menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
      if (!chat.isOpen()) return;
      menu_driver::type(sCommand);
      next(Step::Type);
      return;
    }
    case Step::Type:
      if (g_rigworkInGameGuiManager->getChatGui().getInputText() != sCommand) return;
      menu_driver::tap(SDL_SCANCODE_RETURN, SDLK_RETURN);
      next(Step::Send);
      return;
    case Step::Send:
      if (!pCharacter || pCharacter->getStance() != Character::kStanceTumbling) return;
      next(Step::Tumble);
      return;
    case Step::Tumble: {
      if (pCharacter && pCharacter->getStance() != Character::kStanceTumbling) {
        next(Step::Recover);
        return;
      }
      Fallen fallen;
      if (takeFallen(game, *pPlay, fallen)) vecFallen.push_back(std::move(fallen));
      return;
    }
    case Step::Recover:
      if (iStepFrames < 60) return;
      if (!takeMoment(game, *pPlay, upAgain)) return;
      bUp = pCharacter && pCharacter->getStance() == Character::kStanceStanding;
      pPlay->requestLeave();
      next(Step::Leaving);
      return;
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 3)
        game.getWindow()->postQuit();
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  m_sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << m_sLog;

  // Standing, the head is well above the feet.
  EXPECT_GT(standing.head.z - standing.model.z, 1.3f * kFigure);

  // Fallen: frames where the ragdoll ran; the stillest of them, at rest on the ground.
  ASSERT_GT(vecFallen.size(), 20u) << "the character fell as its ragdoll\n" << m_sLog;
  const Fallen& rest =
      *std::min_element(vecFallen.begin(), vecFallen.end(),
                        [](const Fallen& a, const Fallen& b) { return a.fRagdollSpeed < b.fRagdollSpeed; });
  EXPECT_LT(rest.fRagdollSpeed, 1.0f) << "it came (nearly) to rest before getting up";
  const float fGround = standing.model.z;
  EXPECT_LT(rest.head.z - fGround, 0.7f) << "the head lies near the ground";
  EXPECT_LT(rest.hips.z - fGround, 0.7f) << "and the hips";
  EXPECT_GT(glm::length(Vec3(rest.hips.x - blast.x, rest.hips.y - blast.y, 0.0f)),
            glm::length(Vec3(standing.model.x - blast.x, standing.model.y - blast.y, 0.0f)) + 0.3f)
      << "thrown away from the blast";
  // The pose read back from the skeleton is the ragdoll's: each bone where its body lies.
  ASSERT_GE(rest.vecBones.size(), 5u);
  for (const auto& [drawn, body] : rest.vecBones)
    EXPECT_LT(glm::length(drawn - body), 0.15f)
        << "drawn (" << drawn.x << ", " << drawn.y << ", " << drawn.z << ") body (" << body.x << ", "
        << body.y << ", " << body.z << ")";
  // And drawn there: the head and hips where the pose lays them, the frame read back.
  keepShot(rest.moment.frame, "character-tumbled");
  for (const Vec3& at : {rest.head, rest.hips}) {
    const Projected p = project(rest.moment.viewProjection, at, rest.moment.frame);
    ASSERT_TRUE(p.bFront);
    EXPECT_GE(characterPixelsAround(rest.moment.frame, p), 13) << "the lying body is drawn where its pose is";
  }

  // Up again: standing, the ragdoll gone, the head above the feet once more.
  EXPECT_TRUE(bUp);
  EXPECT_GT(upAgain.head.z - upAgain.model.z, 1.3f * kFigure);
}

} // namespace

} // namespace character_program_test
