// The engine window's fuel section: the fuel slot, its gas or battery picture and the copy of the
// hotbar over the HUD's, with the drags and Shift-clicks between them.
#include "Boltvale/net/Client2ServerEvents.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/partguis/EngineFuelMoves.h"
#include "Boltvale/partguis/InteractablePartGuis.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Log.h"
#include "effect/AudioManager.h"
#include "gameplay/ContainerManager2.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "request/RequestRules.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstdlib>

namespace {

constexpr const char* kHotbarLayout = "$GAME_DATA/Gui/Layouts/Inventory/Hotbar.layout";
constexpr const char* kHotbarSlot = "$GAME_DATA/Gui/Layouts/Inventory/Hotbar_ItemSlot.layout";
constexpr const char* kGasPicture = "gui_icon_refill_gas.png";
constexpr const char* kBatteryPicture = "gui_icon_refill_battery.png";
// The hotbar copy's cells: 99 pixels at a GUI 1080 high, the HUD hotbar's slots less their gap.
constexpr int32_t kHotbarCell720 = 66;
// The pointer moves this far (pixels) with the button down before a press becomes a drag.
constexpr int kDragThreshold = 4;
// The selected cell is bright with dark ink and the others are dark with light ink, so the key
// text can be read on both.
const MyGUI::Colour kSelectedColour(1.0f, 0.76f, 0.2f);
const MyGUI::Colour kCellColour(0.09f, 0.1f, 0.14f);
const MyGUI::Colour kInk(0.94f, 0.95f, 0.96f);
const MyGUI::Colour kSelectedInk(0.06f, 0.07f, 0.1f);

void playSound(const char* szEvent) {
  if (g_rigworkAudioManager != nullptr) g_rigworkAudioManager->playEvent(szEvent, 0xffff);
}

// A negative id means "no container" and gives null before the manager is asked, so callers need
// one null test for a missing id and a missing manager alike.
const Container* containerOf(int32_t iId) {
  return iId >= 0 && g_rigworkContainerManager2 != nullptr ? g_rigworkContainerManager2->getContainer(iId)
                                                           : nullptr;
}

const Container* playerContainer() {
  return g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getInventory().getContainer() : nullptr;
}

// An item the shape manager does not know gets 0xFFFF, which leaves the container's own stack size
// to decide in onCellReleased. A known item counts as at least 1.
uint32_t itemStackSize(const Uuid& item) {
  if (g_rigworkShapeManager == nullptr || !g_rigworkShapeManager->exists(item)) return 0xFFFFu;
  return uint32_t(std::max(g_rigworkShapeManager->getStackSize(item), 1));
}

// The numbering QuickCase uses for its button; whatever is neither right nor middle counts as
// left.
int32_t buttonNumber(MyGUI::MouseButton eButton) {
  return eButton == MyGUI::MouseButton::Right ? 1 : eButton == MyGUI::MouseButton::Middle ? 2 : 0;
}

// Passes the plan on as it is, an empty list included. Callers leave this call out when the
// planner returned nothing.
void queue(const std::vector<ContainerAction>& vecActions) {
  if (g_rigworkClient2ServerEvents != nullptr)
    g_rigworkClient2ServerEvents->pushContainerTransaction(vecActions);
}

} // namespace

// Both callbacks are in place before buildHotbar attaches the box, so the cells made from then on
// get their mouse handlers and their own drawing.
InteractableEngineGui::InteractableEngineGui() : m_hotbarGrid(kHotbarCell720, kHotbarSlot) {
  m_hotbarGrid.m_fnCreateItem = [this](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell) {
    onCellCreated(pBox, pCell);
  };
  m_hotbarGrid.m_fnDrawItem = [this](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell,
                                     const MyGUI::IBDrawItemInfo& info) {
    onDrawHotbarCell(pBox, pCell, info);
  };
}

InteractableEngineGui::~InteractableEngineGui() = default;

