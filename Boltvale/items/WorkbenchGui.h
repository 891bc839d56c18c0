#pragma once
// The workbench window: a grid of recipes a script loads from a recipe file (each cell the item's
// icon, locked ones marked), the selected recipe's details (name with its quantity, description,
// the four material ratings and flammability, the crafting time, the materials with how many of
// each the player has of how many the recipe needs, the Craft button) and its one crafting slot
// (time left and progress while crafting, Collect when done, locked until the script sets it). The
// window crafts nothing itself: Craft and Collect reach the script's grid-button callback (empty
// grid name, the button's name, the cell's index and its JSON value), and the script asks the host.
// The "have" counts follow the container the script names (setContainer). Main thread only.
#include "Boltvale/items/CraftingCells.h"
#include "Boltvale/items/InteractableGuiBase.h"
#include "Boltvale/visual/ItemPreview.h"

#include "core/Uuid.h"

#include <json/value.h>

#include <cstdint>
#include <string>
#include <vector>

namespace MyGUI {
class Button;
class EditBox;
class ItemBox;
class ScrollBar;
class TextBox;
class Widget;
struct IBDrawItemInfo;
} // namespace MyGUI

class WorkbenchGui : public InteractableGuiBase {
public:
  static constexpr size_t kMaxProcesses = 1;

  WorkbenchGui();
  ~WorkbenchGui() override;

  void initialize() override;
  void shutdown() override;
  // False while the local character is down; shows the recipe last selected again.
  bool open() override;
  bool close() override;
  void update(float fDt) override;
  // "RecipeGrid" only: every recipe goes and the first is the one selected next.
  void clearGrid(const std::string& sGrid) override;
  // "RecipeGrid" only: the file's recipes (an array, or an object's members in key order) appended,
  // each with the members of the extra data laid over it (unless it is empty).
  void addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                            const Json::Value& data) override;
  // "ProcessGrid" (index below kMaxProcesses): the crafting slot's state; "RecipeGrid": one recipe.
  void setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) override;
  // The container whose items count as the player's (the grid name is not used); an unknown id
  // keeps the one before.
  void setContainer(const std::string& sGrid, uint32_t uContainerId) override;

  void selectRecipe(size_t uIndex);
  void onCraftClicked(MyGUI::Widget* pSender);
  void onCollectClicked(MyGUI::Widget* pSender);

  size_t getRecipeCount() const { return m_vecRecipes.size(); }
  const Json::Value& getRecipe(size_t uIndex) const { return m_vecRecipes[uIndex]; }
  int32_t getContainerId() const { return m_iContainerId; }
  size_t getSelectedRecipe() const { return m_uSelectedRecipe; }
  MyGUI::ItemBox* getRecipeGrid() const { return m_pRecipeGrid; }
  MyGUI::ItemBox* getMaterialGrid() const { return m_pMaterialGrid; }
  MyGUI::ItemBox* getProcessGrid() const { return m_pProcessGrid; }
  MyGUI::Widget* getSidePanel() const { return m_pSideMainPanel; }
  // The selected recipe's item turning in the "Preview" canvas.
  const ItemPreview& getItemPreview() const { return m_itemPreview; }
  MyGUI::Widget* getCraftButton() const { return m_pCraftButton; }
  // The finished indicator: a crafting slot holds an item whose time is up.
  bool isFinishedShown() const;
  // The crafting slot's done sparkle (empty until the slot was first drawn done).
  const std::shared_ptr<Effect>& getSlotEffect() const { return m_slotEffects.get(0); }

  // The "Time" text of a recipe's crafting time in seconds: three seconds more than it.
  static std::string recipeTimeText(double fCraftTime);
  // The item name of a recipe: the title, and " x<quantity>" for two or more.
  static std::string recipeNameText(const std::string& sTitle, double fQuantity);
  // A material's need count: 4294967295 for 2^32 and more, 1 when missing.
  static uint64_t neededQuantity(const Json::Value& material);
  // How many of an item the container holds (any instance); 0 without it.
  static uint64_t heldQuantity(int32_t iContainerId, const Uuid& item);

  // The side panel of a crafting window (this one's and the craft bot's) showing the chosen
  // recipe: its item turning in the preview, its ingredients, name and description (scrolled to
  // the top), the shape's four ratings and whether it burns, and the crafting time.
  struct RecipePanel {
    ItemPreview& preview;
    MyGUI::ItemBox* pMaterialGrid;
    MyGUI::TextBox* pItemName;
    MyGUI::EditBox* pItemDescription;
    MyGUI::ScrollBar* pDescriptionSlider;
    const std::vector<std::vector<MyGUI::Button*>>& vecRatingRows;
    MyGUI::TextBox* pFlammableText;
    MyGUI::TextBox* pTime;
  };
  static void showRecipe(const RecipePanel& panel, const Json::Value& recipe);
  // A recipe list's cell (both windows): the item's icon and name, its lock, the selection.
  static void drawRecipeCell(MyGUI::Widget* pItem, const Json::Value& recipe, bool bSelected);
  // A material cell (both windows): the item's icon and name, held against needed.
  static void drawMaterialCell(MyGUI::Widget* pItem, const Json::Value& material, uint64_t uHeld);

private:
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
  void onDescriptionScroll(MyGUI::ScrollBar* pSender, size_t uPosition);
  void fillRecipeGrid();
  void updateFinishedIndicator();
  std::vector<uint64_t> materialCounts() const;
  int32_t scaled(int32_t iSize720) const;

  MyGUI::ItemBox* m_pRecipeGrid = nullptr;
  MyGUI::ItemBox* m_pProcessGrid = nullptr;
  MyGUI::ItemBox* m_pMaterialGrid = nullptr;
  MyGUI::ScrollBar* m_pDescriptionSlider = nullptr;
  MyGUI::Widget* m_pSideMainPanel = nullptr;
  MyGUI::TextBox* m_pItemName = nullptr;
  MyGUI::EditBox* m_pItemDescription = nullptr;
  MyGUI::TextBox* m_pFlammableText = nullptr;
  MyGUI::TextBox* m_pTime = nullptr;
  ItemPreview m_itemPreview;
  MyGUI::Widget* m_pCraftButton = nullptr;
  MyGUI::Button* m_pProcessBackground = nullptr;
  std::vector<std::vector<MyGUI::Button*>> m_vecRatingRows;
  int32_t m_iContainerId = -1;
  // The have counts the material cells show, redrawn when the container's counts change.
  std::vector<uint64_t> m_vecShownCounts;
  size_t m_uSelectedRecipe = 0;
  std::vector<Json::Value> m_vecRecipes;
  std::vector<Json::Value> m_vecProcesses = std::vector<Json::Value>(kMaxProcesses);
  crafting::SlotEffects m_slotEffects{kMaxProcesses};
};
