/*
 * Shows a bench's recipes, the chosen recipe's details and the craft slots, and reports craft and
 * collect clicks to the GUI interface. Recipes and slots come in as JSON; the window keeps copies
 * beside the grids' cell data, so that initialize() can fill a rebuilt window again. Choosing a
 * recipe leads through selectRecipe() to showRecipe(), which fills the side panel. While that
 * panel shows, update() turns the preview and redraws the ingredients when the held amounts
 * change. The drawing callbacks read the cell data afresh, because cell widgets are used again for
 * other entries.
 */
#include "Boltvale/items/WorkbenchGui.h"

#include "Boltvale/game/TimeTexts.h"
#include "Boltvale/items/CraftingCells.h"
#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/items/ShapeGridGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Log.h"
#include "core/Util.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr const char* kFolder = "$GAME_DATA/Gui/Layouts/Interactable/";
// Turns seconds into the ticks that formatTicksAsTime() takes.
constexpr uint32_t kTicksPerSecond = 40;
// Stands in for a slot without a craftTime: 12000 ticks at 40 a second are 5 minutes.
constexpr double kDefaultSlotTicks = 12000.0;

} // namespace

using namespace crafting;

WorkbenchGui::WorkbenchGui() = default;
WorkbenchGui::~WorkbenchGui() = default;

// Converts a size given for a GUI 720 pixels high and drops the fraction: 74 becomes 111 at height
// 1080. Without a GUI manager the size stays as it is.
int32_t WorkbenchGui::scaled(int32_t iSize720) const {
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 720.0f;
  return int32_t(float(iSize720) * (fHeight / 720.0f));
}

std::string WorkbenchGui::recipeTimeText(double fCraftTime) {
  // Three seconds are added to the craft time, a negative time counts as 0, and the fraction is
  // cut after the addition: 12.5 gives 15 seconds, which are 600 ticks.
  const double fSeconds = std::trunc(std::max(fCraftTime, 0.0) + 3.0);
  // The cap keeps both the conversion and the product within 64 bits: 1.0e15 times 40 is 4.0e16.
  return formatTicksAsTime(uint64_t(std::min(fSeconds, 1.0e15)) * kTicksPerSecond);
}

std::string WorkbenchGui::recipeNameText(const std::string& sTitle, double fQuantity) {
  // Clamped before the cast, since converting a double that does not fit the integer type is
  // undefined. The fraction is dropped: 2.9 adds " x2", while 1.9 leaves the bare title.
  const int64_t iQuantity = int64_t(std::clamp(fQuantity, -2147483648.0, 2147483647.0));
  return iQuantity >= 2 ? sTitle + " x" + std::to_string(iQuantity) : sTitle;
}

uint64_t WorkbenchGui::neededQuantity(const Json::Value& material) {
  const Json::Value& v = member(material, "quantity");
  // A missing quantity, a text or a bool means one piece.
  if (!v.isNumeric() || v.isBool()) return 1;
  const double f = v.asDouble();
  // Written as a negated comparison so that NaN lands here along with the negative numbers. Other
  // values lose their fraction, 2.7 becoming 2, and stop at the 32-bit maximum.
  if (!(f >= 0.0)) return 0;
  return f >= 4294967295.0 ? 4294967295u : uint64_t(f);
}

// A negative id, an unknown container and a nil item all give 0. A negative count is raised to 0
// before the cast, which would otherwise turn it into a huge amount.
uint64_t WorkbenchGui::heldQuantity(int32_t iContainerId, const Uuid& item) {
  const Container* pContainer = iContainerId >= 0 && g_rigworkContainerManager2 != nullptr
                                    ? g_rigworkContainerManager2->getContainer(iContainerId)
                                    : nullptr;
  return pContainer != nullptr && !item.isNil() ? uint64_t(std::max<int64_t>(pContainer->count(item), 0)) : 0;
}

