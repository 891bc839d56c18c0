/*
 * Runs the hideout trading window: trades read from JSON files become cells of a grid, and
 * choosing one fills a side panel with its title, description, ingredients and a turning preview.
 * The trade list and the last chosen index live outside the widgets, so both outlast closing and
 * rebuilding the window. Stock comes from two containers bound by name; update polls the hideout
 * one's revision and redraws the numbers when it moves. The Trade button changes nothing here, it
 * hands the selected trade to the script callback. Grid calls are dropped until initialize has
 * found the trade grid.
 */
#include "Boltvale/items/HideoutGui.h"

#include "Boltvale/game/TimeTexts.h"
#include "Boltvale/items/CraftingCells.h"
#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/items/ShapeGridGui.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Util.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>

using namespace crafting;

namespace {

constexpr const char* kFolder = "$GAME_DATA/Gui/Layouts/Interactable/";

// Without a GUI system the height is taken as 720, which makes the scale used for cell sizes and
// wheel steps come out as 1.
float guiHeight() {
  return g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 720.0f;
}

// Hides the image when the item is nil, no icon source is set or the source has no icon, so a
// previous item's picture can't linger. A missing or differently typed widget is left alone.
void showIcon(MyGUI::Widget* pParent, const char* szName, const Uuid& item) {
  MyGUI::Widget* p = pParent != nullptr ? pParent->findWidget(szName) : nullptr;
  auto* pImage = p != nullptr ? p->castType<MyGUI::ImageBox>(false) : nullptr;
  if (pImage == nullptr) return;
  const std::string sIcon =
      !item.isNil() && ShapeGridGui::iconSource() ? ShapeGridGui::iconSource()(item) : std::string();
  if (!sIcon.empty()) pImage->setImageTexture(sIcon);
  pImage->setVisible(!sIcon.empty());
}

} // namespace

bool HideoutGui::isTradeGood(const Uuid& uuid) {
  // The ids are parsed once, on the first call, because this is asked for every ingredient cell
  // drawn.
  static const std::vector<Uuid> s_vecGoods = [] {
    std::vector<Uuid> vec;
    for (const char* sz : kGoods)
      vec.push_back(Uuid::fromString(sz));
    return vec;
  }();
  return std::find(s_vecGoods.begin(), s_vecGoods.end(), uuid) != s_vecGoods.end();
}

HideoutGui::HideoutGui() = default;
HideoutGui::~HideoutGui() = default;

