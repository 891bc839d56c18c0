/*
 * Binds a MyGUI item box to a list of item entries and answers its requests for cell size,
 * creation and drawing. A grid has to be attached before it is filled: the fill methods build a
 * list for setItems(), which replaces the box's entries, redraws them and then fits the scroll
 * bar. The box holds the entries from then on, and the getters read them back from it. Bar and
 * wheel input both end in onScroll(), which shifts the view. Source keys let a caller compare
 * states without building entries. The drag picture uses the grid's own icon and count rules.
 */
#include "Boltvale/items/ShapeGridGui.h"

#include "Boltvale/player/MyPlayer.h"
#include "core/Log.h"
#include "gameplay/ContainerManager2.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "request/RequestRules.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstring>

namespace {

// Without a GUI manager the height is 720, which makes the scale in getCellPixels() exactly 1.
float guiHeight() {
  return g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 720.0f;
}

// Gives null for a null parent, a name not found or a widget of another type: castType with false
// returns null instead of raising an error. Callers can treat each layout part as optional.
template <typename T> T* child(MyGUI::Widget* pItem, const char* szName) {
  MyGUI::Widget* pWidget = pItem != nullptr ? pItem->findWidget(szName) : nullptr;
  return pWidget != nullptr ? pWidget->castType<T>(false) : nullptr;
}

// The one tool tip of every grid: the item's title by the pointer.
MyGUI::TextBox* s_pToolTip = nullptr;

MyGUI::TextBox* toolTip() {
  if (s_pToolTip == nullptr && MyGUI::Gui::getInstancePtr() != nullptr) {
    s_pToolTip = MyGUI::Gui::getInstance().createWidget<MyGUI::TextBox>(
        "BVTextBox_NoBackground", MyGUI::IntCoord(0, 0, 400, 32), MyGUI::Align::Default, "ToolTip",
        "GridToolTip");
    if (s_pToolTip != nullptr) {
      // The tip lies near the pointer; with mouse focus it could take the pointer away from the
      // cell that asked for it.
      s_pToolTip->setNeedMouseFocus(false);
      s_pToolTip->setTextShadow(true);
      s_pToolTip->setVisible(false);
    }
  }
  return s_pToolTip;
}

} // namespace

// A function-local static exists from the first call on, whatever the order in which globals are
// initialised. Callers assign the source through the returned reference.
std::function<std::string(const Uuid&)>& ShapeGridGui::iconSource() {
  static std::function<std::string(const Uuid&)> s_fnSource;
  return s_fnSource;
}

// An atlas picture wins over the icon source. The prefix tells applyIcon() which way to draw: an
// atlas named Parts gives "#atlas:Parts", while a key from the source is used as a texture name as
// it stands.
std::string ShapeGridGui::iconKeyFor(const Uuid& item) {
  if (item.isNil()) return {};
  const std::string sAtlas = GuiHelpersCommon::findItemAtlas(item);
  if (!sAtlas.empty()) return "#atlas:" + sAtlas;
  return iconSource() ? iconSource()(item) : std::string();
}

void ShapeGridGui::applyIcon(MyGUI::ImageBox* pIcon, const Uuid& item, const std::string& sKey) {
  if (pIcon == nullptr || sKey.empty()) return;
  // rfind from position 0 can match only at the start, so this is a prefix test. The key names
  // just the atlas; the item picks the picture in it.
  if (sKey.rfind("#atlas:", 0) == 0) {
    GuiHelpersCommon::showAtlasIcon(pIcon, item);
    return;
  }
  // Image boxes are used again for other items, so an item resource left from an earlier picture
  // is dropped before the plain texture is set.
  if (pIcon->getItemResource() != nullptr) pIcon->setItemResource("");
  pIcon->setImageTexture(sKey);
}

ShapeGridGui::ShapeGridGui(int32_t iCellSize720, std::string sSlotLayout)
    : m_iCellSize720(std::max(iCellSize720, 1)), m_sSlotLayout(std::move(sSlotLayout)) {}

// The box's delegates point to this object, so they must come off before it goes.
ShapeGridGui::~ShapeGridGui() { detach(); }

