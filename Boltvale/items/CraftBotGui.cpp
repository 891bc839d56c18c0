/*
 * Runs a crafting station's window: a recipe grid with filter tabs, a side panel for the chosen
 * recipe, a grid of process slots and an upgrade button. JSON comes in through
 * addGridItemsFromFile, setGridItem, setContainers and setData, is stored in the MyGUI item boxes'
 * cells, and is read back by the draw callbacks; clicks go out through m_pGuiInterface.
 * m_vecRecipes is the master list behind both recipe grids and outlives the widgets. A filter's
 * result takes two steps: onFilterResult stores it, and the next update turns it into cells.
 * initialize has to succeed before the widget pointers are usable, and shutdown clears them again.
 */
#include "Boltvale/items/CraftBotGui.h"

#include "Boltvale/game/TimeTexts.h"
#include "Boltvale/items/CraftingCells.h"
#include "Boltvale/items/WorkbenchGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Log.h"
#include "core/Util.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "gameplay/Player.h"
#include "gameplay/PlayerManager.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "gui/RadioButtonSet.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>

using namespace crafting;

namespace {

constexpr const char* kFolder = "$GAME_DATA/Gui/Layouts/Interactable/";
// Stands in for a slot's craft time when its data has no "craftTime".
constexpr double kDefaultSlotTicks = 12000.0;
// These are widget names in the layout, and each name except "All" is also the category handed to
// the item filter. Renaming one means changing both sides.
constexpr const char* kTabs[] = {"All", "tool", "block", "interactive", "part", "consumable"};

// An item a recipe may name: a shape with a collision or joint kind, or a tool.
bool isKnownItem(const Uuid& item) {
  // A shape without the needed flags still gets the tool test below. With neither manager present
  // nothing is known, so isValidRecipe then rejects every recipe.
  if (g_rigworkShapeManager != nullptr)
    if (const ShapeDefinition* pShape = g_rigworkShapeManager->findDefinition(item))
      if ((pShape->m_uFlags & ShapeFlag::CollisionOrJointMask) != 0) return true;
  return g_rigworkToolManager != nullptr && g_rigworkToolManager->isTool(item);
}

bool namesKnownItem(const Json::Value& value) {
  return parsesAsUuid(value, "itemId") && isKnownItem(uuidOf(value, "itemId"));
}

// An unsigned JSON number clamped to 32 bits; the default when it is none.
uint32_t unsignedOf(const Json::Value& value, const char* szKey, uint32_t uDefault) {
  const Json::Value& v = member(value, szKey);
  // Booleans are excluded by name because JSON libraries may count them as numeric.
  if (!v.isNumeric() || v.isBool()) return uDefault;
  const double f = v.asDouble();
  // Written as a negated comparison so that NaN also ends at 0, along with negative numbers. A
  // fraction is cut off below, 12.9 giving 12, and the upper limit is tested before the cast
  // because converting an out-of-range double is undefined.
  if (!(f >= 0.0)) return 0;
  return f >= 4294967295.0 ? 4294967295u : uint32_t(f);
}

// Does nothing when the parent, the child or its text type is missing, so a layout may leave a
// text out. bReplacing expands language tags such as #{LEVEL}; plain numbers and times do not need
// it.
void setCaption(MyGUI::Widget* pParent, const char* szName, const std::string& sText, bool bReplacing) {
  MyGUI::Widget* p = pParent != nullptr ? pParent->findWidget(szName) : nullptr;
  auto* pText = p != nullptr ? p->castType<MyGUI::TextBox>(false) : nullptr;
  if (pText == nullptr) return;
  if (bReplacing)
    pText->setCaptionWithReplacing(sText);
  else
    pText->setCaption(sText);
}

// A badge: the image item of its count, and the count in its text; shown only above zero.
void showBadge(MyGUI::ImageBox* pBadge, size_t uCount) {
  if (pBadge == nullptr) return;
  // The image resource needs an item named after each count that can occur, such as "3".
  pBadge->setItemName(std::to_string(uCount));
  setCaption(pBadge, "Count", std::to_string(uCount), false);
  pBadge->setVisible(uCount > 0);
}

} // namespace

CraftBotGui::CraftBotGui() = default;

// The filter callbacks capture this, so no task may outlive the object.
CraftBotGui::~CraftBotGui() { m_filterTasks.cancelAndWaitAll(); }

int32_t CraftBotGui::scaled(int32_t iSize720) const {
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 720.0f;
  // The factor is 1/720: at a height of 1080 a size of 74 becomes 111. The result is truncated,
  // not rounded.
  return int32_t(float(iSize720) * (fHeight * 0.0013888889f));
}

bool CraftBotGui::isValidRecipe(const Json::Value& recipe) {
  if (!recipe.isObject() || !namesKnownItem(recipe)) return false;
  // A recipe without an ingredient list is accepted, while a single unknown ingredient rejects the
  // whole recipe. For an object the loop visits the member values, so both JSON forms work.
  const Json::Value& ingredients = member(recipe, "ingredientList");
  if (ingredients.isArray() || ingredients.isObject())
    for (const Json::Value& ingredient : ingredients)
      if (!namesKnownItem(ingredient)) return false;
  return true;
}