void WorkbenchGui::initialize() {
  // Returns at once when the window exists already or the GUI is not up yet, so a call that came
  // too early can be repeated later.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  if (!buildFrame("WorkbenchGui", "Interactable_Workbench.layout", "BackPanel")) return;
  m_pRecipeGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "RecipeGrid");
  if (m_pRecipeGrid != nullptr) {
    // A request holds one delegate and is assigned; an event is a list and is added to.
    m_pRecipeGrid->requestCoordItem = MyGUI::newDelegate(this, &WorkbenchGui::onRecipeCoord);
    m_pRecipeGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &WorkbenchGui::onRecipeCreate);
    m_pRecipeGrid->requestDrawItem = MyGUI::newDelegate(this, &WorkbenchGui::onRecipeDraw);
    m_pRecipeGrid->eventMouseItemActivate += MyGUI::newDelegate(this, &WorkbenchGui::onRecipeActivate);
  }
  m_pDescriptionSlider = GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "DescriptionSlider");
  if (m_pDescriptionSlider != nullptr)
    m_pDescriptionSlider->eventScrollChangePosition +=
        MyGUI::newDelegate(this, &WorkbenchGui::onDescriptionScroll);
  m_pProcessGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "ProcessGrid");
  if (m_pProcessGrid != nullptr) {
    m_pProcessGrid->requestCoordItem = MyGUI::newDelegate(this, &WorkbenchGui::onProcessCoord);
    m_pProcessGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &WorkbenchGui::onProcessCreate);
    m_pProcessGrid->requestDrawItem = MyGUI::newDelegate(this, &WorkbenchGui::onProcessDraw);
  }
  m_pProcessBackground = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, "ProcessBackground");
  m_vecRatingRows.clear();
  // The order must match arrRatings in showRecipe(), which pairs rows and values by position.
  for (const char* szRow : {"Weight", "Durability", "Friction", "Buoyancy"}) {
    std::vector<MyGUI::Button*> vecRow;
    for (int i = 1; i <= 10; ++i)
      if (MyGUI::Widget* p = m_pMainPanel->findWidget(std::string(szRow) + "_" + std::to_string(i)))
        if (auto* pButton = p->castType<MyGUI::Button>(false)) vecRow.push_back(pButton);
    // A row is added even when the layout has none of its buttons; leaving it out would shift the
    // later rows onto the wrong rating.
    m_vecRatingRows.push_back(vecRow);
  }
  m_pSideMainPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "SideMainPanel");
  if (m_pSideMainPanel != nullptr) {
    m_pFlammableText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pSideMainPanel, "FlammableText");
    m_pMaterialGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pSideMainPanel, "MaterialGrid");
    if (m_pMaterialGrid != nullptr) {
      m_pMaterialGrid->requestCoordItem = MyGUI::newDelegate(this, &WorkbenchGui::onMaterialCoord);
      m_pMaterialGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &WorkbenchGui::onMaterialCreate);
      m_pMaterialGrid->requestDrawItem = MyGUI::newDelegate(this, &WorkbenchGui::onMaterialDraw);
    }
    m_pItemName = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pSideMainPanel, "ItemName");
    m_pItemDescription = GuiHelpersCommon::findWidget<MyGUI::EditBox>(m_pSideMainPanel, "ItemDescription");
    m_pTime = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pSideMainPanel, "Time");
    m_pCraftButton = GuiHelpersCommon::findWidget(m_pSideMainPanel, "Craft");
    if (auto* pCanvas = GuiHelpersCommon::findWidget<MyGUI::Canvas>(m_pSideMainPanel, "Preview"))
      m_itemPreview.setCanvas(pCanvas);
    if (m_pCraftButton != nullptr)
      m_pCraftButton->eventMouseButtonClick += MyGUI::newDelegate(this, &WorkbenchGui::onCraftClicked);
    // Stays hidden until selectRecipe() meets a recipe that is not locked.
    m_pSideMainPanel->setVisible(false);
  }
  // A window built again gets its recipes and slot back.
  fillRecipeGrid();
  setCells(m_pProcessGrid, m_vecProcesses);
  // With no amounts on record, the first update() that finds ingredients redraws them.
  m_vecShownCounts.clear();
  m_pMainPanel->setVisible(false);
}