void HideoutGui::initialize() {
  // Calling this again on a built window does nothing, which keeps the handlers from being added
  // twice.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  if (!buildFrame("HideoutGui", "Interactable_Hideout.layout", "BackPanel")) return;
  m_pTradeGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "TradeGrid");
  if (m_pTradeGrid != nullptr) {
    // A grid given the key focus by a press would keep Use and Cancel from the window.
    m_pTradeGrid->setNeedKeyFocus(false);
    // The grid asks these delegates for the size, widgets and content of its cells, so they have
    // to be set before fillTradeGrid adds any.
    m_pTradeGrid->requestCoordItem = MyGUI::newDelegate(this, &HideoutGui::onTradeCoord);
    m_pTradeGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &HideoutGui::onTradeCreate);
    m_pTradeGrid->requestDrawItem = MyGUI::newDelegate(this, &HideoutGui::onTradeDraw);
    m_pTradeGrid->eventMouseItemActivate += MyGUI::newDelegate(this, &HideoutGui::onTradeActivate);
    // This catches the wheel over the empty part of the grid; onTradeCreate hooks up the cells
    // themselves.
    if (MyGUI::Widget* pClient = m_pTradeGrid->getClientWidget())
      pClient->eventMouseWheel += MyGUI::newDelegate(this, &HideoutGui::onGridWheel);
  }
  m_pSlider = GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "Slider");
  if (m_pSlider != nullptr)
    m_pSlider->eventScrollChangePosition += MyGUI::newDelegate(this, &HideoutGui::onScrollChanged);
  // A window built again gets its trades back.
  fillTradeGrid();
  // A text box that isn't found still takes its place as null, because refreshHideoutCounts pairs
  // the entries with kGoods by index.
  m_vecGoodCounts.clear();
  for (const char* szCount : kGoodCounts)
    m_vecGoodCounts.push_back(GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pMainPanel, szCount));
  m_pMaterialGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "MaterialGrid");
  if (m_pMaterialGrid != nullptr) {
    m_pMaterialGrid->setNeedKeyFocus(false);
    m_pMaterialGrid->requestCoordItem = MyGUI::newDelegate(this, &HideoutGui::onIngredientCoord);
    m_pMaterialGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &HideoutGui::onIngredientCreate);
    m_pMaterialGrid->requestDrawItem = MyGUI::newDelegate(this, &HideoutGui::onIngredientDraw);
  }
  m_pSideMainPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "SideMainPanel");
  if (m_pSideMainPanel != nullptr) {
    m_pTitle = GuiHelpersCommon::findWidget<MyGUI::EditBox>(m_pSideMainPanel, "Title");
    m_pDescription = GuiHelpersCommon::findWidget<MyGUI::EditBox>(m_pSideMainPanel, "Description");
    m_pReceiveQuantity = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pSideMainPanel, "ReceiveQuantity");
    m_pReceiveIcon = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(m_pSideMainPanel, "ReceiveIcon");
    m_pTradeButton = GuiHelpersCommon::findWidget(m_pSideMainPanel, "Trade");
    if (auto* pCanvas = GuiHelpersCommon::findWidget<MyGUI::Canvas>(m_pSideMainPanel, "Preview"))
      m_itemPreview.setCanvas(pCanvas);
    if (m_pTradeButton != nullptr)
      m_pTradeButton->eventMouseButtonClick += MyGUI::newDelegate(this, &HideoutGui::onTradeClicked);
    m_pSideMainPanel->setVisible(false);
  }
  m_pMainPanel->setVisible(false);
}

void HideoutGui::shutdown() {
  // The preview is released first, while the window whose canvas it was given still stands. The
  // cleared pointers then turn later calls into no-ops through the null checks, while m_vecTrades
  // stays for the next initialize.
  m_itemPreview.release();
  m_pTradeGrid = m_pMaterialGrid = nullptr;
  m_pSideMainPanel = nullptr;
  m_pTitle = m_pDescription = nullptr;
  m_pReceiveQuantity = nullptr;
  m_pReceiveIcon = nullptr;
  m_pTradeButton = nullptr;
  m_pSlider = nullptr;
  m_vecGoodCounts.clear();
  GuiBase::shutdown();
}

bool HideoutGui::open() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned()) return false;
  GuiBase::open();
  if (m_pSideMainPanel != nullptr) m_pSideMainPanel->setVisible(false);
  // The remembered index may be past the end if the list has changed, so it is checked against the
  // grid before use.
  if (!m_vecTrades.empty() && m_pTradeGrid != nullptr && m_uSelectedTrade < m_pTradeGrid->getItemCount()) {
    m_pTradeGrid->setIndexSelected(m_uSelectedTrade);
    // Selecting a cell from code doesn't raise the grid's activate event, so the side panel is
    // filled by a direct call.
    selectTrade(m_pTradeGrid, m_uSelectedTrade);
  }
  return true;
}

bool HideoutGui::close() {
  // Only the grid's highlight is dropped; m_uSelectedTrade keeps its value, and open selects the
  // same trade again.
  if (m_pTradeGrid != nullptr) m_pTradeGrid->setIndexSelected(MyGUI::ITEM_NONE);
  m_itemPreview.hide();
  return InteractableGuiBase::close();
}

void HideoutGui::update(float fDt) {
  // The selected trade's item turns while the side panel shows it.
  if (m_pSideMainPanel != nullptr && m_pSideMainPanel->getInheritedVisible()) {
    m_itemPreview.m_fAngle += fDt * ItemPreview::kTurnSpeed;
    m_itemPreview.applyTransform(m_itemPreview.m_fAngle);
    m_itemPreview.updateCamera();
  }
  const Container* pHideout = m_iHideoutContainerId >= 0 && g_rigworkContainerManager2 != nullptr
                                  ? g_rigworkContainerManager2->getContainer(m_iHideoutContainerId)
                                  : nullptr;
  // Comparing revisions avoids counting the stock every frame. The wider signed type lets the
  // stored value be compared without a sign mix-up.
  if (pHideout != nullptr && int64_t(pHideout->getRevision()) != m_iHideoutRevision) {
    m_iHideoutRevision = int64_t(pHideout->getRevision());
    refreshHideoutCounts();
  }
}

