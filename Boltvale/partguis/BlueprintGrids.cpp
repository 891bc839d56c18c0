/*
 * Fills two kinds of MyGUI item box with cells loaded from a layout: one of selectable blueprints,
 * one of part counts. In both, attach hooks the box's request callbacks, and the box then asks for
 * the cell size, for a new cell's widgets and for drawing an item into a cell. Setting the items
 * stores data in the box, and the draw callback turns that data into icons and text. Scrolling
 * moves the box's view by the negated scroll bar position. The grids do not own the box or the
 * bar, so they must be detached while those widgets still exist.
 */
#include "Boltvale/partguis/BlueprintGrids.h"

#include "Boltvale/game/FrontEndContent.h"
#include "Boltvale/items/InventoryGui.h"
#include "MyGuiCommon/DialogUtil.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "shape/ShapeManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcContentKinds.h"

#include <MyGUI.h>

#include <algorithm>

namespace {

// The fallback of 720 makes scaledCellSize leave sizes practically unscaled.
int32_t viewHeight() {
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->getGuiHeight() : 720;
}

// Every widget of a cell leaves the mouse to the cell, so that a press anywhere on it reaches the
// item box as a press on the cell; the cell never takes the key focus (Use and Cancel stay the
// window's).
void passMouseToCell(MyGUI::Widget* pItem) {
  // Has to run after the cell layout is loaded, because it walks the children that exist at that
  // moment.
  pItem->setNeedKeyFocus(false);
  std::vector<MyGUI::Widget*> vecStack{pItem};
  while (!vecStack.empty()) {
    MyGUI::Widget* pWidget = vecStack.back();
    vecStack.pop_back();
    if (pWidget != pItem) {
      pWidget->setNeedMouseFocus(false);
      pWidget->setNeedKeyFocus(false);
    }
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vecStack.push_back(pWidget->getChildAt(u));
  }
}

// Gives null for a missing cell, a missing name or a widget of another type, so a layout may leave
// out parts and the draw code skips them.
template <typename T> T* cellWidget(MyGUI::Widget* pItem, const char* szName) {
  MyGUI::Widget* pWidget = pItem != nullptr ? pItem->findWidget(szName) : nullptr;
  return pWidget != nullptr ? pWidget->castType<T>(false) : nullptr;
}

std::string iconFile(const UgcBase& content) { return content.m_sFolderPath + "/icon.png"; }

} // namespace

// Returns 0 when the content has no workshop item. A published item counts just when it is the
// player's own; otherwise the known workshop items are searched for this very object, compared by
// address, so an equal copy elsewhere is not found. The search is linear and runs for each
// blueprint cell drawn.
uint64_t workshopItemOf(const UgcBase& content) {
  if (g_rigworkSteamWorkshopManager == nullptr) return 0;
  bool bOwn = false;
  if (const uint64_t uItem = g_rigworkSteamWorkshopManager->findPublishedItem(content, bOwn);
      uItem != 0 && bOwn)
    return uItem;
  for (const auto& [uFileId, item] : g_rigworkSteamWorkshopManager->getWorkshopItems())
    if (item.pContent.get() == &content) return uFileId;
  return 0;
}

// The factor is about 1/720, so a size of 100 becomes 150 at a view height of 1080. Fractions are
// cut off, not rounded.
int32_t BlueprintGridGui::scaledCellSize(int32_t iSize, int32_t iViewHeight) {
  return int32_t(float(iSize) * (float(iViewHeight) * 0.0013888889f));
}

BlueprintGridGui::BlueprintGridGui(std::string sCellLayout, int32_t iCellWidth, int32_t iCellHeight)
    : m_sCellLayout(std::move(sCellLayout)), m_iCellWidth(iCellWidth), m_iCellHeight(iCellHeight) {}

// Unhooks the box and bar, which may outlive the grid and would otherwise call into a destroyed
// object.
BlueprintGridGui::~BlueprintGridGui() { detach(); }