// Releases the preview and drops the widget pointers before the base class shuts down; the other
// methods test those pointers for null. Recipes, slots, the selection and the container id are
// left alone for the next initialize().
void WorkbenchGui::shutdown() {
  m_itemPreview.release();
  m_pRecipeGrid = m_pProcessGrid = m_pMaterialGrid = nullptr;
  m_pDescriptionSlider = nullptr;
  m_pSideMainPanel = nullptr;
  m_pItemName = m_pFlammableText = m_pTime = nullptr;
  m_pItemDescription = nullptr;
  m_pCraftButton = nullptr;
  m_pProcessBackground = nullptr;
  m_vecRatingRows.clear();
  GuiBase::shutdown();
}

bool WorkbenchGui::open() {
  // Only a downed character keeps it shut.
  if (g_rigworkMyPlayer != nullptr && g_rigworkMyPlayer->isCharacterDowned()) return false;
  GuiBase::open();
  // close() took the item out of the preview, so the last recipe is shown anew. setIndexSelected
  // only marks the cell and raises no activation, hence the direct selectRecipe() call.
  if (m_pRecipeGrid != nullptr && m_uSelectedRecipe < m_pRecipeGrid->getItemCount()) {
    m_pRecipeGrid->setIndexSelected(m_uSelectedRecipe);
    selectRecipe(m_uSelectedRecipe);
  }
  // setGridItem() skips the indicator while the window is hidden, so it is brought up to date
  // here.
  updateFinishedIndicator();
  return true;
}

bool WorkbenchGui::close() {
  // The shared preview group draws in every window's canvas: a closed window's item leaves it.
  m_itemPreview.hide();
  m_slotEffects.stopAll();
  return InteractableGuiBase::close();
}

void WorkbenchGui::fillRecipeGrid() {
  setCells(m_pRecipeGrid, m_vecRecipes);
  // Marks the chosen cell again after the refill, if the index still lies within the list. The
  // side panel is not touched; that is left to selectRecipe().
  if (m_pRecipeGrid != nullptr && m_uSelectedRecipe < m_pRecipeGrid->getItemCount())
    m_pRecipeGrid->setIndexSelected(m_uSelectedRecipe);
}

void WorkbenchGui::clearGrid(const std::string& sGrid) {
  // Only the recipe grid can be cleared; another name changes nothing.
  if (m_pRecipeGrid == nullptr || sGrid != m_pRecipeGrid->getName()) return;
  m_pRecipeGrid->removeAllItems();
  m_vecRecipes.clear();
  // The first recipe of the next list becomes the marked one.
  m_uSelectedRecipe = 0;
}

// Adds to what is there: several files make one list in the order of the calls, and clearGrid()
// starts it over. A file that fails to load or holds a bare value leaves the grid unchanged.
void WorkbenchGui::addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                                        const Json::Value& data) {
  if (m_pRecipeGrid == nullptr || sGrid != m_pRecipeGrid->getName()) return;
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return;
  if (!root.isArray() && !root.isObject()) return;
  // For an object the loop visits the members' values, so a file may list its recipes by name as
  // well as in an array.
  for (const Json::Value& recipe : root) {
    Json::Value copy = recipe;
    // Members of data replace the recipe's own: {"locked": true} locks each recipe object of this
    // file.
    if (!data.empty() && data.isObject() && copy.isObject())
      for (const std::string& sKey : data.getMemberNames())
        copy[sKey] = data[sKey];
    m_vecRecipes.push_back(std::move(copy));
  }
  fillRecipeGrid();
}