void HideoutGui::fillTradeGrid() {
  setCells(m_pTradeGrid, m_vecTrades);
  GuiHelpersCommon::updateScrollBar(m_pTradeGrid, m_pSlider);
}

void HideoutGui::clearGrid(const std::string& sGrid) {
  if (m_pTradeGrid == nullptr || sGrid != m_pTradeGrid->getName()) return;
  m_vecTrades.clear();
  // The old index would point into a list that no longer exists, so the next open starts from the
  // first trade.
  m_uSelectedTrade = 0;
  fillTradeGrid();
}

// Appends the file's trades to those already listed, so several files add up until clearGrid is
// called. A file that fails to load, or whose root is neither array nor object, changes nothing.
void HideoutGui::addGridItemsFromFile(const std::string& sGrid, const std::string& sPath,
                                      const Json::Value& data) {
  if (m_pTradeGrid == nullptr || sGrid != m_pTradeGrid->getName()) return;
  Json::Value root;
  if (!loadJsonFile(sPath, root)) return;
  if (!root.isArray() && !root.isObject()) return;
  for (const Json::Value& trade : root) {
    Json::Value copy = trade;
    // Members of data override the trade's own: a trade with "quantity" 1 and data with "quantity"
    // 5 is listed with 5. A trade that is not an object is added unchanged.
    if (!data.empty() && data.isObject() && copy.isObject())
      for (const std::string& sKey : data.getMemberNames())
        copy[sKey] = data[sKey];
    m_vecTrades.push_back(std::move(copy));
  }
  fillTradeGrid();
}

void HideoutGui::setContainer(const std::string& sName, uint32_t uContainerId) {
  const Container* pContainer = g_rigworkContainerManager2 != nullptr
                                    ? g_rigworkContainerManager2->getContainer(int32_t(uContainerId))
                                    : nullptr;
  // An id that doesn't resolve leaves the earlier binding in place.
  if (pContainer == nullptr) return;
  if (sName == "Hideout") {
    m_iHideoutContainerId = int32_t(uContainerId);
    // Storing the revision with the id keeps the next update from repeating the refresh made here.
    m_iHideoutRevision = int64_t(pContainer->getRevision());
    refreshHideoutCounts();
  } else if (sName == "Inventory") {
    m_iInventoryContainerId = int32_t(uContainerId);
    if (m_pMaterialGrid != nullptr) m_pMaterialGrid->redrawAllItems();
  }
}

// Gives 0 for an unbound or unresolved container and for a nil item, and never a negative count,
// so callers can cast the result to unsigned.
int64_t HideoutGui::held(int32_t iContainerId, const Uuid& item) const {
  const Container* pContainer = iContainerId >= 0 && g_rigworkContainerManager2 != nullptr
                                    ? g_rigworkContainerManager2->getContainer(iContainerId)
                                    : nullptr;
  return pContainer != nullptr && !item.isNil() ? std::max<int64_t>(pContainer->count(item), 0) : 0;
}

void HideoutGui::refreshHideoutCounts() {
  const Container* pHideout = m_iHideoutContainerId >= 0 && g_rigworkContainerManager2 != nullptr
                                  ? g_rigworkContainerManager2->getContainer(m_iHideoutContainerId)
                                  : nullptr;
  // Without the container the captions keep their last numbers, but the ingredient cells are still
  // redrawn. kGoods needs at least as many entries as kGoodCounts, since both are read with the
  // same index.
  if (pHideout != nullptr)
    for (size_t u = 0; u < m_vecGoodCounts.size(); ++u)
      if (m_vecGoodCounts[u] != nullptr)
        m_vecGoodCounts[u]->setCaption(
            std::to_string(held(m_iHideoutContainerId, Uuid::fromString(kGoods[u]))));
  if (m_pMaterialGrid != nullptr) m_pMaterialGrid->redrawAllItems();
}