// Scales from the 720-high design and drops the fraction: 64 becomes 96 at height 1080, and 50
// becomes 69 at height 1000.
int32_t ShapeGridGui::getCellPixels() const { return int32_t(float(m_iCellSize720) * guiHeight() / 720.0f); }

void ShapeGridGui::attach(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll, bool bToolTip) {
  // Leaves the former box while the members still describe it; detach() needs the old values to
  // know which handlers to take off. Attaching twice to one box therefore does not double its
  // handlers.
  detach();
  m_pBox = pBox;
  m_pScroll = pScroll;
  m_bToolTip = bToolTip;
  if (m_pBox == nullptr) return;
  m_pBox->requestCoordItem = MyGUI::newDelegate(this, &ShapeGridGui::onRequestCoord);
  m_pBox->requestCreateWidgetItem = MyGUI::newDelegate(this, &ShapeGridGui::onRequestCreate);
  m_pBox->requestDrawItem = MyGUI::newDelegate(this, &ShapeGridGui::onRequestDraw);
  // Item lists never take the key focus: the window's keys (its close key) must still reach it.
  m_pBox->setNeedKeyFocus(false);
  if (m_pScroll != nullptr) {
    m_pScroll->eventScrollChangePosition += MyGUI::newDelegate(this, &ShapeGridGui::onScroll);
    // Wheel events go to the widget under the pointer. The client area covers the space without
    // cells; the cells get their own handler in onRequestCreate().
    if (MyGUI::Widget* pClient = m_pBox->getClientWidget())
      pClient->eventMouseWheel += MyGUI::newDelegate(this, &ShapeGridGui::onWheel);
  }
  // A cell's tooltip requests go to the box it belongs to, with the cell's index, and only when
  // the box asks for tooltips.
  if (m_bToolTip) {
    m_pBox->setNeedToolTip(true);
    m_pBox->eventToolTip += MyGUI::newDelegate(this, &ShapeGridGui::onToolTip);
  }
  // A resize asks the box for the cell size again.
  m_pBox->setSize(m_pBox->getSize());
}

// While MyGUI runs, the box and the bar are still used here, so a grid has to be detached before
// they are destroyed. Once the widget manager is gone, the pointers are merely forgotten.
void ShapeGridGui::detach() {
  if (m_pBox != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr) {
    m_pBox->requestCoordItem.clear();
    m_pBox->requestCreateWidgetItem.clear();
    m_pBox->requestDrawItem.clear();
    // Events are lists that other code may share, so only this object's delegate is removed. One
    // built from the same object and method compares equal to the one added.
    if (m_bToolTip) m_pBox->eventToolTip -= MyGUI::newDelegate(this, &ShapeGridGui::onToolTip);
    if (m_pScroll != nullptr) {
      m_pScroll->eventScrollChangePosition -= MyGUI::newDelegate(this, &ShapeGridGui::onScroll);
      if (MyGUI::Widget* pClient = m_pBox->getClientWidget())
        pClient->eventMouseWheel -= MyGUI::newDelegate(this, &ShapeGridGui::onWheel);
    }
  }
  // The shared tip went with the GUI. Forgetting it lets toolTip() make a new one if MyGUI is
  // started again.
  if (MyGUI::WidgetManager::getInstancePtr() == nullptr) s_pToolTip = nullptr;
  m_pBox = nullptr;
  m_pScroll = nullptr;
}

GridSourceKey& GridSourceKey::add(const Container* pContainer) {
  if (pContainer == nullptr) return add(-1);
  // The address and id tell containers apart, the revision tells when the content changed. Going
  // through uint32_t keeps a negative id out of the upper half: -1 becomes 4294967295.
  m_vecKeys.push_back(uint64_t(reinterpret_cast<uintptr_t>(pContainer)));
  m_vecKeys.push_back(uint64_t(uint32_t(pContainer->getId())));
  m_vecKeys.push_back(pContainer->getRevision());
  return *this;
}