// Shared by the full list and the search results, so both draw and react alike. The request
// delegates are assigned but the events are added with +=, so binding the same grid twice would
// run its handlers twice.
void CraftBotGui::bindRecipeGrid(MyGUI::ItemBox* pGrid) {
  if (pGrid == nullptr) return;
  // A grid given the key focus by a press would keep Use and Cancel from the window.
  pGrid->setNeedKeyFocus(false);
  pGrid->requestCoordItem = MyGUI::newDelegate(this, &CraftBotGui::onRecipeCoord);
  pGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &CraftBotGui::onRecipeCreate);
  pGrid->requestDrawItem = MyGUI::newDelegate(this, &CraftBotGui::onRecipeDraw);
  pGrid->eventMouseItemActivate += MyGUI::newDelegate(this, &CraftBotGui::onRecipeActivate);
  if (MyGUI::Widget* pClient = pGrid->getClientWidget())
    pClient->eventMouseWheel += MyGUI::newDelegate(this, &CraftBotGui::onGridWheel);
}

void CraftBotGui::initialize() {
  // Leaves early if the window is already built or the GUI is not ready yet, so the call can be
  // repeated until it takes effect.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  if (!buildFrame("CraftBotGui", "Interactable_CraftBot.layout", "BackPanel")) return;
  m_pRecipeGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "RecipeGrid");
  m_pSearchResultGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "SearchResultGrid");
  bindRecipeGrid(m_pRecipeGrid);
  bindRecipeGrid(m_pSearchResultGrid);
  // A window built again gets its recipes back.
  fillRecipeGrid();
  m_pSlider = GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "Slider");
  m_pDescriptionSlider = GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "DescriptionSlider");
  for (MyGUI::ScrollBar* pSlider : {m_pSlider, m_pDescriptionSlider})
    if (pSlider != nullptr)
      pSlider->eventScrollChangePosition += MyGUI::newDelegate(this, &CraftBotGui::onScrollChanged);
  // fillRecipeGrid already asked for this, but at that point m_pSlider had not been looked up.
  GuiHelpersCommon::updateScrollBar(m_pRecipeGrid, m_pSlider);

  std::vector<MyGUI::Button*> vecTabs;
  for (const char* szTab : kTabs)
    if (auto* pTab = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, szTab))
      vecTabs.push_back(pTab);
  m_pFilterTabs = makeRadioButtonSet(__FILE__, __LINE__, vecTabs);
  if (m_pFilterTabs) {
    m_pFilterTabs->setCallback([this](MyGUI::Button* pTab) { onFilterTabSelected(pTab); });
    m_pFilterTabs->update();
  }

  m_pProcessGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "ProcessGrid");
  // The grid is filled with one null value per slot. A null slot reads as locked through the
  // defaults in onProcessDraw and recountBadges, and the fixed cell count is what getProcessCell
  // and setGridItem test before they compute an index.
  if (m_pProcessGrid != nullptr) {
    m_pProcessGrid->setNeedKeyFocus(false);
    m_pProcessGrid->requestCoordItem = MyGUI::newDelegate(this, &CraftBotGui::onProcessCoord);
    m_pProcessGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &CraftBotGui::onProcessCreate);
    m_pProcessGrid->requestDrawItem = MyGUI::newDelegate(this, &CraftBotGui::onProcessDraw);
    // Every slot locked until the script says otherwise.
    setCells(m_pProcessGrid, std::vector<Json::Value>(kMaxProcesses));
  }
  m_pUnlockedSlots = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(m_pMainPanel, "UnlockedSlots");
  m_pCompletedSlots = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(m_pMainPanel, "CompletedSlots");
  m_pUpgradeButton = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, "Upgrade");
  if (m_pUpgradeButton != nullptr)
    m_pUpgradeButton->eventMouseButtonClick += MyGUI::newDelegate(this, &CraftBotGui::onUpgradeClicked);

  // Buttons are named like "Weight_1" to "Weight_10". A row is added even if none of its buttons
  // exist, so each rating keeps its position in the vector that showRecipe receives.
  m_vecRatingRows.clear();
  for (const char* szRow : {"Weight", "Durability", "Friction", "Buoyancy"}) {
    std::vector<MyGUI::Button*> vecRow;
    for (int i = 1; i <= 10; ++i)
      if (MyGUI::Widget* p = m_pMainPanel->findWidget(std::string(szRow) + "_" + std::to_string(i)))
        if (auto* pButton = p->castType<MyGUI::Button>(false)) vecRow.push_back(pButton);
    m_vecRatingRows.push_back(vecRow);
  }
  m_pSideMainPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "SideMainPanel");
  if (m_pSideMainPanel != nullptr) {
    m_pFlammableText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pSideMainPanel, "FlammableText");
    if (auto* pCanvas = GuiHelpersCommon::findWidget<MyGUI::Canvas>(m_pSideMainPanel, "Preview"))
      m_itemPreview.setCanvas(pCanvas);
    m_pMaterialGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pSideMainPanel, "MaterialGrid");
    if (m_pMaterialGrid != nullptr) {
      m_pMaterialGrid->setNeedKeyFocus(false);
      m_pMaterialGrid->requestCoordItem = MyGUI::newDelegate(this, &CraftBotGui::onMaterialCoord);
      m_pMaterialGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &CraftBotGui::onMaterialCreate);
      m_pMaterialGrid->requestDrawItem = MyGUI::newDelegate(this, &CraftBotGui::onMaterialDraw);
    }
    m_pItemName = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pSideMainPanel, "ItemName");
    m_pItemDescription = GuiHelpersCommon::findWidget<MyGUI::EditBox>(m_pSideMainPanel, "ItemDescription");
    if (m_pItemDescription != nullptr && m_pItemDescription->getClientWidget() != nullptr)
      m_pItemDescription->getClientWidget()->eventMouseWheel +=
          MyGUI::newDelegate(this, &CraftBotGui::onDescriptionWheel);
    m_pTime = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pSideMainPanel, "Time");
    m_pCraftButton = GuiHelpersCommon::findWidget(m_pSideMainPanel, "Craft");
    if (m_pCraftButton != nullptr)
      m_pCraftButton->eventMouseButtonClick += MyGUI::newDelegate(this, &CraftBotGui::onCraftClicked);
    // Stays hidden until selectRecipe has a recipe to show.
    m_pSideMainPanel->setVisible(false);
  }
  m_pMainPanel->setVisible(false);
}

