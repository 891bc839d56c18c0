// Escape in the game's editor states: in the tile editor, Escape typed into the outliner's search
// box lets the box go of the keys and the editor stays; Escape over the bare view then leaves for
// the menu. The same in the world editor with its tile browser's search box. Both editors are
// opened from the creative menu's buttons; each phase waits for what the one before must have
// done, so that any machine speed passes.
#include "Boltvale/game/GameState.h"
#include "Boltvale/game/GameWindow.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/program/GameProgram.h"
#include "Boltvale/shell/EditorStates.h"
#include "Boltvale/shell/Rigwork.h"
#include "MapwrightCommon/Mapwright.h"
#include "MapwrightCommon/MapwrightInterface.h"
#include "MapwrightCommon/TileBrowserWindow.h"
#include "MenuDriver.h"
#include "MyGuiCommon/AdvanceEditBox.h"
#include "MyGuiCommon/EditorWindow.h"
#include "PlotsmithCommon/EditorCamera.h"
#include "PlotsmithCommon/OutlinerWindow.h"
#include "PlotsmithCommon/Plotsmith.h"
#include "PlotsmithCommon/PlotsmithInterface.h"
#include "ProgramFolders.h"
#include "savedb/DatabaseManager.h"
#include "support/TempDir.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace editor_escape_program_test {

namespace {

// What one editor's run showed: Escape in its text box kept it and took the keys from the box;
// Escape over its view left it.
struct EscapeSeen {
  bool bStayed = false, bBoxLetGo = false, bLeft = false;
};

class EscapeDriver {
public:
  enum class Phase { Menu, Shown, Typed, Kept, Leaving, Done };
  // The creative menu's button that opens the editor, and the editor's search box once it shows.
  EscapeDriver(std::string sButton, GameStateType eState, std::function<MyGUI::Widget*(Rigwork&)> box)
      : m_sButton(std::move(sButton)), m_eState(eState), m_box(std::move(box)) {}

  // One frame; true once the editor has been left for the menu (or the run gave up).
  bool frame(Rigwork& game) {
    if (game.getLoadingScreen()->isShown()) return false;
    if (++m_iWaited > 2000) {
      m_sFailed = m_sButton + " stuck in phase " + std::to_string(int(m_ePhase));
      return true;
    }
    switch (m_ePhase) {
    case Phase::Menu: {
      if (game.getCurrentStateType() != GameStateType::Menu || m_iWaited < 3) return false;
      menu_driver::focus();
      const auto press = [](MyGUI::Widget* pWidget) {
        if (pWidget != nullptr) pWidget->eventMouseButtonClick(pWidget);
      };
      press(menu_driver::visible("Play"));
      MyGUI::Widget* pCard = menu_driver::visible("Creative");
      press(pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr);
      press(menu_driver::visible(m_sButton));
      return next(Phase::Shown);
    }
    case Phase::Shown: {
      MyGUI::Widget* pBox = game.getCurrentStateType() == m_eState ? m_box(game) : nullptr;
      if (pBox == nullptr || !pBox->getInheritedVisible() || m_iWaited < 5) return false;
      m_pBox = pBox;
      menu_driver::click(menu_driver::middle(pBox).left, menu_driver::middle(pBox).top);
      return next(Phase::Typed);
    }
    case Phase::Typed:
      if (MyGUI::InputManager::getInstance().getKeyFocusWidget() != m_pBox) return false;
      menu_driver::type("ab");
      menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      return next(Phase::Kept);
    case Phase::Kept:
      // A while for the key to reach the state; the editor stays, the box has let go.
      if (game.getCurrentStateType() != m_eState) {
        m_seen.bStayed = false;
        return next(Phase::Done), true;
      }
      if (m_iWaited < 60) return false;
      m_seen.bStayed = true;
      m_seen.bBoxLetGo = MyGUI::InputManager::getInstance().getKeyFocusWidget() != m_pBox;
      // The pointer over the view's open sky, where no window lies: Escape is the editor's there.
      menu_driver::moveTo(MyGUI::RenderManager::getInstance().getViewSize().width / 2, 60);
      menu_driver::tap(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE);
      return next(Phase::Leaving);
    case Phase::Leaving:
      if (game.getCurrentStateType() != GameStateType::Menu) return false;
      m_seen.bLeft = true;
      next(Phase::Done);
      return true;
    case Phase::Done:
      return true;
    }
    return false;
  }

