#pragma once
// The craft bot's window: every recipe a script loads from recipe files (each cell the item's icon,
// locked ones marked), six kind tabs that narrow the list on a worker (the item filter tasks), the
// selected recipe's details (name with its quantity, description, the four material ratings and
// flammability, the crafting time, the ingredients with how many the player has of how many the
// recipe needs, Craft), eight process slots (locked with their level, empty, crafting with time
// left and a progress bar, or finished with Collect; Repeat while piped to containers other than
// the player's), two badges counting unlocked and finished slots, and the Upgrade button with its
// cost against what the player has. The window crafts nothing itself: Craft, Collect, Repeat and
// Upgrade reach the script's callbacks and the script asks the host, then sets the slots it
// confirmed. Only recipes whose item and ingredients the game knows are listed. Main thread only.
#include "Boltvale/items/CraftingCells.h"
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/visual/ItemPreview.h"

#include "core/Uuid.h"

#include <json/value.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace MyGUI {
class Button;
class EditBox;
class ImageBox;
class ItemBox;
class ScrollBar;
class TextBox;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

class RadioButtonSet;

class CraftBotGui : public InteractableGuiBase {
public:
  static constexpr size_t kMaxProcesses = 8;

  CraftBotGui();
  ~CraftBotGui() override;

  void initialize() override;
  void shutdown() override;
  // False while the local character is down; shows the recipe last selected again.
  bool open() override;
  bool close() override;
  void tick(float fDt) override;
  void update(float fDt) override;
  // "RecipeGrid" only: every recipe goes and the first is the one selected next.
  void clearGrid(const std::string& sGrid) override;
  // "RecipeGrid" only: the file's recipes (an array, or an object's members in key order) that the
  // game knows, appended with their list position as "index", each with the members of the extra
  // data laid over it (unless it is empty).
  void addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                            const Json::Value& data) override;
  // "ProcessGrid": the state of slot iIndex (slot 0 is the last cell); "RecipeGrid": one recipe.
  void setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) override;
  // The containers whose items count as the player's (the grid name is not used); unknown ids are
  // dropped.
  void setContainers(const std::string& sGrid, const std::vector<uint32_t>& vecContainerIds) override;
  // "Upgrade": {"cost", "available"}: the cost text, and the button enabled while enough is held.
  void setData(const std::string& sName, const Json::Value& data) override;

  void selectRecipe(MyGUI::ItemBox* pGrid, size_t uIndex);
  void onCraftClicked(MyGUI::Widget* pSender);
  void onProcessButtonClicked(MyGUI::Widget* pSender);
  void onUpgradeClicked(MyGUI::Widget* pSender);
  void onFilterTabSelected(MyGUI::Button* pTab);

  // A recipe the window lists: its item and every ingredient are shapes or tools the game knows.
  static bool isValidRecipe(const Json::Value& recipe);

  size_t getRecipeCount() const { return m_vecRecipes.size(); }
  const Json::Value& getRecipe(size_t uIndex) const { return m_vecRecipes[uIndex]; }
  size_t getSelectedRecipe() const { return m_uSelectedRecipe; }
  std::vector<int32_t> getWatchedContainers() const;
  MyGUI::ItemBox* getRecipeGrid() const { return m_pRecipeGrid; }
  MyGUI::ItemBox* getSearchResultGrid() const { return m_pSearchResultGrid; }
  // The recipe grid the player sees: the full list under "All", else the tab's result.
  MyGUI::ItemBox* getVisibleRecipeGrid() const;
  MyGUI::ItemBox* getMaterialGrid() const { return m_pMaterialGrid; }
  MyGUI::ItemBox* getProcessGrid() const { return m_pProcessGrid; }
  MyGUI::Widget* getSidePanel() const { return m_pSideMainPanel; }
  // The selected recipe's item turning in the "Preview" canvas.
  const ItemPreview& getItemPreview() const { return m_itemPreview; }
  MyGUI::Widget* getCraftButton() const { return m_pCraftButton; }
  MyGUI::Button* getUpgradeButton() const { return m_pUpgradeButton; }
  MyGUI::Button* getTab(const std::string& sName) const;
  MyGUI::Widget* getProcessCell(size_t uSlot) const;
  MyGUI::ImageBox* getUnlockedBadge() const { return m_pUnlockedSlots; }
  MyGUI::ImageBox* getCompletedBadge() const { return m_pCompletedSlots; }
  // The done sparkle of a slot's cell (empty until the slot was first drawn done).
  const std::shared_ptr<Effect>& getSlotEffect(size_t uSlot) const {
    return m_slotEffects.get(kMaxProcesses - 1 - uSlot);
  }

private:
  struct Watched {
    int32_t iId = -1;
    uint32_t uRevision = 0;
  };

  void onRecipeCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onMaterialCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onProcessCoord(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool bDrag);
  void onRecipeCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onMaterialCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onProcessCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem);
  void onRecipeDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onMaterialDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onProcessDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info);
  void onRecipeActivate(MyGUI::ItemBox* pSender, size_t uIndex);
  void onScrollChanged(MyGUI::ScrollBar* pSender, size_t uPosition);
  void onGridWheel(MyGUI::Widget* pSender, int iNotch);
  void onDescriptionWheel(MyGUI::Widget* pSender, int iNotch);
  void onFilterResult(std::vector<ItemData>& vecResult);
  void bindRecipeGrid(MyGUI::ItemBox* pGrid);
  void fillRecipeGrid();
  void recountBadges();
  bool tabIsAll() const;
  uint64_t heldQuantity(const Uuid& item) const;
  int32_t scaled(int32_t iSize720) const;

  MyGUI::ItemBox* m_pRecipeGrid = nullptr;
  MyGUI::ItemBox* m_pProcessGrid = nullptr;
  MyGUI::ItemBox* m_pSearchResultGrid = nullptr;
  MyGUI::ScrollBar* m_pSlider = nullptr;
  MyGUI::ScrollBar* m_pDescriptionSlider = nullptr;
  MyGUI::Button* m_pUpgradeButton = nullptr;
  MyGUI::Widget* m_pSideMainPanel = nullptr;
  MyGUI::ItemBox* m_pMaterialGrid = nullptr;
  MyGUI::TextBox* m_pItemName = nullptr;
  MyGUI::EditBox* m_pItemDescription = nullptr;
  MyGUI::ImageBox* m_pUnlockedSlots = nullptr;
  MyGUI::ImageBox* m_pCompletedSlots = nullptr;
  std::vector<std::vector<MyGUI::Button*>> m_vecRatingRows;
  MyGUI::TextBox* m_pFlammableText = nullptr;
  ItemPreview m_itemPreview;
  MyGUI::TextBox* m_pTime = nullptr;
  MyGUI::Widget* m_pCraftButton = nullptr;
  std::shared_ptr<RadioButtonSet> m_pFilterTabs;
  std::vector<Watched> m_vecWatchedContainers;
  size_t m_uSelectedRecipe = 0;
  std::vector<Json::Value> m_vecRecipes;
  std::vector<ItemData> m_vecFilterResult;
  bool m_bFilterResultWaiting = false;
  ItemFilterTasks m_filterTasks;
  crafting::SlotEffects m_slotEffects{kMaxProcesses};
};
