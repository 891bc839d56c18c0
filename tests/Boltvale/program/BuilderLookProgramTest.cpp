// The look a player meets in the challenge builder: building a level of its own, the player's
// character is the builder's, and zoomed out to the third-person view the player sees it drawn as
// the challenge robot, not in its own customisation: the frame read back from the window shows
// the robot's yellow head where the head stands (the default look's is skin) and none of the red
// sleeves and shoulders the default look's shirt shows from behind.
#include "Boltvale/game/GameStartupParams.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/ChallengePack.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "character/AnimatedMesh.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "character/CustomizationRenderables.h"
#include "core/io/PathGlobals.h"
#include "ugc/ProgressionManager.h"
#include "ugc/UgcBase.h"
#include "visualization/CharacterGraphics.h"

#include "FrameReadBack.h"
#include "MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <string>

extern MyPlayer* g_rigworkMyPlayer;

namespace builder_look_program_test {

namespace {

// The robot is authored over the 1.9 m figure and drawn at its capsule's 1.4 m: the heights below
// are the authored ones at that scale.
constexpr float kFigure = 1.4f / 1.9f;

using namespace frame_readback;

class BuilderLookProgram : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_FALSE(useTestFolders(m_user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }
  TempDir m_user;
};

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

// The robot's yellow, lit or in shade: red and green high, blue far below green (skin keeps about
// half its red in blue).
bool isYellow(const std::array<int, 3>& p) {
  return p[0] > 60 && p[1] * 10 > p[0] * 6 && p[2] * 10 < p[0] * 35 / 10;
}
// The default shirt's red: green and blue both under 45 % of red (the robot's orange pack keeps 55 %).
bool isRed(const std::array<int, 3>& p) {
  return p[0] > 60 && p[1] * 100 < p[0] * 45 && p[2] * 100 < p[0] * 45;
}

struct Seen {
  Frame frame;
  Mat4 viewProjection;
  Vec3 model{0.0f};
  std::string sLook;
};

std::shared_ptr<Character> ownCharacter() {
  return g_rigworkMyPlayer != nullptr && g_rigworkCharacterManager != nullptr
             ? g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId(), false)
             : nullptr;
}

TEST_F(BuilderLookProgram, TheBuildersCharacterIsDrawnAsTheChallengeRobot) {
  enum class Step { WaitForMenu, Loading, ZoomOut, Ending };
  Step eStep = Step::WaitForMenu;
  int iWait = 0, iFrames = 0;
  std::string sFailed;
  Seen seen;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    ++iWait;
    if (++iFrames == 6000 || (eStep != Step::Ending && iWait > 1500)) {
      sFailed = "step " + std::to_string(int(eStep)) + " timed out";
      game.getWindow()->postQuit();
      eStep = Step::Ending;
      return;
    }
    switch (eStep) {
    case Step::WaitForMenu: {
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      auto* pMenu = dynamic_cast<MenuState*>(game.getCurrentState().get());
      ASSERT_NE(pMenu, nullptr);
      // The window takes the keys as the player's clicks in the menu would give it them.
      menu_driver::focus();
      // A new level of the player's own, built as the builder page's "Build" builds it.
      std::shared_ptr<UgcBase> pLevel = ChallengePack::createLevel();
      ASSERT_NE(pLevel, nullptr);
      g_rigworkProgressionManager->setCurrentPack(pLevel->getLocalId());
      ASSERT_TRUE(GameStartupParams::create(":memory:", 6, ChallengePack::makeBuildData(*pLevel), UgcIdPair{},
                                            UgcIdPair{}, {}, pMenu->getStartRequest()));
      pMenu->requestState(GameStateType::Game);
      eStep = Step::Loading;
      iWait = 0;
      return;
    }
    case Step::Loading: {
      const std::shared_ptr<Character> pCharacter = ownCharacter();
      const std::shared_ptr<CharacterGraphics> pGraphics =
          g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getOwnGraphics() : nullptr;
      if (game.getCurrentStateType() != GameStateType::Game || game.getLoadingScreen()->isShown() ||
          !pCharacter || !pCharacter->isBuilder() || !pGraphics || !pGraphics->getMesh() ||
          !pGraphics->getMesh()->getSkeleton() || iWait < 30)
        return;
      const CharacterCustomizationData look = pCharacter->getCustomizationRenderables();
      seen.sLook = look.vecThirdPerson.empty() ? std::string() : look.vecThirdPerson.front();
      // Five notches out: the camera stands back behind the character.
      for (int i = 0; i < 5; ++i)
        menu_driver::tap(SDL_SCANCODE_C, SDLK_c);
      eStep = Step::ZoomOut;
      iWait = 0;
      return;
    }
    case Step::ZoomOut: {
      if (g_rigworkMyPlayer->isFirstPerson() || iWait < 60) return;
      auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
      const std::shared_ptr<CharacterGraphics> pGraphics = g_rigworkMyPlayer->getOwnGraphics();
      if (pPlay == nullptr || !pGraphics) return;
      seen.model = pGraphics->getModelPosition();
      seen.viewProjection = Mat4(glm::mat4(pPlay->getProjectionMatrix()) * glm::mat4(pPlay->getViewMatrix()));
      seen.frame = readFrame(game);
      if (!seen.frame.valid()) return;
      keepShot(seen.frame, "challenge-builder-robot");
      game.getWindow()->postQuit();
      eStep = Step::Ending;
      return;
    }
    case Step::Ending:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  const std::string sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(sFailed.empty()) << sFailed << "\n" << sLog;
  EXPECT_EQ(seen.sLook, CustomizationRenderables::getDefaultRenderables(2).vecThirdPerson.front());
  ASSERT_TRUE(seen.frame.valid());
  const Frame& frame = seen.frame;

  // The head: a yellow box where the default look shows skin.
  const Projected head = project(seen.viewProjection, seen.model + Vec3(0.0f, 0.0f, 1.70f) * kFigure, frame);
  ASSERT_TRUE(head.bFront) << "the character stands before the camera";
  int iYellow = 0;
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) {
      const int x = int(head.fX) + dx, y = int(head.fY) + dy;
      if (x >= 0 && y >= 0 && x < int(frame.uWidth) && y < int(frame.uHeight))
        iYellow += isYellow(frame.at(x, y));
    }
  EXPECT_GE(iYellow, 15) << "the robot's head is drawn where the head stands";

  // The whole body: hardly any red (the antenna's tip), where the default shirt's back, sleeves and
  // shoulders show red about the pack.
  float fLeft = 1e9f, fRight = -1e9f, fTop = 1e9f, fBottom = -1e9f;
  for (int i = 0; i < 8; ++i) {
    const Vec3 corner =
        seen.model +
        Vec3((i & 1) ? 0.45f : -0.45f, (i & 2) ? 0.45f : -0.45f, (i & 4) ? 1.95f : -0.05f) * kFigure;
    const Projected p = project(seen.viewProjection, corner, frame);
    fLeft = std::min(fLeft, p.fX), fRight = std::max(fRight, p.fX);
    fTop = std::min(fTop, p.fY), fBottom = std::max(fBottom, p.fY);
  }
  long lBox = 0, lRed = 0, lYellow = 0;
  for (uint32_t y = uint32_t(std::max(fTop, 0.0f)); y < frame.uHeight && float(y) <= fBottom; ++y)
    for (uint32_t x = uint32_t(std::max(fLeft, 0.0f)); x < frame.uWidth && float(x) <= fRight; ++x) {
      ++lBox;
      lRed += isRed(frame.at(int(x), int(y)));
      lYellow += isYellow(frame.at(int(x), int(y)));
    }
  ASSERT_GT(lBox, 400) << "the body's box is on screen";
  EXPECT_LT(lRed * 100, lBox) << "no red shirt";
  EXPECT_GT(lYellow * 100, lBox * 3) << "the robot's yellow shows";
}

} // namespace

} // namespace builder_look_program_test
