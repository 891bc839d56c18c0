// The whole program starts a survival game from "-open RANDOM": the survival content loads, the
// player's inventory holds the starting items, the world grows its harvestables, the game plays
// and leaves with its save written; the save opens again with the same inventory. The survival
// player script shows its status HUD.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/hud/LogbookGui.h"
#include "Boltvale/hud/QuestGui.h"
#include "Boltvale/hud/SurvivalHudGui.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/GameInstance.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/Util.h"
#include "core/UuidConstants.h"
#include "core/io/PathGlobals.h"
#include "effect/Effect.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/HarvestableManager.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/Tool.h"
#include "gui/GuiEffect.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "savedb/DatabaseManager.h"

#include "FrameReadBack.h"
#include "MenuDriver.h"
#include "PlayerScript.h"
#include "ProgramFolders.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace survival_program_test {

namespace {

using Counts = std::map<std::string, int64_t>;

class SurvivalProgram : public testing::Test {
protected:
  void SetUp() override {
    const char* szData = std::getenv("RIGWORK_TEST_DATA");
    ASSERT_NE(szData, nullptr);
    m_sInstallDir = std::filesystem::path(szData).parent_path().string();
    setenv("RIGWORK_USER_DIR", (m_user / "user").c_str(), 1);
    setenv("RIGWORK_LOG_DIR", (m_user / "logs").c_str(), 1);
    test_settings::capFrameRate(m_user.path());
    // None of these tests is about the caches a first start builds.
    start_cache::seed(m_user.path());
  }

  // onFrameEnded, when given, runs where the frame's game task has finished (scripts may be run).
  int runWith(const std::function<void(Rigwork&)>& onFrame, std::vector<const char*> vecArgs,
              int iFrameLimit = 3000, const std::function<void(Rigwork&)>& onFrameEnded = {}) {
    setenv("RIGWORK_INSTALL_DIR", m_sInstallDir.c_str(), 1);
    GameProgramHooks hooks;
    int iFrames = 0;
    hooks.onFrame = [&](Rigwork& game) {
      if (++iFrames == iFrameLimit) game.getWindow()->postQuit();
      onFrame(game);
    };
    if (onFrameEnded) hooks.onFrameEnded = onFrameEnded;
    vecArgs.insert(vecArgs.begin(), {"Boltvale", "-window"});
    const int iResult = runGameProgram(int(vecArgs.size()), vecArgs.data(), hooks);
    m_sLog = readAll(g_sLogFilePath);
    if (iResult == 0 && !HasFailure()) start_cache::publish(m_user.path());
    return iResult;
  }

  // What the first player's inventory holds, by item uuid; empty while there is no such player.
  static Counts inventory() {
    Counts result;
    if (!g_rigworkPlayerManager || !g_rigworkContainerManager2) return result;
    std::shared_ptr<Player> pPlayer = g_rigworkPlayerManager->getPlayer(1);
    const Container* pInventory =
        pPlayer ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId) : nullptr;
    for (uint16_t u = 0; pInventory && u < pInventory->getSize(); ++u) {
      const ContainerSlot& slot = pInventory->getSlot(u);
      if (!slot.isEmpty()) result[slot.uuid.toString()] += slot.uQuantity;
    }
    return result;
  }

  // Plays the game the program opens for a number of frames, then leaves it and ends at the menu.
  struct Played {
    bool bPlayed = false;
    bool bBackAtMenu = false;
    std::string sSave;
    Counts inventory;
    size_t uHarvestableTypes = 0;
    bool bHarvestables = false;
  };
  Played play(std::vector<const char*> vecArgs) {
    Played played;
    int iPlayFrames = 0, iMenuFrames = 0;
    bool bLeaving = false;
    EXPECT_EQ(runWith(
                  [&](Rigwork& game) {
                    if (bLeaving) {
                      if (game.getCurrentStateType() == GameStateType::Menu && ++iMenuFrames == 5) {
                        played.bBackAtMenu = true;
                        game.getWindow()->postQuit();
                      }
                      return;
                    }
                    if (game.getCurrentStateType() != GameStateType::Game) return;
                    auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get());
                    if (pPlay == nullptr || pPlay->getGameInstance() == nullptr) return;
                    played.sSave = pPlay->getSavePath();
                    if (g_rigworkHarvestableManager) {
                      played.uHarvestableTypes = g_rigworkHarvestableManager->getHarvestableDataCount();
                      for (int32_t iId = 1; iId < 256 && !played.bHarvestables; ++iId)
                        played.bHarvestables = g_rigworkHarvestableManager->getHarvestable(iId) != nullptr;
                    }
                    if (++iPlayFrames == 200) {
                      played.bPlayed = true;
                      played.inventory = inventory();
                      pPlay->requestLeave();
                      bLeaving = true;
                    }
                  },
                  vecArgs),
              0);
    return played;
  }

  TempDir m_user;
  std::string m_sInstallDir;
  std::string m_sLog;
};