void WorkbenchGui::setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) {
  if (m_pProcessGrid != nullptr && sGrid == m_pProcessGrid->getName()) {
    // The index must fit both the stored slots and the grid. A wrong one is ignored without a log
    // line, unlike in the recipe branch.
    if (iIndex < 0 || size_t(iIndex) >= kMaxProcesses || size_t(iIndex) >= m_pProcessGrid->getItemCount())
      return;
    // Both copies must change together: the stored one feeds the finished indicator and a rebuilt
    // window, while the grid's own is what drawing and clicks read.
    m_vecProcesses[size_t(iIndex)] = item;
    m_pProcessGrid->setItemDataAt(size_t(iIndex), MyGUI::Any(item));
    m_pProcessGrid->redrawItemAt(size_t(iIndex));
    if (m_pMainPanel != nullptr && m_pMainPanel->getVisible()) updateFinishedIndicator();
  } else if (m_pRecipeGrid != nullptr && sGrid == m_pRecipeGrid->getName()) {
    if (iIndex < 0 || size_t(iIndex) >= m_vecRecipes.size()) {
      RW_LOG_ERROR(__FILE__, ":", __LINE__, " No recipe at index ", iIndex, " of ", m_vecRecipes.size());
      return;
    }
    m_vecRecipes[size_t(iIndex)] = item;
    m_pRecipeGrid->setItemDataAt(size_t(iIndex), MyGUI::Any(item));
    m_pRecipeGrid->redrawItemAt(size_t(iIndex));
  }
}

void WorkbenchGui::setContainer(const std::string&, uint32_t uContainerId) {
  // An id above 2147483647 turns negative here and is refused, as is an id without a container;
  // the former container then stays in use.
  const int32_t iId = int32_t(uContainerId);
  if (iId < 0 || g_rigworkContainerManager2 == nullptr ||
      g_rigworkContainerManager2->getContainer(iId) == nullptr)
    return;
  m_iContainerId = iId;
  // Emptying the record makes the next update() redraw the ingredients against the new container.
  m_vecShownCounts.clear();
}

// Gives one amount for each ingredient in grid order, 0 where a cell has no data. Two cells with
// the same item both report the full amount held.
std::vector<uint64_t> WorkbenchGui::materialCounts() const {
  std::vector<uint64_t> vec;
  if (m_pMaterialGrid == nullptr) return vec;
  for (size_t u = 0; u < m_pMaterialGrid->getItemCount(); ++u) {
    const Json::Value* pMaterial = cellData(m_pMaterialGrid, u);
    vec.push_back(pMaterial != nullptr ? heldQuantity(m_iContainerId, uuidOf(*pMaterial, "itemId")) : 0);
  }
  return vec;
}

void WorkbenchGui::update(float fDt) {
  // A closed window or a locked recipe hides the panel, and then both the turning and the counting
  // rest.
  if (m_pSideMainPanel == nullptr || !m_pSideMainPanel->getInheritedVisible()) return;
  m_itemPreview.m_fAngle += fDt * ItemPreview::kTurnSpeed;
  m_itemPreview.applyTransform(m_itemPreview.m_fAngle);
  m_itemPreview.updateCamera();
  // The have counts follow the container.
  std::vector<uint64_t> vecCounts = materialCounts();
  // The amounts are compared as a whole so that the grid is redrawn on a change and not in each
  // frame. The redraw reaches onMaterialDraw(), which looks the amounts up itself.
  if (vecCounts == m_vecShownCounts) return;
  m_vecShownCounts = std::move(vecCounts);
  if (m_pMaterialGrid != nullptr) m_pMaterialGrid->redrawAllItems();
}

void WorkbenchGui::selectRecipe(size_t uIndex) {
  if (m_pRecipeGrid == nullptr) return;
  // A wrong index clears the mark in the grid but leaves m_uSelectedRecipe as it was.
  if (uIndex >= m_pRecipeGrid->getItemCount()) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " Error selecting index ", uIndex, " size is ",
                 m_pRecipeGrid->getItemCount());
    m_pRecipeGrid->setIndexSelected(MyGUI::ITEM_NONE);
    return;
  }
  m_uSelectedRecipe = uIndex;
  const Json::Value* pRecipe = cellData(m_pRecipeGrid, uIndex);
  if (pRecipe == nullptr) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " No json data at index ", uIndex);
    return;
  }
  if (m_pSideMainPanel == nullptr) return;
  // A locked recipe can be chosen, but it shows neither details nor the craft button, which lies
  // in this panel.
  m_pSideMainPanel->setVisible(!boolOf(*pRecipe, "locked", false));
  if (!m_pSideMainPanel->getVisible()) {
    m_itemPreview.hide();
    return;
  }
  showRecipe({m_itemPreview, m_pMaterialGrid, m_pItemName, m_pItemDescription, m_pDescriptionSlider,
              m_vecRatingRows, m_pFlammableText, m_pTime},
             *pRecipe);
  // The grid has just been filled with these amounts; recording them spares update() a second
  // redraw.
  m_vecShownCounts = materialCounts();
}

