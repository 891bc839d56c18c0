// Terrain assets in the whole program: "Play", the creative card and a new terrain world start a
// creative game whose ground carries rocks, trees and bushes; the frame read back from the window
// shows each near asset's pixels where its bounds project, and they vanish when the assets hide;
// with the foliage setting turned up the grass beyond the spawn pad grows its clutter, and turned
// towards the farthest ring of clutter cells the player sees them drawn as small pictures; zoomed out to
// the third-person view, the player's own character stands drawn among the assets and the clutter.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/ClientWorld.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "Resources/Skeleton.h"
#include "Resources/SkeletonResource.h"
#include "character/AnimatedCharacter.h"
#include "character/AnimatedMesh.h"
#include "core/GameSettings.h"
#include "core/io/PathGlobals.h"
#include "core/math/Transform.h"
#include "renderer/RenderQueue.h"
#include "renderer/RenderStateManager.h"
#include "renderer/StaticCullingGroup.h"
#include "renderer/dx11/d3d11_device.h"
#include "visualization/CharacterGraphics.h"
#include "world/StaticAssetRendering.h"
#include "world/Terrain3.h"
#include "world/Terrain3Assets.h"

#include "FrameReadBack.h"
#include "LookSteering.h"
#include "MenuDriver.h"
#include "NewWorldDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <MyGUI.h>
#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace terrain_assets_program_test {

namespace {

using namespace frame_readback;

int difference(const Frame& a, const Frame& b, size_t uPixel) {
  int iDelta = 0;
  for (size_t c = 0; c < 3; ++c)
    iDelta += std::abs(int(a.vecPixels[uPixel * 4 + c]) - int(b.vecPixels[uPixel * 4 + c]));
  return iDelta;
}

// The screen rectangle (pixels from the top left) of a world box.
struct Rect {
  float fLeft = 1e9f, fTop = 1e9f, fRight = -1e9f, fBottom = -1e9f;
  float fDistance = 0.0f;
  // Wholly on screen above the hotbar, and within 120 m.
  bool bNear = false;
};

terrain::StaticAssetRendering& rendering() {
  return *g_rigworkClientWorld->getGraphicsTerrain()->getAssets()->getRendering();
}

// The projections of the shown asset instances whose bounds lie wholly in front of the camera,
// nearest first.
std::vector<Rect> visibleAssetRects(const Mat4& viewProjection, float fWidth, float fHeight) {
  std::vector<Rect> vecRects;
  StaticCullingGroupMap& groups = g_rigworkRenderStateManager->getStaticCullingGroups();
  const Vec3 eye = g_rigworkMyPlayer->getEyePosition();
  for (const auto& [uId, instance] : rendering().getInstances()) {
    const StaticCullingGroup* pGroup = instance.iSlot >= 0 ? groups.find(instance.uGroupId) : nullptr;
    if (pGroup == nullptr) continue;
    const Aabb& box = pGroup->m_instance.vecAabb[size_t(instance.iSlot)];
    Rect rect;
    rect.fDistance = glm::length((box.m_min + box.m_max) * 0.5f - eye);
    bool bFront = true;
    for (int i = 0; i < 8 && bFront; ++i) {
      const glm::vec4 corner((i & 1) ? box.m_max.x : box.m_min.x, (i & 2) ? box.m_max.y : box.m_min.y,
                             (i & 4) ? box.m_max.z : box.m_min.z, 1.0f);
      const glm::vec4 clip = glm::mat4(viewProjection) * corner;
      if (clip.w < 0.5f) bFront = false;
      const float fX = (clip.x / clip.w * 0.5f + 0.5f) * fWidth;
      const float fY = (0.5f - clip.y / clip.w * 0.5f) * fHeight;
      rect.fLeft = std::min(rect.fLeft, fX);
      rect.fRight = std::max(rect.fRight, fX);
      rect.fTop = std::min(rect.fTop, fY);
      rect.fBottom = std::max(rect.fBottom, fY);
    }
    rect.bNear = rect.fDistance < 120.0f && rect.fLeft >= 0.0f && rect.fRight < fWidth && rect.fTop >= 0.0f &&
                 rect.fBottom < fHeight * 0.8f;
    if (bFront) vecRects.push_back(rect);
  }
  std::sort(vecRects.begin(), vecRects.end(),
            [](const Rect& a, const Rect& b) { return a.fDistance < b.fDistance; });
  return vecRects;
}

// The screen box of the player's own drawn character: its head, hands and feet as its skeleton puts
// them; none when the character is not posed yet or any of them is behind the camera.
std::optional<Rect> ownCharacterRect(const Mat4& viewProjection, float fWidth, float fHeight) {
  const std::shared_ptr<CharacterGraphics> pGraphics = g_rigworkMyPlayer->getOwnGraphics();
  const std::shared_ptr<AnimatedMesh> pMesh = pGraphics ? pGraphics->getMesh() : nullptr;
  const Skeleton* pSkeleton = pMesh ? pMesh->getSkeleton() : nullptr;
  if (pSkeleton == nullptr) return std::nullopt;
  const Mat4 model =
      Transform(pGraphics->getModelPosition(), pGraphics->getModelRotation(), Vec3(1.0f)).makeMatrix();
  Rect rect;
  for (const char* szBone :
       {"jnt_head", "jnt_left_hand", "jnt_right_hand", "jnt_left_foot", "jnt_right_foot"}) {
    const Vec3 p = Vec3(model * pSkeleton->getBoneAnimatedTransform(SkeletonResource::hashName(szBone))[3]);
    const glm::vec4 clip = glm::mat4(viewProjection) * glm::vec4(p, 1.0f);
    if (clip.w < 0.5f) return std::nullopt;
    const float fX = (clip.x / clip.w * 0.5f + 0.5f) * fWidth;
    const float fY = (0.5f - clip.y / clip.w * 0.5f) * fHeight;
    rect.fLeft = std::min(rect.fLeft, fX), rect.fRight = std::max(rect.fRight, fX);
    rect.fTop = std::min(rect.fTop, fY), rect.fBottom = std::max(rect.fBottom, fY);
  }
  return rect;
}

class TerrainAssetsProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  TempDir m_user;
  std::string m_sLog;
};

