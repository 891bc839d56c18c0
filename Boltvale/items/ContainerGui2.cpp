/*
 * Shows two containers and the hotbar in item grids and turns mouse and key input on them into
 * requests. On the way in, update calls refreshGrids, which compares a key of each grid's sources
 * with the last one drawn and rebuilds the entries only on a difference. On the way out, a press,
 * drag and release, a Shift-click or the take-all button is described to ContainerMoves as plain
 * data, and runPlan carries out the plan it returns. The two container ids set by setContainer and
 * the drag state are shared by both paths, and initialize must have attached the grids before
 * either shows anything.
 */
#include "Boltvale/items/ContainerGui2.h"

#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "effect/AudioManager.h"
#include "gameplay/ContainerManager2.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "gui/PopUpManager.h"
#include "request/RequestRules.h"
#include "shape/ShapeManager.h"
#include "world/WorldManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kItemSlot = "$GAME_DATA/Gui/Layouts/Interactable/ItemSlot.layout";
constexpr const char* kHotbarSlot = "$GAME_DATA/Gui/Layouts/Inventory/Hotbar_ItemSlot.layout";
// The pointer moves this far (pixels) with the button down before a press becomes a drag.
constexpr int kDragThreshold = 4;
constexpr uint64_t kAmountLength = 9;
constexpr uint32_t kChallengeBuilderMode = 6;
const MyGUI::Colour kSelectedColour(1.0f, 0.76f, 0.2f);
const MyGUI::Colour kCellColour(0.09f, 0.1f, 0.14f);
const MyGUI::Colour kInk(0.94f, 0.95f, 0.96f);
const MyGUI::Colour kSelectedInk(0.06f, 0.07f, 0.1f);

// Without an audio manager the event is dropped silently, so callers need no check of their own.
void playSound(const char* szEvent) {
  if (g_rigworkAudioManager != nullptr) g_rigworkAudioManager->playEvent(szEvent, 0xffff);
}

// A negative id is answered with null before any lookup, so an unset or invalid id can be passed
// in freely; callers must test the result.
const Container* containerOf(int32_t iId) {
  return iId >= 0 && g_rigworkContainerManager2 != nullptr ? g_rigworkContainerManager2->getContainer(iId)
                                                           : nullptr;
}

ItemData entryOf(const ContainerSlot& slot) { return ShapeGridGui::entryOfSlot(slot, 0); }

// An item the shape manager does not know gets 0xFFFF, so it never lowers the limit it is combined
// with in onCellReleased. A known item counts at least 1: a stored size of 0 becomes 1.
uint32_t itemStackSize(const Uuid& item) {
  if (g_rigworkShapeManager == nullptr || !g_rigworkShapeManager->exists(item)) return 0xFFFFu;
  return uint32_t(std::max(g_rigworkShapeManager->getStackSize(item), 1));
}

// The rules in ContainerMoves take plain numbers: right is 1, middle is 2, and the left or another
// button is 0.
int32_t buttonNumber(MyGUI::MouseButton eButton) {
  return eButton == MyGUI::MouseButton::Right ? 1 : eButton == MyGUI::MouseButton::Middle ? 2 : 0;
}

} // namespace

ContainerGui2::ContainerGui2() : ContainerGui2(kItemSlot, kItemSlot) {}

// Members are initialised in the order they are declared, and m_sUpperSlotLayout stands before
// m_upperGrid. The string is therefore copied first and moved into the grid afterwards; swapping
// the declarations would leave the member with a moved-from string.
ContainerGui2::ContainerGui2(std::string sUpperSlotLayout, std::string sLowerSlotLayout)
    : m_sUpperSlotLayout(sUpperSlotLayout), m_upperGrid(kCellSize, std::move(sUpperSlotLayout)),
      m_lowerGrid(kCellSize, std::move(sLowerSlotLayout)), m_hotbarGrid(kCellSize, kHotbarSlot) {
  // The upper grid keeps its counts in both inventory modes; the other two grids get theirs from
  // refreshGrids.
  m_upperGrid.m_bShowCount = true;
  // The callbacks are in place before initialize attaches the grids, so cells made from then on
  // get their mouse handlers. They capture this, which ties them to the window's address.
  for (ShapeGridGui* pGrid : {&m_upperGrid, &m_lowerGrid, &m_hotbarGrid})
    pGrid->m_fnCreateItem = [this](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell) {
      onCellCreated(pBox, pCell);
    };
  m_hotbarGrid.m_fnDrawItem = [this](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell,
                                     const MyGUI::IBDrawItemInfo& info) {
    onDrawHotbarCell(pBox, pCell, info);
  };
}

