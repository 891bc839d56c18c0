#pragma once
// The main menu's root: its main panel (from "MainMenu.layout") and the sub-menu that is open.
// "Play" starts a new creative game, the editor buttons open Plotsmith and Mapwright; the quit
// question is a yes/no pop-up that ends the program on yes.
#include "gui/GuiBase.h"

#include <vector>

class MenuState;
namespace MyGUI {
class Widget;
}

class MainMenuRootGui : public GuiBase {
public:
  explicit MainMenuRootGui(MenuState* pMenuState);
  ~MainMenuRootGui() override;

  void initialize() override;
  void shutdown() override;
  bool open() override;
  void close() override;
  void update(float fDt) override;

  // The sub-menu that is open, null when none.
  GuiBase* getOpenSubMenu() const { return m_pOpenSubMenu; }
  void setOpenSubMenu(GuiBase* pSubMenu) { m_pOpenSubMenu = pSubMenu; }
  void openQuitQuestion();
  bool hasMainPanel() const { return m_bMainPanel; }

private:
  void onQuitClicked(MyGUI::Widget* pSender);
  void onPlayClicked(MyGUI::Widget* pSender);
  void onPlotsmithClicked(MyGUI::Widget* pSender);
  void onMapwrightClicked(MyGUI::Widget* pSender);

  MenuState* m_pMenuState;
  GuiBase* m_pOpenSubMenu = nullptr;
  std::vector<MyGUI::Widget*> m_vecWidgets;
  bool m_bMainPanel = false;
};