// The preview and the tab set are let go before the base class tears the window down, and every
// widget pointer is cleared so that later calls meet null instead of a destroyed widget.
// m_vecRecipes is kept on purpose of the rebuild: initialize fills the new grid from it.
void CraftBotGui::shutdown() {
  m_itemPreview.release();
  m_pFilterTabs.reset();
  m_pRecipeGrid = m_pProcessGrid = m_pSearchResultGrid = m_pMaterialGrid = nullptr;
  m_pSlider = m_pDescriptionSlider = nullptr;
  m_pUpgradeButton = nullptr;
  m_pSideMainPanel = nullptr;
  m_pItemName = m_pFlammableText = m_pTime = nullptr;
  m_pItemDescription = nullptr;
  m_pUnlockedSlots = m_pCompletedSlots = nullptr;
  m_pCraftButton = nullptr;
  m_vecRatingRows.clear();
  GuiBase::shutdown();
}

bool CraftBotGui::tabIsAll() const {
  // A missing tab set or no selected tab counts as "All", so the full list is the fallback.
  MyGUI::Button* pSelected = m_pFilterTabs ? m_pFilterTabs->getSelected() : nullptr;
  return pSelected == nullptr || pSelected->getName() == "All";
}

MyGUI::ItemBox* CraftBotGui::getVisibleRecipeGrid() const {
  // Tests the grid's own visibility flag, not its parents', so the answer also holds while the
  // window is closed. The result can be null.
  return m_pRecipeGrid != nullptr && m_pRecipeGrid->getVisible() ? m_pRecipeGrid : m_pSearchResultGrid;
}

MyGUI::Button* CraftBotGui::getTab(const std::string& sName) const {
  if (m_pFilterTabs)
    for (MyGUI::Button* pTab : m_pFilterTabs->getButtons())
      if (pTab->getName() == sName) return pTab;
  return nullptr;
}

MyGUI::Widget* CraftBotGui::getProcessCell(size_t uSlot) const {
  // Slots and cells run in opposite directions: slot 0 is the last cell and slot kMaxProcesses - 1
  // the first. The mirrored index is only right while the grid holds exactly kMaxProcesses cells.
  if (m_pProcessGrid == nullptr || uSlot >= kMaxProcesses || m_pProcessGrid->getItemCount() != kMaxProcesses)
    return nullptr;
  return m_pProcessGrid->getWidgetByIndex(kMaxProcesses - 1 - uSlot);
}

std::vector<int32_t> CraftBotGui::getWatchedContainers() const {
  std::vector<int32_t> vec;
  for (const Watched& watched : m_vecWatchedContainers)
    vec.push_back(watched.iId);
  return vec;
}

bool CraftBotGui::open() {
  // Only a downed character keeps it shut.
  if (g_rigworkMyPlayer != nullptr && g_rigworkMyPlayer->isCharacterDowned()) return false;
  GuiBase::open();
  if (m_pSideMainPanel != nullptr) m_pSideMainPanel->setVisible(false);
  // setGridItem skips the count while the window is hidden, so it has to be caught up here.
  recountBadges();
  const bool bAll = tabIsAll();
  if (m_pRecipeGrid != nullptr) m_pRecipeGrid->setVisible(bAll);
  if (m_pSearchResultGrid != nullptr) m_pSearchResultGrid->setVisible(!bAll);
  GuiHelpersCommon::updateScrollBar(getVisibleRecipeGrid(), m_pSlider);
  // Brings back the recipe shown last. m_uSelectedRecipe is a position in m_vecRecipes, which is
  // also the cell index in the full grid, but it can be stale after the list changed, hence the
  // range test.
  if (!m_vecRecipes.empty() && m_pRecipeGrid != nullptr &&
      m_uSelectedRecipe < m_pRecipeGrid->getItemCount()) {
    m_pRecipeGrid->setIndexSelected(m_uSelectedRecipe);
    // Called by hand because setting the index in code does not raise the mouse event that leads
    // to onRecipeActivate.
    selectRecipe(m_pRecipeGrid, m_uSelectedRecipe);
  }
  return true;
}