// Makes the hotbar copy as a root widget of its own, outside the window's main panel. For that
// reason close has to hide it and shutdown has to destroy it separately.
void InteractableEngineGui::buildHotbar() {
  if (g_rigworkGuiSystemManager == nullptr || MyGUI::Gui::getInstancePtr() == nullptr) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  // Laid out as the HUD hotbar is, so that the copy lies exactly over it.
  const int32_t iLeft = gui.getGuiOffsetX(), iTop = gui.getGuiOffsetY();
  m_pHotbarRoot = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(iLeft, iTop, gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "Back", "EngineHotbar");
  m_pHotbarRoot->setNeedKeyFocus(false);
  // The root covers the view: only its grid takes the pointer, the window beside it stays usable.
  m_pHotbarRoot->setInheritsPick(true);
  // The layout is loaded while the root still has the GUI's rectangle, so whatever it measures by
  // its parent is measured by that area. Only afterwards is the root stretched over the view.
  gui.loadLayout(kHotbarLayout, m_pHotbarRoot);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pHotbarRoot->setCoord(0, 0, view.width, view.height);
  MyGUI::Widget* pPanel = GuiHelpersCommon::findWidget(m_pHotbarRoot, "HotbarPanel");
  if (pPanel != nullptr) {
    // The root has moved from the GUI offset to 0, 0, so the panel takes that offset over: a panel
    // at left 600 with an offset of 240 goes to 840.
    pPanel->setPosition(pPanel->getLeft() + iLeft, pPanel->getTop() + iTop);
    pPanel->setInheritsPick(true);
    // The HUD's own slots stay with the HUD; the copy draws its grid alone.
    for (size_t u = 0; u < pPanel->getChildCount(); ++u)
      if (pPanel->getChildAt(u)->getName().rfind("Slot", 0) == 0) pPanel->getChildAt(u)->setVisible(false);
  }
  // If the layout has no such box the pointer stays null, and boxOf then finds cells in the fuel
  // slot alone.
  m_pHotbarBox = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pHotbarRoot, "HotbarGrid");
  if (m_pHotbarBox != nullptr) {
    m_pHotbarBox->setVisible(true);
    m_hotbarGrid.attach(m_pHotbarBox, nullptr, true);
  }
  // Hidden until selectLayout finds that the engine has a fuel container.
  m_pHotbarRoot->setVisible(false);
}

// Follows the copy's real visibility, so the HUD keeps its hotbar for an engine without a fuel
// container.
bool InteractableEngineGui::hidesHudHotbar() const {
  return m_pHotbarRoot != nullptr && m_pHotbarRoot->getVisible();
}

// Null when the current panel has no fuel slot or the layouts are not built.
ShapeGridGui* InteractableEngineGui::getFuelGrid() const {
  return m_uCurrentLayout < m_vecLayouts.size() ? m_vecLayouts[m_uCurrentLayout].pFuelGrid.get() : nullptr;
}

// Turns the window into one with fuel. The flag and the id are stored first because the refreshes
// and selectLayout read them, and selectLayout comes last so that the panel appears already
// filled. An id without a container changes nothing.
void InteractableEngineGui::setContainer(const std::string&, uint32_t uContainerId) {
  const Container* pFuel = containerOf(int32_t(uContainerId));
  if (pFuel == nullptr) return;
  m_bFuel = true;
  m_iFuelContainerId = int32_t(uContainerId);
  refreshHotbar();
  const Uuid gas = Uuid::fromString(kGasItem);
  // An empty filter list takes anything and counts as gas, as does a list that names the gas item.
  // Only a filled list without it gives the battery look.
  m_bGas =
      gas.isNil() || pFuel->m_vecFilters.empty() ||
      std::find(pFuel->m_vecFilters.begin(), pFuel->m_vecFilters.end(), gas) != pFuel->m_vecFilters.end();
  // The picture may also be asked for later: setVisible then reads the m_bGas stored here, so a
  // script can make the two calls in either order.
  if (m_bFuelPicture) showFuelPictures();
  refreshFuelSlot();
  selectLayout();
}

// Sets the picture on every panel, shown or not, so that a change of panel needs no second pass.
void InteractableEngineGui::showFuelPictures() {
  for (const EngineGuiLayout& layout : m_vecLayouts) {
    if (layout.pFuelPicture == nullptr) continue;
    layout.pFuelPicture->setImageTexture(m_bGas ? kGasPicture : kBatteryPicture);
    layout.pFuelPicture->setVisible(m_bFuelPicture);
  }
}

// Compares revision numbers and rebuilds a grid only when its container has changed since the last
// refresh. The refresh stores the new number, which stops the next update from doing the work
// again.
void InteractableEngineGui::update(float) {
  if (!m_bFuel) return;
  if (const Container* pPlayer = playerContainer();
      pPlayer != nullptr && pPlayer->getRevision() != m_iPlayerRevision)
    refreshHotbar();
  if (const Container* pFuel = containerOf(m_iFuelContainerId);
      pFuel != nullptr && pFuel->getRevision() != m_iFuelRevision)
    refreshFuelSlot();
}

