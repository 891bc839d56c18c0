/*
 * Shows a grid of colour swatches in a MyGUI item box and reports clicks on them through the
 * window's interface. initialize loads the layout, finds the grid and binds the item box's
 * callbacks; setGridSize then creates cells and setGridItem fills them. The JSON value stored with
 * a cell is the only record of its colour and selection: onItemDraw reads it to paint the cell,
 * and activateItem passes it on with the index. Without a grid, the grid methods do nothing.
 */
#include "Boltvale/hud/PaintToolGui.h"

#include "Boltvale/hud/InGameGuiManager.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/MyPlayer.h"
#include "core/Log.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"

#include <MyGUI.h>

#include <cmath>

// The qualified name states which shutdown runs, as a virtual call from a destructor never reaches
// a further derived class.
PaintToolGui::~PaintToolGui() { PaintToolGui::shutdown(); }

void PaintToolGui::shutdown() {
  // The grid is a child of the main panel, so its pointer is dropped before the panel is taken
  // down.
  m_pGrid = nullptr;
  GuiBase::shutdown();
}

void PaintToolGui::initialize() {
  if (m_pMainPanel != nullptr) return;
  if (g_rigworkGuiSystemManager == nullptr || MyGUI::Gui::getInstancePtr() == nullptr) return;
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Back", "PaintTool");
  m_pMainPanel->setNeedKeyFocus(false);
  gui.loadLayout(kLayout, m_pMainPanel);
  MyGUI::Widget* pPanel = m_pMainPanel->findWidget("MainPanel");
  if (pPanel == nullptr) {
    RW_LOG_ERROR("The paint tool window has no panel 'MainPanel' in ", kLayout);
    m_pMainPanel->setVisible(false);
    // The root stays non-null but hidden, so another initialize stops at its first test instead of
    // loading the layout and logging again.
    return;
  }
  // The root starts as large as the whole GUI area. It is shrunk to the layout's panel before
  // centreRoot, so that the window itself is what gets centred.
  pPanel->setPosition(0, 0);
  m_pMainPanel->setSize(pPanel->getSize());
  centreRoot();
  MyGUI::Widget* pGrid = m_pMainPanel->findWidget(kGrid);
  // With false, castType gives null for a widget of another type instead of throwing.
  m_pGrid = pGrid != nullptr ? pGrid->castType<MyGUI::ItemBox>(false) : nullptr;
  if (m_pGrid == nullptr) {
    RW_LOG_ERROR("The paint tool window has no item box '", kGrid, "' in ", kLayout);
  } else {
    // The item box asks these delegates for a cell's widgets, size and look, so they are bound
    // before setGridSize adds the first cell.
    m_pGrid->requestCreateWidgetItem = MyGUI::newDelegate(this, &PaintToolGui::onItemCreate);
    m_pGrid->requestCoordItem = MyGUI::newDelegate(this, &PaintToolGui::onItemCoord);
    m_pGrid->requestDrawItem = MyGUI::newDelegate(this, &PaintToolGui::onItemDraw);
    m_pGrid->eventMouseItemActivate += MyGUI::newDelegate(this, &PaintToolGui::onItemActivate);
  }
  m_pMainPanel->setVisible(false);
}

bool PaintToolGui::onKeyEvent(const InputEvent& event) {
  switch (keyAction(event)) {
  case KeyBindings::kActionCancel:
  case KeyBindings::kActionNextCreateRotation:
    close();
    return true;
  case KeyBindings::kActionInventory:
    // The close comes before the inventory opens; the other way round it could close the window
    // just opened.
    if (g_rigworkInGameGuiManager != nullptr) g_rigworkInGameGuiManager->closeActiveGui();
    if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->getInventory().setGuiOpen(true);
    return true;
  case KeyBindings::kActionHandbook:
    if (g_rigworkInGameGuiManager != nullptr) {
      g_rigworkInGameGuiManager->closeActiveGui();
      g_rigworkInGameGuiManager->openHandbook();
    }
    return true;
  case KeyBindings::kActionLogbook:
    return false;
  default:
    return true;
  }
}