bool CraftBotGui::close() {
  // Clears only the grid's highlight; m_uSelectedRecipe survives, so that open can restore the
  // selection.
  if (m_pRecipeGrid != nullptr) m_pRecipeGrid->setIndexSelected(MyGUI::ITEM_NONE);
  // The shared preview group draws in every window's canvas: a closed window's item leaves it.
  m_itemPreview.hide();
  m_slotEffects.stopAll();
  return InteractableGuiBase::close();
}

// The only place in the class that polls the filter tasks; without it no tab other than "All"
// would ever show its result.
void CraftBotGui::tick(float) { m_filterTasks.processFinished(); }

void CraftBotGui::update(float fDt) {
  // Inherited visibility also covers the window around the panel, so a closed window neither turns
  // its preview nor compares revisions.
  if (m_pSideMainPanel != nullptr && m_pSideMainPanel->getInheritedVisible()) {
    m_itemPreview.m_fAngle += fDt * ItemPreview::kTurnSpeed;
    m_itemPreview.applyTransform(m_itemPreview.m_fAngle);
    m_itemPreview.updateCamera();
    // The have counts follow the watched containers.
    bool bRedraw = false;
    // Walks from the end because removal overwrites the entry with the last one. That last entry
    // was already examined, so none is skipped.
    for (size_t u = m_vecWatchedContainers.size(); u-- > 0;) {
      const Container* pContainer =
          g_rigworkContainerManager2 != nullptr
              ? g_rigworkContainerManager2->getContainer(m_vecWatchedContainers[u].iId)
              : nullptr;
      if (pContainer == nullptr) {
        m_vecWatchedContainers[u] = m_vecWatchedContainers.back();
        m_vecWatchedContainers.pop_back();
      } else if (pContainer->getRevision() != m_vecWatchedContainers[u].uRevision) {
        // Remembering the new revision limits the redraw to once per change instead of once per
        // frame.
        m_vecWatchedContainers[u].uRevision = pContainer->getRevision();
        bRedraw = true;
      }
    }
    if (bRedraw && m_pMaterialGrid != nullptr) m_pMaterialGrid->redrawAllItems();
  }
  if (m_bFilterResultWaiting && m_pSearchResultGrid != nullptr) {
    // The flag is taken down before the cells are built, so each result is used once. An entry's
    // uIndex is the recipe's position in m_vecRecipes, set in onFilterTabSelected.
    m_bFilterResultWaiting = false;
    std::vector<Json::Value> vecCells;
    for (const ItemData& entry : m_vecFilterResult)
      // A result of recipes cleared since the filter started names positions that are gone.
      if (entry.uIndex < m_vecRecipes.size()) vecCells.push_back(m_vecRecipes[entry.uIndex]);
    m_vecFilterResult.clear();
    setCells(m_pSearchResultGrid, vecCells);
    GuiHelpersCommon::updateScrollBar(m_pSearchResultGrid, m_pSlider);
  }
}

void CraftBotGui::fillRecipeGrid() {
  setCells(m_pRecipeGrid, m_vecRecipes);
  GuiHelpersCommon::updateScrollBar(m_pRecipeGrid, m_pSlider);
}

void CraftBotGui::clearGrid(const std::string& sGrid) {
  // Scripts address grids by widget name, and a name other than the recipe grid's is ignored.
  if (m_pRecipeGrid == nullptr || sGrid != m_pRecipeGrid->getName()) return;
  m_pRecipeGrid->removeAllItems();
  m_vecRecipes.clear();
  // The old position would otherwise select an unrelated recipe once the list is filled again.
  m_uSelectedRecipe = 0;
  GuiHelpersCommon::updateScrollBar(m_pRecipeGrid, m_pSlider);
}

void CraftBotGui::addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                                       const Json::Value& data) {
  // Appends to the list, so several files can be loaded in turn; clearGrid starts over.
  if (m_pRecipeGrid == nullptr || sGrid != m_pRecipeGrid->getName()) return;
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return;
  if (!root.isArray() && !root.isObject()) return;
  for (const Json::Value& recipe : root) {
    Json::Value copy = recipe;
    // Each member of data overrides the same member of every recipe in the file: {"locked": true}
    // locks them all. Both sides must be objects, as member access on another JSON type is an
    // error.
    if (!data.empty() && data.isObject() && copy.isObject())
      for (const std::string& sKey : data.getMemberNames())
        copy[sKey] = data[sKey];
    // Checked after the merge, so data can supply or replace the very members that are tested.
    if (!isValidRecipe(copy)) continue;
    // Counts accepted recipes only. With 5 in the list and a file whose second of three is
    // invalid, the first gets 5 and the third gets 6. The number must equal the position in
    // m_vecRecipes, since open uses it as a cell index.
    copy["index"] = Json::UInt64(m_vecRecipes.size());
    m_vecRecipes.push_back(std::move(copy));
  }
  // Refilling rebuilds the cells, so the highlight is saved and put back. ITEM_NONE is larger than
  // any count and fails the test below, which leaves nothing selected.
  const size_t uSelected = m_pRecipeGrid->getIndexSelected();
  fillRecipeGrid();
  if (uSelected < m_pRecipeGrid->getItemCount()) m_pRecipeGrid->setIndexSelected(uSelected);
}