ContainerGui2::~ContainerGui2() = default;

// Virtual, and asked for by initialize rather than by the constructor, so a derived window's own
// path is used.
std::string ContainerGui2::getLayoutPath() const {
  return "$GAME_DATA/Gui/Layouts/Interactable/Interactable_Chest.layout";
}

// Does nothing when the window is already built. When the GUI is not ready yet it leaves
// m_pMainPanel null, so a later call can still build the window.
void ContainerGui2::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // The root covers the view: a stack let go outside the grids lands on it.
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Back", "ContainerGui");
  gui.loadLayout(getLayoutPath(), m_pMainPanel);
  // The layout is loaded while the root has the GUI's own size, and only then is the root
  // stretched over the view. Its origin is now the view's corner, which is why the GUI offset is
  // added to the free area's left edge below.
  m_pMainPanel->setCoord(0, 0, view.width, view.height);
  m_pMainPanel->setNeedKeyFocus(false);
  m_pBackPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "BackPanel");
  if (m_pBackPanel != nullptr) {
    int32_t iLeft = 0, iTop = 0, iWidth = 0, iHeight = 0;
    getWindowArea(iLeft, iTop, iWidth, iHeight);
    // A free area with some height, reported by the inventory window, takes the place of the
    // default window area; otherwise the values from getWindowArea stand.
    if (g_rigworkGameGuiServices != nullptr &&
        g_rigworkGameGuiServices->getInventoryGui().getFreeArea().height > 0) {
      const MyGUI::IntCoord free = g_rigworkGameGuiServices->getInventoryGui().getFreeArea();
      iLeft = free.left + gui.getGuiOffsetX();
      iWidth = gui.getGuiWidth();
      iTop = free.top;
      iHeight = free.height;
    }
    // Centres the panel in the area: left 100, width 1280 and a panel of 800 give 100 + 240 = 340.
    // A panel taller than the area starts at the area's top, because a negative margin is raised
    // to 0.
    m_pBackPanel->setPosition(iLeft + (iWidth - m_pBackPanel->getWidth()) / 2,
                              iTop + std::max(0, (iHeight - m_pBackPanel->getHeight()) / 2));
  }
  m_pUpperBox = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "UpperGrid");
  m_pLowerBox = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "LowerGrid");
  m_pHotbarBox = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "HotbarGrid");
  m_upperGrid.attach(m_pUpperBox, GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "UpperScroll"),
                     true);
  m_lowerGrid.attach(m_pLowerBox, GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "LowerScroll"),
                     true);
  m_hotbarGrid.attach(m_pHotbarBox, nullptr, true);
  // Widget names count from 1 and rows from 0: "Hotbar_1" carries the row "0", which onRowClicked
  // reads back. A layout may leave row buttons out.
  for (int32_t i = 0; i < int32_t(Inventory::kHotbarRowCount); ++i) {
    auto* pRow = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, "Hotbar_" + std::to_string(i + 1));
    if (pRow == nullptr) continue;
    pRow->setUserString("Row", std::to_string(i));
    pRow->eventMouseButtonClick += MyGUI::newDelegate(this, &ContainerGui2::onRowClicked);
    m_vecRowButtons.push_back(pRow);
  }
  m_pIndicatorPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "IndicatorPanel");
  // Optional: shown by its owner (setVisible).
  m_pTakeAll = m_pMainPanel->findWidget("TakeAll");
  if (m_pTakeAll != nullptr) {
    m_pTakeAll->eventMouseButtonClick += MyGUI::newDelegate(this, &ContainerGui2::onTakeAll);
    m_pTakeAll->setVisible(false);
  }
  // The widgets are new, so whatever was drawn before no longer counts. A drawn row of -1 equals
  // no real row, which makes the first refresh of a shown hotbar set the state of the row buttons.
  m_drawnUpperKey.reset();
  m_drawnLowerKey.reset();
  m_drawnHotbarKey.reset();
  m_iDrawnRow = -1;
  m_pMainPanel->setVisible(false);
}