void InteractableEngineGui::refreshHotbar() {
  const bool bLimited = RequestRules::limitedInventory();
  // Counts are shown with the limited inventory only; without it the hotbar holds kinds of items,
  // which have no amount.
  m_hotbarGrid.m_bShowCount = bLimited;
  m_hotbarGrid.setItems(ShapeGridGui::hotbarEntries(false));
  const Container* pPlayer = playerContainer();
  // -1 records that there was no player container, so that update sees a difference once one
  // appears.
  m_iPlayerRevision = pPlayer != nullptr ? int64_t(pPlayer->getRevision()) : -1;
}

// Puts slot 0 of the fuel container on every panel that has a fuel grid. A container of size 0
// shows an empty cell; a missing one leaves the grids and the stored revision as they were.
void InteractableEngineGui::refreshFuelSlot() {
  const Container* pFuel = containerOf(m_iFuelContainerId);
  if (pFuel == nullptr) return;
  const ItemData entry = pFuel->getSize() > 0 ? ShapeGridGui::entryOfSlot(pFuel->getSlot(0), 0) : ItemData();
  for (EngineGuiLayout& layout : m_vecLayouts)
    if (layout.pFuelGrid) layout.pFuelGrid->setItems({entry});
  m_iFuelRevision = pFuel->getRevision();
}

int32_t InteractableEngineGui::containerOfBox(MyGUI::ItemBox* pBox) const {
  // This test has to come first: a missing hotbar box is null too and would match the next
  // comparison.
  if (pBox == nullptr) return -1;
  if (pBox == m_pHotbarBox) {
    const Container* pPlayer = playerContainer();
    return pPlayer != nullptr ? pPlayer->getId() : -1;
  }
  // Only the fuel slot of the current panel counts. The id is looked up again, so a container that
  // has gone since setContainer gives -1.
  if (m_uCurrentLayout < m_vecLayouts.size() && pBox == m_vecLayouts[m_uCurrentLayout].pFuelSlot)
    return containerOf(m_iFuelContainerId) != nullptr ? m_iFuelContainerId : -1;
  return -1;
}

// Climbs from the widget through its parents until one is a box or a cell of it. A pointer on the
// icon inside cell 3 thus gives the box and 3. A box can come back with a negative index when the
// pointer is between cells.
MyGUI::ItemBox* InteractableEngineGui::boxOf(MyGUI::Widget* pWidget, int32_t& iIndex) const {
  iIndex = -1;
  MyGUI::ItemBox* arrBoxes[2] = {m_pHotbarBox, m_uCurrentLayout < m_vecLayouts.size()
                                                   ? m_vecLayouts[m_uCurrentLayout].pFuelSlot
                                                   : nullptr};
  for (MyGUI::Widget* p = pWidget; p != nullptr; p = p->getParent())
    for (MyGUI::ItemBox* pBox : arrBoxes) {
      // A hidden box is passed over, so the hotbar copy takes no drop while it is not shown.
      if (pBox != nullptr && pBox->getInheritedVisible() &&
          GuiHelpersCommon::isItemBoxOrCell(pBox, p, iIndex))
        return pBox;
    }
  return nullptr;
}

// Takes the results of boxOf unchecked: a null box or a negative index gives null. The pointer
// leads into the box's own data, so copy what must outlast the next setItems.
const ItemData* InteractableEngineGui::entryOf(MyGUI::ItemBox* pBox, int32_t iIndex) const {
  if (pBox == nullptr || iIndex < 0 || size_t(iIndex) >= pBox->getItemCount()) return nullptr;
  return pBox->getItemDataAt<ItemData>(size_t(iIndex), false);
}

// Hotbar and fuel cells share these handlers; boxOf tells them apart when an event arrives.
void InteractableEngineGui::onCellCreated(MyGUI::ItemBox*, MyGUI::Widget* pCell) {
  pCell->eventMouseButtonPressed += MyGUI::newDelegate(this, &InteractableEngineGui::onCellPressed);
  pCell->eventMouseDrag += MyGUI::newDelegate(this, &InteractableEngineGui::onCellDragged);
  pCell->eventMouseButtonReleased += MyGUI::newDelegate(this, &InteractableEngineGui::onCellReleased);
}

