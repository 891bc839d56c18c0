#pragma once
// The custom game sub-menu in three pages: the custom-game saves (play, delete, edit mods), a new
// game (one installed custom game, blocks-and-parts mods when the game allows them, a typed name),
// and the mods of a save. Content installed or removed while it shows is taken in at once. Main
// thread only.
#include "Boltvale/menus/ItemListBox.h"
#include "Boltvale/menus/MainMenuSubMenu.h"
#include "Boltvale/menus/ModBox.h"
#include "ugc/UgcManager.h"

#include <string>
#include <vector>

class CustomGameModeMenu : public MainMenuSubMenu, private UgcListener {
public:
  enum Page : int32_t { Page_Saves = 0, Page_NewGame = 1, Page_SaveMods = 2 };

  explicit CustomGameModeMenu(MenuState* pMenuState);
  ~CustomGameModeMenu() override;

  bool open() override;
  bool close() override;
  void build() override;
  void clear() override;
  void back() override;

  void setPage(int32_t iRequested);
  int32_t getPage() const { return m_iPage; }
  void refreshGameList();
  void startNewGame();
  void confirmModChanges();
  void applyModChanges();
  void updateSelectedModsText();
  void updateModPanel();
  bool areModsAllowed() const;
  void onButtonClicked(MyGUI::Widget* pSender);

  ItemListBox& getGameList() { return m_gameList; }
  ModBox& getCustomGameBox() { return m_customGameBox; }
  ModBox& getModBox() { return m_modBox; }
  FancyEditBox& getNewGameName() { return m_newGameName; }

private:
  enum WidgetSlot : size_t {
    W_LoadGamePanel,
    W_GameListContainer,
    W_NoGameContainer,
    W_GameInfoPanel,
    W_Delete,
    W_Play,
    W_NewGame,
    W_DownloadGames,
    W_GamePanel,
    W_GameBoxContainer,
    W_NoGamesContainer,
    W_NewGamePlay,
    W_DownloadGamesPanel,
    W_NewGameName,
    W_ModPanel,
    W_ModBoxContainer,
    W_Mods,
    W_EnableAll,
    W_DisableAll,
    W_SelectedModsText,
    W_SelectedModsButton,
    W_NoModsContainer,
    W_NoModsAllowedContainer,
    W_BrowseMods,
    W_Count
  };

  void onGameSelected(const ItemListBox::ItemData* pItem);
  void onCustomGameChosen();
  void onContentAdded(const std::shared_ptr<UgcBase>& pContent) override;
  void onContentRemoved(const std::shared_ptr<UgcBase>& pContent) override;
  void onDeleteConfirmed();
  std::string getItemPreview(const std::string& sSaveName);
  void bindClick(MyGUI::Widget* pWidget);
  void show(WidgetSlot e, bool bVisible) const;
  bool hasSaves() const;

  ItemListBox m_gameList;
  SaveInfoPanel m_infoPanel;
  ModBox m_customGameBox;
  FancyEditBox m_newGameName;
  ModBox m_modBox;
  int32_t m_iPage = Page_Saves;
  MyGUI::Widget* m_arrWidgets[W_Count] = {};
  MyGUI::IntPoint m_modPanelHome, m_modPanelShifted;
  MyGUI::IntPoint m_gamePanelHome, m_gamePanelShifted;
  MyGUI::IntPoint m_loadPanelHome, m_loadPanelAlone;
  std::string m_sSelectedSaveName;
};