uint32_t PaintToolGui::itemColor(const Json::Value& item) {
  if (!item.isObject() || !item.isMember("color")) return 0xFFFFFFFFu;
  const Json::Value& colour = item["color"];
  if (!colour.isUInt64() && !colour.isInt64()) return 0xFFFFFFFFu;
  // jsoncpp throws when a negative number is read as unsigned, so the sign is tested before
  // asUInt64.
  if (colour.isInt64() && colour.asInt64() < 0) return 0xFFFFFFFFu;
  const uint64_t u = colour.asUInt64();
  return u > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(u);
}

// Only a real JSON boolean counts: a 1 or the string "true" leaves the swatch unselected.
bool PaintToolGui::itemSelected(const Json::Value& item) {
  return item.isObject() && item.isMember("selected") && item["selected"].isBool() &&
         item["selected"].asBool();
}

void PaintToolGui::clearGrid(const std::string& sGrid) {
  if (sGrid == kGrid && m_pGrid != nullptr) m_pGrid->removeAllItems();
}

void PaintToolGui::setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) {
  // An index beyond the current cells is ignored, so setGridSize has to come before the items are
  // set.
  if (sGrid != kGrid || m_pGrid == nullptr || iIndex < 0 || size_t(iIndex) >= m_pGrid->getItemCount()) return;
  m_pGrid->setItemDataAt(size_t(iIndex), item);
  m_pGrid->redrawItemAt(size_t(iIndex));
}

void PaintToolGui::setGridSize(const std::string& sGrid, int32_t iCount) {
  if (sGrid != kGrid || m_pGrid == nullptr) return;
  // A negative count empties the grid. Cells go from the end, so the remaining ones keep their
  // index and data: going from 5 to 3 removes cell 4, then cell 3.
  const size_t uCount = size_t(std::max(iCount, 0));
  while (m_pGrid->getItemCount() > uCount)
    m_pGrid->removeItemAt(m_pGrid->getItemCount() - 1);
  while (m_pGrid->getItemCount() < uCount)
    m_pGrid->addItem(Json::Value());
}

void PaintToolGui::onItemCreate(MyGUI::ItemBox*, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(kItemLayout, pItem);
  // The click belongs to the item, not to its swatch or frame.
  for (size_t u = 0; u < pItem->getChildCount(); ++u)
    pItem->getChildAt(u)->setNeedMouseFocus(false);
}

void PaintToolGui::onItemCoord(MyGUI::ItemBox*, MyGUI::IntCoord& coord, bool) {
  const float fHeight =
      g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 1080.0f;
  // Cells are squares sized by the GUI height: 50 pixels at 1080, 33 at 720.
  const int32_t iSide = int32_t(std::lround(fHeight * 0.046296295f));
  coord = MyGUI::IntCoord(0, 0, iSide, iSide);
}

void PaintToolGui::onItemDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                              const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pValue = pSender->getItemDataAt<Json::Value>(info.index, false);
  // A cell without data becomes a null value, which draws white and unselected.
  const Json::Value item = pValue != nullptr ? *pValue : Json::Value();
  const uint32_t uColor = itemColor(item);
  // Red is the lowest byte, then green, then blue: 0x000080FF gives red 1.0, green 128/255 and
  // blue 0. The top byte is not used; the swatch is drawn opaque.
  if (MyGUI::Widget* pSwatch = pItem->findWidget("Color"))
    pSwatch->setColour(MyGUI::Colour(float(uColor & 0xFFu) / 255.0f, float((uColor >> 8) & 0xFFu) / 255.0f,
                                     float((uColor >> 16) & 0xFFu) / 255.0f, 1.0f));
  if (MyGUI::Widget* p = pItem->findWidget("Background"))
    if (auto* pButton = p->castType<MyGUI::Button>(false)) pButton->setStateSelected(itemSelected(item));
}

void PaintToolGui::onItemActivate(MyGUI::ItemBox*, size_t uIndex) { activateItem(uIndex); }

void PaintToolGui::activateItem(size_t uIndex) {
  if (m_pGrid == nullptr || uIndex == MyGUI::ITEM_NONE || uIndex >= m_pGrid->getItemCount() ||
      m_pGuiInterface == nullptr)
    return;
  const Json::Value* pValue = m_pGrid->getItemDataAt<Json::Value>(uIndex, false);
  // The callback gets the cell's JSON as last stored, or null for a cell that setGridItem has not
  // filled.
  m_pGuiInterface->fireGridButtonCallback(kGrid, "", int32_t(uIndex),
                                          pValue != nullptr ? *pValue : Json::Value());
}