TEST_F(SurvivalProgram, ARandomSurvivalGameStartsWithTheStartingItemsPlaysSavesAndOpensAgain) {
  const Counts starting = {{"8a5c91f6-34e2-58f5-86dd-b3dbab99b2c8", 20}, // wood block
                           {"9c420c36-4831-5df0-9c54-7c1f02822028", 10}, // wood
                           {"d4a36b96-036f-5f19-bc66-7124de59cf7d", 5},  // stone
                           {"7ad0451c-1ddc-56b6-81ca-65bda8bf271e", 4},  // ration
                           {"2e13ee0e-8e61-5b9c-bd8b-cd231c691ccc", 4},  // water bottle
                           {"6c1f0a52-7d3e-4b8a-9e21-4a5b6c7d8f01", 1}}; // sledgehammer
  const Played first = play({"-open", "RANDOM"});
  ASSERT_TRUE(first.bPlayed) << m_sLog;
  EXPECT_EQ(m_sLog.find("Load failed"), std::string::npos) << m_sLog;
  EXPECT_NE(m_sLog.find("Game mode: Survival"), std::string::npos) << m_sLog;
  EXPECT_EQ(first.inventory, starting) << m_sLog;
  // Trees, boulders, metal heaps and the berry bush, bare and bearing, and the bench kinematic.
  EXPECT_EQ(first.uHarvestableTypes, 6u);
  EXPECT_TRUE(first.bHarvestables)
      << "the cells around the spawn grow trees, boulders, metal heaps and bushes";
  EXPECT_TRUE(first.bBackAtMenu);
  ASSERT_TRUE(std::filesystem::exists(first.sSave)) << first.sSave;
  EXPECT_EQ(DatabaseManager::readGameInfo(first.sSave).m_eGameMode, 14u);

  // The save opens again: the returning player keeps what it had and gets nothing more.
  const Played again = play({"-open", first.sSave.c_str()});
  ASSERT_TRUE(again.bPlayed) << m_sLog;
  EXPECT_EQ(again.inventory, starting) << m_sLog;
  EXPECT_EQ(m_sLog.find("Load failed"), std::string::npos) << m_sLog;
}