// The grids let go of their widgets before the base class shuts down, and the plain pointers into
// the layout are cleared with them. The null checks in gridOf and refreshGrids then hold for a
// window that has been shut down.
void ContainerGui2::shutdown() {
  endDrag();
  m_upperGrid.detach();
  m_lowerGrid.detach();
  m_hotbarGrid.detach();
  m_dragIcon.destroy();
  m_pBackPanel = m_pIndicatorPanel = m_pTakeAll = nullptr;
  m_pUpperBox = m_pLowerBox = m_pHotbarBox = nullptr;
  m_vecRowButtons.clear();
  GuiBase::shutdown();
}

bool ContainerGui2::close() {
  // A drag cut short by closing ends here without a plan, so nothing is sent for it.
  endDrag();
  m_iUpperContainerId = m_iLowerContainerId = ContainerMoves::kNone;
  return InteractableGuiBase::close();
}

void ContainerGui2::setContainer(const std::string& sGrid, uint32_t uContainerId) {
  // An id above 0x7FFFFFFF turns negative here, and containerOf then answers null for it.
  const int32_t iId = int32_t(uContainerId);
  if (sGrid == "UpperGrid") {
    if (iId == m_iLowerContainerId) RW_ASSERT_TEXT("iContainerId != m_iLowerContainerId");
    m_iUpperContainerId = iId;
    // Forgetting the key makes the next refresh build the entries anew, even when the same id is
    // set again.
    m_drawnUpperKey.reset();
  } else if (sGrid == "LowerGrid") {
    if (iId == m_iUpperContainerId) RW_ASSERT_TEXT("iContainerId != m_iUpperContainerId");
    m_iLowerContainerId = iId;
    m_drawnLowerKey.reset();
  }
  m_drawnHotbarKey.reset();
}

// Built afresh on each call, so the rules see the current mode, ids and row. Without a player the
// player id and row keep their defaults.
ContainerMoves::Window ContainerGui2::windowState() const {
  ContainerMoves::Window window;
  window.bLimited = RequestRules::limitedInventory();
  window.iUpper = m_iUpperContainerId;
  window.iLower = m_iLowerContainerId;
  if (g_rigworkMyPlayer != nullptr) {
    const Inventory& inventory = g_rigworkMyPlayer->getInventory();
    if (const Container* pOwn = inventory.getContainer()) window.iPlayer = pOwn->getId();
    // A negative row is raised to 0 before the cast; -1 would otherwise become 4294967295.
    window.uRow = uint32_t(std::max(inventory.getHotbarRow(), 0));
  }
  return window;
}

// An entry's position in the result is the cell index that the mouse handlers later pass to the
// rules, so the order here must agree with ContainerMoves::gridIndexToSlot. In the catalogue,
// empty slots are left out: with slots 0 and 2 filled and 1 empty, cell 1 shows slot 2.
std::vector<ItemData> ContainerGui2::entriesFor(ContainerMoves::Grid eGrid) const {
  const ContainerMoves::Window window = windowState();
  const int32_t iId = eGrid == ContainerMoves::Grid::Upper ? m_iUpperContainerId : m_iLowerContainerId;
  std::vector<ItemData> vec;
  const Container* pContainer = containerOf(iId);
  // Neither the player's container nor the catalogue: each slot gets an entry, empty ones too, so
  // cell index and slot number are the same.
  if (iId != window.iPlayer && iId != ContainerMoves::kCatalogue) {
    if (pContainer != nullptr)
      for (uint16_t u = 0; u < pContainer->getSize(); ++u)
        vec.push_back(entryOf(pContainer->getSlot(u)));
    return vec;
  }
  // The slots before kHotbarSize are skipped, so cell 0 stands for slot kHotbarSize and cell 3 for
  // slot kHotbarSize + 3.
  if (window.bLimited) {
    if (pContainer != nullptr)
      for (uint16_t u = uint16_t(ContainerMoves::kHotbarSize); u < pContainer->getSize(); ++u)
        vec.push_back(entryOf(pContainer->getSlot(u)));
    return vec;
  }
  // The catalogue: the upper container's own list of items when it has one.
  const Container* pUpper = containerOf(m_iUpperContainerId);
  if (pUpper != nullptr && !pUpper->m_vecFilters.empty()) {
    for (const Uuid& item : pUpper->m_vecFilters)
      vec.push_back({item, -1, 1, 0});
    return vec;
  }
  if (const Container* pCatalogue = containerOf(ContainerMoves::kCatalogue))
    for (uint16_t u = 0; u < pCatalogue->getSize(); ++u)
      if (!pCatalogue->getSlot(u).isEmpty()) vec.push_back(entryOf(pCatalogue->getSlot(u)));
  return vec;
}