GridSourceKey& GridSourceKey::add(const std::vector<Uuid>& vecItems) {
  // The length goes in first so that neighbouring lists can't run together: {A} and {B} give 1, A,
  // 1, B, while {A, B} and an empty list give 2, A, B, 0.
  m_vecKeys.push_back(vecItems.size());
  for (const Uuid& item : vecItems)
    for (size_t u = 0; u < 16; u += 8) {
      uint64_t uHalf = 0;
      // Each uuid becomes two 64-bit values, from byte offsets 0 and 8. memcpy makes no demand on
      // the array's alignment.
      std::memcpy(&uHalf, item.m_arrBytes.data() + u, 8);
      m_vecKeys.push_back(uHalf);
    }
  return *this;
}

GridSourceKey& GridSourceKey::add(int64_t iValue) {
  m_vecKeys.push_back(uint64_t(iValue));
  return *this;
}

void ShapeGridGui::setItems(std::vector<ItemData> vecItems) {
  ++m_uFillCount;
  if (vecItems.size() > kMaxEntries) {
    RW_LOG_ERROR("An item grid was given ", vecItems.size(), " entries; it shows the first ", kMaxEntries);
    vecItems.resize(kMaxEntries);
  }
  // Nothing is kept for later: entries given while no box is attached are dropped, so the window
  // has to fill again after attach().
  if (m_pBox == nullptr) return;
  m_pBox->removeAllItems();
  for (ItemData& item : vecItems)
    m_pBox->addItem(item);
  m_pBox->redrawAllItems();
  syncScrollBar();
}

// Empty slots become entries too, so an entry's position in the grid equals its slot number. No
// container gives an empty list, which clears the grid.
void ShapeGridGui::fillFromContainer(const Container* pContainer) {
  std::vector<ItemData> vecItems;
  if (pContainer != nullptr)
    for (uint16_t u = 0; u < pContainer->getSize(); ++u) {
      const ContainerSlot& slot = pContainer->getSlot(u);
      vecItems.push_back({slot.uuid, int32_t(slot.uInstance), slot.uQuantity, u});
    }
  setItems(std::move(vecItems));
}

void ShapeGridGui::fillFromCatalogue() {
  const Container* pCatalogue =
      g_rigworkContainerManager2 != nullptr
          ? g_rigworkContainerManager2->getContainer(ContainerManager2::kUnlimitedContainerId)
          : nullptr;
  fillFromContainer(pCatalogue);
}

void ShapeGridGui::setFromCounts(const std::map<Uuid, uint32_t>& mapCounts) {
  // The first match decides, so a block that is also interactive stays in group 0. Without the
  // shape manager all items fall into group 3 and plain uuid order remains.
  auto order = [](const Uuid& uuid) {
    const ShapeManager* pShapes = g_rigworkShapeManager;
    if (pShapes == nullptr) return 3;
    if (pShapes->isBlock(uuid)) return 0;
    if (pShapes->isSlant(uuid)) return 1;
    if (pShapes->isInteractable(uuid) || pShapes->hasInteractiveFlag(uuid)) return 2;
    return 3;
  };
  std::vector<ItemData> vecItems;
  // Four passes over the map take one group each, and the map's own order sorts within a group.
  // The index is the position reached so far: with part P before block B in the map, B gets 0 and
  // P gets 1.
  for (int iGroup = 0; iGroup < 4; ++iGroup)
    for (const auto& [uuid, uCount] : mapCounts)
      if (order(uuid) == iGroup) vecItems.push_back({uuid, -1, uCount, uint32_t(vecItems.size())});
  setItems(std::move(vecItems));
}

void ShapeGridGui::redraw() {
  if (m_pBox != nullptr) m_pBox->redrawAllItems();
}

size_t ShapeGridGui::getItemCount() const { return m_pBox != nullptr ? m_pBox->getItemCount() : 0; }

const ItemData* ShapeGridGui::getItem(size_t uIndex) const {
  if (m_pBox == nullptr || uIndex >= m_pBox->getItemCount()) return nullptr;
  // The pointer leads into the box's own storage, so it holds only until the entries are replaced,
  // as by setItems(). An entry of another type gives null.
  return m_pBox->getItemDataAt<ItemData>(uIndex, false);
}

MyGUI::Widget* ShapeGridGui::getCellWidget(size_t uIndex) const {
  if (m_pBox == nullptr || uIndex >= m_pBox->getItemCount()) return nullptr;
  return m_pBox->getWidgetByIndex(uIndex);
}

