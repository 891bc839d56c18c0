// A main menu the player only reads, through the real window: once the player has left it alone a
// while, it still shows what moves (the scene's waving character and its campfire change from one
// drawn frame to the next) and the pointer moved over a button is answered at once: the frame that
// takes the move draws the button's hover, however seldom the resting screen draws.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "core/Timer.h"
#include "core/Util.h"
#include "core/io/PathGlobals.h"

#include "Boltvale/program/FrameReadBack.h"
#include "Boltvale/program/MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <MyGUI.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace resting_menu_program_test {

namespace {

namespace drive = menu_driver;
namespace readback = frame_readback;

double nowSeconds() { return double(monotonicNanoseconds()) * 1e-9; }

// The pixels of the box that differ by more than 48 (summed over the channels) between two frames.
int changedPixels(const readback::Frame& a, const readback::Frame& b, const MyGUI::IntCoord& box) {
  if (!a.valid() || !b.valid() || a.uWidth != b.uWidth || a.uHeight != b.uHeight) return -1;
  int iChanged = 0;
  for (int y = std::max(box.top, 0); y < std::min(box.bottom(), int(a.uHeight)); ++y)
    for (int x = std::max(box.left, 0); x < std::min(box.right(), int(a.uWidth)); ++x)
      iChanged += a.difference(b, uint32_t(x), uint32_t(y)) > 48 ? 1 : 0;
  return iChanged;
}

class RestingMenuProgram : public testing::Test {
protected:
  void SetUp() override {
    // The pace of the menu is what is tested: the game's default cap.
    ASSERT_FALSE(useTestFolders(m_user.path(), TestFrameRate::GameDefault).empty())
        << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }

  TempDir m_user;
};

TEST_F(RestingMenuProgram, ShowsWhatMovesAndDrawsTheHoverOfThePointerAtOnce) {
  enum class Step { WaitForMenu, WaitForRest, Resting, Hovering, Done } eStep = Step::WaitForMenu;
  readback::Frame firstResting, lastResting, hovered;
  MyGUI::IntCoord button;
  int iRestingDraws = 0, iFramesSinceMove = -1, iFramesToHover = -1;
  uint64_t uUndrawnAtRest = 0, uUndrawnWhileResting = 0;
  double dRestStart = 0.0;
  GameProgramHooks hooks;
  int iDrawn = 0;
  // Every frame, drawn or not: the frames the hover took to show are counted here.
  hooks.onFrameEnded = [&](Rigwork& game) {
    // A resting screen that stopped drawing ends the run here: no drawn frame would.
    if (eStep == Step::Resting && nowSeconds() - dRestStart > 60.0) {
      eStep = Step::Done;
      game.getWindow()->postQuit();
    }
    if (eStep == Step::Hovering && ++iFramesSinceMove > 30) {
      eStep = Step::Done;
      game.getWindow()->postQuit();
    }
  };
  hooks.onFrame = [&](Rigwork& game) {
    if (++iDrawn == 6000) game.getWindow()->postQuit();
    switch (eStep) {
    case Step::WaitForMenu:
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isVisible()) return;
      drive::focus();
      eStep = Step::WaitForRest;
      return;
    case Step::WaitForRest: {
      if (!game.getIdleDrawPace().isResting(nowSeconds())) return;
      MyGUI::Widget* pPlay = drive::visible("Play");
      ASSERT_NE(pPlay, nullptr);
      button = pPlay->getAbsoluteCoord();
      firstResting = readback::readFrame(game);
      uUndrawnAtRest = game.getUndrawnFrames();
      dRestStart = nowSeconds();
      eStep = Step::Resting;
      return;
    }
    case Step::Resting:
      ++iRestingDraws;
      lastResting = readback::readFrame(game);
      // Two seconds of the scene, in drawn frames as the resting screen draws them.
      if (nowSeconds() - dRestStart < 2.0 || iRestingDraws < 4) return;
      uUndrawnWhileResting = game.getUndrawnFrames() - uUndrawnAtRest;
      readback::keepShot(lastResting, "resting-menu");
      drive::moveTo(button.left + button.width / 2, button.top + button.height / 2);
      iFramesSinceMove = 0;
      eStep = Step::Hovering;
      return;
    case Step::Hovering:
      if (iFramesToHover >= 0) return;
      hovered = readback::readFrame(game);
      if (changedPixels(lastResting, hovered, button) > button.width * button.height / 20)
        iFramesToHover = iFramesSinceMove;
      return;
    case Step::Done:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  ASSERT_EQ(eStep, Step::Done) << readAll(g_sLogFilePath);
  readback::keepShot(hovered, "resting-menu-hovered");
  // The scene below the menu moved while the menu rested, and the resting menu drew it.
  EXPECT_GE(iRestingDraws, 4) << "the resting menu stopped drawing";
  const MyGUI::IntCoord whole(0, 0, int(firstResting.uWidth), int(firstResting.uHeight));
  EXPECT_GT(changedPixels(firstResting, lastResting, whole), 200)
      << iRestingDraws << " frames drawn at rest, " << uUndrawnWhileResting << " run without drawing";
  // The pointer's move was drawn by the frame that took it, or the one after.
  EXPECT_GE(iFramesToHover, 0) << "the hover of 'Play' was never drawn";
  EXPECT_LE(iFramesToHover, 2);
}

} // namespace

} // namespace resting_menu_program_test
