/*
 * Shows the local player's hotbar row and marks the selected slot. initialize loads the layout and
 * looks up the widgets, and update compares the player's state with what was last shown and writes
 * only the differences. Each widget pointer may be null, so the shown names and selection are
 * tracked even without a GUI.
 */
#include "Boltvale/InventoryGui.h"

#include "Boltvale/MyPlayer.h"
#include "Boltvale/SledgehammerTool.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "shape/ShapeManager.h"

#include <MyGUI.h>

namespace {

const MyGUI::Colour kSlotColour(0.05f, 0.06f, 0.1f);
const MyGUI::Colour kSelectedColour(1.0f, 0.76f, 0.2f);
const MyGUI::Colour kInk(0.94f, 0.95f, 0.96f);
const MyGUI::Colour kSelectedInk(0.06f, 0.07f, 0.1f);
constexpr float kSlotAlpha = 0.7f;
constexpr float kSelectedAlpha = 0.9f;

} // namespace

// The tools are matched first and need no shape manager. Their texts are language tags in #{...},
// which become words only through setCaptionWithReplacing.
std::string InventoryGui::itemName(const Uuid& item) {
  if (item.isNil()) return std::string();
  if (item == SledgehammerTool::kItem) return "#{HUD_TOOL_SLEDGEHAMMER}";
  if (item == MyPlayer::kPaintToolItem) return "#{HUD_TOOL_PAINT}";
  if (item == MyPlayer::kConnectToolItem) return "#{HUD_TOOL_CONNECT}";
  return g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->getShapeName(item) : std::string();
}

void InventoryGui::initialize() {
  // Does nothing while the window is already built or the GUI is not up yet, so it can be called
  // again later.
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const int32_t iLeft = gui.getGuiOffsetX(), iTop = gui.getGuiOffsetY();
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(iLeft, iTop, gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "Back", "Inventory");
  m_pMainPanel->setNeedKeyFocus(false);
  m_pMainPanel->setNeedMouseFocus(false);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Inventory/Inventory.layout", m_pMainPanel);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  // Moving the root from the GUI area to the view's corner carries its children along; the offset
  // added to the hotbar panel below undoes that. With iLeft = 240, a panel at 100 stood at 340 on
  // the screen and gets 340 as its new left.
  m_pMainPanel->setCoord(0, 0, view.width, view.height);
  m_pHotbarPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "HotbarPanel");
  if (m_pHotbarPanel == nullptr) return;
  // The panel keeps its place on the GUI area, at the bottom of the view.
  m_pHotbarPanel->setPosition(m_pHotbarPanel->getLeft() + iLeft, m_pHotbarPanel->getTop() + iTop);
  for (int32_t i = 0; i < kSlots; ++i) {
    m_arrSlots[size_t(i)] = GuiHelpersCommon::findWidget(m_pHotbarPanel, "Slot" + std::to_string(i));
    m_arrSlotNames[size_t(i)] =
        GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pHotbarPanel, "SlotName" + std::to_string(i));
  }
  // Applies what setHotbarShown was told before the panel existed.
  m_pHotbarPanel->setVisible(m_bHotbarShown);
  // Shown afresh by the next update.
  m_iSelectedSlot = -1;
  m_arrItems.fill(Uuid());
  m_arrNames.fill(std::string());
}

void InventoryGui::shutdown() {
  // Dropped before the base shuts down, so that a later update or setHotbarShown finds null and
  // touches no widget.
  m_pHotbarPanel = nullptr;
  m_arrSlots.fill(nullptr);
  m_arrSlotNames.fill(nullptr);
  GuiBase::shutdown();
}

void InventoryGui::setHotbarShown(bool bShown) {
  // Kept even without a panel, for initialize to apply.
  m_bHotbarShown = bShown;
  if (m_pHotbarPanel != nullptr && m_pHotbarPanel->getVisible() != bShown) m_pHotbarPanel->setVisible(bShown);
}

void InventoryGui::update(float /*fDt*/) {
  if (g_rigworkMyPlayer == nullptr) return;
  const int32_t iSelected = g_rigworkMyPlayer->getInventory().getSelectedSlot();
  for (int32_t i = 0; i < kSlots; ++i) {
    const Uuid item = g_rigworkMyPlayer->getHotbarItem(i);
    // The second test catches an item whose name came back empty, for instance while there is no
    // shape manager: the name is asked for again at each update until there is one.
    if (item != m_arrItems[size_t(i)] || m_arrNames[size_t(i)].empty() != item.isNil()) {
      m_arrItems[size_t(i)] = item;
      m_arrNames[size_t(i)] = itemName(item);
      if (MyGUI::TextBox* pName = m_arrSlotNames[size_t(i)]) {
        pName->setCaptionWithReplacing(m_arrNames[size_t(i)]);
        GuiHelpersCommon::wrapCaptionToWidth(pName);
      }
    }
  }
  // Colours are written only when the selection changes, apart from the names above.
  if (iSelected == m_iSelectedSlot) return;
  m_iSelectedSlot = iSelected;
  for (int32_t i = 0; i < kSlots; ++i) {
    MyGUI::Widget* pSlot = m_arrSlots[size_t(i)];
    if (pSlot == nullptr) continue;
    // A selection outside 0 to 9, such as -1, leaves all slots in the plain colours.
    pSlot->setColour(i == iSelected ? kSelectedColour : kSlotColour);
    pSlot->setAlpha(i == iSelected ? kSelectedAlpha : kSlotAlpha);
    if (MyGUI::TextBox* pName = m_arrSlotNames[size_t(i)])
      pName->setTextColour(i == iSelected ? kSelectedInk : kInk);
  }
}