// The survival game's player script makes its status HUD and opens it with full bars: they are
// drawn at the bottom left over the world (the pixels change where the status panel is when the
// HUD closes); food set low makes its icon blink, its green rising and falling from frame to frame.
// Beside it the quest tracker shows the first quest's title in white on its dark panel; the
// Handbook key's icon shows selected while the handbook is open.
TEST_F(SurvivalProgram, TheStatusHudShowsItsBarsAndALowBarBlinks) {
  SurvivalHudGui* pHud = nullptr;
  std::string sQuestTitle;
  MyGUI::IntCoord questTitle;
  std::shared_ptr<LuaGuiInterface> pHandle;
  int iFrames = 0, iStep = 0;
  std::vector<uint8_t> vecShown, vecClosed;
  uint32_t uWidth = 0;
  MyGUI::IntCoord status, foodIcon;
  float fLowGreen = 1e9f, fHighGreen = -1e9f;
  bool bDone = false, bHandbookSelected = false;
  EXPECT_EQ(
      runWith(
          [&](Rigwork& game) {
            if (bDone || game.getCurrentStateType() != GameStateType::Game ||
                g_rigworkInGameGuiManager == nullptr || game.getLoadingScreen()->isShown())
              return;
            if (pHud == nullptr) {
              for (GuiBase* pGui : g_rigworkInGameGuiManager->getOverlappedGuis())
                if (auto* p = dynamic_cast<SurvivalHudGui*>(pGui)) pHud = p;
              if (pHud == nullptr || !pHud->isActive()) {
                pHud = nullptr;
                return;
              }
              pHandle = g_rigworkInGameGuiManager->getGuiByScriptId(0);
            }
            ++iFrames;
            if (iStep == 0 && iFrames == 30) {
              // Shown: read it, then close it through its handle.
              const frame_readback::Frame frame = frame_readback::readFrame(game);
              frame_readback::keepShot(frame, "survival-hud");
              vecShown = frame.vecPixels;
              uWidth = frame.uWidth;
              MyGUI::Widget* pStatus = pHud->getMainPanel()->findWidget("StatusPanel");
              MyGUI::Widget* pIcon = pHud->getMainPanel()->findWidget("FoodIcon");
              if (pStatus) status = pStatus->getAbsoluteCoord();
              if (pIcon) foodIcon = pIcon->getAbsoluteCoord();
              for (GuiBase* pGui : g_rigworkInGameGuiManager->getOverlappedGuis())
                if (auto* pTracker = dynamic_cast<QuestGui*>(pGui); pTracker && pTracker->getSubPanel(0))
                  if (MyGUI::Widget* pTitle = pTracker->getSubPanel(0)->findWidget("Title")) {
                    sQuestTitle = pTitle->castType<MyGUI::TextBox>()->getCaption().asUTF8();
                    questTitle = pTitle->getAbsoluteCoord();
                  }
              if (pHandle) pHandle->close();
              iStep = 1;
            } else if (iStep == 1 && iFrames == 40) {
              game.getRenderDevice()->readBackBuffer(vecClosed);
              if (pHandle) {
                pHandle->open();
                pHandle->setSliderPosition("Food", 4);
              }
              iStep = 2;
            } else if (iStep == 2 && iFrames > 50) {
              std::vector<uint8_t> vecFrame;
              game.getRenderDevice()->readBackBuffer(vecFrame);
              const int x = foodIcon.left + foodIcon.width / 2, y = foodIcon.top + foodIcon.height / 2;
              const size_t u = (size_t(y) * uWidth + size_t(x)) * 4;
              if (u + 2 < vecFrame.size()) {
                fLowGreen = std::min(fLowGreen, float(vecFrame[u + 1]));
                fHighGreen = std::max(fHighGreen, float(vecFrame[u + 1]));
              }
              // The Handbook key: the handbook opens and its key icon shows selected.
              if (iFrames == 111) menu_driver::focus();
              if (iFrames == 112) menu_driver::tap(SDL_SCANCODE_H, SDLK_h);
              if (iFrames > 112 && g_rigworkInGameGuiManager->getExclusiveGui() != nullptr) {
                MyGUI::Widget* pIcon = pHud->getMainPanel()->findWidget("HandbookIconBackground");
                bHandbookSelected = pIcon != nullptr && pIcon->castType<MyGUI::Button>()->getStateSelected();
              }
              if (iFrames > 112 && (bHandbookSelected || iFrames > 400)) {
                bDone = true;
                game.getWindow()->postQuit();
              }
            }
          },
          {"-open", "RANDOM"}),
      0);
  ASSERT_NE(pHud, nullptr) << m_sLog;
  ASSERT_TRUE(bDone) << m_sLog;
  ASSERT_EQ(vecShown.size(), vecClosed.size());
  ASSERT_GT(status.width, 100);
  // The status panel is drawn: most of its bars' pixels differ from the world under it.
  size_t uInside = 0, uChanged = 0;
  for (int y = status.top + status.height / 10; y < status.top + status.height; y += 2)
    for (int x = status.left + status.width / 6; x < status.left + status.width * 3 / 4; x += 2) {
      const size_t u = (size_t(y) * uWidth + size_t(x)) * 4;
      if (u + 2 >= vecShown.size()) continue;
      ++uInside;
      if (std::abs(int(vecShown[u]) - int(vecClosed[u])) +
              std::abs(int(vecShown[u + 1]) - int(vecClosed[u + 1])) +
              std::abs(int(vecShown[u + 2]) - int(vecClosed[u + 2])) >
          30)
        ++uChanged;
    }
  EXPECT_GT(uChanged, uInside / 3) << uChanged << " of " << uInside;
  // The quest's title: white text on the tracker's dark panel, over the bright sky.
  EXPECT_EQ(sQuestTitle, "A place to start");
  size_t uWhite = 0;
  for (int y = questTitle.top; y < questTitle.top + questTitle.height; ++y)
    for (int x = questTitle.left; x < questTitle.left + questTitle.width; ++x) {
      const size_t u = (size_t(y) * uWidth + size_t(x)) * 4;
      if (u + 2 < vecShown.size() && vecShown[u] > 215 && vecShown[u + 1] > 215 && vecShown[u + 2] > 215)
        ++uWhite;
    }
  EXPECT_GT(uWhite, size_t(questTitle.width) * size_t(questTitle.height) / 50) << uWhite;
  EXPECT_TRUE(bHandbookSelected) << "the handbook's key icon shows its window open";
  // Low food blinks: its icon's green swings by a good part of its range within the frames read.
  EXPECT_GT(fHighGreen - fLowGreen, 40.0f) << fLowGreen << " to " << fHighGreen;
}