void BlueprintGridGui::attach(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll) {
  // Releases the previous box first; attaching the same box twice would otherwise add the event
  // handlers a second time and handle each press and wheel step twice.
  detach();
  m_pBox = pBox;
  m_pScroll = pScroll;
  if (m_pBox == nullptr) return;
  m_pBox->setNeedKeyFocus(false);
  // The request callbacks hold a single delegate and are assigned, while the events take several
  // listeners and are added to. That is why detach clears the former and subtracts just its own
  // handler from the latter.
  m_pBox->requestCoordItem = MyGUI::newDelegate(this, &BlueprintGridGui::onRequestCoord);
  m_pBox->requestCreateWidgetItem = MyGUI::newDelegate(this, &BlueprintGridGui::onRequestCreate);
  m_pBox->requestDrawItem = MyGUI::newDelegate(this, &BlueprintGridGui::onRequestDraw);
  m_pBox->eventNotifyItem += MyGUI::newDelegate(this, &BlueprintGridGui::onNotify);
  if (m_pScroll != nullptr) {
    if (MyGUI::Widget* pClient = m_pBox->getClientWidget())
      pClient->eventMouseWheel += MyGUI::newDelegate(this, &BlueprintGridGui::onWheel);
    m_pScroll->eventScrollChangePosition += MyGUI::newDelegate(this, &BlueprintGridGui::onScroll);
  }
  // A resize asks the box for the cell size again.
  m_pBox->setSize(m_pBox->getSize());
}

void BlueprintGridGui::detach() {
  // Once MyGUI's widget manager is gone, so are its widgets, and the stored pointers may only be
  // dropped. While it exists, m_pBox has to point to a live box.
  if (m_pBox != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr) {
    m_pBox->requestCoordItem.clear();
    m_pBox->requestCreateWidgetItem.clear();
    m_pBox->requestDrawItem.clear();
    m_pBox->eventNotifyItem -= MyGUI::newDelegate(this, &BlueprintGridGui::onNotify);
    if (MyGUI::Widget* pClient = m_pBox->getClientWidget())
      pClient->eventMouseWheel -= MyGUI::newDelegate(this, &BlueprintGridGui::onWheel);
    if (m_pScroll != nullptr)
      m_pScroll->eventScrollChangePosition -= MyGUI::newDelegate(this, &BlueprintGridGui::onScroll);
  }
  m_pBox = nullptr;
  m_pScroll = nullptr;
}

// Reuses the existing entries instead of rebuilding the box, so a refresh that still contains the
// selected blueprint keeps both the selection and the scroll position. Going from five items to
// three removes the last two and overwrites the rest.
void BlueprintGridGui::setItems(const std::vector<std::shared_ptr<UgcBase>>& vecItems) {
  if (m_pBox == nullptr) return;
  while (m_pBox->getItemCount() > vecItems.size())
    m_pBox->removeItemAt(m_pBox->getItemCount() - 1);
  // New entries start as null pointers, which onRequestDraw skips; the loop below gives them their
  // content.
  while (m_pBox->getItemCount() < vecItems.size())
    m_pBox->addItem(std::shared_ptr<UgcBase>());
  for (size_t u = 0; u < vecItems.size(); ++u)
    m_pBox->setItemDataAt(u, vecItems[u]);
  // The separate null test matters because a null selection could match a null entry in the list.
  // When the selection is gone, the view returns to the top and onSelected is not called.
  if (std::find(vecItems.begin(), vecItems.end(), m_pSelected) == vecItems.end() || !m_pSelected) {
    m_pSelected.reset();
    m_pBox->setViewOffset(MyGUI::IntPoint(0, 0));
    if (m_pScroll != nullptr) m_pScroll->setScrollPosition(0);
  }
  // Comes last, because the bar's range depends on the final number of items.
  if (m_pScroll != nullptr) GuiHelpersCommon::updateItemBoxScrollBar(m_pBox, m_pScroll);
}

