// A unit the player meets in the whole program: a new terrain world has a crawler of the default
// unit kind, made by the world's script on the host behind the spawn point. The player turns
// round to it and sees its body drawn where its character stands: the pixels about its chest
// change when its body is hidden for a frame and come back when shown. It roams: its character is
// later found elsewhere.
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/net/CharacterManagerClient.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "ProgramFolders.h"
#include "character/Character.h"
#include "core/io/PathGlobals.h"
#include "unit/Unit.h"
#include "unit/UnitManager.h"
#include "visualization/CharacterGraphics.h"

#include "FrameReadBack.h"
#include "NewWorldDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <SDL2/SDL.h>

#include <cmath>
#include <gtest/gtest.h>
#include <string>

namespace unit_program_test {

namespace {

using namespace frame_readback;

class UnitProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  TempDir m_user;
};

std::shared_ptr<Character> unitCharacter() {
  if (g_rigworkUnitManager == nullptr) return nullptr;
  for (const std::shared_ptr<Unit>& pUnit : g_rigworkUnitManager->getAllUnits())
    if (std::shared_ptr<Character> pCharacter = pUnit ? pUnit->getCharacter() : nullptr) return pCharacter;
  return nullptr;
}

// The pixels of a 9 x 9 square round a point that differ between two frames.
int changedAround(const Frame& a, const Frame& b, float fX, float fY) {
  int iChanged = 0;
  for (int dy = -4; dy <= 4; ++dy)
    for (int dx = -4; dx <= 4; ++dx) {
      const int x = int(fX) + dx, y = int(fY) + dy;
      if (x < 0 || y < 0 || x >= int(a.uWidth) || y >= int(a.uHeight)) continue;
      iChanged += a.difference(b, uint32_t(x), uint32_t(y)) > 24;
    }
  return iChanged;
}

TEST_F(UnitProgram, ANewTerrainWorldHasARoamingCrawlerThePlayerSeesDrawnWhereItStands) {
  enum class Step { NewWorld, Unit, Turn, Shown, Hidden, ShownAgain, Roam, Leaving };
  Step eStep = Step::NewWorld;
  program_world::NewCreativeWorld world("Crawlers", "Terrain");
  int iFrames = 0, iStepFrames = 0, iMenuFrames = 0;
  std::string sFailed;
  Frame shown, hidden, shownAgain;
  Vec3 chest{0.0f}, firstSeen{0.0f};
  float fChestX = 0.0f, fChestY = 0.0f, fMoved = 0.0f;
  size_t uUnits = 0;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 9000) {
      sFailed = "out of frames at step " + std::to_string(int(eStep));
      game.getWindow()->postQuit();
    }
    ++iStepFrames;
    auto next = [&](Step e) {
      eStep = e;
      iStepFrames = 0;
    };
    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
    auto fail = [&](const std::string& sWhy) {
      sFailed = sWhy;
      if (pPlay) pPlay->requestLeave();
      next(Step::Leaving);
    };
    if (eStep > Step::NewWorld && eStep != Step::Leaving && iStepFrames > 1200) {
      fail("step " + std::to_string(int(eStep)) + " timed out");
      return;
    }
    const std::shared_ptr<Character> pUnit = eStep > Step::NewWorld ? unitCharacter() : nullptr;
    const std::shared_ptr<CharacterGraphics> pGraphics =
        pUnit && g_rigworkCharacterManagerClient
            ? g_rigworkCharacterManagerClient->getCharacterGraphics(pUnit->getId())
            : nullptr;
    switch (eStep) {
    case Step::NewWorld:
      if (world.step(game)) next(Step::Unit);
      return;
    case Step::Unit:
      if (!pGraphics || !pGraphics->getModel() || iStepFrames < 30) return;
      uUnits = g_rigworkUnitManager->getAllUnits().size();
      next(Step::Turn);
      return;
    case Step::Turn: {
      // Face the crawler, the view a little down at its chest.
      const Vec3 to = pUnit->getWorldPosition() - g_rigworkMyPlayer->getEyePosition();
      const float fFlat = std::hypot(to.x, to.y);
      g_rigworkMyPlayer->setView(std::atan2(-to.x, to.y), std::atan2(to.z + 0.3f, fFlat));
      if (iStepFrames < 20) return;
      next(Step::Shown);
      return;
    }
    case Step::Shown: {
      const Vec3 to = pUnit->getWorldPosition() - g_rigworkMyPlayer->getEyePosition();
      g_rigworkMyPlayer->setView(std::atan2(-to.x, to.y), std::atan2(to.z + 0.3f, std::hypot(to.x, to.y)));
      if (iStepFrames < 10) return;
      shown = readFrame(game);
      // The chest: a third of the way up from the middle of the capsule.
      chest = pUnit->getWorldPosition() + Vec3(0.0f, 0.0f, 0.3f);
      firstSeen = pUnit->getWorldPosition();
      const Mat4 viewProjection =
          Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix()));
      const glm::vec4 clip = glm::mat4(viewProjection) * glm::vec4(chest, 1.0f);
      if (clip.w <= 0.1f) return fail("the crawler is behind the camera");
      fChestX = (clip.x / clip.w * 0.5f + 0.5f) * float(shown.uWidth);
      fChestY = (0.5f - clip.y / clip.w * 0.5f) * float(shown.uHeight);
      pGraphics->setBodyShown(false);
      next(Step::Hidden);
      return;
    }
    case Step::Hidden:
      // Everything else stands still for the two frames: the unit's script may move it a little.
      if (iStepFrames < 2) return;
      hidden = readFrame(game);
      pGraphics->setBodyShown(true);
      next(Step::ShownAgain);
      return;
    case Step::ShownAgain:
      if (iStepFrames < 2) return;
      shownAgain = readFrame(game);
      keepShot(shownAgain, "unit-crawler");
      next(Step::Roam);
      return;
    case Step::Roam: {
      const Vec3 d = pUnit->getWorldPosition() - firstSeen;
      fMoved = std::max(fMoved, std::hypot(d.x, d.y));
      if (fMoved < 0.5f && iStepFrames < 1100) return;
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
  EXPECT_EQ(uUnits, 1u) << "one crawler in a new terrain world";
  ASSERT_TRUE(shown.valid() && hidden.valid() && shownAgain.valid());
  ASSERT_GE(fChestX, 0.0f);
  ASSERT_LT(fChestX, float(shown.uWidth));
  ASSERT_GE(fChestY, 0.0f);
  ASSERT_LT(fChestY, float(shown.uHeight));
  EXPECT_GE(changedAround(shown, hidden, fChestX, fChestY), 40) << "the body is drawn at its chest";
  EXPECT_GE(changedAround(hidden, shownAgain, fChestX, fChestY), 40) << "and again once shown";
  EXPECT_GT(fMoved, 0.5f) << "the crawler roams";
}

} // namespace

} // namespace unit_program_test