// The Logbook key takes the survivor's logbook tool into the hands, and its script opens the
// logbook: its panel is drawn over the world with the crash site's entry, the one a survivor starts
// with, shown. The key again closes it, the tool goes back out of the hands and the world shows
// where the panel was.
TEST_F(SurvivalProgram, TheLogbookKeyOpensTheLogbookThroughItsToolAndClosesItAgain) {
  frame_readback::Frame before, open, openWithoutHud, closed;
  MyGUI::IntCoord panel, tracker;
  QuestGui* pTracker = nullptr;
  std::string sTitle;
  size_t uLogs = 0;
  bool bToolHeld = false, bToolPutAway = false;
  int iStep = 0, iFrames = 0, iStepFrames = 0;
  LogbookGui* pLogbook = nullptr;
  std::vector<std::pair<int, int>> vecEffectSpots;
  int iEffectRadius = 0;
  EXPECT_EQ(runWith(
                [&](Rigwork& game) {
                  if (iStep == 5 || game.getCurrentStateType() != GameStateType::Game ||
                      g_rigworkInGameGuiManager == nullptr || g_rigworkMyPlayer == nullptr ||
                      game.getLoadingScreen()->isShown())
                    return;
                  ++iStepFrames;
                  if (++iFrames > 2400) {
                    game.getWindow()->postQuit();
                    return;
                  }
                  auto* pExclusive = dynamic_cast<LogbookGui*>(g_rigworkInGameGuiManager->getExclusiveGui());
                  const std::shared_ptr<Tool>& pForced = g_rigworkMyPlayer->getForcedTool();
                  switch (iStep) {
                  case 0: {
                    // The player script's HUD is up, so the player is in play: read the world, press L.
                    bool bHud = false;
                    for (GuiBase* pGui : g_rigworkInGameGuiManager->getOverlappedGuis())
                      if (auto* p = dynamic_cast<SurvivalHudGui*>(pGui); p && p->isActive()) bHud = true;
                    if (!bHud || g_rigworkMyPlayer->getCharacter() == nullptr || iStepFrames < 20) return;
                    before = frame_readback::readFrame(game);
                    menu_driver::focus();
                    menu_driver::tap(SDL_SCANCODE_L, SDLK_l);
                    iStep = 1;
                    iStepFrames = 0;
                    break;
                  }
                  case 1:
                    // Open once the window is the exclusive one and shows its entry; a few frames drawn.
                    if (pExclusive == nullptr || !pExclusive->isActive() || pExclusive->getLogCount() == 0) {
                      iStepFrames = 0;
                      return;
                    }
                    pLogbook = pExclusive;
                    bToolHeld = pForced && pForced->getToolUuid() == UidLogbookTool;
                    if (iStepFrames < 5) return;
                    open = frame_readback::readFrame(game);
                    frame_readback::keepShot(open, "survival-logbook");
                    uLogs = pLogbook->getLogCount();
                    if (MyGUI::Widget* pBack = pLogbook->getMainPanel()->findWidget("BackPanel"))
                      panel = pBack->getAbsoluteCoord();
                    if (MyGUI::Widget* pTitle = pLogbook->getMainPanel()->findWidget("Title"))
                      sTitle = pTitle->castType<MyGUI::TextBox>()->getCaption().asUTF8();
                    for (GuiBase* pGui : g_rigworkInGameGuiManager->getOverlappedGuis())
                      if (auto* p = dynamic_cast<QuestGui*>(pGui); p && p->isActive() && p->getSubPanel(0))
                        pTracker = p;
                    if (pTracker != nullptr) tracker = pTracker->getSubPanel(0)->getAbsoluteCoord();
                    // The logbook's own effects (unread rows' flashes, the waypoint's glow) move
                    // from frame to frame: where they play, two frames differ whatever lies below.
                    {
                      std::vector<const GuiEffect*> vecEffects = {pLogbook->getWaypointLoop()};
                      for (const auto& [pEffect, uRow] : pLogbook->getRowEffects())
                        vecEffects.push_back(pEffect.get());
                      const float fUnits = 9.0f / float(g_rigworkGuiSystemManager->getGuiHeight());
                      for (const GuiEffect* pEffect : vecEffects)
                        if (pEffect != nullptr && pEffect->isPlaying())
                          vecEffectSpots.emplace_back(
                              int(pEffect->getEffect()->getPosition().x / fUnits),
                              int(g_rigworkGuiSystemManager->getViewHeight()) -
                                  int(pEffect->getEffect()->getPosition().z / fUnits));
                      iEffectRadius = int(float(g_rigworkGuiSystemManager->getGuiHeight()) * 0.16f);
                    }
                    // The HUD hidden as a script hides it, the logbook still open.
                    g_rigworkInGameGuiManager->setScriptHideRequest(true);
                    iStep = 6;
                    iStepFrames = 0;
                    break;
                  case 6:
                    if (pTracker != nullptr && pTracker->getMainPanel()->getVisible()) {
                      iStepFrames = 0;
                      return;
                    }
                    if (iStepFrames < 5) return;
                    openWithoutHud = frame_readback::readFrame(game);
                    g_rigworkInGameGuiManager->setScriptHideRequest(false);
                    menu_driver::focus();
                    menu_driver::tap(SDL_SCANCODE_L, SDLK_l);
                    iStep = 2;
                    iStepFrames = 0;
                    break;
                  case 2:
                    // Closed: no exclusive window, the tool out of the hands, then a few frames drawn.
                    if (pExclusive != nullptr || (pLogbook != nullptr && pLogbook->isActive()) || pForced) {
                      iStepFrames = 0;
                      return;
                    }
                    bToolPutAway = true;
                    if (iStepFrames < 5) return;
                    closed = frame_readback::readFrame(game);
                    iStep = 5;
                    game.getWindow()->postQuit();
                    break;
                  default:
                    break;
                  }
                },
                {"-open", "RANDOM"}),
            0);
  ASSERT_GE(iStep, 2) << "the logbook never opened\n" << m_sLog;
  ASSERT_EQ(iStep, 5) << "the logbook never closed\n" << m_sLog;
  EXPECT_EQ(m_sLog.find("Failed to find logbook tool"), std::string::npos) << m_sLog;
  EXPECT_EQ(m_sLog.find("[Lua] ERROR"), std::string::npos) << "the scripts ran without an error\n" << m_sLog;
  EXPECT_TRUE(bToolHeld) << "the logbook tool is in the hands while the window is open";
  EXPECT_TRUE(bToolPutAway);
  EXPECT_EQ(uLogs, 1u);
  EXPECT_EQ(sTitle, "The crash site");
  ASSERT_TRUE(before.valid() && open.valid() && closed.valid());
  ASSERT_EQ(before.vecPixels.size(), open.vecPixels.size());
  ASSERT_EQ(before.vecPixels.size(), closed.vecPixels.size());
  ASSERT_GT(panel.width, 200);
  ASSERT_GT(panel.height, 200);
  // Inside the panel most pixels change while it is open and come back once it closes.
  size_t uInside = 0, uOpened = 0, uBack = 0;
  for (int y = panel.top + 4; y < panel.bottom() - 4; y += 3)
    for (int x = panel.left + 4; x < panel.right() - 4; x += 3) {
      if (x < 0 || y < 0 || uint32_t(x) >= before.uWidth || uint32_t(y) >= before.uHeight) continue;
      ++uInside;
      if (open.difference(before, uint32_t(x), uint32_t(y)) > 30) ++uOpened;
      if (closed.difference(before, uint32_t(x), uint32_t(y)) <= 30) ++uBack;
    }
  ASSERT_GT(uInside, 1000u);
  EXPECT_GT(uOpened, uInside / 2) << uOpened << " of " << uInside << " changed with the logbook open";
  EXPECT_GT(uBack, uInside * 4 / 5) << uBack << " of " << uInside << " as before once it closed";

  // The quest tracker stays open beneath the logbook; where the two meet, the logbook is drawn
  // alike with the tracker there and without it: nothing of the tracker shows through.
  ASSERT_NE(pTracker, nullptr) << "the survival player's quest tracker";
  ASSERT_TRUE(openWithoutHud.valid());
  const MyGUI::IntCoord both(
      std::max(panel.left, tracker.left) + 4, std::max(panel.top, tracker.top) + 4,
      std::min(panel.right(), tracker.right()) - std::max(panel.left, tracker.left) - 8,
      std::min(panel.bottom(), tracker.bottom()) - std::max(panel.top, tracker.top) - 8);
  ASSERT_GT(both.width * both.height, 2000) << "the tracker lies partly under the logbook";
  size_t uMet = 0, uShowing = 0, uTrackerSeen = 0;
  auto nearEffect = [&](int x, int y) {
    for (const auto& [iX, iY] : vecEffectSpots)
      if ((x - iX) * (x - iX) + (y - iY) * (y - iY) <= iEffectRadius * iEffectRadius) return true;
    return false;
  };
  for (int y = both.top; y < both.bottom(); ++y)
    for (int x = both.left; x < both.right(); ++x) {
      if (nearEffect(x, y)) continue;
      ++uMet;
      if (open.difference(openWithoutHud, uint32_t(x), uint32_t(y)) > 12) ++uShowing;
    }
  // Beside the logbook the hidden tracker did go away.
  for (int y = tracker.top + 4; y < tracker.bottom() - 4; ++y)
    for (int x = panel.right() + 4; x < tracker.right() - 4; ++x)
      if (open.difference(openWithoutHud, uint32_t(x), uint32_t(y)) > 30) ++uTrackerSeen;
  EXPECT_GT(uTrackerSeen, 500u) << "the tracker beside the logbook is hidden in the second frame";
  EXPECT_LT(uShowing, uMet / 200) << uShowing << " of " << uMet << " pixels of the logbook show the tracker";
}