// Fills the side panel from the cell's data, or hides panel and preview when the index has none.
// In that case m_uSelectedTrade keeps the last trade that could be shown.
void HideoutGui::selectTrade(MyGUI::ItemBox* pGrid, size_t uIndex) {
  if (m_pSideMainPanel == nullptr || pGrid == nullptr) return;
  const Json::Value* pTrade = uIndex != MyGUI::ITEM_NONE ? cellData(pGrid, uIndex) : nullptr;
  m_pSideMainPanel->setVisible(pTrade != nullptr);
  if (pTrade == nullptr) {
    m_itemPreview.hide();
    return;
  }
  // Working on a copy keeps the ingredient reference below valid whatever happens to the grid's
  // cells meanwhile.
  const Json::Value trade = *pTrade;
  const Uuid item = uuidOf(trade, "itemId");
  const int32_t iQuantity = clampedIntOf(trade, "quantity", 1);
  const Json::Value& ingredients = member(trade, "ingredientList");
  std::vector<Json::Value> vecIngredients;
  if (ingredients.isArray() || ingredients.isObject())
    for (const Json::Value& ingredient : ingredients)
      vecIngredients.push_back(ingredient);
  // A trade without ingredients passes an empty list, which clears those of the trade shown
  // before.
  setCells(m_pMaterialGrid, vecIngredients);
  if (m_pTitle != nullptr) m_pTitle->setCaptionWithReplacing(itemTitle(item));
  if (m_pDescription != nullptr) {
    const std::string sDescription = g_rigworkInventoryItemDescriptions != nullptr
                                         ? g_rigworkInventoryItemDescriptions->getDescription(item)
                                         : std::string();
    // The #{...} tag is looked up in the language table by setCaptionWithReplacing; a plain
    // setCaption would not replace it.
    m_pDescription->setCaptionWithReplacing(sDescription.empty() ? "#{INVENTORY_NO_DESCRIPTION}"
                                                                 : sDescription);
  }
  if (m_pReceiveQuantity != nullptr)
    m_pReceiveQuantity->setCaption("#888888X #FFFFFF" + std::to_string(iQuantity));
  showIcon(m_pSideMainPanel, "ReceiveIcon", item);
  m_itemPreview.setItem(item);
  // Each newly chosen item starts from the same angle, and update turns it on from there.
  m_itemPreview.m_fAngle = 0.0f;
  m_uSelectedTrade = uIndex;
}

void HideoutGui::onTradeActivate(MyGUI::ItemBox* pSender, size_t uIndex) { selectTrade(pSender, uIndex); }

// Takes the selection from the grid, not from m_uSelectedTrade, so nothing is sent while no cell
// is selected. The callback receives the button's name, the index and the whole trade.
void HideoutGui::onTradeClicked(MyGUI::Widget* pSender) {
  if (m_pTradeGrid == nullptr) return;
  const size_t uIndex = m_pTradeGrid->getIndexSelected();
  const Json::Value* pTrade = uIndex != MyGUI::ITEM_NONE ? cellData(m_pTradeGrid, uIndex) : nullptr;
  if (pTrade == nullptr || m_pGuiInterface == nullptr) return;
  m_pGuiInterface->fireGridButtonCallback("", pSender != nullptr ? pSender->getName() : "Trade",
                                          int32_t(uIndex), *pTrade);
}

void HideoutGui::onScrollChanged(MyGUI::ScrollBar* pSender, size_t uPosition) {
  if (pSender == m_pSlider && m_pTradeGrid != nullptr)
    m_pTradeGrid->setViewOffset(MyGUI::IntPoint(0, -int(uPosition)));
}