// The key has to cover whatever entriesFor reads. If a new source is added there and not here, the
// grid keeps showing old entries when that source changes.
GridSourceKey ContainerGui2::sourceKeyFor(ContainerMoves::Grid eGrid) const {
  const ContainerMoves::Window window = windowState();
  const int32_t iId = eGrid == ContainerMoves::Grid::Upper ? m_iUpperContainerId : m_iLowerContainerId;
  GridSourceKey key;
  key.add(window.bLimited).add(iId).add(window.iPlayer).add(containerOf(iId));
  // The same test as in entriesFor, so other containers are not redrawn because of a change in the
  // catalogue.
  if (iId == window.iPlayer || iId == ContainerMoves::kCatalogue) {
    // The catalogue, or the upper container's own list of items in its place.
    const Container* pUpper = containerOf(m_iUpperContainerId);
    key.add(containerOf(ContainerMoves::kCatalogue))
        .add(pUpper != nullptr ? pUpper->m_vecFilters : std::vector<Uuid>());
  }
  return key;
}

std::vector<ItemData> ContainerGui2::hotbarEntries() const { return ShapeGridGui::hotbarEntries(false); }

void ContainerGui2::refreshGrids() {
  const bool bLimited = RequestRules::limitedInventory();
  // Counts are shown only with the limited inventory. This is set before setItems below, so
  // entries built in this pass are drawn with the right setting.
  m_lowerGrid.m_bShowCount = m_hotbarGrid.m_bShowCount = bLimited;
  const std::pair<ContainerMoves::Grid, GridSourceKey*> grids[] = {
      {ContainerMoves::Grid::Upper, &m_drawnUpperKey}, {ContainerMoves::Grid::Lower, &m_drawnLowerKey}};
  for (const auto& [eGrid, pDrawn] : grids) {
    const int32_t iId = eGrid == ContainerMoves::Grid::Upper ? m_iUpperContainerId : m_iLowerContainerId;
    // A container the client does not know (yet) leaves its grid as last drawn.
    if (containerOf(iId) == nullptr) continue;
    // The entries are built again only when what they are made from changed.
    GridSourceKey key = sourceKeyFor(eGrid);
    if (key == *pDrawn) continue;
    *pDrawn = std::move(key);
    viewOf(eGrid)->setItems(entriesFor(eGrid));
  }
  const bool bHotbar = isHotbarShown();
  if (m_pHotbarBox != nullptr) m_pHotbarBox->setVisible(bHotbar);
  if (m_pIndicatorPanel != nullptr) m_pIndicatorPanel->setVisible(bHotbar && !bLimited);
  // Leaving here keeps the old row and key, so changes made while the hotbar is hidden are still
  // noticed once it is shown again.
  if (!bHotbar) return;
  // The buttons mark the requested row, while windowState hands the rules the value of
  // getHotbarRow.
  const int32_t iRow =
      g_rigworkMyPlayer != nullptr ? int32_t(g_rigworkMyPlayer->getInventory().getRequestedHotbarRow()) : 0;
  if (iRow != m_iDrawnRow)
    for (size_t u = 0; u < m_vecRowButtons.size(); ++u)
      m_vecRowButtons[u]->setStateSelected(int32_t(u) == iRow);
  m_iDrawnRow = iRow;
  GridSourceKey key = ShapeGridGui::hotbarSourceKey();
  if (key == m_drawnHotbarKey) return;
  m_drawnHotbarKey = std::move(key);
  m_hotbarGrid.setItems(hotbarEntries());
}