TEST_F(TerrainAssetsProgram, NearAssetsAreDrawnWhereTheyStand) {
  enum class Step {
    NewWorld,
    Look,
    Hidden,
    ShownAgain,
    Bare,
    Foliage,
    TurnToFarClutter,
    FarClutter,
    TurnBack,
    ThirdPerson,
    CharacterHidden,
    Leaving
  };
  Step eStep = Step::NewWorld;
  program_world::NewCreativeWorld world("Assets", "Terrain");
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed;
  Frame shown, hidden, again, bare, clutter, farClutter, withCharacter, withoutCharacter;
  std::optional<Rect> character;
  int iClutterFrames = 0;
  size_t uClutter = 0, uClutterPictures = 0;
  Vec3 lookedAt(0.0f);
  std::vector<Rect> rects;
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
    switch (eStep) {
    case Step::NewWorld:
      if (world.step(game)) next(Step::Look);
      return;
    case Step::Look:
      // A few frames for the streamed cells, their impostors and the ground's textures.
      if (iStepFrames < 90) return;
      shown = readFrame(game);
      keepShot(shown, "terrain-assets");
      rects =
          visibleAssetRects(Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix())),
                            float(shown.uWidth), float(shown.uHeight));
      rendering().setVisible(false);
      next(Step::Hidden);
      return;
    case Step::Hidden:
      if (iStepFrames < 5) return;
      hidden = readFrame(game);
      rendering().setVisible(true);
      next(Step::ShownAgain);
      return;
    case Step::ShownAgain:
      if (iStepFrames < 5) return;
      again = readFrame(game);
      // The clutter is compared without the assets: on a loaded machine the cells around the
      // player may still be streaming in, and the trees they bring would count as clutter.
      rendering().setVisible(false);
      next(Step::Bare);
      return;
    case Step::Bare:
      if (iStepFrames < 5) return;
      bare = readFrame(game);
      // The player turns the foliage up in the options: the ground grows its clutter.
      g_rigworkGameSettings->setInt("Foliage", 2);
      next(Step::Foliage);
      return;
    case Step::Foliage:
      if (g_rigworkRenderStateManager->getMainQueueSet().vecClutterInstances.empty()) {
        if (iStepFrames > 900) {
          sFailed = "no clutter after the foliage setting went up";
          pPlay->requestLeave();
          next(Step::Leaving);
        }
        return;
      }
      if (++iClutterFrames < 30) return;
      uClutter = g_rigworkRenderStateManager->getMainQueueSet().vecClutterInstances.size() /
                 rend::kClutterInstanceBytes;
      clutter = readFrame(game);
      keepShot(clutter, "terrain-clutter");
      // The assets back; the player turns to the south-west, where the clutter cells reach
      // farthest from the terrain's centre, beyond the near range.
      rendering().setVisible(true);
      lookedAt = g_rigworkMyPlayer->getEyePosition() + Vec3(0.0f, 100.0f, -1.5f);
      next(Step::TurnToFarClutter);
      return;
    case Step::TurnToFarClutter:
      if (look_steering::steer(*g_rigworkMyPlayer,
                               g_rigworkMyPlayer->getEyePosition() + Vec3(-100.0f, -100.0f, -6.0f)))
        next(Step::FarClutter);
      else if (iStepFrames > 600) {
        sFailed = "the player did not turn";
        pPlay->requestLeave();
        next(Step::Leaving);
      }
      return;
    case Step::FarClutter:
      if (g_rigworkRenderStateManager->getMainQueueSet().vecClutterQuads.empty() && iStepFrames < 600) return;
      if (iStepFrames < 10) return;
      uClutterPictures =
          g_rigworkRenderStateManager->getMainQueueSet().vecClutterQuads.size() / rend::kClutterInstanceBytes;
      farClutter = readFrame(game);
      keepShot(farClutter, "terrain-far-clutter");
      next(Step::TurnBack);
      return;
    case Step::TurnBack:
      if (!look_steering::steer(*g_rigworkMyPlayer, lookedAt) && iStepFrames < 600) return;
      // Five notches out: the camera stands behind the player's character.
      for (int i = 0; i < 5; ++i)
        menu_driver::tap(SDL_SCANCODE_C, SDLK_c);
      next(Step::ThirdPerson);
      return;
    case Step::ThirdPerson:
      if (g_rigworkMyPlayer->isFirstPerson() || iStepFrames < 60) {
        if (iStepFrames > 900) {
          sFailed = "the camera stayed in first person";
          pPlay->requestLeave();
          next(Step::Leaving);
        }
        return;
      }
      withCharacter = readFrame(game);
      character =
          ownCharacterRect(Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix())),
                           float(withCharacter.uWidth), float(withCharacter.uHeight));
      keepShot(withCharacter, "terrain-assets-clutter-character");
      if (auto pGraphics = g_rigworkMyPlayer->getOwnGraphics();
          pGraphics && pGraphics->getAnimatedCharacter())
        pGraphics->getAnimatedCharacter()->m_bVisible = false;
      next(Step::CharacterHidden);
      return;
    case Step::CharacterHidden:
      if (iStepFrames < 5) return;
      withoutCharacter = readFrame(game);
      if (auto pGraphics = g_rigworkMyPlayer->getOwnGraphics();
          pGraphics && pGraphics->getAnimatedCharacter())
        pGraphics->getAnimatedCharacter()->m_bVisible = true;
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
  ASSERT_TRUE(shown.valid() && hidden.valid() && again.valid());
  ASSERT_EQ(hidden.vecPixels.size(), shown.vecPixels.size());
  ASSERT_EQ(again.vecPixels.size(), shown.vecPixels.size());
  ASSERT_GE(std::count_if(rects.begin(), rects.end(), [](const Rect& r) { return r.bNear; }), 3)
      << "assets stand in the view";
  const int w = int(shown.uWidth), h = int(shown.uHeight);
  std::vector<uint8_t> vecInside(size_t(w) * h, 0);
  for (const Rect& rect : rects)
    for (int y = std::max(0, int(rect.fTop) - 2); y < std::min(h, int(rect.fBottom) + 3); ++y)
      for (int x = std::max(0, int(rect.fLeft) - 2); x < std::min(w, int(rect.fRight) + 3); ++x)
        vecInside[size_t(y) * w + x] = 1;
  // Hiding the assets changes the pixels where their bounds project: their own colours give way to
  // the ground and the sky behind them. Their shadows fall outside, so a share of the changes may.
  long lInside = 0, lOutside = 0, lBack = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      if (difference(shown, hidden, i) < 60) continue;
      (vecInside[i] ? lInside : lOutside) += 1;
      lBack += difference(shown, again, i) < 30;
    }
  EXPECT_GT(lInside, 2000) << "the assets' pixels are drawn";
  EXPECT_LT(double(lOutside), 0.25 * double(lInside + lOutside)) << "the changes lie where the assets stand";
  EXPECT_GT(double(lBack), 0.9 * double(lInside + lOutside)) << "shown again, they are drawn as before";
  // The nearest asset covers a good part of its own box.
  const Rect& nearest = *std::find_if(rects.begin(), rects.end(), [](const Rect& r) { return r.bNear; });
  long lBox = 0, lCovered = 0;
  for (int y = std::max(0, int(nearest.fTop)); y < std::min(h, int(nearest.fBottom)); ++y)
    for (int x = std::max(0, int(nearest.fLeft)); x < std::min(w, int(nearest.fRight)); ++x) {
      ++lBox;
      lCovered += difference(shown, hidden, size_t(y) * w + x) >= 60;
    }
  EXPECT_GT(lBox, 200) << "the nearest asset is big enough on screen to test";
  EXPECT_GT(double(lCovered), 0.15 * double(lBox)) << "the nearest asset is drawn over its box";
  // With the foliage up, tufts stand on the grass beyond the pad: the ground rows between the
  // horizon and the pad's edge change, the sky does not.
  ASSERT_TRUE(bare.valid() && clutter.valid());
  ASSERT_EQ(bare.vecPixels.size(), shown.vecPixels.size());
  ASSERT_EQ(clutter.vecPixels.size(), shown.vecPixels.size());
  EXPECT_GT(uClutter, 1000u);
  EXPECT_GT(uClutterPictures, 100u) << "the grass beyond the near range is drawn as its pictures";
  long lGround = 0, lSky = 0;
  int iSkyTop = h, iSkyLeft = w, iSkyRight = -1;
  for (int y = 0; y < h * 8 / 10; ++y)
    for (int x = 0; x < w; ++x)
      if (difference(bare, clutter, size_t(y) * w + x) >= 40) {
        if (y >= h / 3) {
          ++lGround;
          continue;
        }
        ++lSky;
        iSkyTop = std::min(iSkyTop, y), iSkyLeft = std::min(iSkyLeft, x), iSkyRight = std::max(iSkyRight, x);
      }
  EXPECT_GT(lGround, 500) << "the clutter is drawn";
  // The tufts are of the grass they grow on: where they cover the ground, their colour is that of
  // the ground they hide, channel by channel, lit as it is (a tuft far off is a picture, near one
  // its mesh; both take the ground's tint).
  std::array<double, 3> arrTufts{}, arrGround{};
  for (int y = h / 3; y < h * 8 / 10; ++y)
    for (int x = 0; x < w; ++x) {
      const size_t i = size_t(y) * w + x;
      const uint8_t* pBare = &bare.vecPixels[i * 4];
      if (difference(bare, clutter, i) < 40 || pBare[1] <= pBare[0] || pBare[1] <= pBare[2]) continue;
      for (size_t c = 0; c < 3; ++c) {
        arrTufts[c] += clutter.vecPixels[i * 4 + c];
        arrGround[c] += pBare[c];
      }
    }
  for (size_t c = 0; c < 3; ++c) {
    SCOPED_TRACE(c);
    ASSERT_GT(arrGround[c], 0.0);
    EXPECT_GT(arrTufts[c], 0.75 * arrGround[c]) << "the tufts are not darker than their ground";
    EXPECT_LT(arrTufts[c], 1.35 * arrGround[c]) << "the tufts are not brighter than their ground";
  }
  EXPECT_LT(lSky, 50) << "the sky stays; changes from row " << iSkyTop << ", columns " << iSkyLeft << ".."
                      << iSkyRight;
  // In third person the character is drawn over its box among them: hiding it changes a good share
  // of the pixels between its head, hands and feet (the clutter's sway changes only a few).
  ASSERT_TRUE(withCharacter.valid() && withoutCharacter.valid());
  ASSERT_EQ(withoutCharacter.vecPixels.size(), withCharacter.vecPixels.size());
  ASSERT_TRUE(character.has_value()) << "the character is posed and in front of the camera";
  const int cw = int(withCharacter.uWidth), ch = int(withCharacter.uHeight);
  long lCharacterBox = 0, lCharacterDrawn = 0;
  for (int y = std::max(0, int(character->fTop)); y < std::min(ch, int(character->fBottom)); ++y)
    for (int x = std::max(0, int(character->fLeft)); x < std::min(cw, int(character->fRight)); ++x) {
      ++lCharacterBox;
      lCharacterDrawn += difference(withCharacter, withoutCharacter, size_t(y) * cw + x) >= 60;
    }
  EXPECT_GT(lCharacterBox, 400) << "the character is big enough on screen to test";
  EXPECT_GT(double(lCharacterDrawn), 0.2 * double(lCharacterBox)) << "the character is drawn over its box";
}

} // namespace

} // namespace terrain_assets_program_test