// The survivor's stats move the status HUD's bars: with time the water and food bars fall from
// full; under water (the character diving) breath falls and its panel shows at the top of the
// screen, and back above water the panel goes again. Items the host gives the survivor show as a
// pickup row above the key icons. A logbook entry found by coming to its place (the note on the
// chest) is in the logbook with the crash site's when the save opens again.
TEST_F(SurvivalProgram, TheStatsMoveTheBarsPickupsShowAndAFoundEntryOutlivesTheSave) {
  enum class Step { WaitHud, Fall, Dive, Surface, Pickup, Find, Leave, Done };
  Step eStep = Step::WaitHud;
  SurvivalHudGui* pHud = nullptr;
  int iStepFrames = 0;
  frame_readback::Frame before, diving, picked;
  MyGUI::IntCoord breathPanel, pickupRow;
  size_t uWaterStart = 0, uFoodStart = 0, uWaterFallen = 0, uFoodFallen = 0, uBreathLow = 0;
  bool bBreathHidden = false, bFound = false;
  std::string sRowNumber, sRowText, sErrors, sSave, sPending;
  auto progress = [&](const char* szName) -> size_t {
    MyGUI::Widget* pWidget = pHud != nullptr ? pHud->getMainPanel()->findWidget(szName) : nullptr;
    auto* pBar = pWidget != nullptr ? pWidget->castType<MyGUI::ProgressBar>(false) : nullptr;
    return pBar != nullptr ? pBar->getProgressPosition() : 0;
  };
  auto breathPanelShown = [&] {
    MyGUI::Widget* pPanel = pHud->getMainPanel()->findWidget("BreathPanel");
    return pPanel != nullptr && pPanel->getVisible();
  };
  auto next = [&](Step e) {
    eStep = e;
    iStepFrames = 0;
  };
  EXPECT_EQ(
      runWith(
          [&](Rigwork& game) {
            if (eStep == Step::Done) return;
            if (eStep == Step::Leave) {
              if (game.getCurrentStateType() == GameStateType::Menu && ++iStepFrames == 5) {
                next(Step::Done);
                game.getWindow()->postQuit();
              }
              return;
            }
            if (game.getCurrentStateType() != GameStateType::Game || g_rigworkInGameGuiManager == nullptr ||
                g_rigworkMyPlayer == nullptr || game.getLoadingScreen()->isShown())
              return;
            ++iStepFrames;
            switch (eStep) {
            case Step::WaitHud:
              for (GuiBase* pGui : g_rigworkInGameGuiManager->getOverlappedGuis())
                if (auto* p = dynamic_cast<SurvivalHudGui*>(pGui); p && p->isActive()) pHud = p;
              if (pHud == nullptr || g_rigworkMyPlayer->getCharacter() == nullptr || iStepFrames < 20) return;
              uWaterStart = progress("Water");
              uFoodStart = progress("Food");
              before = frame_readback::readFrame(game);
              next(Step::Fall);
              break;
            case Step::Fall:
              // Water falls a unit in 7.2 s, food in 12 s.
              if (progress("Water") >= uWaterStart || progress("Food") >= uFoodStart) return;
              uWaterFallen = progress("Water");
              uFoodFallen = progress("Food");
              sPending = "self.player:getCharacter():setDiving( true )";
              next(Step::Dive);
              break;
            case Step::Dive:
              if (!breathPanelShown() || progress("Breath") > 85) return;
              uBreathLow = progress("Breath");
              diving = frame_readback::readFrame(game);
              frame_readback::keepShot(diving, "survival-hud-breath");
              breathPanel = pHud->getMainPanel()->findWidget("BreathPanel")->getAbsoluteCoord();
              sPending = "self.player:getCharacter():setDiving( false )";
              next(Step::Surface);
              break;
            case Step::Surface:
              if (breathPanelShown()) return;
              bBreathHidden = true;
              // What a harvest or a station reports of the items it put into the inventory.
              sPending = "bv.event.sendToPlayer( self.player, 'sv_e_onItemsGained', "
                         "{ { uuid = '9c420c36-4831-5df0-9c54-7c1f02822028', quantity = 3 } } )";
              next(Step::Pickup);
              break;
            case Step::Pickup: {
              if (pHud->getPickups().empty() || pHud->getPickups().front().fAge < 0.6f) return;
              const SurvivalHudGui::PickupEntry& row = pHud->getPickups().front();
              sRowNumber = row.pNumber ? row.pNumber->getCaption().asUTF8() : "";
              sRowText = row.pText ? row.pText->getCaption().asUTF8() : "";
              if (row.pBackground) pickupRow = row.pBackground->getAbsoluteCoord();
              picked = frame_readback::readFrame(game);
              frame_readback::keepShot(picked, "survival-hud-pickup");
              // The supply note lies on the storage chest beside the spawn: the survivor steps onto it.
              sPending = "self.player:getCharacter():setWorldPosition( bv.vec3.new( 5.0, 5.0, 3.0 ) )";
              next(Step::Find);
              break;
            }
            case Step::Find:
              if (!bFound) return;
              if (auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get())) {
                sSave = pPlay->getSavePath();
                pPlay->requestLeave();
              }
              next(Step::Leave);
              break;
            default:
              break;
            }
          },
          {"-open", "RANDOM"}, 40000,
          [&](Rigwork&) {
            if (g_rigworkMyPlayer == nullptr) return;
            int32_t iRef = 0;
            if (!sPending.empty()) {
              sErrors += player_script::runInPlayerScript(*g_rigworkMyPlayer, sPending, iRef, true);
              sPending.clear();
            }
            // The client's record of the found entries, which the logbook tool reads.
            if (eStep == Step::Find && !bFound && iStepFrames % 10 == 0)
              bFound = player_script::runInPlayerScript(
                           *g_rigworkMyPlayer,
                           "assert( #self.player:getClientPublicData().logbook.entries == 2 )", iRef) == "";
          }),
      0);
  ASSERT_NE(pHud, nullptr) << m_sLog;
  EXPECT_EQ(sErrors, "");
  EXPECT_EQ(m_sLog.find("[Lua] ERROR"), std::string::npos) << m_sLog;
  ASSERT_GE(int(eStep), int(Step::Dive)) << "the bars never fell\n" << m_sLog;
  EXPECT_EQ(uWaterStart, 100u);
  EXPECT_EQ(uFoodStart, 100u);
  EXPECT_LT(uWaterFallen, 100u);
  EXPECT_LT(uFoodFallen, 100u);
  ASSERT_GE(int(eStep), int(Step::Surface)) << "breath never fell under water\n" << m_sLog;
  EXPECT_LE(uBreathLow, 85u);
  EXPECT_TRUE(bBreathHidden) << "back above water the breath panel goes";
  // The breath panel is drawn at the top centre, where the world showed before.
  ASSERT_GT(breathPanel.width, 50);
  size_t uInside = 0, uChanged = 0;
  for (int y = breathPanel.top + 2; y < breathPanel.bottom() - 2; ++y)
    for (int x = breathPanel.left + 2; x < breathPanel.right() - 2; ++x) {
      if (x < 0 || y < 0 || uint32_t(x) >= before.uWidth || uint32_t(y) >= before.uHeight) continue;
      ++uInside;
      if (diving.difference(before, uint32_t(x), uint32_t(y)) > 30) ++uChanged;
    }
  EXPECT_GT(uChanged, uInside / 3) << uChanged << " of " << uInside;
  ASSERT_GE(int(eStep), int(Step::Find)) << "no pickup row showed\n" << m_sLog;
  EXPECT_EQ(sRowNumber, "+3");
  EXPECT_EQ(sRowText.rfind("Wood", 0), 0u) << sRowText;
  // The row is drawn over the world above the key icons.
  ASSERT_GT(pickupRow.width, 20);
  uInside = uChanged = 0;
  for (int y = pickupRow.top + 2; y < pickupRow.bottom() - 2; ++y)
    for (int x = pickupRow.left + 2; x < pickupRow.right() - 2; ++x) {
      if (x < 0 || y < 0 || uint32_t(x) >= before.uWidth || uint32_t(y) >= before.uHeight) continue;
      ++uInside;
      if (picked.difference(before, uint32_t(x), uint32_t(y)) > 30) ++uChanged;
    }
  EXPECT_GT(uChanged, uInside / 3) << uChanged << " of " << uInside;
  ASSERT_EQ(int(eStep), int(Step::Done)) << "the chest's note was never found\n" << m_sLog;

  // The save opens again and the Logbook key shows both entries.
  size_t uLogs = 0;
  int iFrames = 0;
  bool bPressed = false;
  EXPECT_EQ(runWith(
                [&](Rigwork& game) {
                  if (uLogs != 0 || game.getCurrentStateType() != GameStateType::Game ||
                      g_rigworkInGameGuiManager == nullptr || g_rigworkMyPlayer == nullptr ||
                      game.getLoadingScreen()->isShown() || g_rigworkMyPlayer->getCharacter() == nullptr)
                    return;
                  if (++iFrames == 30 && !bPressed) {
                    menu_driver::focus();
                    menu_driver::tap(SDL_SCANCODE_L, SDLK_l);
                    bPressed = true;
                  }
                  auto* pLogbook = dynamic_cast<LogbookGui*>(g_rigworkInGameGuiManager->getExclusiveGui());
                  if (pLogbook != nullptr && pLogbook->isActive() && pLogbook->getLogCount() > 0) {
                    uLogs = pLogbook->getLogCount();
                    game.getWindow()->postQuit();
                  }
                },
                {"-open", sSave.c_str()}),
            0);
  EXPECT_EQ(uLogs, 2u) << m_sLog;
}