ItemData ShapeGridGui::entryOfSlot(const ContainerSlot& slot, uint32_t uIndex) {
  if (slot.isEmpty()) return {Uuid(), -1, 0, uIndex};
  return {slot.uuid, int32_t(slot.uInstance), slot.uQuantity, uIndex};
}

std::vector<ItemData> ShapeGridGui::hotbarEntries(bool bSlotIndex) {
  std::vector<ItemData> vec;
  // No player gives no entries at all, not a row of empty ones.
  if (g_rigworkMyPlayer == nullptr) return vec;
  const Inventory& inventory = g_rigworkMyPlayer->getInventory();
  const bool bLimited = RequestRules::limitedInventory();
  for (uint32_t u = 0; u < Inventory::kHotbarRowSize; ++u) {
    const uint32_t uIndex = bSlotIndex ? u : 0;
    if (bLimited) {
      vec.push_back(entryOfSlot(inventory.getHotbarItem(u), uIndex));
    } else {
      // The creative hotbar holds item kinds, as the HUD hotbar shows them.
      const Uuid item = g_rigworkMyPlayer->getHotbarItem(int32_t(u));
      vec.push_back({item, -1, item.isNil() ? 0u : 1u, uIndex});
    }
  }
  return vec;
}

GridSourceKey ShapeGridGui::hotbarSourceKey() {
  GridSourceKey key;
  // A key made with a player starts with the mode, 0 or 1, so -2 can't equal one; nor does it
  // equal the empty key after reset().
  if (g_rigworkMyPlayer == nullptr) return key.add(-2);
  const Inventory& inventory = g_rigworkMyPlayer->getInventory();
  const bool bLimited = RequestRules::limitedInventory();
  key.add(bLimited).add(int64_t(inventory.getRequestedHotbarRow())).add(g_rigworkMyPlayer->getSelectedSlot());
  // The modes share the first three values; then each adds only what its entries come from, so a
  // container change does not disturb the creative key.
  if (bLimited) return key.add(int64_t(inventory.getHotbarRow())).add(inventory.getContainer());
  return key.add(int64_t(inventory.getUnlimitedHotbarRevision()));
}

// The count comes beside the item so that a caller can show another amount than the entry's own,
// as the drag picture does.
std::string ShapeGridGui::getCountText(const ItemData& item, uint32_t uCount) {
  if (item.uuid.isNil()) return std::string();
  if (g_rigworkShapeManager == nullptr || g_rigworkShapeManager->getStackSize(item.uuid) <= 1)
    return std::string();
  return std::to_string(uCount);
}

void ShapeGridGui::onRequestCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const int32_t iSize = getCellPixels();
  coord.set(0, 0, iSize, iSize);
}

// The box makes cell widgets as it needs them and uses them again for other entries, so only what
// suits every entry belongs here. The entry's content is set in onRequestDraw().
void ShapeGridGui::onRequestCreate(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(m_sSlotLayout, pItem);
  pItem->setUserString("Draggable", "Yes");
  if (m_pScroll != nullptr) pItem->eventMouseWheel += MyGUI::newDelegate(this, &ShapeGridGui::onWheel);
  if (m_bToolTip) {
    pItem->setNeedToolTip(true);
    pItem->eventToolTip += MyGUI::newDelegate(this, &ShapeGridGui::onToolTip);
  }
  // The cell takes the pointer: its parts would hide it from the box's clicks and drags.
  std::vector<MyGUI::Widget*> vecStack{pItem};
  // Walks the whole tree below the cell; the cell itself keeps its mouse focus.
  while (!vecStack.empty()) {
    MyGUI::Widget* pWidget = vecStack.back();
    vecStack.pop_back();
    if (pWidget != pItem) pWidget->setNeedMouseFocus(false);
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vecStack.push_back(pWidget->getChildAt(u));
  }
  // Runs last, so the hook finds the layout loaded and can give single parts their focus back.
  if (m_fnCreateItem) m_fnCreateItem(pSender, pItem);
}