size_t BlueprintGridGui::getItemCount() const { return m_pBox != nullptr ? m_pBox->getItemCount() : 0; }

// Null covers a detached grid, an index past the end and an entry without content.
std::shared_ptr<UgcBase> BlueprintGridGui::getItem(size_t uIndex) const {
  if (m_pBox == nullptr || uIndex >= m_pBox->getItemCount()) return nullptr;
  const auto* pData = m_pBox->getItemDataAt<std::shared_ptr<UgcBase>>(uIndex, false);
  return pData != nullptr ? *pData : nullptr;
}

void BlueprintGridGui::redraw(const std::shared_ptr<UgcBase>& pContent) {
  if (m_pBox == nullptr || !pContent) return;
  for (size_t u = 0; u < m_pBox->getItemCount(); ++u)
    if (getItem(u) == pContent) m_pBox->redrawItemAt(u);
}

// The field changes before the redraws because onRequestDraw compares against it: the old cell
// then draws as unselected and the new one as selected. Null clears the selection without
// redrawing. onSelected is not called from here, so a selection made by code is not reported back.
void BlueprintGridGui::setSelected(const std::shared_ptr<UgcBase>& pContent) {
  const std::shared_ptr<UgcBase> pOld = m_pSelected;
  m_pSelected = pContent;
  if (!pContent) return;
  redraw(pOld);
  redraw(pContent);
}

// With bReload the content is marked, and the next draw of its cell fetches the icon file anew.
// The mark stays until such a draw takes it. Content that is not in the grid is not marked.
void BlueprintGridGui::refreshItem(const std::shared_ptr<UgcBase>& pContent, bool bReload) {
  if (m_pBox == nullptr || !pContent) return;
  for (size_t u = 0; u < m_pBox->getItemCount(); ++u) {
    if (getItem(u) != pContent) continue;
    if (bReload) m_setIconReloads.insert(pContent);
    m_pBox->redrawItemAt(u);
    return;
  }
}

// The box has widgets just for cells in view, so this can be null for content that is in the list
// but scrolled away.
MyGUI::Widget* BlueprintGridGui::findCell(const std::shared_ptr<UgcBase>& pContent) const {
  if (m_pBox == nullptr || !pContent) return nullptr;
  for (size_t u = 0; u < m_pBox->getItemCount(); ++u)
    if (getItem(u) == pContent) return m_pBox->getWidgetByIndex(u);
  return nullptr;
}

void BlueprintGridGui::onRequestCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord.set(0, 0, scaledCellSize(m_iCellWidth, viewHeight()), scaledCellSize(m_iCellHeight, viewHeight()));
}

void BlueprintGridGui::onRequestCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager == nullptr || pItem == nullptr) return;
  g_rigworkGuiSystemManager->loadLayout(m_sCellLayout, pItem);
  // A cell without a parent gets its layout but none of the mouse and wheel handling.
  if (pItem->getParent() == nullptr) return;
  passMouseToCell(pItem);
  // The pointer over a cell reaches the cell and not the client widget hooked in attach, so the
  // wheel needs a handler here too.
  if (m_pScroll != nullptr) pItem->eventMouseWheel += MyGUI::newDelegate(this, &BlueprintGridGui::onWheel);
  // The workshop badge takes its own clicks; the wheel over it scrolls as over the cell.
  if (MyGUI::Widget* pWorkshop = pItem->findWidget("Workshop")) {
    // Must follow passMouseToCell, which has just switched the mouse off for this widget along
    // with the others.
    pWorkshop->setNeedMouseFocus(true);
    // The widgets it lies in pass the pointer on to it, and elsewhere still to the cell.
    for (MyGUI::Widget* p = pWorkshop->getParent(); p != nullptr && p != pItem; p = p->getParent())
      p->setInheritsPick(true);
    pWorkshop->eventMouseButtonClick += MyGUI::newDelegate(this, &BlueprintGridGui::onWorkshopClicked);
    pWorkshop->eventMouseWheel += MyGUI::newDelegate(this, &BlueprintGridGui::onWorkshopWheel);
  }
}