// Eating from the hotbar and taking from a chest, as a survivor does: the ration's hotbar key puts
// the player's ration tool into the hands, a click eats one on the host and the food bar rises;
// rations moved from a chest into the inventory show as a pickup row.
TEST_F(SurvivalProgram, ARationFromTheHotbarFillsTheFoodBarAndAChestsItemsShowAPickupRow) {
  const Uuid ration = Uuid::fromString("7ad0451c-1ddc-56b6-81ca-65bda8bf271e");
  constexpr int32_t kChest = 900001;
  enum class Step { WaitHud, Hungry, Hold, Eat, Chest, Pickup, Done };
  Step eStep = Step::WaitHud;
  SurvivalHudGui* pHud = nullptr;
  int iStepFrames = 0, iRationKey = -1;
  size_t uFoodHungry = 0, uFoodFed = 0;
  int64_t iRationsBefore = 0, iRationsAfter = 0;
  std::string sPending, sErrors, sRowNumber, sRowText;
  bool bMoved = false;
  auto progress = [&](const char* szName) -> size_t {
    MyGUI::Widget* pWidget = pHud != nullptr ? pHud->getMainPanel()->findWidget(szName) : nullptr;
    auto* pBar = pWidget != nullptr ? pWidget->castType<MyGUI::ProgressBar>(false) : nullptr;
    return pBar != nullptr ? pBar->getProgressPosition() : 0;
  };
  auto next = [&](Step e) {
    eStep = e;
    iStepFrames = 0;
  };
  auto rations = [&] {
    const Counts held = inventory();
    auto itr = held.find(ration.toString());
    return itr == held.end() ? int64_t(0) : itr->second;
  };
  EXPECT_EQ(
      runWith(
          [&](Rigwork& game) {
            if (game.getCurrentStateType() != GameStateType::Game || g_rigworkInGameGuiManager == nullptr ||
                g_rigworkMyPlayer == nullptr || game.getLoadingScreen()->isShown())
              return;
            ++iStepFrames;
            switch (eStep) {
            case Step::WaitHud:
              for (GuiBase* pGui : g_rigworkInGameGuiManager->getOverlappedGuis())
                if (auto* p = dynamic_cast<SurvivalHudGui*>(pGui); p && p->isActive()) pHud = p;
              if (pHud == nullptr || g_rigworkMyPlayer->getCharacter() == nullptr || iStepFrames < 20) return;
              sPending = "self.sv.stats.Food = 40";
              next(Step::Hungry);
              break;
            case Step::Hungry:
              if (progress("Food") > 40) return;
              uFoodHungry = progress("Food");
              iRationsBefore = rations();
              for (int32_t i = 0; i < 10 && iRationKey < 0; ++i)
                if (g_rigworkMyPlayer->getHotbarItem(i) == ration) iRationKey = i;
              if (iRationKey < 0) {
                next(Step::Done);
                return;
              }
              menu_driver::focus();
              menu_driver::tap(SDL_Scancode(SDL_SCANCODE_1 + iRationKey), SDLK_1 + iRationKey);
              next(Step::Hold);
              break;
            case Step::Hold:
              // Held as the player's own ration tool, its implementation equipped.
              if (g_rigworkMyPlayer->getHeldItem().uuid != ration || !g_rigworkMyPlayer->getEquippedTool() ||
                  iStepFrames < 10)
                return;
              menu_driver::button(640, 360, true);
              menu_driver::button(640, 360, false);
              next(Step::Eat);
              break;
            case Step::Eat:
              if (progress("Food") < 60) return;
              uFoodFed = progress("Food");
              iRationsAfter = rations();
              frame_readback::keepShot(frame_readback::readFrame(game), "survival-hud-food-eaten");
              next(Step::Chest);
              break;
            case Step::Chest:
              if (!bMoved) return;
              next(Step::Pickup);
              break;
            case Step::Pickup: {
              const auto& vecRows = pHud->getPickups();
              auto itr =
                  std::find_if(vecRows.begin(), vecRows.end(), [](const SurvivalHudGui::PickupEntry& row) {
                    return row.iSlot == 0 && row.pNumber != nullptr && row.fAge > 0.6f;
                  });
              if (itr == vecRows.end()) return;
              sRowNumber = itr->pNumber->getCaption().asUTF8();
              sRowText = itr->pText ? itr->pText->getCaption().asUTF8() : "";
              frame_readback::keepShot(frame_readback::readFrame(game), "survival-hud-chest-pickup");
              next(Step::Done);
              break;
            }
            case Step::Done:
              game.getWindow()->postQuit();
              break;
            }
          },
          {"-open", "RANDOM"}, 6000,
          [&](Rigwork&) {
            if (g_rigworkMyPlayer == nullptr) return;
            int32_t iRef = 0;
            if (!sPending.empty()) {
              sErrors += player_script::runInPlayerScript(*g_rigworkMyPlayer, sPending, iRef, true);
              sPending.clear();
            }
            // A chest of rations beside the survivor: two of them dragged into its inventory,
            // the host's one-move transaction of a container window's drag.
            if (eStep == Step::Chest && !bMoved && g_rigworkContainerManager2 != nullptr) {
              std::shared_ptr<Player> pPlayer =
                  g_rigworkPlayerManager->getPlayer(g_rigworkMyPlayer->getPlayerId());
              Container* pChest = g_rigworkContainerManager2->createContainer(kChest, 4, 256);
              const Container* pInventory =
                  pPlayer ? g_rigworkContainerManager2->getContainer(pPlayer->m_iInventoryContainerId)
                          : nullptr;
              if (pChest == nullptr || pInventory == nullptr) return;
              pChest->setSlot(0, ContainerSlot{ration, 5});
              uint16_t uFree = 0;
              while (uFree < pInventory->getSize() && !pInventory->getSlot(uFree).isEmpty())
                ++uFree;
              bMoved =
                  g_rigworkContainerManager2->moveTransaction(kChest, pInventory->getId(), 0, uFree, 2, true);
            }
          }),
      0);
  EXPECT_EQ(sErrors, "");
  EXPECT_EQ(m_sLog.find("[Lua] ERROR"), std::string::npos) << m_sLog;
  ASSERT_NE(pHud, nullptr) << m_sLog;
  ASSERT_GE(iRationKey, 0) << "no ration in the hotbar";
  ASSERT_GE(int(eStep), int(Step::Chest)) << "the click ate nothing\n" << m_sLog;
  EXPECT_LE(uFoodHungry, 40u);
  EXPECT_GE(uFoodFed, uFoodHungry + 29) << "a ration gives 30";
  EXPECT_EQ(iRationsAfter, iRationsBefore - 1);
  ASSERT_EQ(int(eStep), int(Step::Done)) << "no pickup row for the chest's rations\n" << m_sLog;
  EXPECT_EQ(sRowNumber, "+2");
  EXPECT_EQ(sRowText.rfind("Ration", 0), 0u) << sRowText;
}

} // namespace

} // namespace survival_program_test