void CraftBotGui::setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) {
  if (m_pProcessGrid != nullptr && sGrid == m_pProcessGrid->getName()) {
    if (iIndex < 0 || size_t(iIndex) >= kMaxProcesses || m_pProcessGrid->getItemCount() != kMaxProcesses) {
      RW_LOG_ERROR(__FILE__, ":", __LINE__, " No process slot ", iIndex, " of ", kMaxProcesses);
      return;
    }
    // The script counts slots from the other end of the grid, as in getProcessCell.
    const size_t uCell = kMaxProcesses - 1 - size_t(iIndex);
    m_pProcessGrid->setItemDataAt(uCell, MyGUI::Any(item));
    m_pProcessGrid->redrawItemAt(uCell);
    // A hidden window needs no count now, because open does it.
    if (m_pMainPanel != nullptr && m_pMainPanel->getVisible()) recountBadges();
  } else if (m_pRecipeGrid != nullptr && sGrid == m_pRecipeGrid->getName()) {
    if (iIndex < 0 || size_t(iIndex) >= m_vecRecipes.size()) {
      RW_LOG_ERROR(__FILE__, ":", __LINE__, " No recipe at index ", iIndex, " of ", m_vecRecipes.size());
      return;
    }
    // List and cell are both replaced, or the next fill or filter would bring the old recipe back.
    // The item is stored as passed, without validation or a new "index", so it has to carry its
    // own: onCraftClicked refuses a recipe without one.
    m_vecRecipes[size_t(iIndex)] = item;
    m_pRecipeGrid->setItemDataAt(size_t(iIndex), MyGUI::Any(item));
    m_pRecipeGrid->redrawItemAt(size_t(iIndex));
  }
}

void CraftBotGui::setContainers(const std::string&, const std::vector<uint32_t>& vecContainerIds) {
  // The new ids replace the old ones, and ids with no container on the client are left out.
  // Storing the revision now means that update redraws only after a later change, so this method
  // redraws the materials itself.
  m_vecWatchedContainers.clear();
  for (const uint32_t uId : vecContainerIds) {
    const Container* pContainer = g_rigworkContainerManager2 != nullptr
                                      ? g_rigworkContainerManager2->getContainer(int32_t(uId))
                                      : nullptr;
    if (pContainer != nullptr) m_vecWatchedContainers.push_back({int32_t(uId), pContainer->getRevision()});
  }
  if (m_pMaterialGrid != nullptr) m_pMaterialGrid->redrawAllItems();
}

void CraftBotGui::setData(const std::string& sName, const Json::Value& data) {
  if (m_pUpgradeButton == nullptr || sName != m_pUpgradeButton->getName()) return;
  const int32_t iCost = clampedIntOf(data, "cost", 0), iAvailable = clampedIntOf(data, "available", 0);
  // Negative amounts are shown as 0, but the button compares the raw values: 3 available at a cost
  // of 5 disables it, 5 of 5 enables it.
  setCaption(m_pUpgradeButton, "UpgradeCost",
             formatItemCountText(uint64_t(std::max(iAvailable, 0)), uint64_t(std::max(iCost, 0))), false);
  m_pUpgradeButton->setEnabled(iAvailable >= iCost);
}

uint64_t CraftBotGui::heldQuantity(const Uuid& item) const {
  uint64_t uHeld = 0;
  if (g_rigworkContainerManager2 == nullptr || item.isNil()) return 0;
  // A container listed twice would be counted twice, so the ids handed to setContainers should be
  // distinct. Negative counts add nothing.
  for (const Watched& watched : m_vecWatchedContainers)
    if (const Container* pContainer = g_rigworkContainerManager2->getContainer(watched.iId))
      uHeld += uint64_t(std::max<int64_t>(pContainer->count(item), 0));
  return uHeld;
}

void CraftBotGui::selectRecipe(MyGUI::ItemBox* pGrid, size_t uIndex) {
  if (m_pSideMainPanel == nullptr || pGrid == nullptr) return;
  m_pSideMainPanel->setVisible(uIndex != MyGUI::ITEM_NONE);
  if (uIndex == MyGUI::ITEM_NONE) return;
  const Json::Value* pRecipe = cellData(pGrid, uIndex);
  if (pRecipe == nullptr) {
    m_pSideMainPanel->setVisible(false);
    return;
  }
  // The recipe's own "index" is used, not the cell's, because the two differ in the search
  // results: cell 2 there may be recipe 17 of the full list.
  const uint32_t uSelection = unsignedOf(*pRecipe, "index", 0);
  // A locked recipe hides the panel and leaves m_uSelectedRecipe alone, so the next open returns
  // to the last recipe that was really shown.
  if (boolOf(*pRecipe, "locked", false)) {
    m_pSideMainPanel->setVisible(false);
    m_itemPreview.hide();
    return;
  }
  WorkbenchGui::showRecipe({m_itemPreview, m_pMaterialGrid, m_pItemName, m_pItemDescription,
                            m_pDescriptionSlider, m_vecRatingRows, m_pFlammableText, m_pTime},
                           *pRecipe);
  m_uSelectedRecipe = uSelection;
}

