#pragma once
// What the whole-program tests of a creative world share: the way a player starts a new creative
// world from the main menu ("Play", the creative card, a name typed into the new world's page,
// the world's card, "Create"), frame by frame through the real window.
#include "Boltvale/game/GameState.h"
#include "Boltvale/menus/LoadingScreen.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/shell/Rigwork.h"

#include "MenuDriver.h"

#include <MyGUI.h>

#include <string>
#include <utility>

namespace program_world {

// Starts a new creative world of the card titled sWorldTitle ("Flat world", "Terrain") named
// sName, one frame at a time.
class NewCreativeWorld {
public:
  NewCreativeWorld(std::string sName, std::string sWorldTitle)
      : m_sName(std::move(sName)), m_sWorldTitle(std::move(sWorldTitle)) {}

  // Once a frame: true from the frame the game runs with the local player's character and no
  // loading screen (the window has the focus then).
  bool step(Rigwork& game) {
    ++m_iStepFrames;
    switch (m_eStep) {
    case Step::Menu:
      if (game.getCurrentStateType() != GameStateType::Menu || game.getLoadingScreen()->isShown())
        return false;
      menu_driver::focus();
      if (m_iStepFrames < 3 || !menu_driver::clickWidget("Play")) return false;
      next(Step::Creative);
      return false;
    case Step::Creative: {
      MyGUI::Widget* pCard = menu_driver::visible("Creative");
      MyGUI::Widget* pArea = pCard != nullptr ? pCard->findWidget("ClickArea") : nullptr;
      if (pArea == nullptr) return false;
      const MyGUI::IntPoint point = menu_driver::middle(pArea);
      menu_driver::click(point.left, point.top);
      next(Step::Name);
      return false;
    }
    case Step::Name: {
      // Without creative saves the creative menu opens on its new world page; with saves, on its
      // saves page, whose new game button leads there.
      MyGUI::Widget* pName = menu_driver::visible("NewGameName");
      MyGUI::Widget* pEdit = pName != nullptr ? pName->findWidget("EditText") : nullptr;
      if (pEdit == nullptr) {
        if (m_iStepFrames % 30 == 3) menu_driver::clickWidget("GoToNewGame");
        return false;
      }
      const MyGUI::IntPoint point = menu_driver::middle(pEdit);
      menu_driver::click(point.left, point.top);
      menu_driver::type(m_sName);
      next(Step::World);
      return false;
    }
    case Step::World:
      if (m_iStepFrames < 3) return false;
      for (MyGUI::Widget* pTitle : menu_driver::findVisible("Title"))
        if (menu_driver::caption(pTitle) == m_sWorldTitle) {
          const MyGUI::IntPoint point = menu_driver::middle(pTitle);
          menu_driver::click(point.left, point.top);
          next(Step::Create);
          return false;
        }
      return false;
    case Step::Create:
      if (m_iStepFrames < 3 || !menu_driver::clickWidget("CreateNewGame")) return false;
      next(Step::Loading);
      return false;
    case Step::Loading:
      if (game.getCurrentStateType() != GameStateType::Game || g_rigworkMyPlayer == nullptr ||
          g_rigworkMyPlayer->getCharacterId() < 0 || game.getLoadingScreen()->isShown())
        return false;
      menu_driver::focus();
      next(Step::Playing);
      return true;
    case Step::Playing:
      return true;
    }
    return false;
  }
  bool isPlaying() const { return m_eStep == Step::Playing; }

private:
  enum class Step { Menu, Creative, Name, World, Create, Loading, Playing };
  void next(Step e) {
    m_eStep = e;
    m_iStepFrames = 0;
  }

  std::string m_sName, m_sWorldTitle;
  Step m_eStep = Step::Menu;
  int m_iStepFrames = 0;
};

} // namespace program_world