// Fills the parts handed over in panel and reads none of the window's own widgets, so all that a
// caller wants shown must be in there.
void WorkbenchGui::showRecipe(const RecipePanel& panel, const Json::Value& recipe) {
  const Uuid item = uuidOf(recipe, "itemId");
  panel.preview.setItem(item);
  panel.preview.updateCamera();
  const Json::Value& ingredients = member(recipe, "ingredientList");
  std::vector<Json::Value> vecMaterials;
  // Ingredients may come as an array or as an object. Another kind gives an empty grid, which
  // still replaces the last recipe's.
  if (ingredients.isArray() || ingredients.isObject())
    for (const Json::Value& material : ingredients)
      vecMaterials.push_back(material);
  setCells(panel.pMaterialGrid, vecMaterials);
  if (panel.pItemName != nullptr)
    panel.pItemName->setCaptionWithReplacing(
        recipeNameText(itemTitle(item), numberOf(recipe, "quantity", 1.0)));
  if (panel.pItemDescription != nullptr) {
    panel.pItemDescription->setCaptionWithReplacing(
        g_rigworkInventoryItemDescriptions != nullptr
            ? g_rigworkInventoryItemDescriptions->getDescription(item)
            : std::string());
    // The bar is fitted to the new text first. Then text and bar both go to the top, as the last
    // description may have been scrolled down.
    GuiHelpersCommon::updateScrollBar(panel.pItemDescription, panel.pDescriptionSlider);
    panel.pItemDescription->setVScrollPosition(0);
    if (panel.pDescriptionSlider != nullptr) panel.pDescriptionSlider->setScrollPosition(0);
  }
  if (g_rigworkShapeManager != nullptr) {
    const ShapeDefinition* pShape = g_rigworkShapeManager->findDefinition(item);
    // Same order as the rows built in initialize(): density for Weight, then durability, friction
    // and buoyancy. An item without a definition rates 0 in each.
    const int32_t arrRatings[] = {
        pShape ? pShape->m_iDensityLevel : 0, pShape ? pShape->m_iDurabilityLevel : 0,
        pShape ? pShape->m_iFrictionLevel : 0, pShape ? pShape->m_iBuoyancyLevel : 0};
    // A rating of 3 lights the buttons at 0, 1 and 2 and puts out the rest. The limit of 4 is the
    // length of arrRatings.
    for (size_t r = 0; r < panel.vecRatingRows.size() && r < 4; ++r)
      for (size_t b = 0; b < panel.vecRatingRows[r].size(); ++b)
        panel.vecRatingRows[r][b]->setStateSelected(int32_t(b) < arrRatings[r]);
    if (panel.pFlammableText != nullptr)
      panel.pFlammableText->setCaptionWithReplacing(
          pShape != nullptr && g_rigworkShapeManager->isFlammable(item) ? "#{MENU_YN_YES}" : "#{MENU_YN_NO}");
  }
  // A recipe without a craftTime counts as 0 and so shows 3 seconds.
  if (panel.pTime != nullptr) panel.pTime->setCaption(recipeTimeText(numberOf(recipe, "craftTime", 0.0)));
}

void WorkbenchGui::onRecipeActivate(MyGUI::ItemBox*, size_t uIndex) { selectRecipe(uIndex); }

void WorkbenchGui::onDescriptionScroll(MyGUI::ScrollBar* pSender, size_t uPosition) {
  if (pSender == m_pDescriptionSlider && m_pItemDescription != nullptr)
    m_pItemDescription->setVScrollPosition(uPosition);
}