void CraftBotGui::onRecipeActivate(MyGUI::ItemBox* pSender, size_t uIndex) { selectRecipe(pSender, uIndex); }

void CraftBotGui::onCraftClicked(MyGUI::Widget* pSender) {
  // The selection is read from whichever grid is on screen, so crafting works from the full list
  // and from a filtered one.
  MyGUI::ItemBox* pGrid = getVisibleRecipeGrid();
  const size_t uIndex = pGrid != nullptr ? pGrid->getIndexSelected() : MyGUI::ITEM_NONE;
  const Json::Value* pRecipe = uIndex != MyGUI::ITEM_NONE ? cellData(pGrid, uIndex) : nullptr;
  if (pRecipe == nullptr) return;
  const Json::Value& index = member(*pRecipe, "index");
  // Without an index the host side could not tell which recipe is meant, so nothing is sent rather
  // than a default of 0.
  if (!index.isNumeric() && !index.isBool()) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " Missing 'index' in json recipe");
    return;
  }
  // The mask clears the top bit so that the conversion to a signed index cannot turn negative: 17
  // stays 17, and 4294967295 becomes 2147483647.
  if (m_pGuiInterface != nullptr)
    m_pGuiInterface->fireGridButtonCallback("", pSender != nullptr ? pSender->getName() : "Craft",
                                            int32_t(unsignedOf(*pRecipe, "index", 0) & 0x7fffffffu),
                                            *pRecipe);
}

void CraftBotGui::onProcessButtonClicked(MyGUI::Widget* pSender) {
  if (m_pProcessGrid == nullptr || pSender == nullptr) return;
  // The slot's cell: the clicked button's ancestor that is an item of the grid.
  const size_t uCell = GuiHelpersCommon::itemBoxCellAbove(m_pProcessGrid, pSender);
  // Rejects a click that belongs to no cell, and keeps the subtraction below from wrapping.
  if (uCell >= kMaxProcesses) return;
  const Json::Value* pSlot = cellData(m_pProcessGrid, uCell);
  // The cell index is mirrored back into the slot number the script knows, the reverse of
  // setGridItem.
  if (pSlot != nullptr && m_pGuiInterface != nullptr)
    m_pGuiInterface->fireGridButtonCallback("", pSender->getName(), int32_t(kMaxProcesses - 1 - uCell),
                                            *pSlot);
  if (pSender->getName() == "Collect")
    playScreenEffect(m_pProcessGrid->getWidgetByIndex(uCell), "Gui - CraftingDoneCollectButton");
}

void CraftBotGui::onUpgradeClicked(MyGUI::Widget* pSender) {
  if (pSender == nullptr) return;
  playScreenEffect(pSender, "Gui - Upgrade");
  if (m_pGuiInterface != nullptr) m_pGuiInterface->fireButtonCallback(pSender->getName());
}

void CraftBotGui::onFilterTabSelected(MyGUI::Button* pTab) {
  if (pTab == nullptr) return;
  if (pTab->getName() == "All") {
    // Filters still running would bring their result back over the full list.
    m_filterTasks.cancelAll();
    // Cancelling does not reach a result that was already delivered and waits for update, so the
    // flag is dropped as well.
    m_bFilterResultWaiting = false;
    // Choosing "All" again while the full list shows leaves the scroll position as it is.
    if (m_pRecipeGrid == nullptr || m_pRecipeGrid->getVisible()) return;
    m_pRecipeGrid->setVisible(true);
    if (m_pSearchResultGrid != nullptr) m_pSearchResultGrid->setVisible(false);
    m_pRecipeGrid->setViewOffset(MyGUI::IntPoint(0, 0));
    GuiHelpersCommon::updateScrollBar(m_pRecipeGrid, m_pSlider);
    return;
  }
  // An earlier tab's filter finishing late would otherwise replace the result of this one.
  m_filterTasks.cancelAll();
  ItemFilterRequest request;
  request.sCategory = pTab->getName();
  // uIndex carries the recipe's position through the filter, so update can find the full JSON
  // again; instance -1 and quantity 1 merely complete the entry.
  for (size_t u = 0; u < m_vecRecipes.size(); ++u)
    request.vecItems.push_back(ItemData{uuidOf(m_vecRecipes[u], "itemId"), -1, 1, uint32_t(u)});
  m_filterTasks.add(std::move(request),
                    [this](std::vector<ItemData>& vecResult) { onFilterResult(vecResult); });
}

// Empties the search grid and switches to it at once, so the previous category's cells do not show
// while the new ones wait for update. The scroll bar is set for the empty grid here and again once
// the cells exist.
void CraftBotGui::onFilterResult(std::vector<ItemData>& vecResult) {
  m_vecFilterResult = std::move(vecResult);
  m_bFilterResultWaiting = true;
  if (m_pSearchResultGrid != nullptr) m_pSearchResultGrid->removeAllItems();
  if (m_pRecipeGrid != nullptr) m_pRecipeGrid->setVisible(false);
  if (m_pSearchResultGrid != nullptr) m_pSearchResultGrid->setVisible(true);
  GuiHelpersCommon::updateScrollBar(m_pSearchResultGrid, m_pSlider);
}

