// The challenge game's own interface through the real window: the first level of the shipped pack,
// started from the menu, shows the challenge HUD at the top of the screen with the level's name and
// its running time; Escape opens the pause menu with the challenge buttons; Reset puts the player
// back at the level's spawn with the clock started again (while the menu is open the clock stands), Restart
// asks first and then does the same for the level the run began with, and Exit leaves to the menu.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/ChallengeHudGui.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/menus/ChallengeModeMenu.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "core/FrameGlobals.h"
#include "core/io/PathGlobals.h"

#include "Boltvale/program/FrameReadBack.h"
#include "Boltvale/program/MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <regex>
#include <string>

extern MyPlayer* g_rigworkMyPlayer;

namespace challenge_hud_program_test {

namespace {

namespace drive = menu_driver;
using frame_readback::Frame;

ChallengeHUDGui* challengeHud() {
  if (g_rigworkInGameGuiManager == nullptr) return nullptr;
  for (GuiBase* pGui : g_rigworkInGameGuiManager->getOverlappedGuis())
    if (auto* pHud = dynamic_cast<ChallengeHUDGui*>(pGui)) return pHud;
  return nullptr;
}

// The HUD's widget of that name (the level-won pop-up has widgets of the same names).
MyGUI::Widget* hudWidget(const char* szName) {
  ChallengeHUDGui* pHud = challengeHud();
  return pHud != nullptr && pHud->getMainPanel() != nullptr ? pHud->getMainPanel()->findWidget(szName)
                                                            : nullptr;
}

std::string hudText(const char* szName) { return drive::caption(hudWidget(szName)); }

// The whole seconds of a "MM:SS:mmm" time, -1 for any other text.
double seconds(const std::string& sTime) {
  std::smatch match;
  if (!std::regex_match(sTime, match, std::regex("([0-9]{2,}):([0-9]{2}):([0-9]{3})"))) return -1.0;
  return std::stod(match[1]) * 60.0 + std::stod(match[2]) + std::stod(match[3]) / 1000.0;
}

// The pause menu's button of that name in its shown challenge panel (the level-won pop-up has a
// "Reset" too).
MyGUI::Widget* pauseButton(const char* szName) {
  MyGUI::Widget* pPanel = drive::visible("ChallengePanel");
  MyGUI::Widget* pButton = pPanel != nullptr ? pPanel->findWidget(szName) : nullptr;
  return pButton != nullptr && pButton->getInheritedVisible() ? pButton : nullptr;
}

bool clickPauseButton(const char* szName) {
  MyGUI::Widget* pButton = pauseButton(szName);
  if (pButton == nullptr) return false;
  const MyGUI::IntPoint point = drive::middle(pButton);
  drive::click(point.left, point.top);
  return true;
}

// Where the eye was at the level's start.
Vec3 g_spawnEye(0.0f);

float distanceFromSpawn() {
  const Vec3 eye = g_rigworkMyPlayer->getEyePosition();
  return std::hypot(eye.x - g_spawnEye.x, eye.y - g_spawnEye.y);
}

class ChallengeHudProgram : public testing::Test {
protected:
  void SetUp() override {
    // The frame loop's pacing in play and paused is checked: the game's default cap.
    ASSERT_FALSE(useTestFolders(m_user.path(), TestFrameRate::GameDefault).empty())
        << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  }