  EscapeSeen m_seen;
  std::string m_sFailed;

private:
  bool next(Phase e) {
    m_ePhase = e, m_iWaited = 0;
    return false;
  }

  std::string m_sButton;
  GameStateType m_eState;
  std::function<MyGUI::Widget*(Rigwork&)> m_box;
  Phase m_ePhase = Phase::Menu;
  int m_iWaited = 0;
  MyGUI::Widget* m_pBox = nullptr;
};

MyGUI::Widget* outlinerSearch(Rigwork& game) {
  auto* pState = dynamic_cast<PlotsmithState*>(game.getCurrentState().get());
  plotsmith::Plotsmith* pCore = pState != nullptr ? pState->getPlotsmith() : nullptr;
  if (pCore == nullptr || pCore->m_pInterface == nullptr || !pCore->m_pInterface->isBuilt() ||
      pState->getCamera().isAnimating() || !pCore->m_pInterface->m_pOutlinerWindow)
    return nullptr;
  return pCore->m_pInterface->m_pOutlinerWindow->getSearchBox();
}

MyGUI::Widget* tileSearch(Rigwork& game) {
  auto* pState = dynamic_cast<MapwrightState*>(game.getCurrentState().get());
  mw::Mapwright* pEditor = pState != nullptr ? pState->getMapwright() : nullptr;
  mw::MapwrightInterface* pScreen = pEditor != nullptr ? pEditor->getInterface() : nullptr;
  if (pScreen == nullptr) return nullptr;
  // The editor opens on its world list, which holds the keys until its close button puts it away.
  if (pScreen->isWorldBrowserVisible()) {
    if (MyGUI::Widget* pClose = pScreen->getWorldBrowser()->getWindow()->getCloseButton())
      pClose->eventMouseButtonClick(pClose);
    return nullptr;
  }
  auto* pTiles = dynamic_cast<mw::TileBrowserWindow*>(pScreen->getTileBrowser());
  return pTiles != nullptr ? pTiles->getSearchBox() : nullptr;
}

TEST(EditorEscapeProgram, EscapeInATextBoxKeepsTheEditorAndOverTheViewLeavesIt) {
  TempDir user;
  ASSERT_FALSE(useTestFolders(user.path()).empty()) << "RIGWORK_TEST_DATA is not set (CTest sets it)";
  {
    // A creative save, so that the creative menu opens on its saves page with the editors' buttons.
    const std::filesystem::path save = user.path() / "user" / "User" / "DefaultUser" / "Save";
    std::filesystem::create_directories(save);
    DatabaseManager manager;
    manager.openSave((save / "Old.db").string(), false);
    GameInfo info;
    info.m_eGameMode = 1;
    manager.writeGameInfo(info);
  }
  EscapeDriver tiles("Plotsmith", GameStateType::Plotsmith, outlinerSearch);
  EscapeDriver world("Mapwright", GameStateType::Mapwright, tileSearch);
  bool bTilesDone = false;
  GameProgramHooks hooks;
  hooks.onFrame = [&](Rigwork& game) {
    if (!bTilesDone) {
      bTilesDone = tiles.frame(game);
      if (bTilesDone && !tiles.m_sFailed.empty()) game.getWindow()->postQuit();
      return;
    }
    if (world.frame(game)) game.getWindow()->postQuit();
  };
  const char* arrArgs[] = {"Boltvale", "-window"};
  EXPECT_EQ(runGameProgram(2, arrArgs, hooks), 0);
  for (const auto& [szName, pDriver] :
       {std::pair{"the tile editor", &tiles}, std::pair{"the world editor", &world}}) {
    SCOPED_TRACE(szName);
    EXPECT_EQ(pDriver->m_sFailed, "");
    EXPECT_TRUE(pDriver->m_seen.bStayed) << "Escape in the search box left the editor";
    EXPECT_TRUE(pDriver->m_seen.bBoxLetGo) << "the search box kept the keys";
    EXPECT_TRUE(pDriver->m_seen.bLeft) << "Escape over the view did not leave for the menu";
  }
}

} // namespace

} // namespace editor_escape_program_test