void ContainerGui2::update(float) {
  if (isActive()) refreshGrids();
}

// Row keys work only outside the limited inventory. Next and previous stop at the ends instead of
// wrapping: in row 2 the next key does nothing, and in row 0 neither does the previous key.
bool ContainerGui2::onKeyEvent(const InputEvent& event) {
  const int iAction = keyAction(event);
  if (!RequestRules::limitedInventory() && g_rigworkMyPlayer != nullptr) {
    const int32_t iRow = g_rigworkMyPlayer->getInventory().getHotbarRow();
    // Relies on the three select actions having consecutive numbers: kActionSelectHotbar1 + 2
    // selects row 2.
    if (iAction >= KeyBindings::kActionSelectHotbar1 && iAction <= KeyBindings::kActionSelectHotbar1 + 2)
      selectRow(iAction - KeyBindings::kActionSelectHotbar1);
    else if (iAction == KeyBindings::kActionNextHotbar && iRow < 2)
      selectRow(iRow + 1);
    else if (iAction == KeyBindings::kActionPreviousHotbar && iRow > 0)
      selectRow(iRow - 1);
  }
  // The base class sees the event even when it has just changed the row.
  return InteractableGuiBase::onKeyEvent(event);
}

void ContainerGui2::selectRow(int32_t iRow) {
  if (g_rigworkMyPlayer == nullptr || iRow < 0 || iRow >= int32_t(Inventory::kHotbarRowCount)) return;
  g_rigworkMyPlayer->selectHotbarRow(iRow);
  // Refreshes at once, so the strip does not wait for the next update.
  refreshGrids();
}

void ContainerGui2::onRowClicked(MyGUI::Widget* pSender) {
  if (pSender != nullptr) selectRow(std::atoi(pSender->getUserString("Row").c_str()));
}

// None and Root have no view and give null, which callers must check.
ShapeGridGui* ContainerGui2::viewOf(ContainerMoves::Grid eGrid) {
  switch (eGrid) {
  case ContainerMoves::Grid::Upper:
    return &m_upperGrid;
  case ContainerMoves::Grid::Lower:
    return &m_lowerGrid;
  case ContainerMoves::Grid::Hotbar:
    return &m_hotbarGrid;
  default:
    return nullptr;
  }
}

// Walks from the widget up through its parents until something known is met. Inside a visible
// grid, iIndex is filled by isItemBoxOrCell. The back panel gives None and the root gives Root, so
// the rules can tell a release on the window's frame from one outside it. A null widget gives
// None.
ContainerMoves::Grid ContainerGui2::gridOf(MyGUI::Widget* pWidget, int32_t& iIndex) const {
  iIndex = -1;
  const std::pair<MyGUI::ItemBox*, ContainerMoves::Grid> grids[] = {
      {m_pUpperBox, ContainerMoves::Grid::Upper},
      {m_pLowerBox, ContainerMoves::Grid::Lower},
      {m_pHotbarBox, ContainerMoves::Grid::Hotbar}};
  for (MyGUI::Widget* p = pWidget; p != nullptr; p = p->getParent()) {
    for (const auto& [pBox, eGrid] : grids) {
      if (pBox != nullptr && pBox->getInheritedVisible() &&
          GuiHelpersCommon::isItemBoxOrCell(pBox, p, iIndex))
        return eGrid;
    }
    if (p == m_pBackPanel) return ContainerMoves::Grid::None;
    if (p == m_pMainPanel) return ContainerMoves::Grid::Root;
  }
  return ContainerMoves::Grid::None;
}

// MyGUI sends drag and release events to the widget that was pressed, not to the one under the
// pointer. The handlers therefore sit on the source cell, and onCellReleased has to look up the
// target itself.
void ContainerGui2::onCellCreated(MyGUI::ItemBox*, MyGUI::Widget* pCell) {
  pCell->eventMouseButtonPressed += MyGUI::newDelegate(this, &ContainerGui2::onCellPressed);
  pCell->eventMouseDrag += MyGUI::newDelegate(this, &ContainerGui2::onCellDragged);
  pCell->eventMouseButtonReleased += MyGUI::newDelegate(this, &ContainerGui2::onCellReleased);
}

