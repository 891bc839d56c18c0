#pragma once
// The dress bot's window: the row of garment boxes the local player holds (one cell a box, kinds
// in their recipe key's order, counted from the player's inventory), the one process slot a box
// is dragged into, what the placed box costs in the dress bot material and how long it takes, the
// craft's progress the station script reports, Unbox, which unlocks a random garment of the box's
// tier for the player, and the unboxed garment until it is collected. The window sends nothing to
// the host: Craft and Unbox call the station script back, which asks the host. Main thread only.
#include "Boltvale/items/InteractableGuiBase.h"

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

class Container;
class EffectWidget;
namespace MyGUI {
class Button;
class DDContainer;
class ItemBox;
class ProgressBar;
class TextBox;
class Widget;
struct DDItemInfo;
struct IBDrawItemInfo;
} // namespace MyGUI

class DressbotGui : public InteractableGuiBase {
public:
  // The material every box's craft is paid in.
  static constexpr const char* kMaterial = "3440440b-d362-4473-aa03-b7c41e1fe7ad";
  static constexpr size_t kNone = size_t(-1);
  // A box cell at a GUI 1080 pixels high.
  static constexpr int32_t kBoxCellWidth = 140;
  static constexpr int32_t kBoxCellHeight = 160;

  DressbotGui();
  ~DressbotGui() override;

  void initialize() override;
  void shutdown() override;
  // False while the local character is downed; otherwise shows the station as it stands.
  bool open() override;
  // Collects a shown reward silently first.
  bool close() override;
  void update(float fDt) override;
  bool closesWhenDowned() const override { return false; }
  // The process grid only: while Unbox shows, the station is emptied.
  void clearGrid(const std::string& sGrid) override;
  // Recipes by their "itemId" (a later one replaces an earlier); grid name and data are ignored.
  void addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                            const Json::Value& data) override;
  // The process grid only, while it is empty: the recipe of the item's "itemId" is placed.
  void setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) override;
  // "Progress" only: "craftTime" and "elapsedTime" in ticks.
  void setData(const std::string& sName, const Json::Value& data) override;

  // Whether the recipe's reward tier still holds a garment the player has not unlocked (logged
  // and false for a recipe without a reward or of an unknown tier).
  bool canUnlockReward(const Json::Value& recipe) const;
  void collect(bool bSilent);
  void scrollBoxesLeft(MyGUI::Widget* pSender = nullptr);
  void scrollBoxesRight(MyGUI::Widget* pSender = nullptr);

  // For the program's checks.
  MyGUI::ItemBox* getBoxGrid() const { return m_pBoxGrid; }
  MyGUI::ItemBox* getProcessGrid() const { return m_pProcessGrid; }
  MyGUI::Button* getCraftButton() const { return m_pCraftButton; }
  MyGUI::Button* getUnboxButton() const { return m_pUnboxButton; }
  MyGUI::Button* getCollectButton() const { return m_pCollectButton; }
  MyGUI::Widget* getMakeButton() const { return m_pMakeButton; }
  MyGUI::TextBox* getMaterialCost() const { return m_pMaterialCost; }
  MyGUI::Widget* getProgress() const { return m_pProgress; }
  MyGUI::ProgressBar* getProgressBar() const { return m_pProgressBar; }
  MyGUI::TextBox* getProgressTime() const { return m_pProgressTime; }
  MyGUI::TextBox* getTimePreview() const { return m_pTimePreview; }
  MyGUI::TextBox* getItemName() const { return m_pItemName; }
  MyGUI::TextBox* getBoxCount() const { return m_pBoxCount; }
  MyGUI::Widget* getBoxCountPanel() const { return m_pBoxCountPanel; }
  EffectWidget* getNewItem() const { return m_pNewItem; }
  const std::string& getBackgroundState() const { return m_sBackgroundState; }
  const Json::Value& getRecipe() const { return m_jsonRecipe; }
  const Json::Value& getProgressData() const { return m_jsonProgress; }
  size_t getRecipeCount() const { return m_mapRecipes.size(); }
  size_t getPlacedIndex() const { return m_uPlacedIndex; }

private:
  void refreshBoxes(const Container& inventory);
  void checkInventory();
  void layOutBoxCount();
  // Have and need of the material for the recipe, the Craft button and the time preview.
  void applyCost(const Json::Value& recipe, bool bAskReward, bool bReward);
  void showStation();
  void setBackgroundState(const std::string& sState);
  void redrawProcess();
  void redrawBoxes();

  void requestBoxCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void requestProcessCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void createBoxItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void createProcessItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void drawBoxItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void drawProcessItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onStartDrag(MyGUI::DDContainer* pSender, const MyGUI::DDItemInfo& info, bool& bAllow);
  void onRequestDrop(MyGUI::DDContainer* pSender, const MyGUI::DDItemInfo& info, bool& bAccept);
  void onDropResult(MyGUI::DDContainer* pSender, const MyGUI::DDItemInfo& info, bool bSuccess);
  void onCraftClicked(MyGUI::Widget* pSender);
  void onUnboxClicked(MyGUI::Widget* pSender);
  void onCollectClicked(MyGUI::Widget* pSender);

  MyGUI::ItemBox* m_pBoxGrid = nullptr;
  MyGUI::ItemBox* m_pProcessGrid = nullptr;
  MyGUI::Widget* m_pMakeButton = nullptr;
  MyGUI::Button* m_pCraftButton = nullptr;
  MyGUI::Button* m_pUnboxButton = nullptr;
  MyGUI::Button* m_pCollectButton = nullptr;
  MyGUI::TextBox* m_pMaterialCost = nullptr;
  MyGUI::Widget* m_pProgress = nullptr;
  MyGUI::ProgressBar* m_pProgressBar = nullptr;
  MyGUI::TextBox* m_pProgressTime = nullptr;
  MyGUI::TextBox* m_pTimePreview = nullptr;
  EffectWidget* m_pNewItem = nullptr;
  MyGUI::Widget* m_pEffectBackground = nullptr;
  MyGUI::Widget* m_pSlotBackground = nullptr;
  MyGUI::Widget* m_pInstructionText = nullptr;
  MyGUI::Widget* m_pRewardText = nullptr;
  MyGUI::TextBox* m_pItemName = nullptr;
  MyGUI::Widget* m_pBoxCountPanel = nullptr;
  MyGUI::TextBox* m_pPartOne = nullptr;
  MyGUI::TextBox* m_pBoxCount = nullptr;
  MyGUI::TextBox* m_pPartTwo = nullptr;
  std::map<std::string, Json::Value> m_mapRecipes;
  size_t m_uDragIndex = kNone;
  size_t m_uPlacedIndex = kNone;
  MyGUI::ItemBox* m_pDragSource = nullptr;
  Json::Value m_jsonRecipe;
  Json::Value m_jsonProgress;
  int32_t m_iInventoryRevision = -1;
  std::string m_sBackgroundState = "normal";
};