// The box reuses cell widgets for different items while scrolling, so whatever depends on the
// item, visibility included, has to be set on each draw and not just when it applies.
void BlueprintGridGui::onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                     const MyGUI::IBDrawItemInfo& info) {
  const auto* pData = pSender->getItemDataAt<std::shared_ptr<UgcBase>>(info.index, false);
  if (pData == nullptr || !*pData) return;
  const std::shared_ptr<UgcBase>& pContent = *pData;
  if (auto* pIcon = cellWidget<MyGUI::ImageBox>(pItem, "Icon")) {
    const std::string sIcon = iconFile(*pContent);
    // erase returns 1 if the content was marked and removes the mark, so one refreshItem call
    // leads to one reload. The image is taken off the widget before its texture is refreshed and
    // set again afterwards.
    if (m_setIconReloads.erase(pContent) != 0) {
      pIcon->setImageTexture("");
      GuiHelpersCommon::refreshGuiTexture(sIcon);
    }
    pIcon->setImageTexture(sIcon);
  }
  // A blueprint on the workshop: uploaded by the player or downloaded from there.
  const bool bOnWorkshop = workshopItemOf(*pContent) != 0;
  if (auto* pSteam = cellWidget<MyGUI::ImageBox>(pItem, "SteamIcon")) {
    pSteam->setVisible(bOnWorkshop);
    if (bOnWorkshop)
      pSteam->setImageTexture(isUserContent(*pContent) ? "gui_icon_lift_uploaded.png"
                                                       : "gui_icon_lift_downloaded.png");
  }
  if (MyGUI::Widget* pWorkshop = pItem->findWidget("Workshop")) pWorkshop->setVisible(bOnWorkshop);
  if (auto* pTitle = cellWidget<MyGUI::TextBox>(pItem, "Title"))
    pTitle->setCaption(MyGUI::UString(GuiHelpersCommon::fitTextWithEllipsis(pContent->m_sName, pTitle)));
  // Compares pointers, so the highlight follows the object and not its name.
  if (auto* pPanel = cellWidget<MyGUI::Button>(pItem, "MainPanel"))
    pPanel->setStateSelected(pContent == m_pSelected);
}

void BlueprintGridGui::onNotify(MyGUI::ItemBox*, const MyGUI::IBNotifyItemData& info) {
  // Other notifications and presses beside the cells, which carry ITEM_NONE, are ignored.
  if (info.notify != MyGUI::IBNotifyItemData::MousePressed || info.index == MyGUI::ITEM_NONE) return;
  const std::shared_ptr<UgcBase> pContent = getItem(info.index);
  if (!pContent || pContent == m_pSelected) return;
  // The selection is stored before the callback runs, so the callback already sees it. pContent is
  // an own reference and keeps the blueprint alive even if the callback replaces the items.
  setSelected(pContent);
  if (onSelected) onSelected(pContent);
}

// Moves by one cell height per event. With a range of 301 and cells of 100, a step down from 250
// would reach 350 and is clamped to 300. The sum is signed because a step up from 0 would wrap
// around in size_t; the inner max covers a range of 0.
void BlueprintGridGui::onWheel(MyGUI::Widget*, int iDelta) {
  if (m_pScroll == nullptr || m_pBox == nullptr) return;
  const int32_t iStep = scaledCellSize(m_iCellHeight, viewHeight());
  const int32_t iRange = int32_t(m_pScroll->getScrollRange());
  const int32_t iPosition = std::clamp(
      int32_t(m_pScroll->getScrollPosition()) + (iDelta > 0 ? -iStep : iStep), 0, std::max(iRange - 1, 0));
  m_pScroll->setScrollPosition(size_t(iPosition));
  // Setting the position from code does not raise the bar's change event, so the view is moved by
  // hand.
  onScroll(m_pScroll, size_t(iPosition));
}