void CraftBotGui::onScrollChanged(MyGUI::ScrollBar* pSender, size_t uPosition) {
  if (pSender == m_pSlider) {
    // The offset is negative because the content moves up as the slider goes down: position 148
    // gives -148.
    if (MyGUI::ItemBox* pGrid = getVisibleRecipeGrid())
      pGrid->setViewOffset(MyGUI::IntPoint(0, -int(uPosition)));
  } else if (pSender == m_pDescriptionSlider && m_pItemDescription != nullptr) {
    m_pItemDescription->setVScrollPosition(uPosition);
  }
}

void CraftBotGui::onGridWheel(MyGUI::Widget*, int iNotch) {
  if (m_pSlider == nullptr) return;
  // One notch moves by the height of a recipe cell, the same scaled 74 as in onRecipeCoord.
  const int64_t iStep = scaled(74);
  const int64_t iRange = int64_t(m_pSlider->getScrollRange());
  int64_t iPosition = int64_t(m_pSlider->getScrollPosition()) + (iNotch > 0 ? -iStep : iStep);
  // The lower limit is applied last, so a range of 0, which gives -1 first, still ends at 0. With
  // a range of 300, a step of 74 down from 250 stops at 299. Signed 64-bit values let a step up
  // pass below zero before the limit.
  iPosition = std::max<int64_t>(std::min<int64_t>(iPosition, iRange - 1), 0);
  m_pSlider->setScrollPosition(size_t(iPosition));
  // Moving the slider in code raises no scroll event, so the grid has to be shifted by hand.
  onScrollChanged(m_pSlider, size_t(iPosition));
}

void CraftBotGui::onDescriptionWheel(MyGUI::Widget*, int) {
  // The edit box scrolls its own text on the wheel, so only the slider has to follow.
  if (m_pItemDescription != nullptr && m_pDescriptionSlider != nullptr)
    m_pDescriptionSlider->setScrollPosition(m_pItemDescription->getVScrollPosition());
}

void CraftBotGui::recountBadges() {
  if (m_pProcessGrid == nullptr) return;
  size_t uUnlocked = 0, uFinished = 0;
  for (size_t u = 0; u < m_pProcessGrid->getItemCount(); ++u) {
    const Json::Value* pSlot = cellData(m_pProcessGrid, u);
    // The shared null value lets an empty cell take the same path as a real one, reading as locked
    // and without an item.
    const Json::Value& slot = pSlot != nullptr ? *pSlot : Json::Value::nullSingleton();
    if (!boolOf(slot, "locked", true)) ++uUnlocked;
    // A missing "remainingTicks" counts as 0, so a slot with an item and no time left to run is
    // finished. The item test keeps empty slots out of the badge.
    if (numberOf(slot, "remainingTicks", 0.0) <= 0.0 && !uuidOf(slot, "itemId").isNil()) ++uFinished;
  }
  showBadge(m_pUnlockedSlots, uUnlocked);
  showBadge(m_pCompletedSlots, uFinished);
}

void CraftBotGui::onRecipeCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord = MyGUI::IntCoord(0, 0, scaled(74), scaled(74));
}

void CraftBotGui::onMaterialCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 720.0f;
  // The shares are 44/720 and 60/720 of the GUI height.
  coord = MyGUI::IntCoord(0, 0, int(fHeight * 0.06111111f), int(fHeight * 0.083333336f));
}

void CraftBotGui::onProcessCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 720.0f;
  // The shares are 98/720 and 116/720 of the GUI height.
  coord = MyGUI::IntCoord(0, 0, int(fHeight * 0.13611111f), int(fHeight * 0.16111112f));
}

void CraftBotGui::onRecipeCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->loadLayout(std::string(kFolder) + "Interactable_CraftBot_GridItem.layout",
                                          pItem);
  // The cell's parts pass clicks and the wheel to the cell, which the grid selects and scrolls.
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
  // The wheel over a cell goes to the cell and not to the grid's client widget, so the handler
  // bound in bindRecipeGrid is needed here too.
  pItem->eventMouseWheel += MyGUI::newDelegate(this, &CraftBotGui::onGridWheel);
}

void CraftBotGui::onMaterialCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->loadLayout(
        std::string(kFolder) + "Interactable_CraftBot_IngredientItem.layout", pItem);
  pItem->eventToolTip += MyGUI::newDelegate(&GuiHelpersCommon::showItemToolTip);
}

void CraftBotGui::onProcessCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->loadLayout(std::string(kFolder) + "Interactable_CraftBot_ProcessItem.layout",
                                          pItem);
  // No slot number is bound to the buttons, because an item box reuses its cell widgets for other
  // indices; onProcessButtonClicked finds the cell when the click comes.
  for (const char* szButton : {"Collect", "Repeat"})
    if (MyGUI::Widget* pButton = pItem->findWidget(szButton))
      pButton->eventMouseButtonClick += MyGUI::newDelegate(this, &CraftBotGui::onProcessButtonClicked);
}