void ShapeGridGui::onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                 const MyGUI::IBDrawItemInfo& info) {
  const ItemData* pData = pSender->getItemDataAt<ItemData>(info.index, false);
  // A position without an entry is drawn from a default ItemData, because the widget may still
  // show what it held before.
  const ItemData item = pData != nullptr ? *pData : ItemData();
  const bool bEmpty = item.uuid.isNil();
  const std::string sIcon = bEmpty ? std::string() : iconKeyFor(item.uuid);
  if (MyGUI::Widget* pPanel = pItem->findWidget("MainPanel")) {
    pPanel->setAlpha(info.drag ? 0.5f : 1.0f);
    if (auto* pButton = pPanel->castType<MyGUI::Button>(false)) pButton->setStateSelected(info.active);
  }
  for (const char* szIcon : {"ItemIcon", "DraggedItemIcon", "HighlightItemIcon"}) {
    auto* pIcon = child<MyGUI::ImageBox>(pItem, szIcon);
    if (pIcon == nullptr) continue;
    // The key names the item for an atlas picture: two items of one atlas differ.
    const std::string sShown = sIcon + "|" + item.uuid.toString();
    // Loads the picture only when the key changes, so a redraw for a drag or a new count leaves it
    // alone. An empty cell is just hidden below and keeps its old picture and key.
    if (!sIcon.empty() && pIcon->getUserString("Icon") != sShown) {
      applyIcon(pIcon, item.uuid, sIcon);
      pIcon->setUserString("Icon", sShown);
    }
    pIcon->setVisible(!sIcon.empty() && (std::string(szIcon) != "DraggedItemIcon" || info.drag));
  }
  if (auto* pName = child<MyGUI::TextBox>(pItem, "ItemName")) {
    // Visibility is set at each draw because an icon may turn up later for the same item; the
    // caption depends on the uuid alone and is wrapped anew only when that changes.
    pName->setVisible(!bEmpty && sIcon.empty());
    if (pName->getUserString("Item") != item.uuid.toString()) {
      pName->setUserString("Item", item.uuid.toString());
      pName->setCaptionWithReplacing(bEmpty ? std::string() : itemTitle(item.uuid));
      GuiHelpersCommon::wrapCaptionToWidth(pName);
    }
  }
  if (auto* pCount = child<MyGUI::TextBox>(pItem, "ItemCount")) {
    pCount->setVisible(m_bShowCount || RequestRules::limitedInventory());
    pCount->setCaption(getCountText(item, item.uQuantity));
  }
  if (m_fnDrawItem) m_fnDrawItem(pSender, pItem, info);
}

void ShapeGridGui::onToolTip(MyGUI::Widget* pSender, const MyGUI::ToolTipInfo& info) {
  if (m_pBox == nullptr) return;
  // The box sends the index with its request; a cell has to be looked up by its widget.
  const size_t uIndex = pSender == m_pBox ? info.index : m_pBox->getIndexByWidget(pSender);
  const ItemData* pData = uIndex != MyGUI::ITEM_NONE ? getItem(uIndex) : nullptr;
  // A window's hook gets the hide requests as well, and the shared tip is then left untouched.
  if (m_fnToolTip) {
    m_fnToolTip(pData, info);
    return;
  }
  MyGUI::TextBox* pTip = toolTip();
  if (pTip == nullptr) return;
  if (info.type == MyGUI::ToolTipInfo::Hide || pData == nullptr || pData->uuid.isNil()) {
    pTip->setVisible(false);
    return;
  }
  pTip->setCaptionWithReplacing(itemTitle(pData->uuid));
  pTip->setPosition(info.point.left + 16, info.point.top + 16);
  pTip->setVisible(true);
}

void ShapeGridGui::onScroll(MyGUI::ScrollBar*, size_t uPosition) {
  // The content moves against the bar: position 120 gives a view offset of -120. A hidden box is
  // left alone.
  if (m_pBox != nullptr && m_pBox->getInheritedVisible())
    m_pBox->setViewOffset(MyGUI::IntPoint(0, -int(uPosition)));
}

