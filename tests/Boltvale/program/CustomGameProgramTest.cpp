// A custom game that brings no script of its own and plays by the shipped creative rules: its
// config names the creative game's script and class and builds on the creative content, and it
// has no preview picture. The custom-game menu's new-game page lists it with the missing-preview
// picture (no error logged) and nothing drawn over another. Named and created on that page, it
// plays its base game's world: the world's ground is generated, the player gets a
// character standing on it, and the frame read back from the window shows
// the sky above the horizon and the ground below it. A custom game whose config names no player
// script gives the player none: its keys and mouse move nothing, and the view follows the character.
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/CustomGameModeMenu.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/menus/MainMenuRootGui.h"
#include "Boltvale/menus/MenuState.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/program/BuildingDriver.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/PlayState.h"
#include "Boltvale/shell/Rigwork.h"
#include "ProgramFolders.h"
#include "character/Character.h"
#include "character/CharacterManager.h"
#include "core/io/PathGlobals.h"
#include "gui/PopUpManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include "FrameReadBack.h"
#include "LayoutCheck.h"
#include "MenuDriver.h"
#include "support/TempDir.h"
#include "support/TestFiles.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <vector>

extern MyPlayer* g_rigworkMyPlayer;

namespace custom_game_program_test {

namespace {

namespace fs = std::filesystem;
using namespace frame_readback;

// The fixture's content id, as its description names it.
const char* const kGameId = "3b7d1e52-8c4a-4f19-a6e0-52d9c8b1f7a4";

// Sky: blue above red and green; ground: green above red and blue.
bool isSky(const std::array<int, 3>& p) { return p[2] > p[0] + 20 && p[2] > p[1]; }
bool isGround(const std::array<int, 3>& p) { return p[1] > p[0] + 10 && p[1] > p[2] + 10; }

double share(const Frame& frame, int y0, int y1, bool (*test)(const std::array<int, 3>&)) {
  int n = 0, k = 0;
  for (int y = y0; y < y1; y += 7)
    for (int x = 0; x < int(frame.uWidth); x += 13, ++n)
      k += test(frame.at(x, y)) ? 1 : 0;
  return n ? double(k) / n : 0.0;
}

class CustomGameProgram : public testing::Test {
protected:
  CustomGameProgram(const char* szFixture = "CreativeRulesGame", const char* szGameId = kGameId)
      : m_szFixture(szFixture), m_szGameId(szGameId) {}
  void SetUp() override {
    const std::string sInstall = useTestFolders(m_user.path());
    ASSERT_FALSE(sInstall.empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
    // The player's mods folder holds the fixture, as a custom game made by hand is put there.
    const fs::path fixture = fs::path(sInstall) / "tests/Boltvale/program/fixtures" / m_szFixture;
    ASSERT_TRUE(fs::exists(fixture / "config.json")) << fixture;
    const fs::path mods = m_user.path() / "user/User/DefaultUser/Mods" / m_szFixture;
    fs::create_directories(mods);
    fs::copy(fixture, mods, fs::copy_options::recursive);
  }
  // Plays the fixture's game as a player makes one (below); once its world has settled, fnPlaying
  // runs every frame with the player's character until it returns true, and the game is left.
  int playCustomGame(const std::function<bool(Rigwork&, Character&)>& fnPlaying);

  TempDir m_user;
  const char* m_szFixture;
  const char* m_szGameId;
  std::string m_sFailed, m_sMenuLog;
  std::vector<std::string> m_vecFaults;
};

std::shared_ptr<Character> ownCharacter() {
  return g_rigworkMyPlayer != nullptr && g_rigworkCharacterManager != nullptr
             ? g_rigworkCharacterManager->getCharacter(g_rigworkMyPlayer->getCharacterId(), false)
             : nullptr;
}

MainMenuRootGui& root() {
  auto* pMenu = dynamic_cast<MenuState*>(g_rigwork->getCurrentState().get());
  return *pMenu->getRootGui();
}

int CustomGameProgram::playCustomGame(const std::function<bool(Rigwork&, Character&)>& fnPlaying) {
  enum class Step { WaitForMenu, NewGamePage, Creating, Loading, Leaving, Ending };
  Step eStep = Step::WaitForMenu;
  int iWait = 0, iFrames = 0, iSettle = 0;
  std::string& sFailed = m_sFailed;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    ++iWait;
    if (++iFrames == 8000 || (eStep == Step::Loading && iWait > 2400)) {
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
      ASSERT_NE(g_rigworkUgcManager->getContent(UgcIdPair{0, Uuid::fromString(m_szGameId)}), nullptr)
          << "the registry found the fixture";
      menu_driver::focus();
      root().showSubMenu(root().getCustomGameMenu());
      root().getCustomGameMenu()->setPage(CustomGameModeMenu::Page_NewGame);
      eStep = Step::NewGamePage;
      iWait = 0;
      return;
    }
    case Step::NewGamePage: {
      // The frames after the page was shown draw it and its rows' pictures; then the player picks
      // the game, and the name box shows below the list.
      if (iWait < 5) return;
      MyGUI::ItemBox* pList = root().getCustomGameMenu()->getCustomGameBox().getItemBox();
      ASSERT_NE(pList, nullptr);
      MyGUI::Widget* pNameBox = menu_driver::visible("NewGameName");
      if (pNameBox == nullptr) {
        if (iWait % 20 == 5 && pList->getItemCount() == 1 && pList->getWidgetByIndex(0) != nullptr) {
          const MyGUI::IntPoint at = menu_driver::middle(pList->getWidgetByIndex(0));
          menu_driver::click(at.left, at.top);
        }
        return;
      }
      if (iWait < 60) return;
      keepShot(readFrame(game), "custom-game-new-game-page");
      m_vecFaults = layout_check::faultsOnScreen("custom-game-new");
      m_sMenuLog = readAll(g_sLogFilePath);
      // The player names the game and creates it.
      const MyGUI::IntPoint at = menu_driver::middle(pNameBox);
      menu_driver::click(at.left, at.top);
      menu_driver::type("Creative Rules");
      eStep = Step::Creating;
      iWait = 0;
      return;
    }
    case Step::Creating:
      if (iWait == 10 && !menu_driver::clickWidget("NewGamePlay")) sFailed = "no create button";
      if (game.getCurrentStateType() != GameStateType::Menu) {
        eStep = Step::Loading;
        iWait = 0;
      } else if (iWait > 300) {
        sFailed = "the create button started no game";
        game.getWindow()->postQuit();
        eStep = Step::Ending;
      }
      return;
    case Step::Loading: {
      const std::shared_ptr<Character> pCharacter = ownCharacter();
      if (game.getCurrentStateType() != GameStateType::Game || game.getLoadingScreen()->isShown() ||
          !pCharacter || iWait < 60)
        return;
      // The notice that the game's content is only on this computer, answered as a player does.
      if (g_rigworkPopUpManager != nullptr && g_rigworkPopUpManager->getShown() != nullptr) {
        MyGUI::Widget* pRoot = g_rigworkPopUpManager->getCurrentRoot();
        MyGUI::Widget* pOk = pRoot != nullptr ? pRoot->findWidget("Button") : nullptr;
        if (++iSettle % 30 == 0 && pOk != nullptr) {
          const MyGUI::IntPoint at = menu_driver::middle(pOk);
          menu_driver::click(at.left, at.top);
        }
        iSettle = std::max(iSettle, 1);
        return;
      }
      // The view settles: the ground tiles and the streamed textures are drawn.
      if (iSettle >= 0 && ++iSettle < 60) return;
      if (!fnPlaying(game, *pCharacter)) return;
      if (auto* pPlay = dynamic_cast<PlayState*>(game.getCurrentState().get())) pPlay->requestLeave();
      eStep = Step::Leaving;
      return;
    }
    case Step::Leaving:
      if (game.getCurrentStateType() == GameStateType::Menu) {
        game.getWindow()->postQuit();
        eStep = Step::Ending;
      }
      return;
    case Step::Ending:
      return;
    }
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  return runGameProgram(2, arrArgs, hooks);
}

TEST_F(CustomGameProgram, ACustomGameOnTheCreativeRulesPlaysTheCreativeWorld) {
  Frame frame;
  bool bCharacter = false;
  float fCharacterZ = -1000.0f;
  EXPECT_EQ(playCustomGame([&](Rigwork& game, Character& character) {
              bCharacter = true;
              fCharacterZ = character.getWorldPosition().z;
              frame = readFrame(game);
              if (!frame.valid()) return false;
              keepShot(frame, "custom-game-creative-rules");
              return true;
            }),
            0);
  const std::string sLog = readAll(g_sLogFilePath);
  ASSERT_TRUE(m_sFailed.empty()) << m_sFailed << "\n" << sLog;
  for (const std::string& s : m_vecFaults)
    ADD_FAILURE() << s;
  EXPECT_EQ(m_sMenuLog.find("preview.jpg"), std::string::npos) << "a missing preview is no error:\n"
                                                               << m_sMenuLog;
  EXPECT_TRUE(std::regex_search(sLog, std::regex("Generating [1-9][0-9]* terrain cells"))) << sLog;
  EXPECT_TRUE(bCharacter);
  EXPECT_GT(fCharacterZ, -1.0f) << "the character stands on the ground, not fallen through the world";
  ASSERT_TRUE(frame.valid());
  const int h = int(frame.uHeight);
  EXPECT_GT(share(frame, 0, h / 3, isSky), 0.8) << "the rows above the horizon show the sky";
  EXPECT_GT(share(frame, h * 6 / 10, h * 8 / 10, isGround), 0.8)
      << "the rows below the horizon show the ground";
}

// The same creative rules without a player script.
class ScriptlessCustomGame : public CustomGameProgram {
protected:
  ScriptlessCustomGame() : CustomGameProgram("NoPlayerScriptGame", "5c1e0b77-2f4a-4d3b-9e61-0a8d7c4b2e19") {}
};

TEST_F(ScriptlessCustomGame, WithoutAPlayerScriptTheKeysMoveNothingAndTheViewFollowsTheCharacter) {
  int iFrames = 0;
  Vec3 start(0.0f);
  float fYaw = 0.0f;
  bool bScript = true, bWalked = false, bTurned = false, bFollowed = false;
  EXPECT_EQ(playCustomGame([&](Rigwork&, Character& character) {
              MyPlayer& player = *g_rigworkMyPlayer;
              ++iFrames;
              if (iFrames == 1) {
                bScript = player.hasClientScript();
                start = character.getWorldPosition();
                fYaw = player.getYaw();
                building_driver::key(SDL_SCANCODE_W, SDLK_w, true);
                building_driver::move(300, 0);
                return false;
              }
              if (iFrames < 90) {
                const Vec3 at = character.getWorldPosition();
                bWalked = bWalked || std::hypot(at.x - start.x, at.y - start.y) > 0.1f;
                bTurned = bTurned || player.getYaw() != fYaw;
                return false;
              }
              if (iFrames == 90) {
                building_driver::key(SDL_SCANCODE_W, SDLK_w, false);
                // Something other than the player turns the character.
                character.m_fYaw = character.m_fSmoothYaw = 1.25f;
                return false;
              }
              bFollowed = player.getYaw() == 1.25f;
              return bFollowed || iFrames > 400;
            }),
            0);
  ASSERT_TRUE(m_sFailed.empty()) << m_sFailed << "\n" << readAll(g_sLogFilePath);
  EXPECT_FALSE(bScript) << "the game names no player script";
  EXPECT_FALSE(bWalked) << "W held walks nowhere";
  EXPECT_FALSE(bTurned) << "the mouse turns nothing";
  EXPECT_TRUE(bFollowed) << "the view follows the character";
}

} // namespace

} // namespace custom_game_program_test