void CraftBotGui::onRecipeDraw(MyGUI::ItemBox* pBox, MyGUI::Widget* pItem,
                               const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pRecipe = cellData(pBox, info.index);
  const Json::Value& recipe = pRecipe != nullptr ? *pRecipe : Json::Value::nullSingleton();
  // Only logs: the cell is still drawn from whatever the recipe holds.
  if (!parsesAsUuid(recipe, "itemId"))
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " {", member(recipe, "itemId").toStyledString(),
                 "} is not a valid uuid");
  WorkbenchGui::drawRecipeCell(pItem, recipe, info.select);
}

void CraftBotGui::onMaterialDraw(MyGUI::ItemBox* pBox, MyGUI::Widget* pItem,
                                 const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pMaterial = cellData(pBox, info.index);
  const Json::Value& material = pMaterial != nullptr ? *pMaterial : Json::Value::nullSingleton();
  // The held amount is worked out at each draw and not stored, which is why a plain redraw is
  // enough when containers change.
  WorkbenchGui::drawMaterialCell(pItem, material, heldQuantity(uuidOf(material, "itemId")));
}

void CraftBotGui::onProcessDraw(MyGUI::ItemBox* pBox, MyGUI::Widget* pItem,
                                const MyGUI::IBDrawItemInfo& info) {
  // Cell widgets are reused, so each path below has to set or hide every part it is responsible
  // for; a part left alone would show another slot's state.
  const Json::Value* pSlot = cellData(pBox, info.index);
  const Json::Value& slot = pSlot != nullptr ? *pSlot : Json::Value::nullSingleton();
  const bool bLocked = boolOf(slot, "locked", true);
  const bool bRepeating = boolOf(slot, "repeating", false);
  const Uuid item = uuidOf(slot, "itemId");
  const bool bHasItem = !item.isNil();
  showChild(pItem, "Lock", bLocked);
  showChild(pItem, "UnlockPanel", bLocked);
  // Repeat keeps crafting into the containers piped to the station; never into the player's own.
  bool bPiped = m_pMainPanel != nullptr && m_pMainPanel->findWidget("PipeConnection") != nullptr &&
                m_pMainPanel->findWidget("PipeConnection")->getVisible();
  // The first watched container is taken as the target: if it is the player's inventory, Repeat
  // stays hidden even with the pipe sign showing. Without watched containers or a player the sign
  // alone decides.
  if (bPiped && !m_vecWatchedContainers.empty() && g_rigworkMyPlayer != nullptr &&
      g_rigworkPlayerManager != nullptr)
    if (const std::shared_ptr<Player> pPlayer =
            g_rigworkPlayerManager->getPlayer(g_rigworkMyPlayer->getPlayerId()))
      bPiped = pPlayer->m_iInventoryContainerId != m_vecWatchedContainers.front().iId;
  MyGUI::Widget* pRepeat = pItem->findWidget("Repeat");
  if (pRepeat != nullptr) {
    pRepeat->setVisible(bPiped && !bLocked && bHasItem);
    if (auto* pButton = pRepeat->castType<MyGUI::Button>(false)) pButton->setStateSelected(bRepeating);
  }
  showItem(pItem, "Icon", nullptr, item, !bLocked && bHasItem);
  if (bLocked)
    setCaption(pItem, "UnlockLevel", "#{LEVEL} " + std::to_string(clampedIntOf(slot, "unlockLevel", 0)),
               true);
  MyGUI::Widget* pPanel = pItem->findWidget("ProcessPanel");
  // An unlocked slot with nothing in it, or a locked one without an item, ends here with the time
  // panel, Collect and the sparkle all off.
  if (!bHasItem) {
    if (pPanel != nullptr) pPanel->setVisible(false);
    showChild(pItem, "Collect", false);
    m_slotEffects.stop(info.index);
    return;
  }
  const uint64_t uRemaining = ticksOf(slot, "remainingTicks", 0.0);
  const uint64_t uTotal = ticksOf(slot, "craftTime", kDefaultSlotTicks);
  // A finished slot sparkles while the window shows.
  if (uRemaining == 0 && m_pMainPanel != nullptr && m_pMainPanel->getVisible())
    m_slotEffects.showDone(info.index, pItem);
  else
    m_slotEffects.stop(info.index);
  if (pPanel != nullptr) {
    setCaption(pPanel, "Time", formatTicksAsTime(uRemaining), false);
    if (MyGUI::Widget* p = pPanel->findWidget("Progress"))
      if (auto* pBar = p->castType<MyGUI::ProgressBar>(false)) {
        // Both values are capped at 0x7fffffff. The remaining time is limited to the total before
        // subtracting, so the unsigned result cannot wrap: 3000 left of 12000 gives 9000, and
        // 15000 left of 12000 gives 0.
        pBar->setProgressRange(size_t(std::min<uint64_t>(uTotal, 0x7fffffff)));
        pBar->setProgressPosition(
            size_t(std::min<uint64_t>(uTotal - std::min(uRemaining, uTotal), 0x7fffffff)));
      }
    // The panel and Collect exclude each other: the panel shows while ticks remain, Collect once
    // they reach 0.
    pPanel->setVisible(uRemaining != 0);
  }
  showChild(pItem, "Collect", uRemaining == 0);
}
