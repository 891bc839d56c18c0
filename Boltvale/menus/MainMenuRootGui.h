#pragma once
// The window of the front end: the main panel (logo, Play, Character, Options, Exit and the version
// line) over a blurred backdrop, the seven sub-menus, and which of them shows. Only one of them,
// or the main panel, is visible at a time. It also drives the backdrop's camera mode and how
// strongly the backdrop blurs. Main thread only.
#include "gui/GuiBase.h"

#include <memory>
#include <vector>

class ChallengeModeMenu;
class CharacterCustomizationMenu;
class ChooseGameModeMenu;
class CompoundButton;
class CreativeModeMenu;
class CustomGameModeMenu;
class MenuState;
class OptionsMenu;
class SurvivalModeMenu;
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
  bool close() override { return false; }
  void tick(float fDt) override;
  void update(float fDt) override;

  // Hides the main panel, closes the shown sub-menu and opens the given one.
  void showSubMenu(GuiBase* pSubMenu);
  // The quit question: yes ends the program.
  void confirmExit();
  void onEditClicked(MyGUI::Widget* pSender);

  GuiBase* getActiveSubMenu() const { return m_pActiveSubMenu; }
  // Kept for the callers of the earlier menu.
  GuiBase* getOpenSubMenu() const { return m_pActiveSubMenu; }
  void openQuitQuestion() { confirmExit(); }
  bool hasMainPanel() const { return m_pPanel != nullptr; }
  MyGUI::Widget* getPanel() const { return m_pPanel; }
  MyGUI::Widget* getBlurredBackground() const { return m_pBlurredBackground; }

  ChooseGameModeMenu* getChooser() const { return m_pChooser; }
  CreativeModeMenu* getCreativeMenu() const { return m_pCreativeMenu; }
  SurvivalModeMenu* getSurvivalMenu() const { return m_pSurvivalMenu; }
  ChallengeModeMenu* getChallengeMenu() const { return m_pChallengeMenu; }
  CustomGameModeMenu* getCustomGameMenu() const { return m_pCustomGameMenu; }
  CharacterCustomizationMenu* getCharacterMenu() const { return m_pCharacterMenu; }
  OptionsMenu* getOptionsMenu() const { return m_pOptionsMenu; }
  const std::vector<GuiBase*>& getSubMenus() const { return m_vecSubMenus; }

private:
  void onPlayClicked(MyGUI::Widget* pSender);
  void onCharacterClicked(MyGUI::Widget* pSender);
  void onOptionsClicked(MyGUI::Widget* pSender);
  void onExitClicked(MyGUI::Widget* pSender);

  bool m_bOpenFlag = false;
  MenuState* m_pMenuState;
  MyGUI::Widget* m_pBlurredBackground = nullptr;
  MyGUI::Widget* m_pPanel = nullptr;
  std::vector<std::shared_ptr<CompoundButton>> m_vecCompoundButtons;
  std::vector<GuiBase*> m_vecSubMenus;
  GuiBase* m_pActiveSubMenu = nullptr;
  ChooseGameModeMenu* m_pChooser = nullptr;
  CreativeModeMenu* m_pCreativeMenu = nullptr;
  SurvivalModeMenu* m_pSurvivalMenu = nullptr;
  ChallengeModeMenu* m_pChallengeMenu = nullptr;
  CustomGameModeMenu* m_pCustomGameMenu = nullptr;
  CharacterCustomizationMenu* m_pCharacterMenu = nullptr;
  OptionsMenu* m_pOptionsMenu = nullptr;
};
