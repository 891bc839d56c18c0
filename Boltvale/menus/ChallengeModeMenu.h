#pragma once
// The challenge sub-menu in three pages: the installed challenge packs (open, delete, share), the
// levels of a pack with their lock and completion state (play from a level, remove a level of an
// own pack), and the challenge builder. Main thread only.
#include "Boltvale/menus/ItemListBox.h"
#include "Boltvale/menus/MainMenuSubMenu.h"
#include "Boltvale/menus/NewChallengeBuilderMenu.h"
#include "core/Uuid.h"
#include "ugc/UgcManager.h"

class ChallengeModeMenu : public MainMenuSubMenu, private UgcListener {
public:
  enum ChallengePage : uint32_t { Page_Packs = 0, Page_Levels = 1, Page_Builder = 2 };

  explicit ChallengeModeMenu(MenuState* pMenuState);
  ~ChallengeModeMenu() override;

  bool open() override;
  void build() override;
  void clear() override;
  void back() override;

  void setPage(uint32_t uPage);
  uint32_t getPage() const { return m_uPage; }
  void onButtonClicked(MyGUI::Widget* pSender);
  // Shares an own pack in the local workshop folder (its folder copied under a workshop item, a
  // progress pop-up while the copy runs); an out-of-date pack is upgraded first when the player
  // agrees. A pack that has an item already is copied over it.
  void shareChallengePack(const Uuid& packId, const std::string& sTitle);
  void uploadChallengePack(const std::shared_ptr<UgcBase>& pPack, const std::string& sTitle);
  // The running upload's progress in percent; false (and the upload forgotten) once it ended.
  bool getUploadProgress(uint64_t& uTotal, uint64_t& uDone, std::string& sText);
  uint64_t getUploadHandle() const { return m_uUploadHandle; }
  void removeLevelFromPack(const Uuid& packId, const Uuid& levelId);
  // Starts the current pack at the level row; false when nothing started.
  bool startPack(int32_t iLevel);

  const Uuid& getCurrentPackId() const { return m_currentPackId; }
  ItemListBox& getPackList() { return m_packList; }
  ItemListBox& getLevelList() { return m_levelList; }
  NewChallengeBuilderMenu& getBuilder() { return m_builder; }

private:
  void onPackSelected(const ItemListBox::ItemData* pItem);
  void onLevelSelected(const ItemListBox::ItemData* pItem);
  void onContentAdded(const std::shared_ptr<UgcBase>& pContent) override;
  void onContentRemoved(const std::shared_ptr<UgcBase>& pContent) override;
  void onChallengePacksChanged();
  void bindClick(MyGUI::Widget* pWidget);

  uint32_t m_uPage = Page_Packs;
  Uuid m_currentPackId;
  ItemListBox m_packList;
  ItemListBox m_levelList;
  MyGUI::Widget* m_pPackPanel = nullptr;
  MyGUI::Widget* m_pDeletePack = nullptr;
  MyGUI::Widget* m_pSelectPack = nullptr;
  MyGUI::Widget* m_pSharePack = nullptr;
  MyGUI::Widget* m_pBuilderPanel = nullptr;
  MyGUI::Widget* m_pBuilderButton = nullptr;
  MyGUI::Widget* m_pModBrowserPanel = nullptr;
  MyGUI::Widget* m_pBrowseMods = nullptr;
  MyGUI::Widget* m_pLevelPanel = nullptr;
  MyGUI::Widget* m_pLeftValue = nullptr;
  MyGUI::Widget* m_pRightValue = nullptr;
  MyGUI::Widget* m_pInfoPanel = nullptr;
  MyGUI::Widget* m_pLevelName = nullptr;
  MyGUI::Widget* m_pRecordContainer = nullptr;
  MyGUI::Widget* m_pRecordTime = nullptr;
  MyGUI::Widget* m_pPlay = nullptr;
  MyGUI::Widget* m_pRemove = nullptr;
  NewChallengeBuilderMenu m_builder;
  // The workshop's item listener: a pack of the player's own whose item was deleted shows Share
  // again (0 without a workshop).
  uint32_t m_uItemListener = 0;
  uint64_t m_uUploadHandle = 0;
  std::string m_sUploadName;
  Uuid m_uploadPackId;
};