void BlueprintGridGui::onWorkshopClicked(MyGUI::Widget* pSender) {
  if (m_pBox == nullptr || pSender == nullptr || g_rigworkSteamWorkshopManager == nullptr) return;
  // The cell is looked up at click time, since a reused badge may by now belong to another item
  // than the one it was created for.
  const size_t uCell = GuiHelpersCommon::itemBoxCellAbove(m_pBox, pSender);
  const std::shared_ptr<UgcBase> pContent = uCell != MyGUI::ITEM_NONE ? getItem(uCell) : nullptr;
  const uint64_t uItem = pContent ? workshopItemOf(*pContent) : 0;
  if (uItem == 0) return;
  // The item's page is its folder in the local workshop folder, shown by the desktop's file browser.
  const auto& items = g_rigworkSteamWorkshopManager->getWorkshopItems();
  const auto it = items.find(uItem);
  // An own published item can be found without being in the list of workshop items, or its entry
  // may have no folder. The path is then built from the id: item 42 gives the folder "42" inside
  // the workshop folder.
  DialogUtil::openWithShell(it != items.end() && !it->second.sFolder.empty()
                                ? it->second.sFolder
                                : g_rigworkSteamWorkshopManager->getFolder() + "/" + std::to_string(uItem));
}

void BlueprintGridGui::onWorkshopWheel(MyGUI::Widget* pSender, int iDelta) {
  if (pSender != nullptr && pSender->getParent() != nullptr) pSender->getParent()->_riseMouseWheel(iDelta);
}

void BlueprintGridGui::onScroll(MyGUI::ScrollBar*, size_t uPosition) {
  // Position 120 shifts the cells up by 120 pixels. A hidden box is left where it is.
  if (m_pBox != nullptr && m_pBox->getVisible())
    m_pBox->setViewOffset(MyGUI::IntPoint(0, -int32_t(uPosition)));
}

// ---- part counts ----

PartCountGrid::PartCountGrid(std::string sCellLayout, int32_t iCellWidth, int32_t iCellHeight)
    : m_sCellLayout(std::move(sCellLayout)), m_iCellWidth(iCellWidth), m_iCellHeight(iCellHeight) {}

PartCountGrid::~PartCountGrid() { detach(); }

// Hooks up like the blueprint grid but without the notify and wheel handlers: these cells show
// counts and cannot be selected.
void PartCountGrid::attach(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll) {
  detach();
  m_pBox = pBox;
  m_pScroll = pScroll;
  if (m_pBox == nullptr) return;
  m_pBox->setNeedKeyFocus(false);
  m_pBox->requestCoordItem = MyGUI::newDelegate(this, &PartCountGrid::onRequestCoord);
  m_pBox->requestCreateWidgetItem = MyGUI::newDelegate(this, &PartCountGrid::onRequestCreate);
  m_pBox->requestDrawItem = MyGUI::newDelegate(this, &PartCountGrid::onRequestDraw);
  if (m_pScroll != nullptr)
    m_pScroll->eventScrollChangePosition += MyGUI::newDelegate(this, &PartCountGrid::onScroll);
  m_pBox->setSize(m_pBox->getSize());
}

// As in the blueprint grid, the box is touched just while MyGUI's widget manager exists.
void PartCountGrid::detach() {
  if (m_pBox != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr) {
    m_pBox->requestCoordItem.clear();
    m_pBox->requestCreateWidgetItem.clear();
    m_pBox->requestDrawItem.clear();
    if (m_pScroll != nullptr)
      m_pScroll->eventScrollChangePosition -= MyGUI::newDelegate(this, &PartCountGrid::onScroll);
  }
  m_pBox = nullptr;
  m_pScroll = nullptr;
}

