#pragma once
// The creative sub-menu in three pages: the creative saves (play, delete, edit mods, and the two
// editors), a new world (terrain, flat or an installed world content, with blocks-and-parts mods
// and a typed name), and the mods of a save. Content installed or removed while a page shows is
// taken in at once. Main thread only.
#include "Boltvale/menus/ItemListBox.h"
#include "Boltvale/menus/MainMenuSubMenu.h"
#include "Boltvale/menus/ModBox.h"
#include "network/GameInfo.h"
#include "ugc/UgcManager.h"

#include <memory>
#include <string>
#include <vector>

struct CreativeWorldEntry {
  std::string sName;
  bool bNameIsTag = false;
  uint32_t uGameMode = 0;
  std::string sScriptData;
  UgcIdPair worldContent;
  UgcIdPair gameModContent;
};

class CreativeModeMenu : public MainMenuSubMenu, private UgcListener {
public:
  enum Page : int32_t { Page_Saves = 0, Page_NewWorld = 1, Page_SaveMods = 2 };

  explicit CreativeModeMenu(MenuState* pMenuState);
  ~CreativeModeMenu() override;

  bool open() override;
  void build() override;
  void clear() override;
  void back() override;

  void setPage(int32_t iRequested);
  int32_t getPage() const { return m_iPage; }
  void rebuildWorldEntries();
  const std::vector<CreativeWorldEntry>& getWorldEntries() const { return m_vecWorldEntries; }
  void startNewGame();
  void confirmModChanges();
  void applyModChanges();
  void updateSelectedModsText();
  // Whether a mod of the save is not installed; false in bRead when its information is unreadable.
  bool hasMissingContent(const ItemListBox::ItemData& item, bool& bRead);
  static std::string worldScriptData(const std::string& sWorldFile);

  ItemListBox& getGameList() { return m_gameList; }
  ItemListBox& getWorldList() { return m_worldList; }
  ModBox& getModBox() { return m_modBox; }
  FancyEditBox& getNewGameName() { return m_newGameName; }
  const std::string& getSelectedSaveName() const { return m_sSelectedSaveName; }
  void onButtonClicked(MyGUI::Widget* pSender);

private:
  enum WidgetSlot : size_t {
    W_LoadPanel,
    W_GameTitleContainer,
    W_WorldTitleContainer,
    W_GameListContainer,
    W_WorldListContainer,
    W_NoGameContainer,
    W_CreateNewGameContainer,
    W_CreateNewGame,
    W_NewGameButtonContainer,
    W_GoToNewGame,
    W_GameInfoPanel,
    W_Delete,
    W_Mods,
    W_Play,
    W_PlotsmithPanel,
    W_Plotsmith,
    W_MapwrightPanel,
    W_Mapwright,
    W_ModBrowserPanel,
    W_BrowseModsWorkshop,
    W_ModBoxPanel,
    W_ModBoxContainer,
    W_NoModsContainer,
    W_EnableAll,
    W_DisableAll,
    W_SelectedModsButton,
    W_BrowseMods,
    W_SelectedModsText,
    W_Count
  };

  void onGameSelected(const ItemListBox::ItemData* pItem);
  void onContentAdded(const std::shared_ptr<UgcBase>& pContent) override;
  void onContentRemoved(const std::shared_ptr<UgcBase>& pContent) override;
  void onModsAdded(const std::vector<UgcIdPair>& vecContents);
  void onModsRemoved(const std::vector<UgcIdPair>& vecContents);
  void onWorldsChanged();
  std::string getWorldThumbnail(const CreativeWorldEntry& entry) const;
  void bindClick(MyGUI::Widget* pWidget);
  MyGUI::Widget* w(WidgetSlot e) const { return m_arrWidgets[e]; }
  bool hasSaves() const;

  std::vector<CreativeWorldEntry> m_vecWorldEntries;
  int32_t m_iPage = Page_Saves;
  std::string m_sSelectedSaveName;
  MyGUI::Widget* m_arrWidgets[W_Count] = {};
  ItemListBox m_gameList;
  ItemListBox m_worldList;
  SaveInfoPanel m_infoPanel;
  FancyEditBox m_newGameName;
  ModBox m_modBox;
  int32_t m_iModPanelHomeX = 0, m_iModPanelHomeY = 0;
  int32_t m_iModPanelShiftedX = 0, m_iModPanelShiftedY = 0;
};