void ContainerGui2::onDrawHotbarCell(MyGUI::ItemBox*, MyGUI::Widget* pCell,
                                     const MyGUI::IBDrawItemInfo& info) {
  // Without a player, -1 matches no cell index and no cell is highlighted.
  const int32_t iSelected = g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getSelectedSlot() : -1;
  const bool bSelected = int32_t(info.index) == iSelected;
  if (auto* pBinding = pCell->findWidget("Binding"))
    if (auto* pText = pBinding->castType<MyGUI::TextBox>(false)) {
      pText->setVisible(!info.drag);
      GuiHelpersCommon::setHotbarBindingCaption(pCell, pText, hotbarSlotKeyText(uint32_t(info.index)));
      pText->setTextColour(bSelected ? kSelectedInk : kInk);
    }
  if (MyGUI::Widget* pPanel = pCell->findWidget("MainPanel")) {
    pPanel->setColour(bSelected ? kSelectedColour : kCellColour);
    pPanel->setAlpha(bSelected ? 0.9f : 0.85f);
  }
}

// A press only records what could be dragged; the drag itself starts in onCellDragged. Presses
// during a drag are ignored, so a second button cannot replace the stack being carried.
void ContainerGui2::onCellPressed(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton) {
  if (!isActive() || m_bDragging) return;
  int32_t iIndex = -1;
  const ContainerMoves::Grid eGrid = gridOf(pCell, iIndex);
  ShapeGridGui* pView = viewOf(eGrid);
  const ItemData* pItem = pView != nullptr && iIndex >= 0 ? pView->getItem(size_t(iIndex)) : nullptr;
  if (pItem == nullptr) return;
  // Shift is tested before the empty-cell check, and its move runs on the press itself, leaving no
  // drag state behind.
  if (MyGUI::InputManager::getInstance().isShiftPressed()) {
    quickMove(eGrid, iIndex, buttonNumber(eButton));
    return;
  }
  // An empty cell starts no drag.
  if (pItem->uuid.isNil()) return;
  m_eDragGrid = eGrid;
  m_iDragIndex = iIndex;
  m_uDragQuantity =
      ContainerMoves::dragQuantity(pItem->uQuantity, buttonNumber(eButton), RequestRules::limitedInventory());
  // Kept as a copy, because a refresh during the drag may replace the grid's entries and leave
  // pItem dangling.
  m_dragItem = *pItem;
  m_pressPoint = MyGUI::IntPoint(iLeft, iTop);
}

void ContainerGui2::onCellDragged(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton) {
  if (!isActive() || m_iDragIndex < 0) return;
  if (!m_bDragging) {
    // Horizontal and vertical distance are added: 2 right and 1 down make 3 and remain a press,
    // while 2 and 2 make 4 and start the drag.
    if (std::abs(iLeft - m_pressPoint.left) + std::abs(iTop - m_pressPoint.top) < kDragThreshold) return;
    m_bDragging = true;
    playSound("GUI Item drag");
    m_dragIcon.begin(m_dragItem, m_uDragQuantity, true, m_upperGrid.getCellPixels());
  }
  m_dragIcon.moveTo(iLeft, iTop);
}