void HideoutGui::onGridWheel(MyGUI::Widget*, int iNotch) {
  if (m_pSlider == nullptr) return;
  // One notch moves by one cell side, using the same formula as onTradeCoord: 111 pixels at a
  // height of 1080. Change both together.
  const int64_t iStep = int64_t(74.0f * (guiHeight() * 0.0013888889f));
  const int64_t iRange = int64_t(m_pSlider->getScrollRange());
  int64_t iPosition = int64_t(m_pSlider->getScrollPosition()) + (iNotch > 0 ? -iStep : iStep);
  // The last valid position is the range minus one: with range 400, a step of 111 down from 350
  // gives 461 and is held at 399. The lower bound is applied last, so a range of 0 ends at 0 and
  // not at -1.
  iPosition = std::max<int64_t>(std::min<int64_t>(iPosition, iRange - 1), 0);
  m_pSlider->setScrollPosition(size_t(iPosition));
  // Setting the bar's position from code doesn't raise its event, so the grid is moved by calling
  // the handler directly.
  onScrollChanged(m_pSlider, size_t(iPosition));
}

void HideoutGui::onCellWheel(MyGUI::Widget* pSender, int iNotch) { onGridWheel(pSender, iNotch); }

void HideoutGui::onTradeCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const int iSide = int(74.0f * (guiHeight() * 0.0013888889f));
  coord = MyGUI::IntCoord(0, 0, iSide, iSide);
}

void HideoutGui::onIngredientCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  // Sized by the window's height alone, one twenty-fourth of it wide: 45 pixels at 1080.
  coord = MyGUI::IntCoord(0, 0, int(guiHeight() * 0.041666668f), int(guiHeight() * 0.06111111f));
}

void HideoutGui::onTradeCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->loadLayout(std::string(kFolder) + "ItemSlot.layout", pItem);
  // The cell's parts pass clicks and the wheel to the cell, which the grid selects and scrolls.
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
  pItem->eventMouseWheel += MyGUI::newDelegate(this, &HideoutGui::onCellWheel);
}

void HideoutGui::onIngredientCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->loadLayout(std::string(kFolder) + "Interactable_Hideout_IngredientItem.layout",
                                          pItem);
}

// Cell widgets are reused for other trades as the grid scrolls, so every part is set on each draw,
// even to blank. A cell without data is drawn from a null value and gets the defaults.
void HideoutGui::onTradeDraw(MyGUI::ItemBox* pBox, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pTrade = cellData(pBox, info.index);
  const Json::Value& trade = pTrade != nullptr ? *pTrade : Json::Value::nullSingleton();
  if (MyGUI::Widget* p = pItem->findWidget("MainPanel"))
    if (auto* pButton = p->castType<MyGUI::Button>(false)) pButton->setStateSelected(info.select);
  showChild(pItem, "ItemType", false);
  const int32_t iQuantity = clampedIntOf(trade, "quantity", 1);
  if (MyGUI::Widget* p = pItem->findWidget("ItemCount"))
    if (auto* pText = p->castType<MyGUI::TextBox>(false)) {
      // A single item shows no number: quantity 1 gives an empty caption, 3 gives "3".
      pText->setCaption(iQuantity >= 2 ? std::to_string(iQuantity) : std::string());
      pText->setVisible(true);
    }
  showItem(pItem, "ItemIcon", "ItemName", uuidOf(trade, "itemId"), true);
}

void HideoutGui::onIngredientDraw(MyGUI::ItemBox* pBox, MyGUI::Widget* pItem,
                                  const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pIngredient = cellData(pBox, info.index);
  const Json::Value& ingredient = pIngredient != nullptr ? *pIngredient : Json::Value::nullSingleton();
  const Uuid item = uuidOf(ingredient, "itemId");
  // A trade good is paid from the hideout's stock, anything else from the player's inventory.
  const int64_t iHave = held(isTradeGood(item) ? m_iHideoutContainerId : m_iInventoryContainerId, item);
  // A missing quantity counts as 0 needed. A negative one is raised to 0 before the unsigned cast
  // below, where -1 would turn into a huge number.
  const int32_t iNeed = clampedIntOf(ingredient, "quantity", 0);
  showItem(pItem, "ItemIcon", "ItemName", item, true);
  if (MyGUI::Widget* p = pItem->findWidget("Quantity"))
    if (auto* pText = p->castType<MyGUI::TextBox>(false))
      pText->setCaption(formatItemCountText(uint64_t(iHave), uint64_t(std::max(iNeed, 0))));
}