void ShapeGridGui::onWheel(MyGUI::Widget*, int iRel) {
  if (m_pScroll == nullptr || m_pBox == nullptr || m_pScroll->getScrollRange() <= 1) return;
  const int iStep = getCellPixels() * (iRel > 0 ? -1 : 1);
  const int iRange = int(m_pScroll->getScrollRange()) - 1;
  // One notch moves by one cell, upwards for a positive iRel. The last position is the range less
  // one: with range 500, position 480 and cells of 64, 544 is held at 499.
  const int iPosition = std::clamp(int(m_pScroll->getScrollPosition()) + iStep, 0, iRange);
  m_pScroll->setScrollPosition(size_t(iPosition));
  // Setting the position from code raises no scroll event, so the view is moved by a direct call.
  onScroll(m_pScroll, size_t(iPosition));
}

void ShapeGridGui::syncScrollBar() {
  if (m_pScroll != nullptr) GuiHelpersCommon::updateItemBoxScrollBar(m_pBox, m_pScroll);
}

DragItemIcon::DragItemIcon(std::string sWidgetName) : m_sWidgetName(std::move(sWidgetName)) {}

DragItemIcon::~DragItemIcon() { destroy(); }

// The widget is built at the first drag and only refilled afterwards, so icon, name and count are
// each set or blanked every time; otherwise parts of the last item would remain.
void DragItemIcon::begin(const ItemData& item, uint32_t uCount, bool bShowCount, int32_t iSize) {
  if (MyGUI::Gui::getInstancePtr() == nullptr) return;
  if (m_pWidget == nullptr) {
    m_pWidget = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
        "PanelEmpty", MyGUI::IntCoord(0, 0, iSize, iSize), MyGUI::Align::Default, "Popup", m_sWidgetName);
    m_pWidget->setNeedMouseFocus(false);
    if (g_rigworkGuiSystemManager != nullptr)
      g_rigworkGuiSystemManager->loadLayout("$GAME_DATA/Gui/Layouts/Interactable/ItemSlot.layout", m_pWidget);
    // The drop lands on what lies under the pointer, never on the picture.
    std::vector<MyGUI::Widget*> vecStack{m_pWidget};
    while (!vecStack.empty()) {
      MyGUI::Widget* pWidget = vecStack.back();
      vecStack.pop_back();
      pWidget->setNeedMouseFocus(false);
      for (size_t u = 0; u < pWidget->getChildCount(); ++u)
        vecStack.push_back(pWidget->getChildAt(u));
    }
  }
  const std::string sIcon = ShapeGridGui::iconKeyFor(item.uuid);
  if (auto* pImage = child<MyGUI::ImageBox>(m_pWidget, "ItemIcon")) {
    ShapeGridGui::applyIcon(pImage, item.uuid, sIcon);
    pImage->setVisible(!sIcon.empty());
  }
  if (auto* pName = child<MyGUI::TextBox>(m_pWidget, "ItemName")) {
    pName->setCaptionWithReplacing(sIcon.empty() ? itemTitle(item.uuid) : std::string());
    GuiHelpersCommon::wrapCaptionToWidth(pName);
  }
  if (auto* pCount = child<MyGUI::TextBox>(m_pWidget, "ItemCount")) {
    pCount->setVisible(bShowCount);
    pCount->setCaption(bShowCount ? ShapeGridGui::getCountText(item, uCount) : std::string());
  }
}

void DragItemIcon::moveTo(int iLeft, int iTop) {
  if (m_pWidget == nullptr) return;
  // The widget is made square, so its width serves both axes: 64 wide at pointer (300, 200) puts
  // the corner at (268, 168).
  const int32_t iSize = m_pWidget->getWidth();
  m_pWidget->setPosition(iLeft - iSize / 2, iTop - iSize / 2);
  m_pWidget->setVisible(true);
}

void DragItemIcon::hide() {
  if (m_pWidget != nullptr) m_pWidget->setVisible(false);
}

void DragItemIcon::destroy() {
  // The owner may go after MyGUI has shut down, when there is no widget left to destroy. The
  // pointer is cleared either way, so a second call does nothing and begin() can build anew.
  if (m_pWidget != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    MyGUI::Gui::getInstance().destroyWidget(m_pWidget);
  m_pWidget = nullptr;
}