// Rebuilds the whole list and scrolls to the top, unlike BlueprintGridGui::setItems. Without a box
// the stacks are still stored, but attach does not put them into a box, so call this after attach
// to see them.
void PartCountGrid::setFromCounts(const std::map<Uuid, int64_t>& mapCounts) {
  m_vecStacks.clear();
  const auto isBlock = [](const Uuid& uuid) {
    return g_rigworkShapeManager != nullptr &&
           (g_rigworkShapeManager->getShapeFlags(uuid) & (ShapeFlag::Block | ShapeFlag::Slant)) != 0;
  };
  // Two passes put blocks before all other parts, each group in the map's Uuid order. With part A
  // at 3, block B at 5 and C at 0, the result is B, A; counts of zero or less are dropped. Without
  // a shape manager nothing counts as a block, and everything lands in the second pass.
  for (int iPass = 0; iPass < 2; ++iPass)
    for (const auto& [uuid, iQuantity] : mapCounts)
      if (iQuantity > 0 && isBlock(uuid) == (iPass == 0)) m_vecStacks.push_back({uuid, iQuantity});
  if (m_pBox == nullptr) return;
  m_pBox->removeAllItems();
  for (const PartStack& stack : m_vecStacks)
    m_pBox->addItem(stack);
  m_pBox->setViewOffset(MyGUI::IntPoint(0, 0));
  if (m_pScroll != nullptr) {
    m_pScroll->setScrollPosition(0);
    GuiHelpersCommon::updateItemBoxScrollBar(m_pBox, m_pScroll);
  }
}

void PartCountGrid::onRequestCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  coord.set(0, 0, BlueprintGridGui::scaledCellSize(m_iCellWidth, viewHeight()),
            BlueprintGridGui::scaledCellSize(m_iCellHeight, viewHeight()));
}

void PartCountGrid::onRequestCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager == nullptr || pItem == nullptr) return;
  g_rigworkGuiSystemManager->loadLayout(m_sCellLayout, pItem);
  // Leaves the whole cell to the box's own mouse handling, as there is no badge to click here.
  passMouseToCell(pItem);
}

void PartCountGrid::onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                  const MyGUI::IBDrawItemInfo& info) {
  // The box holds its own copy of each stack, so drawing does not read m_vecStacks.
  const auto* pStack = pSender->getItemDataAt<PartStack>(info.index, false);
  if (pStack == nullptr) return;
  if (auto* pIcon = cellWidget<MyGUI::ImageBox>(pItem, "Icon"))
    GuiHelpersCommon::setItemIcon(pIcon, pStack->uuid);
  // The name stands in for an item without a picture (a tool).
  const auto& fnTexture = GuiHelpersCommon::getItemIconSource().fnItemTexture;
  // fnTexture may be unset; the item then counts as having no picture and its name is shown.
  const bool bPicture = fnTexture && !fnTexture(pStack->uuid).empty();
  if (auto* pName = cellWidget<MyGUI::TextBox>(pItem, "ItemName")) {
    pName->setCaptionWithReplacing(InventoryGui::itemName(pStack->uuid));
    // Wrapping works on the caption, so it has to follow setting it.
    GuiHelpersCommon::wrapCaptionToWidth(pName);
    pName->setVisible(!bPicture);
  }
  if (auto* pCount = cellWidget<MyGUI::TextBox>(pItem, "ItemCount")) {
    // The count is shown for a single part as well.
    pCount->setVisible(true);
    pCount->setCaption(std::to_string(pStack->iQuantity));
  }
}

void PartCountGrid::onScroll(MyGUI::ScrollBar*, size_t uPosition) {
  if (m_pBox != nullptr && m_pBox->getVisible())
    m_pBox->setViewOffset(MyGUI::IntPoint(0, -int32_t(uPosition)));
}
