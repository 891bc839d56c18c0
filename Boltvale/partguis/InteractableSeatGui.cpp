/*
 * Shows a seat's ten action slots as a row of cells where the hotbar sits. Slot values arrive as
 * JSON through setGridItem and are stored in the item box itself, and onSlotDraw reads them back
 * to paint the item and the active state. The window is display only: panel, grid and cells
 * decline the mouse. Nothing can be shown or stored until initialize has built the panel, and the
 * panel is visible only while the window is both open and not hidden.
 */
#include "Boltvale/partguis/InteractableSeatGui.h"

#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/items/ShapeGridGui.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/MyPlayer.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <algorithm>

namespace {

const MyGUI::Colour kActiveColour(1.0f, 0.76f, 0.2f);
const MyGUI::Colour kCellColour(0.09f, 0.1f, 0.14f);

// Gives a default Uuid for an empty slot, a missing or non-string "itemId" and text that does not
// parse, so drawing needs no error path.
Uuid itemOf(const Json::Value& slot) {
  const Json::Value& v = slot.isObject() ? slot["itemId"] : Json::Value::nullSingleton();
  Uuid uuid;
  return v.isString() && Uuid::tryParse(v.asString(), uuid) ? uuid : Uuid();
}

} // namespace

void InteractableSeatGui::initialize() {
  // A repeated call does nothing, and a call made before the GUI exists leaves the panel null so
  // that a later one can build it.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  // Over the hotbar's place.
  MyGUI::IntCoord rect(gui.getGuiOffsetX(), gui.getGuiOffsetY() + gui.getGuiHeight() * 85 / 100,
                       gui.getGuiWidth(), gui.getGuiHeight() * 15 / 100);
  // The fallback strip is the bottom 15% of the GUI area: at height 720 it starts 612 below the
  // offset and is 108 high. The hotbar's absolute coordinates replace it because the new panel has
  // no parent widget.
  if (g_rigworkGameGuiServices != nullptr)
    if (MyGUI::Widget* pHotbar = g_rigworkGameGuiServices->getInventoryGui().getHotbarPanel())
      rect = pHotbar->getAbsoluteCoord();
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", rect, MyGUI::Align::Default, "Back", "SeatGui");
  m_pMainPanel->setNeedMouseFocus(false);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Interactable/Interactable_SeatHud.layout", m_pMainPanel);
  m_pButtonGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "ButtonGrid");
  if (m_pButtonGrid != nullptr) {
    m_pButtonGrid->setCoord(0, 0, rect.width, rect.height);
    m_pButtonGrid->setNeedMouseFocus(false);
    // The callbacks are set before the items are added, since adding items can already make the
    // box ask for sizes and cells.
    m_pButtonGrid->requestCoordItem = MyGUI::newDelegate(this, &InteractableSeatGui::onSlotCoord);
    m_pButtonGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &InteractableSeatGui::onSlotCreate);
    m_pButtonGrid->requestDrawItem = MyGUI::newDelegate(this, &InteractableSeatGui::onSlotDraw);
    // The item count stays fixed from here on: later calls only overwrite values, and a null value
    // draws as an empty cell.
    for (size_t u = 0; u < kSlots; ++u)
      m_pButtonGrid->addItem(MyGUI::Any(Json::Value()));
  }
  m_pMainPanel->setVisible(false);
}

void InteractableSeatGui::shutdown() {
  m_pButtonGrid = nullptr;
  m_bActive = false;
  GuiBase::shutdown();
}

bool InteractableSeatGui::open() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->isCharacterDowned()) return false;
  // Set even while hidden, so that setHidden(false) can bring up a window opened in the meantime.
  m_bActive = true;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(!m_bHidden);
  return true;
}

bool InteractableSeatGui::close() {
  // One close fires the callback once: closing a closed window is no close.
  const bool bWasActive = isActive();
  // State and panel change before the callback fires, so its receiver already finds the window
  // closed.
  m_bActive = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  if (bWasActive && m_pGuiInterface != nullptr) m_pGuiInterface->fireCloseCallback();
  return true;
}

// Hiding is separate from closing: the window stays active and no close callback fires.
void InteractableSeatGui::setHidden(bool bHidden) {
  m_bHidden = bHidden;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(m_bActive && !m_bHidden);
}

// Returns a copy, or a null value when there is no grid, the index is out of range or the cell
// holds another type.
Json::Value InteractableSeatGui::getSlot(size_t uIndex) const {
  const Json::Value* p = m_pButtonGrid != nullptr && uIndex < m_pButtonGrid->getItemCount()
                             ? m_pButtonGrid->getItemDataAt<Json::Value>(uIndex, false)
                             : nullptr;
  return p != nullptr ? *p : Json::Value();
}