// Gathers what the rules need to know into a DropCase, then lets planDrop decide and runPlan act.
void ContainerGui2::onCellReleased(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton) {
  // A click that never became a drag ends here; endDrag clears the press so later movement cannot
  // start from it.
  if (!isActive() || !m_bDragging) {
    endDrag();
    return;
  }
  // The icon lies at the pointer, so it is hidden before the lookup and cannot be the widget
  // found.
  m_dragIcon.hide();
  MyGUI::Widget* pUnder = MyGUI::LayerManager::getInstance().getWidgetFromPoint(iLeft, iTop);
  ContainerMoves::DropCase drop;
  // Taken at the release and not at the press, since the hotbar row may have changed while the
  // stack was carried.
  drop.window = windowState();
  drop.bChallengeBuilder =
      g_rigworkWorldManager != nullptr && g_rigworkWorldManager->getGameMode() == kChallengeBuilderMode;
  drop.eSender = m_eDragGrid;
  drop.uSenderIndex = uint32_t(m_iDragIndex);
  drop.eReceiver = gridOf(pUnder, drop.iReceiverIndex);
  drop.bUpperExists = containerOf(m_iUpperContainerId) != nullptr;
  drop.bLowerExists = containerOf(m_iLowerContainerId) != nullptr;
  const Container* pSource = containerOf(ContainerMoves::containerForGrid(drop.window, drop.eSender));
  const Container* pTarget = containerOf(ContainerMoves::containerForGrid(drop.window, drop.eReceiver));
  drop.bSourceExists = pSource != nullptr;
  drop.bTargetExists = pTarget != nullptr;
  drop.dragged = m_dragItem;
  if (ShapeGridGui* pView = viewOf(drop.eReceiver))
    if (const ItemData* pEntry =
            drop.iReceiverIndex >= 0 ? pView->getItem(size_t(drop.iReceiverIndex)) : nullptr)
      drop.target = *pEntry;
  drop.uDragQuantity = m_uDragQuantity;
  // The smaller limit wins: a container limit of 10 and an item limit of 64 give 10. Without a
  // target container only the item's limit counts.
  drop.uTargetMax = std::min<uint32_t>(pTarget != nullptr ? pTarget->getStackSize() : 0xFFFFu,
                                       itemStackSize(m_dragItem.uuid));
  // Without a target container this is true; bTargetExists tells the rules that there is none.
  drop.bTargetAccepts = pTarget == nullptr || pTarget->acceptsItem(m_dragItem.uuid);
  drop.bItemStacks = itemStackSize(m_dragItem.uuid) >= 2;
  const ContainerMoves::Grid eSender = m_eDragGrid;
  // The drag state is cleared only now, after drop has copied what it needs; the sender is kept
  // apart for the redraw at the end.
  endDrag();
  runPlan(ContainerMoves::planDrop(drop));
  if (ShapeGridGui* pView = viewOf(eSender)) pView->redraw();
}

// Describes a Shift-click to the rules, which choose the target from the source grid alone, as no
// cell is pointed at there.
void ContainerGui2::quickMove(ContainerMoves::Grid eGrid, int32_t iIndex, int32_t iButton) {
  ContainerMoves::QuickCase quick;
  quick.window = windowState();
  quick.eGrid = eGrid;
  quick.uIndex = uint32_t(iIndex);
  quick.iMouseButton = iButton;
  quick.bUpperExists = containerOf(m_iUpperContainerId) != nullptr;
  quick.bLowerExists = containerOf(m_iLowerContainerId) != nullptr;
  const Container* pSource = containerOf(ContainerMoves::containerForGrid(quick.window, eGrid));
  const Container* pTarget = containerOf(
      ContainerMoves::containerForGrid(quick.window, ContainerMoves::quickTarget(quick.window, eGrid)));
  quick.bSourceExists = pSource != nullptr;
  quick.bTargetExists = pTarget != nullptr;
  const uint32_t uSlot = ContainerMoves::gridIndexToSlot(quick.window, eGrid, quick.uIndex);
  // Where the cell maps to a real slot, the container's present content is used and not the entry
  // last drawn, which may be older. An empty slot leaves the item at its default.
  if (pSource != nullptr && uSlot < pSource->getSize()) {
    const ContainerSlot& slot = pSource->getSlot(uint16_t(uSlot));
    if (!slot.isEmpty()) {
      quick.item.uuid = slot.uuid;
      quick.item.uA = slot.uInstance;
      quick.item.uFirst = slot.uQuantity;
    }
  } else if (ShapeGridGui* pView = viewOf(eGrid)) {
    // A grid that lists the catalogue by kind: the shown entry.
    if (const ItemData* pEntry = pView->getItem(size_t(iIndex))) {
      quick.item.uuid = pEntry->uuid;
      quick.item.uA = uint32_t(pEntry->iInstanceId);
      // Limited to 16 bits: 70000 becomes 65535, where a bare cast would give 4464.
      quick.item.uFirst = uint16_t(std::min<uint32_t>(pEntry->uQuantity, 0xFFFFu));
    }
  }
  // Must follow the branches above, because it asks about the item they filled in.
  quick.bTargetAccepts = pTarget == nullptr || pTarget->acceptsItem(quick.item.uuid);
  runPlan(ContainerMoves::planQuickMove(quick));
}