  TempDir m_user;
  std::string m_sLog;
};

TEST_F(ChallengeHudProgram, TheHudCountsTheLevelsTimeAndThePauseMenusChallengeButtonsStartItAgain) {
  enum class Step {
    Menu,
    Play,
    Card,
    Pack,
    Level,
    Loading,
    Hud,
    Walk,
    Pause,
    Reset,
    Restart,
    Yes,
    Restarted,
    Exit,
    Out
  };
  Step eStep = Step::Menu;
  int iWait = 0;
  auto next = [&](Step e) {
    eStep = e;
    iWait = 0;
  };
  // What the player saw, for the checks after the run.
  std::string sLevelName;
  double dFirstTime = -1.0, dLaterTime = -1.0, dTimeBeforeReset = -1.0, dTimeAfterReset = -1.0;
  MyGUI::IntCoord hudCoord, timeCoord;
  int iTimePixels = -1;
  bool bChallengePanel = false, bNormalPanelHidden = false, bTimeKeptByRebuild = false;
  float fWalked = 0.0f, fAfterReset = 99.0f, fAfterRestart = 99.0f, fBeforeRestart = 0.0f;
  bool bAsked = false, bLeft = false;
  double dPausedFor = -1.0;
  double dPlayInterval = 0.0, dPausedInterval = 0.0; // the frame loop's pacing in play and paused
  uint32_t uPausedTick = 0, uTicksWhilePaused = 0;
  std::string sPausedTime, sTimeAfterPause;
  Step eFailedAt = Step::Out;

  GameProgramHooks hooks;
  int iFrames = 0;
  hooks.onFrame = [&](Rigwork& game) {
    if (++iFrames == 7000) {
      eFailedAt = eStep;
      game.getWindow()->postQuit();
    }
    ++iWait;
    switch (eStep) {
    case Step::Menu:
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown()) return;
      drive::focus();
      next(Step::Play);
      return;
    case Step::Play:
      if (iWait < 3) return;
      if (drive::clickWidget("Play")) next(Step::Card);
      return;
    case Step::Card:
      if (MyGUI::Widget* pCard = drive::visible("Challenge")) {
        if (MyGUI::Widget* pArea = pCard->findWidget("ClickArea")) {
          const MyGUI::IntPoint point = drive::middle(pArea);
          drive::click(point.left, point.top);
          next(Step::Pack);
        }
      }
      return;
    case Step::Pack:
      if (iWait < 3 || drive::visible("ChallengePackPanel") == nullptr) return;
      if (drive::clickWidget("SelectChallengePack")) next(Step::Level);
      return;
    case Step::Level: {
      MyGUI::Widget* pInfo = drive::visible("ChallengeInfoPanel");
      if (iWait < 3 || pInfo == nullptr) return;
      if (MyGUI::Widget* pPlay = pInfo->findWidget("Play")) {
        const MyGUI::IntPoint point = drive::middle(pPlay);
        drive::click(point.left, point.top);
        next(Step::Loading);
      }
      return;
    }
    case Step::Loading:
      if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
          g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
        return;
      drive::focus();
      next(Step::Hud);
      return;
    case Step::Hud: {
      if (iWait == 30) {
        g_spawnEye = g_rigworkMyPlayer->getEyePosition();
        dFirstTime = seconds(hudText("Time"));
        return;
      }
      if (iWait < 90) return;
      ChallengeHUDGui* pHud = challengeHud();
      ASSERT_NE(pHud, nullptr) << "the challenge game made no HUD";
      ASSERT_TRUE(pHud->isActive());
      dLaterTime = seconds(hudText("Time"));
      sLevelName = hudText("LevelName");
      hudCoord = pHud->getMainPanel()->getAbsoluteCoord();
      MyGUI::Widget* pTime = hudWidget("Time");
      ASSERT_NE(pTime, nullptr);
      timeCoord = pTime->getAbsoluteCoord();
      // The time's amber digits are drawn in its box (the panel behind them is dark).
      const Frame frame = frame_readback::readFrame(game);
      frame_readback::keepShot(frame, "challenge-hud");
      iTimePixels = 0;
      for (int y = timeCoord.top; y < timeCoord.top + timeCoord.height; ++y)
        for (int x = timeCoord.left; x < timeCoord.left + timeCoord.width; ++x) {
          const auto rgb = frame.at(x, y);
          iTimePixels += rgb[0] > 180 && rgb[1] > 130 && rgb[2] < 110;
        }
      // A rebuild of the interface keeps the HUD open with its time shown.
      g_rigworkInGameGuiManager->shutdownGuis();
      g_rigworkInGameGuiManager->reinitializeGuis();
      bTimeKeptByRebuild = pHud->isTimeVisible() && hudWidget("Time") != nullptr &&
                           hudWidget("Time")->getInheritedVisible() && pHud->getMainPanel()->getVisible();
      drive::key(SDL_SCANCODE_W, SDLK_w, true);
      next(Step::Walk);
      return;
    }
    case Step::Walk:
      // A few steps toward the pad, well short of it.
      if (iWait == 24) drive::key(SDL_SCANCODE_W, SDLK_w, false);
      if (iWait < 40) return;
      fWalked = distanceFromSpawn();
      dPlayInterval = game.getFrameInterval();
      dTimeBeforeReset = seconds(hudText("Time"));
      drive::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      next(Step::Pause);
      return;
    case Step::Pause: {
      if (pauseButton("Reset") == nullptr || iWait < 5) {
        ASSERT_LT(iWait, 300) << "Escape opened no pause menu with Reset";
        return;
      }
      // The paused level stands still: a second of frames runs no game tick and the clock keeps
      // its time.
      if (dPausedFor < 0.0) {
        dPausedFor = 0.0;
        uPausedTick = g_uCurrentTick;
        sPausedTime = hudText("Time");
        return;
      }
      dPausedFor += g_rigworkFrameTime;
      if (dPausedFor < 1.0) return;
      uTicksWhilePaused = g_uCurrentTick - uPausedTick;
      dPausedInterval = game.getFrameInterval();
      sTimeAfterPause = hudText("Time");
      bChallengePanel = pauseButton("Restart") != nullptr && pauseButton("Resume") != nullptr &&
                        pauseButton("Exit") != nullptr && pauseButton("Options") != nullptr;
      bNormalPanelHidden = drive::visible("NormalPanel") == nullptr;
      frame_readback::keepShot(frame_readback::readFrame(game), "challenge-pause-menu");
      ASSERT_TRUE(clickPauseButton("Reset"));
      next(Step::Reset);
      return;
    }
    case Step::Reset:
      // The character is put back at once (it keeps its speed, so it may drift on after).
      fAfterReset = std::min(fAfterReset, distanceFromSpawn());
      if (g_rigworkInGameGuiManager->getExclusiveGui() != nullptr || iWait < 20) {
        ASSERT_LT(iWait, 300) << "Reset left the pause menu open";
        return;
      }
      dTimeAfterReset = seconds(hudText("Time"));
      drive::key(SDL_SCANCODE_W, SDLK_w, true);
      next(Step::Restart);
      return;
    case Step::Restart:
      if (iWait == 24) drive::key(SDL_SCANCODE_W, SDLK_w, false);
      if (iWait < 40) return;
      if (iWait == 40) {
        fBeforeRestart = distanceFromSpawn();
        drive::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
        return;
      }
      if (pauseButton("Restart") == nullptr) return;
      ASSERT_TRUE(clickPauseButton("Restart"));
      next(Step::Yes);
      return;
    case Step::Yes:
      if (drive::visible("Yes") == nullptr) {
        ASSERT_LT(iWait, 300) << "Restart did not ask";
        return;
      }
      bAsked = true;
      ASSERT_TRUE(drive::clickWidget("Yes"));
      next(Step::Restarted);
      return;
    case Step::Restarted:
      fAfterRestart = std::min(fAfterRestart, distanceFromSpawn());
      if (g_rigworkInGameGuiManager->getExclusiveGui() != nullptr || iWait < 20) {
        ASSERT_LT(iWait, 300) << "Yes left the pause menu open";
        return;
      }
      drive::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      next(Step::Exit);
      return;
    case Step::Exit:
      if (iWait < 5) return;
      if (drive::visible("Yes") != nullptr) {
        drive::clickWidget("Yes");
        next(Step::Out);
      } else if (pauseButton("Exit") != nullptr) {
        clickPauseButton("Exit");
      }
      return;
    case Step::Out:
      if (game.getCurrentStateType() == GameStateType::Menu) {
        bLeft = true;
        game.getWindow()->postQuit();
      }
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  m_sLog = readAll(g_sLogFilePath);
  const std::string sTail = m_sLog.substr(m_sLog.size() > 5000 ? m_sLog.size() - 5000 : 0);
  EXPECT_EQ(eFailedAt, Step::Out) << "out of frames at step " << int(eFailedAt) << "\n" << sTail;

  // The HUD: a strip centred at the top, the level's name and a clock that runs.
  EXPECT_EQ(sLevelName, "Walk to the pad");
  EXPECT_GE(dFirstTime, 0.0);
  EXPECT_GT(dLaterTime, dFirstTime + 0.5) << "the time runs";
  EXPECT_LT(dLaterTime, 30.0);
  EXPECT_EQ(hudCoord.top, 0);
  EXPECT_NEAR(hudCoord.left + hudCoord.width / 2, 640, 1);
  EXPECT_GT(iTimePixels, 40) << "the time's digits are drawn";
  EXPECT_TRUE(bTimeKeptByRebuild);

  // The pause menu of a challenge: its own panel with Reset and Restart.
  EXPECT_TRUE(bChallengePanel);
  EXPECT_TRUE(bNormalPanelHidden);
  // The pause menu stops the clock.
  EXPECT_EQ(uTicksWhilePaused, 0u);
  // Play runs at the cap (the default 300 a second); the pause menu no faster than the display
  // refreshes (the offscreen display names no rate: 60).
  EXPECT_DOUBLE_EQ(dPlayInterval, 1.0 / 300.0);
  EXPECT_DOUBLE_EQ(dPausedInterval, 1.0 / 60.0);
  EXPECT_GT(seconds(sPausedTime), 0.0);
  EXPECT_EQ(sTimeAfterPause, sPausedTime);
  // Reset: back at the spawn, the clock from the start again.
  EXPECT_GT(fWalked, 0.8f) << "the player walked away from the spawn";
  EXPECT_LT(fAfterReset, 0.05f);
  EXPECT_LT(dTimeAfterReset, dTimeBeforeReset);
  EXPECT_LT(dTimeAfterReset, 1.0);
  EXPECT_NE(m_sLog.find("RESET"), std::string::npos);
  // Restart asked, then put the player back at the first level's spawn.
  EXPECT_TRUE(bAsked);
  EXPECT_GT(fBeforeRestart, 0.8f);
  EXPECT_LT(fAfterRestart, 0.05f);
  EXPECT_NE(m_sLog.find("RESTART"), std::string::npos);
  EXPECT_TRUE(bLeft) << "Exit left to the menu";
  EXPECT_EQ(m_sLog.find("' completed in "), std::string::npos) << "the player walked away from the pad";
  EXPECT_EQ(m_sLog.find("ChallengeGame.lua:"), std::string::npos) << "no script error: " << sTail;
}

} // namespace

} // namespace challenge_hud_program_test