// Clears the one grid whatever name is passed.
void InteractableSeatGui::clearGrid(const std::string&) {
  if (m_pButtonGrid == nullptr) return;
  for (size_t u = 0; u < m_pButtonGrid->getItemCount(); ++u)
    m_pButtonGrid->setItemDataAt(u, MyGUI::Any(Json::Value()));
  m_pButtonGrid->redrawAllItems();
}

// The sign is tested before the cast, as a negative index would become a huge size_t. An equal
// value returns early, which spares a redraw when the same state is sent repeatedly.
void InteractableSeatGui::setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) {
  if (m_pButtonGrid == nullptr || sGrid != m_pButtonGrid->getName() || iIndex < 0 ||
      size_t(iIndex) >= m_pButtonGrid->getItemCount() || getSlot(size_t(iIndex)) == item)
    return;
  m_pButtonGrid->setItemDataAt(size_t(iIndex), MyGUI::Any(item));
  // Counts accepted changes, not calls of onSlotDraw; clearGrid leaves it alone.
  ++m_uSlotDraws;
  m_pButtonGrid->redrawItemAt(size_t(iIndex));
}

void InteractableSeatGui::onSlotCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 720.0f;
  // At GUI height 720 the side is 74. A grid 600 wide lowers it to 600 / 10 = 60, while one 1000
  // wide keeps 74.
  int32_t iSide = int32_t(fHeight * 0.10277778f);
  // All ten fit the hotbar's width.
  if (m_pButtonGrid != nullptr && m_pButtonGrid->getWidth() > 0)
    iSide = std::min<int32_t>(iSide, m_pButtonGrid->getWidth() / int32_t(kSlots));
  coord = MyGUI::IntCoord(0, 0, iSide, iSide);
}

void InteractableSeatGui::onSlotCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr)
    g_rigworkGuiSystemManager->loadLayout("$GAME_DATA/Gui/Layouts/Inventory/Hotbar_ItemSlot.layout", pItem);
  // The flag is not inherited, so the cell's direct children each get it too.
  pItem->setNeedMouseFocus(false);
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
}

void InteractableSeatGui::onSlotDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                     const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pSlot = pSender->getItemDataAt<Json::Value>(info.index, false);
  const Json::Value& slot = pSlot != nullptr ? *pSlot : Json::Value::nullSingleton();
  // The type checks come first, so a missing or non-boolean "active" counts as inactive.
  const bool bActive = slot.isObject() && slot["active"].isBool() && slot["active"].asBool();
  const Uuid item = itemOf(slot);
  if (MyGUI::Widget* pBinding = pItem->findWidget("Binding"))
    if (auto* pText = pBinding->castType<MyGUI::TextBox>(false)) {
      // Without key bindings the label is the digit key: index 0 gives 1 and index 9 gives (9 + 1)
      // % 10 = 0.
      const std::string sKey = g_rigworkKeyBindings != nullptr
                                   ? g_rigworkKeyBindings->makeBindingGlyphText(
                                         KeyBindings::kActionMenuItem0 + int(info.index), 0, false)
                                   : std::to_string((info.index + 1) % 10);
      GuiHelpersCommon::setHotbarBindingCaption(pItem, pText, sKey);
      pText->setTextColour(bActive ? MyGUI::Colour(0.06f, 0.07f, 0.1f) : MyGUI::Colour(0.94f, 0.95f, 0.96f));
    }
  // The icon source is a callable that may be unset; it is tested before the call, and an unset
  // one counts as having no icon.
  const std::string sIcon =
      !item.isNil() && ShapeGridGui::iconSource() ? ShapeGridGui::iconSource()(item) : "";
  if (MyGUI::Widget* pIcon = pItem->findWidget("ItemIcon"))
    if (auto* pImage = pIcon->castType<MyGUI::ImageBox>(false)) {
      // Visibility is set in both cases because a cell is redrawn with new values; an old texture
      // stays loaded but hidden.
      if (!sIcon.empty()) pImage->setImageTexture(sIcon);
      pImage->setVisible(!sIcon.empty());
    }
  // The title stands in only when an item has no icon; otherwise the text is emptied to remove an
  // earlier title.
  if (MyGUI::Widget* pName = pItem->findWidget("ItemName"))
    if (auto* pText = pName->castType<MyGUI::TextBox>(false))
      pText->setCaptionWithReplacing(sIcon.empty() && !item.isNil() ? itemTitle(item) : std::string());
  if (MyGUI::Widget* pPanel = pItem->findWidget("MainPanel")) {
    pPanel->setColour(bActive ? kActiveColour : kCellColour);
    pPanel->setAlpha(bActive ? 0.9f : 0.85f);
  }
  if (MyGUI::Widget* pCount = pItem->findWidget("ItemCount")) pCount->setVisible(false);
}
