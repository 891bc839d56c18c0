#pragma once
// The challenge builder page of the challenge menu: the player's challenge levels (newest first,
// behind a row that makes a new one), the selected level's name and description, Build, Play,
// Delete, and adding a beaten level to one of the player's packs through a pack chooser and a pack
// name panel on a dimmed overlay. Main thread only.
#include "Boltvale/menus/ItemListBox.h"
#include "Boltvale/menus/MainMenuSubMenu.h"

#include <memory>
#include <string>

class MenuState;
class UgcBase;
namespace MyGUI {
class Widget;
class ImageBox;
} // namespace MyGUI

class NewChallengeBuilderMenu {
public:
  explicit NewChallengeBuilderMenu(MenuState* pMenuState);
  ~NewChallengeBuilderMenu();
  NewChallengeBuilderMenu(const NewChallengeBuilderMenu&) = delete;
  NewChallengeBuilderMenu& operator=(const NewChallengeBuilderMenu&) = delete;

  void build(MyGUI::Widget* pRoot);
  void clear();
  void setActive(bool bShow);
  void onButtonClicked(MyGUI::Widget* pSender);
  void showPackChooser();
  void closePopups();
  bool addLevelToPack(const std::shared_ptr<UgcBase>& pPack, const std::shared_ptr<UgcBase>& pLevel);

  bool isOverlayShown() const;
  bool isPackChooserShown() const;
  bool isPackNamePanelShown() const;
  ItemListBox& getLevelList() { return m_levelList; }
  ItemListBox& getPackList() { return m_packList; }
  FancyEditBox& getNameEdit() { return m_nameEdit; }
  FancyEditBox& getPackNameEdit() { return m_packNameEdit; }
  bool isBeaten() const { return m_bBeaten; }

private:
  void onLevelSelected(const ItemListBox::ItemData* pItem);
  void onNameChanged();
  void onPackNameChanged();
  void onPackActivated(const ItemListBox::ItemData* pItem);
  std::shared_ptr<UgcBase> selectedLevel() const;
  void playLevel(const UgcBase& level);
  void buildLevel(const UgcBase& level);
  void setEnabled(MyGUI::Widget* pWidget, bool bEnabled);

  MenuState* m_pMenuState;
  bool m_bBeaten = false;
  ItemListBox m_levelList;
  std::string m_sShownIcon;
  FancyEditBox m_nameEdit;
  FancyEditBox m_descriptionEdit;
  FancyEditBox m_packNameEdit;
  ItemListBox m_packList;
  MyGUI::Widget* m_pMainPanel = nullptr;
  MyGUI::Widget* m_pInfoPanel = nullptr;
  MyGUI::ImageBox* m_pIcon = nullptr;
  MyGUI::Widget* m_pAddToPack = nullptr;
  MyGUI::Widget* m_pDelete = nullptr;
  MyGUI::Widget* m_pPlay = nullptr;
  MyGUI::Widget* m_pBuild = nullptr;
  MyGUI::Widget* m_pHaveToBeat = nullptr;
  MyGUI::Widget* m_pHaveToBeat2 = nullptr;
  MyGUI::Widget* m_pRecordContainer = nullptr;
  MyGUI::Widget* m_pRecordTime = nullptr;
  MyGUI::Widget* m_pOverlay = nullptr;
  MyGUI::Widget* m_pPackPanel = nullptr;
  MyGUI::Widget* m_pPackListContainer = nullptr;
  MyGUI::Widget* m_pNoPackContainer = nullptr;
  MyGUI::Widget* m_pNewPack = nullptr;
  MyGUI::Widget* m_pPackCancel = nullptr;
  MyGUI::Widget* m_pPackNamePanel = nullptr;
  MyGUI::Widget* m_pOk = nullptr;
  MyGUI::Widget* m_pNameCancel = nullptr;
};