void ContainerGui2::onTakeAll(MyGUI::Widget*) {
  const ContainerMoves::Window window = windowState();
  const int32_t iUpper = ContainerMoves::containerForGrid(window, ContainerMoves::Grid::Upper);
  const int32_t iLower = ContainerMoves::containerForGrid(window, ContainerMoves::Grid::Lower);
  // An id whose container the client does not know is passed as kNone, so the rules can tell it
  // apart.
  runPlan(ContainerMoves::planTakeAll(containerOf(iUpper) != nullptr ? iUpper : ContainerMoves::kNone,
                                      containerOf(iLower) != nullptr ? iLower : ContainerMoves::kNone));
}

void ContainerGui2::onAmountEntered(const std::string& sText, int32_t iContainer, uint16_t uSlot,
                                    const ItemData& item) {
  // The answer may arrive long after the question, so the container and slot are looked up again
  // and an answer that no longer fits is logged and dropped.
  const Container* pContainer = containerOf(iContainer);
  if (pContainer == nullptr || uSlot >= pContainer->getSize()) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__,
                 " Pop up item transfer failed to give items to container with id: ", iContainer,
                 ", in slot: ", uSlot);
    return;
  }
  // A text that gives no amount asks for nothing: no transaction leaves.
  const std::optional<uint16_t> amount = ContainerMoves::parseAmount(sText);
  if (!amount) {
    RW_LOG_ERROR(__FILE__, ":", __LINE__, " Failed to convert the given input: '", sText, "', to a number.");
    return;
  }
  if (g_rigworkClient2ServerEvents != nullptr)
    g_rigworkClient2ServerEvents->pushContainerTransaction(
        {ContainerMoves::amountAction(iContainer, uSlot, item, *amount)});
}

// Carries out a plan in a fixed order: sound, hotbar cells, drop request, container transaction
// and last the question for an amount. Hotbar cells are set directly on the local player's
// inventory; the drop and the transaction are pushed to the event queue.
void ContainerGui2::runPlan(const ContainerMoves::Plan& plan) {
  if (plan.bSound) playSound("GUI Item released");
  if (g_rigworkMyPlayer != nullptr)
    for (const auto& [uIndex, item] : plan.vecHotbarSets)
      g_rigworkMyPlayer->getInventory().setHotbarItem(uIndex, item);
  if (g_rigworkClient2ServerEvents != nullptr) {
    if (plan.bDrop) g_rigworkClient2ServerEvents->pushDropFromSlot(plan.drop);
    if (plan.bQueue) g_rigworkClient2ServerEvents->pushContainerTransaction(plan.vecActions);
  }
  if (!plan.bAskAmount) return;
  // Copied out of the plan, because callers pass a temporary that is gone when the pop-up answers.
  // The container id also has to outlive close, which resets the window's own ids.
  const int32_t iContainer = plan.iAmountContainer;
  const uint16_t uSlot = plan.uAmountSlot;
  const ItemData item = plan.amountItem;
  // When the plan wants no question, or no pop-up can be shown, the amount is 1 and takes the same
  // path as a typed answer.
  if (plan.bAmountAtOnce || g_rigworkPopUpManager == nullptr) {
    onAmountEntered("1", iContainer, uSlot, item);
    return;
  }
  g_rigworkPopUpManager->postInput(
      "#{CONTAINER_AMOUNT}",
      [this, iContainer, uSlot, item](const std::string& sText) {
        onAmountEntered(sText, iContainer, uSlot, item);
      },
      kAmountLength);
}

// Puts the drag state back to its start values and may be called when no drag is under way. The
// index of -1 is what makes onCellDragged ignore movement until the next press.
void ContainerGui2::endDrag() {
  m_eDragGrid = ContainerMoves::Grid::None;
  m_iDragIndex = -1;
  m_uDragQuantity = 0;
  m_bDragging = false;
  m_dragItem = ItemData();
  m_dragIcon.hide();
}
