#pragma once
// The survival sub-menu: the player's survival saves with the selected save's details, Play and
// Delete, and a new survival game under a typed name. Back returns to the game mode chooser.
#include "Boltvale/menus/ItemListBox.h"
#include "Boltvale/menus/MainMenuSubMenu.h"

class SurvivalModeMenu : public MainMenuSubMenu {
public:
  explicit SurvivalModeMenu(MenuState* pMenuState);
  ~SurvivalModeMenu() override;

  bool open() override;
  bool close() override;
  void build() override;
  void clear() override;
  void back() override;

  // Rebuilds the list from the menu state's saves and selects the first one.
  void refresh();
  void deleteSelected();

  ItemListBox& getGameList() { return m_gameList; }
  FancyEditBox& getNewGameName() { return m_newGameName; }
  MyGUI::Widget* getLoadPanel() const { return m_pLoadPanel; }
  MyGUI::Widget* getPlayButton() const { return m_pPlay; }
  MyGUI::IntPoint getLoadPanelHome() const { return {m_iHomeX, m_iHomeY}; }
  MyGUI::IntPoint getLoadPanelAlone() const { return {m_iAloneX, m_iAloneY}; }

private:
  void onSelectionChanged(const ItemListBox::ItemData* pItem);
  void onButtonClicked(MyGUI::Widget* pSender);
  void startNewGame();

  ItemListBox m_gameList;
  SaveInfoPanel m_infoPanel;
  MyGUI::Widget* m_pDelete = nullptr;
  MyGUI::Widget* m_pPlay = nullptr;
  MyGUI::Widget* m_pNewGame = nullptr;
  FancyEditBox m_newGameName;
  MyGUI::Widget* m_pListContainer = nullptr;
  MyGUI::Widget* m_pNoGameContainer = nullptr;
  MyGUI::Widget* m_pInfoPanel = nullptr;
  MyGUI::Widget* m_pLoadPanel = nullptr;
  int32_t m_iHomeX = 0, m_iHomeY = 0;
  int32_t m_iAloneX = 0, m_iAloneY = 0;
};