void WorkbenchGui::onCraftClicked(MyGUI::Widget*) {
  if (m_pRecipeGrid == nullptr) return;
  // The mark in the grid counts here, not m_uSelectedRecipe: after a wrong index has cleared it, a
  // click sends nothing.
  const size_t uIndex = m_pRecipeGrid->getIndexSelected();
  const Json::Value* pRecipe = uIndex != MyGUI::ITEM_NONE ? cellData(m_pRecipeGrid, uIndex) : nullptr;
  if (pRecipe == nullptr || m_pGuiInterface == nullptr) return;
  m_pGuiInterface->fireGridButtonCallback("", "Craft", int32_t(uIndex), *pRecipe);
}

void WorkbenchGui::onCollectClicked(MyGUI::Widget* pSender) {
  if (m_pProcessGrid == nullptr || pSender == nullptr) return;
  // The slot cell: the clicked button's ancestor that is an item of the grid.
  const size_t uIndex = GuiHelpersCommon::itemBoxCellAbove(m_pProcessGrid, pSender);
  // The slot is found at the time of the click, not when the button was made, since a cell widget
  // may by then show another slot.
  const Json::Value* pSlot = uIndex != MyGUI::ITEM_NONE ? cellData(m_pProcessGrid, uIndex) : nullptr;
  if (pSlot == nullptr) return;
  if (m_pGuiInterface != nullptr)
    m_pGuiInterface->fireGridButtonCallback("", pSender->getName(), int32_t(uIndex), *pSlot);
  // Only the effect plays at once; the cell keeps its item until setGridItem() brings the slot's
  // new state.
  playScreenEffect(m_pProcessGrid->getWidgetByIndex(uIndex), "Gui - CraftingDoneCollectButton");
}

// The background button's selected state is itself the record, so without that button the answer
// is false.
bool WorkbenchGui::isFinishedShown() const {
  return m_pProcessBackground != nullptr && m_pProcessBackground->getStateSelected();
}

void WorkbenchGui::updateFinishedIndicator() {
  bool bFinished = false;
  // Finished means an item with no ticks left. An empty slot has none left either, so the item
  // test keeps it from counting. A missing remainingTicks is read as 0.
  for (const Json::Value& slot : m_vecProcesses)
    bFinished |= numberOf(slot, "remainingTicks", 0.0) <= 0.0 && !uuidOf(slot, "itemId").isNil();
  if (m_pProcessBackground != nullptr) m_pProcessBackground->setStateSelected(bFinished);
}

void WorkbenchGui::onRecipeCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord = MyGUI::IntCoord(0, 0, scaled(74), scaled(74));
}

void WorkbenchGui::onMaterialCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord = MyGUI::IntCoord(0, 0, scaled(44), scaled(60));
}

void WorkbenchGui::onProcessCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord = MyGUI::IntCoord(0, 0, scaled(98), scaled(116));
}

void WorkbenchGui::onRecipeCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->loadLayout(std::string(kFolder) + "Interactable_Workbench_GridItem.layout",
                                          pItem);
  // The cell's parts pass clicks to the cell, which the grid selects.
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
}

void WorkbenchGui::onMaterialCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->loadLayout(
        std::string(kFolder) + "Interactable_CraftBot_IngredientItem.layout", pItem);
  // A free function serves as the handler, so this tooltip holds no pointer to the window.
  pItem->eventToolTip += MyGUI::newDelegate(&GuiHelpersCommon::showItemToolTip);
}

void WorkbenchGui::onProcessCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->loadLayout(std::string(kFolder) + "Interactable_CraftBot_ProcessItem.layout",
                                          pItem);
  // One handler serves all slots, so no index is stored with the button.
  if (MyGUI::Widget* pCollect = pItem->findWidget("Collect"))
    pCollect->eventMouseButtonClick += MyGUI::newDelegate(this, &WorkbenchGui::onCollectClicked);
}