void InteractableEngineGui::onDrawHotbarCell(MyGUI::ItemBox*, MyGUI::Widget* pCell,
                                             const MyGUI::IBDrawItemInfo& info) {
  // Without a player -1 matches no cell, and none is drawn as selected.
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

void InteractableEngineGui::onDrawFuelCell(MyGUI::ItemBox* pBox, MyGUI::Widget* pCell,
                                           const MyGUI::IBDrawItemInfo& info) {
  // The backgrounds lie on the panel, not in the cell, so the panel that owns the box is looked
  // up. During initialize a box is filled before its layout joins m_vecLayouts; a draw at that
  // moment ends here.
  const auto owner = std::find_if(m_vecLayouts.begin(), m_vecLayouts.end(),
                                  [&](const EngineGuiLayout& layout) { return layout.pFuelSlot == pBox; });
  if (owner == m_vecLayouts.end()) return;
  // The drawing for a drag leaves the panel's backgrounds alone.
  if (!info.drag) {
    for (const auto& [szName, bShown] :
         {std::pair{"BackgroundGas", m_bGas}, std::pair{"BackgroundBattery", !m_bGas}})
      if (MyGUI::Widget* p = owner->pPanel->findWidget(szName)) {
        p->setVisible(bShown);
        if (auto* pButton = p->castType<MyGUI::Button>(false)) pButton->setStateSelected(info.active);
      }
  }
  // The normal icon and the drag icon take turns, depending on which of the two drawings is asked
  // for.
  if (MyGUI::Widget* p = pCell->findWidget("IconPanel")) p->setVisible(!info.drag);
  if (MyGUI::Widget* p = pCell->findWidget("DragIcon")) {
    p->setVisible(info.drag);
    const ItemData* pEntry = entryOf(pBox, int32_t(info.index));
    if (auto* pImage = p->castType<MyGUI::ImageBox>(false);
        pImage != nullptr && info.drag && pEntry != nullptr)
      GuiHelpersCommon::setItemIcon(pImage, pEntry->uuid);
  }
}

// A press only notes what might be dragged; onCellDragged starts the drag once the pointer has
// moved far enough. A second button pressed during a drag is ignored, so it cannot replace the
// item being carried.
void InteractableEngineGui::onCellPressed(MyGUI::Widget* pCell, int iLeft, int iTop,
                                          MyGUI::MouseButton eButton) {
  if (!isActive() || !m_bFuel || m_bDragging) return;
  int32_t iIndex = -1;
  MyGUI::ItemBox* pBox = boxOf(pCell, iIndex);
  const ItemData* pItem = entryOf(pBox, iIndex);
  if (pItem == nullptr) return;
  // Shift is tested before the empty-cell check, so planQuickMove also gets to judge clicks on
  // empty cells.
  if (MyGUI::InputManager::getInstance().isShiftPressed()) {
    quickMove(pBox, iIndex, buttonNumber(eButton));
    return;
  }
  // An empty cell starts no drag.
  if (pItem->uuid.isNil()) return;
  m_pDragBox = pBox;
  m_iDragIndex = iIndex;
  // A copy, because update may refill the grid while the drag goes on.
  m_dragItem = *pItem;
  m_uDragQuantity = EngineFuelMoves::dragQuantity(pItem->uQuantity, buttonNumber(eButton),
                                                  RequestRules::limitedInventory());
  m_pressPoint = MyGUI::IntPoint(iLeft, iTop);
}

void InteractableEngineGui::onCellDragged(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton) {
  if (!isActive() || m_pDragBox == nullptr) return;
  if (!m_bDragging) {
    // Sideways and downward movement are added up: 2 right and 1 down make 3 and are still a
    // click, 3 and 1 make 4 and start the drag.
    if (std::abs(iLeft - m_pressPoint.left) + std::abs(iTop - m_pressPoint.top) < kDragThreshold) return;
    m_bDragging = true;
    playSound("GUI Item drag");
    m_dragIcon.begin(m_dragItem, m_uDragQuantity, true, m_hotbarGrid.getCellPixels());
  }
  m_dragIcon.moveTo(iLeft, iTop);
}

// Finishes a drag or a plain click. Each way out goes through endDrag, so the next press starts
// from a clean state.
void InteractableEngineGui::onCellReleased(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton) {
  if (!isActive() || !m_bDragging) {
    endDrag();
    return;
  }
  // Hidden before the lookup below, so that the icon under the pointer cannot be found in place of
  // the cell.
  m_dragIcon.hide();
  int32_t iReceiverIndex = -1;
  MyGUI::ItemBox* pReceiver =
      boxOf(MyGUI::LayerManager::getInstance().getWidgetFromPoint(iLeft, iTop), iReceiverIndex);
  // Copied now, since endDrag clears these fields before the drop is planned.
  MyGUI::ItemBox* pSender = m_pDragBox;
  const int32_t iSenderIndex = m_iDragIndex;
  const ItemData dragged = m_dragItem;
  const uint32_t uQuantity = m_uDragQuantity;
  endDrag();
  // A drop between cells, or outside the two grids, is refused.
  if (pReceiver == nullptr || iReceiverIndex < 0) return;
  EngineFuelMoves::DropCase drop;
  drop.bLimited = RequestRules::limitedInventory();
  drop.iSource = containerOfBox(pSender);
  drop.iTarget = containerOfBox(pReceiver);
  drop.uSourceSlot = uint32_t(iSenderIndex);
  drop.uTargetSlot = uint32_t(iReceiverIndex);
  drop.dragged = dragged;
  // Without an entry the target keeps its default, an empty item.
  if (const ItemData* pEntry = entryOf(pReceiver, iReceiverIndex)) drop.target = *pEntry;
  drop.uDragQuantity = uQuantity;
  const Container* pTarget = containerOf(drop.iTarget);
  // A container that stacks to 20 and an item that stacks to 100 give 20. Without a target
  // container the item's own size decides.
  drop.uTargetMax =
      std::min<uint32_t>(pTarget != nullptr ? pTarget->getStackSize() : 0xFFFFu, itemStackSize(dragged.uuid));
  // An empty filter list lacks nothing: it accepts every item.
  drop.bFilterLacksItem = pTarget != nullptr && !pTarget->m_vecFilters.empty() &&
                          std::find(pTarget->m_vecFilters.begin(), pTarget->m_vecFilters.end(),
                                    dragged.uuid) == pTarget->m_vecFilters.end();
  if (const std::optional<EngineFuelMoves::Actions> actions = EngineFuelMoves::planDrop(drop))
    queue(*actions);
}

void InteractableEngineGui::quickMove(MyGUI::ItemBox* pBox, int32_t iIndex, int32_t iButton) {
  const ItemData* pEntry = entryOf(pBox, iIndex);
  if (pEntry == nullptr || g_rigworkMyPlayer == nullptr) return;
  const Inventory& inventory = g_rigworkMyPlayer->getInventory();
  EngineFuelMoves::QuickCase quick;
  quick.bLimited = RequestRules::limitedInventory();
  // boxOf returns one of two boxes, so whatever is not the hotbar is the fuel slot. Source and
  // target follow from this flag.
  quick.bFromFuelSlot = pBox != m_pHotbarBox;
  const Container* pPlayer = playerContainer();
  quick.iPlayer = pPlayer != nullptr ? pPlayer->getId() : -1;
  const int32_t iFuel = containerOf(m_iFuelContainerId) != nullptr ? m_iFuelContainerId : -1;
  quick.iSource = quick.bFromFuelSlot ? iFuel : quick.iPlayer;
  quick.iTarget = quick.bFromFuelSlot ? quick.iPlayer : iFuel;
  quick.uSlot = uint32_t(iIndex);
  quick.item = *pEntry;
  if (quick.bFromFuelSlot)
    for (uint32_t u = 0; u < Inventory::kHotbarRowSize; ++u)
      quick.uRoom += inventory.getAddableQuantity(u, pEntry->uuid, uint32_t(pEntry->iInstanceId));
  const Container* pSource = containerOf(quick.iSource);
  const Container* pTarget = containerOf(quick.iTarget);
  // A missing target counts as refusing the item.
  quick.bTargetAccepts = pTarget != nullptr && pTarget->acceptsItem(pEntry->uuid);
  // Asks the container itself, as the drawn entry can be behind until the next update. The entry's
  // count serves only when the source has no such slot.
  quick.uSourceQuantity = pSource != nullptr && quick.uSlot < pSource->getSize()
                              ? pSource->getSlot(uint16_t(quick.uSlot)).uQuantity
                              : pEntry->uQuantity;
  // bPress and bShift keep their default of true, because onCellPressed calls this for a press
  // with Shift held.
  quick.iMouseButton = iButton;
  quick.bDragging = m_bDragging;
  if (const std::optional<EngineFuelMoves::Actions> actions = EngineFuelMoves::planQuickMove(quick)) {
    playSound("GUI Item released");
    queue(*actions);
  }
}

// Puts the drag state back to none. It may run without a drag: close, shutdown and a plain click's
// release do so. The null box makes onCellDragged ignore further movement.
void InteractableEngineGui::endDrag() {
  m_pDragBox = nullptr;
  m_iDragIndex = -1;
  m_dragItem = ItemData();
  m_uDragQuantity = 0;
  m_bDragging = false;
  m_dragIcon.hide();
}