void WorkbenchGui::onRecipeDraw(MyGUI::ItemBox* pBox, MyGUI::Widget* pItem,
                                const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pRecipe = cellData(pBox, info.index);
  // A position without data is drawn from a JSON null, which gives a cell with no item and no
  // lock.
  drawRecipeCell(pItem, pRecipe != nullptr ? *pRecipe : Json::Value::nullSingleton(), info.select);
}

void WorkbenchGui::drawRecipeCell(MyGUI::Widget* pItem, const Json::Value& recipe, bool bSelected) {
  showItem(pItem, "ItemIcon", "ItemName", uuidOf(recipe, "itemId"), true);
  showChild(pItem, "Lock", boolOf(recipe, "locked", false));
  if (MyGUI::Widget* p = pItem->findWidget("MainPanel"))
    if (auto* pButton = p->castType<MyGUI::Button>(false)) pButton->setStateSelected(bSelected);
}

// The amount held comes in as a parameter, so this drawing is not tied to the window's container.
void WorkbenchGui::drawMaterialCell(MyGUI::Widget* pItem, const Json::Value& material, uint64_t uHeld) {
  showItem(pItem, "Icon", "IconName", uuidOf(material, "itemId"), true);
  if (MyGUI::Widget* p = pItem->findWidget("Quantity"))
    if (auto* pText = p->castType<MyGUI::TextBox>(false))
      pText->setCaption(formatItemCountText(uHeld, neededQuantity(material)));
}

void WorkbenchGui::onMaterialDraw(MyGUI::ItemBox* pBox, MyGUI::Widget* pItem,
                                  const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pMaterial = cellData(pBox, info.index);
  const Json::Value& material = pMaterial != nullptr ? *pMaterial : Json::Value::nullSingleton();
  // Looked up at the moment of drawing, so a redraw is enough to bring the text up to date.
  drawMaterialCell(pItem, material, heldQuantity(m_iContainerId, uuidOf(material, "itemId")));
}

void WorkbenchGui::onProcessDraw(MyGUI::ItemBox* pBox, MyGUI::Widget* pItem,
                                 const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pSlot = cellData(pBox, info.index);
  const Json::Value& slot = pSlot != nullptr ? *pSlot : Json::Value::nullSingleton();
  // Locked is the default here, unlike for recipes: a slot without data shows its lock and not an
  // empty place.
  const bool bLocked = boolOf(slot, "locked", true);
  const Uuid item = uuidOf(slot, "itemId");
  showChild(pItem, "Lock", bLocked);
  showChild(pItem, "UnlockPanel", bLocked);
  showChild(pItem, "Repeat", false);
  showItem(pItem, "Icon", nullptr, item, !bLocked && !item.isNil());
  MyGUI::Widget* pPanel = pItem->findWidget("ProcessPanel");
  // All running and finished parts are switched off, because the same widget may have shown a busy
  // slot before. The effect is kept by slot index and has to be stopped as well.
  if (item.isNil()) {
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
    if (MyGUI::Widget* p = pPanel->findWidget("Time"))
      if (auto* pText = p->castType<MyGUI::TextBox>(false)) pText->setCaption(formatTicksAsTime(uRemaining));
    if (MyGUI::Widget* p = pPanel->findWidget("Progress"))
      if (auto* pBar = p->castType<MyGUI::ProgressBar>(false)) {
        // Range and position are both held to the largest signed 32-bit value.
        pBar->setProgressRange(size_t(std::min<uint64_t>(uTotal, 0x7fffffff)));
        // The bar shows the time done: 3000 of 12000 ticks left gives 9000. The inner minimum
        // keeps the unsigned difference from wrapping when more is left than the total: 13000 of
        // 12000 gives 0.
        pBar->setProgressPosition(
            size_t(std::min<uint64_t>(uTotal - std::min(uRemaining, uTotal), 0x7fffffff)));
      }
    // Time and bar show while ticks are left, the Collect button once they reach 0, so the two
    // never show together.
    pPanel->setVisible(uRemaining != 0);
  }
  showChild(pItem, "Collect", uRemaining == 0);
}
