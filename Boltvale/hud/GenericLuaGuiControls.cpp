// The grids, drop-downs and sliders a script puts into its window: an ItemBox of the layout turned
// into a grid of cells (each cell an instance of a cell layout, drawn from the JSON data the
// script sets: an item with texts, an ingredient with the count needed, or a crafting slot), and
// any widget as the host of a drop-down or a slider. Clicks and mouse focus in cells, the chosen
// option and the slider's position go back to the script.
#include "Boltvale/hud/GenericLuaGui.h"

#include "Boltvale/game/TimeTexts.h"
#include "core/Assert.h"
#include "core/Log.h"
#include "core/Util.h"
#include "core/Uuid.h"
#include "core/io/DirectoryManager.h"
#include "effect/Effect.h"
#include "effect/EffectManager.h"
#include "gui/DropDown.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiInterface.h"
#include "gui/GuiSystemManager.h"
#include "gui/Slider.h"

#include <MyGUI.h>

#include <algorithm>

namespace {

// Script window messages: the Lua category, without a severity prefix.
template <typename... Args> void luaMessage(Args&&... args) {
  UTILS::logText(UTILS::concat(std::forward<Args>(args)...), UTILS::LogColour::Warning, UTILS::LogFlag::Lua);
}

// Without a GUI manager the text comes back unchanged.
std::string localised(const std::string& sText) {
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->localise(sText) : sText;
}

// Reads a whole number from script data that may be missing or of the wrong type. Looking up a key
// in a JSON value that is neither an object nor null is an error in JsonCpp, so the object test
// comes first, here and in the readers below. A missing key or a text such as "80" gives the
// default.
int32_t clampedInt(const Json::Value& object, const char* szKey, int32_t iDefault, int32_t iMin,
                   int32_t iMax) {
  const Json::Value& value = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  const int32_t i = value.isNumeric() ? jsonAsIntClamped(value, iDefault) : iDefault;
  // The default is clamped as well, so the result lies in the range whatever the script sent: an
  // itemWidth of -5 becomes 1, an itemCount of 5000 becomes 1000.
  return std::clamp(i, iMin, iMax);
}

std::string textOf(const Json::Value& object, const char* szKey) {
  const Json::Value& value = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  // Numbers and booleans are not turned into text: they count as absent and give the empty string.
  return value.isString() ? value.asString() : std::string();
}

bool boolOf(const Json::Value& object, const char* szKey, bool bDefault) {
  const Json::Value& value = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  // Only a real JSON boolean counts; 1 or "true" gives the default.
  return value.isBool() ? value.asBool() : bDefault;
}

double numberOf(const Json::Value& object, const char* szKey, double dDefault) {
  const Json::Value& value = object.isObject() ? object[szKey] : Json::Value::nullSingleton();
  return value.isNumeric() ? value.asDouble() : dDefault;
}

// "itemId" as a uuid (the nil text when absent); false when it is not one.
bool itemOf(const Json::Value& data, Uuid& out) {
  const Json::Value& value = data.isObject() ? data["itemId"] : Json::Value::nullSingleton();
  // An itemId of another type counts as absent too and gives the nil uuid, which the drawing
  // methods treat as no item. Only a text that is not a uuid fails.
  return Uuid::tryParse(value.isString() ? value.asString() : "00000000-0000-0000-0000-000000000000", out);
}

// Cells are removed and added at the end, so the ones that remain keep their data: going from 10
// cells to 6 keeps 0 to 5. New cells hold a JSON null, for which the readers above return their
// defaults.
void setCount(MyGUI::ItemBox* pBox, size_t uCount) {
  while (pBox->getItemCount() > uCount)
    pBox->removeItemAt(pBox->getItemCount() - 1);
  while (pBox->getItemCount() < uCount)
    pBox->addItem(Json::Value());
}

const Json::Value* cellData(MyGUI::ItemBox* pBox, size_t uIndex) {
  if (pBox == nullptr || uIndex >= pBox->getItemCount()) return nullptr;
  // With false as the second argument, data of another type gives null instead of an exception,
  // and callers have to check for it. The pointer leads into the box's own storage, so it is good
  // only until the cell's data is replaced or removed.
  return pBox->getItemDataAt<Json::Value>(uIndex, false);
}

// The cell widget takes the enabled state of the cell it draws now: the item box hands a widget on
// to another cell (a grid made smaller and larger again, a scrolled grid), so the state follows the
// cell's "clickable", never the widget's previous cell.
void showClickable(MyGUI::Widget* pItem, const Json::Value* pData) {
  if (pItem != nullptr) pItem->setEnabled(pData == nullptr || boolOf(*pData, "clickable", true));
}

// Visits the root and all its descendants with a stack of its own instead of recursion. The action
// runs before the children are collected, so a child it adds is visited as well.
void forEachWidget(MyGUI::Widget* pRoot, const std::function<void(MyGUI::Widget*)>& action) {
  std::vector<MyGUI::Widget*> vecStack{pRoot};
  while (!vecStack.empty()) {
    MyGUI::Widget* pWidget = vecStack.back();
    vecStack.pop_back();
    action(pWidget);
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vecStack.push_back(pWidget->getChildAt(u));
  }
}

int guiHeight() {
  // The fallback equals the height that cell sizes and drop-down widths are related to, so it
  // gives a scale of 1.
  return g_rigworkGuiSystemManager != nullptr ? g_rigworkGuiSystemManager->getGuiHeight() : 720;
}

} // namespace

// A window its handle lets go of without a shutdown takes its widgets with it: their events name it.
GenericLuaGui::~GenericLuaGui() {
  // Called from a destructor, shutdown() resolves to this class's version, not to one in a derived
  // class. Without a widget manager no widget can be destroyed, so only the effects and controls
  // are released.
  if (MyGUI::WidgetManager::getInstancePtr() != nullptr)
    shutdown();
  else
    releaseControls();
}

void GenericLuaGui::releaseControls() {
  // Stopped at once rather than left to fade, since the widgets they were placed at are about to
  // go.
  for (LuaGridEffect& effect : m_vecGridEffects)
    if (effect.pEffect) effect.pEffect->stopImmediate();
  for (LuaWidgetEffect& effect : m_vecWidgetEffects)
    if (effect.pEffect) effect.pEffect->stopImmediate();
  m_mapDropDowns.clear();
  // A slider keeps its host's widgets: it goes with them (a rebuild replays its creation).
  m_mapSliders.clear();
}

// The map keeps the ownership: the pointer is good until releaseControls() empties the map. Null
// means that no drop-down was created under the name.
DropDown* GenericLuaGui::getDropDown(const std::string& sName) const {
  const auto it = m_mapDropDowns.find(sName);
  return it != m_mapDropDowns.end() ? it->second.get() : nullptr;
}

Slider* GenericLuaGui::getSlider(const std::string& sName) const {
  const auto it = m_mapSliders.find(sName);
  // Creating a slider again on the same host destroys the one returned here, so the pointer should
  // not be kept across such a call.
  return it != m_mapSliders.end() ? it->second.pSlider.get() : nullptr;
}

// ---- grids ---------------------------------------------------------------------------------------

const GenericLuaGui::LuaGrid* GenericLuaGui::gridOfBox(const MyGUI::ItemBox* pBox) const {
  // The result points into m_vecGrids and is valid only until createGridFromJson() next changes
  // that list.
  for (const LuaGrid& grid : m_vecGrids)
    if (grid.pBox == pBox) return &grid;
  return nullptr;
}

// Turns an ItemBox into a grid in two stages: first the whole description is checked, then the
// grid is recorded and the box wired. A refused description returns before the second stage, so an
// earlier grid of that name keeps working as it was.
void GenericLuaGui::createGridFromJson(const std::string& sGrid, const Json::Value& description) {
  auto* pBox =
      m_pMainPanel != nullptr ? GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, sGrid) : nullptr;
  if (pBox == nullptr) {
    luaMessage("createGridFromJson requires an ItemBox");
    return;
  }
  const std::string sLayout = textOf(description, "layout");
  if (sLayout.empty()) {
    luaMessage("createGridFromJson requires key named 'layout'");
    return;
  }
  // The path comes from the script, so it has to pass the directory check before a cell loads it.
  if (!DirectoryManager::validatePath(sLayout, std::string())) {
    luaMessage("'layout' is not located in a valid directory: '", sLayout, "'");
    return;
  }
  const std::string sType = textOf(description, "type");
  if (sType.empty()) {
    luaMessage("createGridFromJson requires key named 'type'");
    return;
  }
  LuaGrid grid;
  grid.pBox = pBox;
  grid.sName = sGrid;
  grid.sLayout = sLayout;
  grid.sType = sType;
  // Offsets and sizes are in units of a GUI 720 high, which coordGridCell() scales. Width and
  // height are at least 1, so a cell cannot end up with a zero or negative size here.
  grid.iTop = clampedInt(description, "itemTop", 0, 0, 10000);
  grid.iLeft = clampedInt(description, "itemLeft", 0, 0, 10000);
  grid.iWidth = clampedInt(description, "itemWidth", 50, 1, 10000);
  grid.iHeight = clampedInt(description, "itemHeight", 50, 1, 10000);
  grid.iCount = clampedInt(description, "itemCount", 0, 0, 1000);
  using Draw = void (GenericLuaGui::*)(MyGUI::ItemBox*, MyGUI::Widget*, const MyGUI::IBDrawItemInfo&);
  Draw draw = nullptr;
  // The type picks the method that draws the cells; a type that matches none leaves draw null and
  // is refused below.
  if (sType == "itemGrid")
    draw = &GenericLuaGui::requestDrawItem;
  else if (sType == "materialGrid")
    draw = &GenericLuaGui::requestDrawIngredient;
  else if (sType == "processGrid")
    draw = &GenericLuaGui::requestDrawProcess;
  if (draw == nullptr) {
    luaMessage("Grid of type '", sType, "' is not implemented.");
    return;
  }
  const auto it =
      std::find_if(m_vecGrids.begin(), m_vecGrids.end(), [&](const LuaGrid& g) { return g.sName == sGrid; });
  // A grid created again replaces its old entry: the last entry moves into its place and the end
  // is dropped. This changes the order of the list, which does not matter because grids are looked
  // up by name or by box.
  if (it != m_vecGrids.end()) {
    *it = std::move(m_vecGrids.back());
    m_vecGrids.pop_back();
  }
  // The entry must be in the list before the box gets its cells: filling and resizing the box
  // makes it call createGridCell() and coordGridCell(), and both search the list for the box.
  m_vecGrids.push_back(grid);
  pBox->requestCreateWidgetItem = MyGUI::newDelegate(this, &GenericLuaGui::createGridCell);
  pBox->requestCoordItem = MyGUI::newDelegate(this, &GenericLuaGui::coordGridCell);
  // These requests take a single handler and are assigned, not added, so creating the grid again
  // with another type swaps the drawing method.
  pBox->requestDrawItem = MyGUI::newDelegate(this, draw);
  // The count is adjusted, not rebuilt: cells of an earlier grid on this box keep the data the
  // script had set.
  setCount(pBox, size_t(grid.iCount));
  // The box asks for the cell size again.
  pBox->setSize(pBox->getSize());
  pBox->redrawAllItems();
}

void GenericLuaGui::coordGridCell(MyGUI::ItemBox* pSender, MyGUI::IntCoord& coord, bool) {
  const LuaGrid* pGrid = gridOfBox(pSender);
  if (pGrid == nullptr) {
    RW_ASSERT_TEXT("grid not found. Make sure createGridFromJson isn't broken!");
    return;
  }
  // The factor is 1/720. At a GUI height of 1080 the scale is 1.5, so a cell 50 wide becomes 75
  // pixels; fractions are cut off by the cast.
  const float s = float(guiHeight()) * 0.0013888889f;
  coord.set(int(float(pGrid->iLeft) * s), int(float(pGrid->iTop) * s), int(float(pGrid->iWidth) * s),
            int(float(pGrid->iHeight) * s));
}

// Runs when the box makes a cell widget, not once for each item: the box reuses widgets for other
// cells. That is why only the layout and events are set here, while everything that depends on the
// data waits for the draw methods.
void GenericLuaGui::createGridCell(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem) {
  const LuaGrid* pGrid = gridOfBox(pSender);
  if (pGrid == nullptr) {
    RW_ASSERT_TEXT("grid not found. Make sure createGridFromJson isn't broken!");
    return;
  }
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(pGrid->sLayout, pItem);
  forEachWidget(pItem, [&](MyGUI::Widget* pWidget) {
    // The script is told which widget was used by its name, so unnamed ones are not wired; the
    // cell's root is left out too.
    if (pWidget == pItem || pWidget->getName().empty()) return;
    if (pWidget->castType<MyGUI::Button>(false) != nullptr)
      pWidget->eventMouseButtonClick += MyGUI::newDelegate(this, &GenericLuaGui::onGridButton);
    pWidget->eventMouseLostFocus += MyGUI::newDelegate(this, &GenericLuaGui::onGridFocusLost);
    pWidget->eventMouseSetFocus += MyGUI::newDelegate(this, &GenericLuaGui::onGridFocus);
  });
}

void GenericLuaGui::requestDrawItem(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                    const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pData = cellData(pSender, info.index);
  // Done before the checks below, so a cell that cannot be drawn does not keep the enabled state
  // of the cell its widget showed before.
  showClickable(pItem, pData);
  if (pData == nullptr) {
    luaMessage("requestDrawItem failed. No item data found!");
    return;
  }
  Uuid item;
  // Cells the script has not filled yet pass here, with the nil uuid.
  if (!itemOf(*pData, item)) {
    luaMessage("requestDrawItem failed. itemId does not match a uuid");
    return;
  }
  MyGUI::Widget* pIconWidget = pItem->findWidget("Icon");
  auto* pIcon = pIconWidget != nullptr ? pIconWidget->castType<MyGUI::ImageBox>(false) : nullptr;
  if (pIcon == nullptr) {
    luaMessage("requestDrawItem failed, expected to find widget with name 'Icon'.");
    return;
  }
  GuiHelpersCommon::setItemIcon(pIcon, item);
  // Text members are matched to text widgets by name: {"Title": "Rope"} puts "Rope", localised, on
  // the widget "Title". Members that are not text, or have no such widget, are passed over.
  if (pData->isObject())
    for (const std::string& sMember : pData->getMemberNames()) {
      const Json::Value& value = (*pData)[sMember];
      if (!value.isString()) continue;
      MyGUI::Widget* pWidget = pItem->findWidget(sMember);
      if (auto* pText = pWidget != nullptr ? pWidget->castType<MyGUI::TextBox>(false) : nullptr)
        pText->setCaption(MyGUI::UString(localised(value.asString())));
    }
  // Every button in the cell shows the selection, set or cleared on each draw. With "selectable"
  // false the buttons are left as they are.
  if (boolOf(*pData, "selectable", true))
    forEachWidget(pItem, [&](MyGUI::Widget* pWidget) {
      if (auto* pButton = pWidget->castType<MyGUI::Button>(false)) pButton->setStateSelected(info.select);
    });
}

void GenericLuaGui::requestDrawIngredient(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                          const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pData = cellData(pSender, info.index);
  showClickable(pItem, pData);
  if (pData == nullptr) {
    luaMessage("requestDrawIngredient failed. No recipe data found!");
    return;
  }
  Uuid item;
  if (!itemOf(*pData, item)) {
    luaMessage("requestDrawIngredient failed. itemId does not match a uuid");
    return;
  }
  MyGUI::Widget* pIconWidget = pItem->findWidget("Icon");
  auto* pIcon = pIconWidget != nullptr ? pIconWidget->castType<MyGUI::ImageBox>(false) : nullptr;
  if (pIcon == nullptr) {
    luaMessage("requestDrawIngredient failed, expected to find widget with name 'Icon'.");
    return;
  }
  GuiHelpersCommon::setItemIcon(pIcon, item);
  auto* pQuantity = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pItem, "Quantity");
  // The quantity text is optional in the layout; without it the cell shows just the icon.
  if (pQuantity == nullptr) return;
  // What the player has: the sum over the window's watched containers.
  const uint64_t uHave = heldQuantity(item);
  // -1 stands for no amount given and leaves the caption empty, as does a negative amount from the
  // script. With "quantity" 5 and 3 held, the text is formatted from 3 and 5.
  const int32_t iNeed =
      pData->isObject() && (*pData)["quantity"].isNumeric() ? jsonAsIntClamped((*pData)["quantity"]) : -1;
  pQuantity->setCaption(iNeed < 0 ? MyGUI::UString()
                                  : MyGUI::UString(formatItemCountText(uHave, uint64_t(iNeed))));
}

void GenericLuaGui::requestDrawProcess(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem,
                                       const MyGUI::IBDrawItemInfo& info) {
  const Json::Value* pData = cellData(pSender, info.index);
  showClickable(pItem, pData);
  if (pData == nullptr) {
    luaMessage("requestDrawProcess failed. no process data found!");
    return;
  }
  // A slot is drawn locked unless the script says otherwise, so a cell without data shows its
  // lock.
  const bool bLocked = boolOf(*pData, "locked", true);
  const bool bRepeat = boolOf(*pData, "Repeat", false);
  Uuid item;
  if (!itemOf(*pData, item)) {
    luaMessage("requestDrawProcess failed. itemId does not match a uuid");
    return;
  }
  const bool bHasItem = !item.isNil();
  auto* pIcon = GuiHelpersCommon::findWidget<MyGUI::ImageBox>(pItem, "Icon");
  MyGUI::Widget* pCollect = GuiHelpersCommon::findWidget(pItem, "Collect");
  if (pIcon == nullptr || pCollect == nullptr) return;
  // Both widgets are optional, and both are set on every draw because the cell widget may have
  // shown a slot in the other state.
  for (const char* szName : {"Lock", "UnlockPanel"})
    if (MyGUI::Widget* pWidget = pItem->findWidget(szName)) pWidget->setVisible(bLocked);
  if (auto* pRepeat = GuiHelpersCommon::findWidget<MyGUI::Button>(pItem, "Repeat"))
    pRepeat->setVisible(bRepeat);
  pIcon->setVisible(!bLocked && bHasItem);
  // The level is only written while it can be seen. An unlockLevel of 12 gives "#{LEVEL} 12",
  // whose tag localised() gets to replace.
  if (bLocked)
    if (auto* pLevel = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pItem, "UnlockLevel"))
      pLevel->setCaption(MyGUI::UString(localised(
          "#{LEVEL} " + std::to_string(clampedInt(*pData, "unlockLevel", 0, INT32_MIN, INT32_MAX)))));
  MyGUI::Widget* pPanel = GuiHelpersCommon::findWidget(pItem, "ProcessPanel");
  if (pPanel == nullptr) {
    luaMessage("requestDrawProcess could not find widget named ProcessPanel");
    return;
  }
  // An empty slot has neither progress nor anything to collect. Both have to be hidden explicitly,
  // as the widget may come from a slot that had an item.
  if (!bHasItem) {
    pPanel->setVisible(false);
    pCollect->setVisible(false);
    return;
  }
  // Converting a negative double to an unsigned type is undefined in C++, so values up to 0 become
  // 0 first.
  auto whole = [](double d) { return d <= 0.0 ? uint64_t(0) : uint64_t(d); };
  const uint64_t uRemaining = whole(numberOf(*pData, "remainingTicks", 0.0));
  const uint64_t uTotal = whole(numberOf(*pData, "craftTime", 12000.0));
  if (MyGUI::Widget* pTimeWidget = pPanel->findWidget("Time"))
    if (auto* pTime = pTimeWidget->castType<MyGUI::TextBox>(false))
      pTime->setCaption(MyGUI::UString(formatTicksAsTime(uRemaining)));
  if (MyGUI::Widget* pBarWidget = pPanel->findWidget("Progress"))
    if (auto* pBar = pBarWidget->castType<MyGUI::ProgressBar>(false)) {
      // The bar shows the part already done: 3000 ticks remaining of 12000 puts it at 9000. If
      // more remains than the total, the bar stands at 0 instead of wrapping round to a huge
      // number.
      pBar->setProgressRange(size_t(uTotal));
      pBar->setProgressPosition(size_t(uTotal >= uRemaining ? uTotal - uRemaining : 0));
    }
  GuiHelpersCommon::setItemIcon(pIcon, item);
  // Exactly one of the two shows: the progress while ticks remain, the Collect widget once none
  // do. A missing remainingTicks reads as 0 and so counts as finished.
  pPanel->setVisible(uRemaining != 0);
  pCollect->setVisible(uRemaining == 0);
}

// Climbs from any widget inside a cell to the one whose parent is named "Client", the direct child
// of the box's client area. A cell layout must therefore not name a widget with children "Client",
// or the climb would stop inside the cell. The outputs are meaningful only when it returns true.
bool GenericLuaGui::cellOf(MyGUI::Widget* pWidget, MyGUI::ItemBox*& pBox, size_t& uIndex) const {
  MyGUI::Widget* pCell = pWidget;
  while (pCell != nullptr && (pCell->getParent() == nullptr || pCell->getParent()->getName() != "Client"))
    pCell = pCell->getParent();
  if (pCell == nullptr) return false;
  MyGUI::Widget* pClient = pCell->getParent();
  pBox = pClient->getParent() != nullptr ? pClient->getParent()->castType<MyGUI::ItemBox>(false) : nullptr;
  if (pBox == nullptr) {
    RW_ASSERT_TEXT("Parent should always exist");
    return false;
  }
  uIndex = pBox->getIndexByWidget(pCell);
  // A child the box does not count among its items has no index, and its events are dropped.
  return uIndex != MyGUI::ITEM_NONE;
}

void GenericLuaGui::onGridButton(MyGUI::Widget* pSender) {
  MyGUI::ItemBox* pBox = nullptr;
  size_t uIndex = 0;
  if (!cellOf(pSender, pBox, uIndex)) return;
  const Json::Value* pData = cellData(pBox, uIndex);
  // A copy, not a reference: the script's callback may set this cell anew through setGridItem(),
  // and it should still hold the data that was clicked.
  const Json::Value data = pData != nullptr ? *pData : Json::Value();
  // Selected before the script is told, so the callback finds the new selection in place.
  if (boolOf(data, "selectable", true)) pBox->setIndexSelected(uIndex);
  if (m_pGuiInterface != nullptr)
    m_pGuiInterface->fireGridButtonCallback(pBox->getName(), pSender->getName(), int32_t(uIndex), data);
}

void GenericLuaGui::onGridFocus(MyGUI::Widget* pSender, MyGUI::Widget*) {
  MyGUI::ItemBox* pBox = nullptr;
  size_t uIndex = 0;
  // Focus moves between the widgets within a cell as well, so the script gets a lost and a set
  // event for each named one, with the widget's name to tell them apart.
  if (!cellOf(pSender, pBox, uIndex) || m_pGuiInterface == nullptr) return;
  const Json::Value* pData = cellData(pBox, uIndex);
  m_pGuiInterface->fireGridMouseFocusCallback(pBox->getName(), pSender->getName(), int32_t(uIndex),
                                              pData != nullptr ? *pData : Json::Value(), true);
}

void GenericLuaGui::onGridFocusLost(MyGUI::Widget* pSender, MyGUI::Widget*) {
  MyGUI::ItemBox* pBox = nullptr;
  size_t uIndex = 0;
  if (!cellOf(pSender, pBox, uIndex) || m_pGuiInterface == nullptr) return;
  const Json::Value* pData = cellData(pBox, uIndex);
  // The same report as in onGridFocus, with false at the end for the loss of focus.
  m_pGuiInterface->fireGridMouseFocusCallback(pBox->getName(), pSender->getName(), int32_t(uIndex),
                                              pData != nullptr ? *pData : Json::Value(), false);
}

void GenericLuaGui::setGridItem(const std::string& sGrid, int32_t iIndex, const Json::Value& item) {
  const auto it =
      std::find_if(m_vecGrids.begin(), m_vecGrids.end(), [&](const LuaGrid& g) { return g.sName == sGrid; });
  if (it == m_vecGrids.end()) {
    luaMessage("setGridItem could not find grid '", sGrid, "'. Make sure it exists with createGridFromJson.");
    return;
  }
  MyGUI::ItemBox* pBox = it->pBox;
  // The negative test comes first because the cast would turn -1 into a huge index. In a grid of
  // 10 cells the valid indices are 0 to 9; the script changes the size by creating the grid again.
  if (iIndex < 0 || size_t(iIndex) >= pBox->getItemCount()) {
    luaMessage("Tried to set grid item at index ", iIndex, ". Size is ", pBox->getItemCount());
    return;
  }
  pBox->setItemDataAt(size_t(iIndex), item);
  // The redraw gives the widget showing the cell (if it is in view) the cell's "clickable".
  pBox->redrawItemAt(size_t(iIndex));
}

void GenericLuaGui::playGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect,
                                   bool bRestart) {
  // Grid, index and effect name together identify a record, so the same effect can play at several
  // cells, and several effects at one.
  for (LuaGridEffect& effect : m_vecGridEffects)
    if (effect.iIndex == iIndex && effect.sGrid == sGrid && effect.sEffect == sEffect) {
      if (effect.pEffect && !effect.pEffect->isDestroyed() && (bRestart || !effect.pEffect->isPlaying()))
        effect.pEffect->start(0.0f);
      return;
    }
  const auto it =
      std::find_if(m_vecGrids.begin(), m_vecGrids.end(), [&](const LuaGrid& g) { return g.sName == sGrid; });
  if (it == m_vecGrids.end()) {
    luaMessage("playGridEffect could not find grid '", sGrid, "'. No effect created.");
    return;
  }
  if (g_rigworkEffectManager == nullptr || !g_rigworkEffectManager->hasEffect(sEffect)) {
    luaMessage("playEffect cant find effect '", sEffect, "'. No effect created.");
    return;
  }
  if (iIndex < 0 || size_t(iIndex) >= it->pBox->getChildCount()) {
    luaMessage("playGridEffect index out of range No effect created.");
    return;
  }
  std::shared_ptr<Effect> pEffect = g_rigworkEffectManager->createEffect(
      sEffect, EffectManager::kNoWorld, kGuiEffectLayer, EffectHost::None, -1);
  if (!pEffect) {
    RW_ASSERT_TEXT("EffectPtr was nullptr");
    return;
  }
  // Placed from the cell's screen rectangle at this moment; later plays of the record start it
  // where it is.
  const MyGUI::IntCoord rect = it->pBox->getChildAt(size_t(iIndex))->getAbsoluteCoord();
  pEffect->setPosition(
      GuiHelpersCommon::getWidgetEffectPosition(rect.left, rect.top, rect.width, rect.height));
  pEffect->start(0.0f);
  m_vecGridEffects.push_back({sEffect, sGrid, pEffect, iIndex});
}

void GenericLuaGui::stopGridEffect(const std::string& sGrid, int32_t iIndex, const std::string& sEffect) {
  for (LuaGridEffect& effect : m_vecGridEffects)
    if (effect.iIndex == iIndex && effect.sGrid == sGrid && effect.sEffect == sEffect) {
      // The record is kept, so playGridEffect() can start the same effect again.
      if (effect.pEffect) effect.pEffect->stop();
      return;
    }
  luaMessage("stopGridEffect could not find effect in '", sGrid, "' at index", iIndex, " with name '",
             sEffect, "'.");
}

// ---- drop-downs and sliders ----------------------------------------------------------------------

void GenericLuaGui::createDropDown(const std::string& sName, const std::vector<std::string>& vecOptions,
                                   const std::function<void(const std::string&)>& onSelect) {
  MyGUI::Widget* pHost = m_pMainPanel != nullptr ? m_pMainPanel->findWidget(sName) : nullptr;
  if (pHost == nullptr) {
    luaMessage("createDropdown could not find widget '", sName, "'. No dropdown created.");
    return;
  }
  // Refused instead of replaced, unlike a grid or slider of the same name: the first drop-down and
  // its callback stay.
  if (m_mapDropDowns.count(sName) != 0) {
    luaMessage("createDropdown dropdown already created on widget'", sName, "'. No dropdown created.");
    return;
  }
  // Converts the host's pixels to units of a GUI 720 high: at a height of 1440, a host 300 wide
  // gives 150.
  const int32_t iWidth = int32_t(720.0f / float(guiHeight()) * float(pHost->getWidth()));
  pHost->setNeedMouseFocus(true);
  // The drop-down reports its change; the chosen row's data is the option handed on.
  auto pSelf = std::make_shared<DropDown*>(nullptr);
  // The callback needs the drop-down, which does not exist until this call returns, so it reads
  // the pointer from a shared holder filled just afterwards. The holder keeps a raw pointer on
  // purpose: a shared one would make the drop-down own itself and never be freed.
  auto pDropDown = std::make_shared<DropDown>(pHost, iWidth, 66, 6, [pSelf, onSelect](const std::string&) {
    const MyGUI::Any* pData = *pSelf != nullptr ? (*pSelf)->getSelectedData() : nullptr;
    const std::string* pText = pData != nullptr ? pData->castType<std::string>(false) : nullptr;
    if (pText == nullptr) {
      luaMessage("GenericLuaGui DropDown onValueChanged error");
      return;
    }
    if (onSelect) onSelect(*pText);
  });
  *pSelf = pDropDown.get();
  // Each row carries the option as the script wrote it, and the callback hands back that text.
  for (const std::string& sOption : vecOptions)
    if (MyGUI::Widget* pRow = pDropDown->addItem(sOption, MyGUI::Any(sOption)))
      if (auto* pAdditional = GuiHelpersCommon::findWidget<MyGUI::TextBox>(pRow, "Additional"))
        pAdditional->setCaption("");
  if (pDropDown->isExpanded()) pDropDown->collapse();
  // The open list shows over the window, on the window's own layer.
  if (MyGUI::Widget* pPanel = pDropDown->getPanel())
    MyGUI::LayerManager::getInstance().attachToLayerNode(
        layerFor(m_settings.bIsHud, m_settings.bIsOverlapped), pPanel);
  m_mapDropDowns[sName] = pDropDown;
}

void GenericLuaGui::setSelectedDropDownItem(const std::string& sName, const std::string& sOption) {
  DropDown* pDropDown = getDropDown(sName);
  if (pDropDown == nullptr) {
    luaMessage("setDropDownItem could not find widget '", sName, "'.");
    return;
  }
  // The lookup uses the localised text, while the script goes on naming the option as it did on
  // creation.
  pDropDown->setSelectedItem(localised(sOption));
}

void GenericLuaGui::createSlider(bool bVertical, const std::string& sHost, int32_t iRange, int32_t iPosition,
                                 const std::function<void(int32_t)>& onChange, bool bStepLabels,
                                 bool bInverted) {
  MyGUI::Widget* pHost = m_pMainPanel != nullptr ? m_pMainPanel->findWidget(sHost) : nullptr;
  if (pHost == nullptr) {
    luaMessage(bVertical ? "CreateVerticalSlider" : "CreateHorizontalSlider", " could not find widget '",
               sHost, "'. No slider created.");
    return;
  }
  const char* szLayout = bVertical
                             ? "$GAME_DATA/Gui/Layouts/Interactable/Interactable_Engine_VerticalSlider.layout"
                         : bInverted ? "$GAME_DATA/Gui/Layouts/Common/HorizontalSlider_Inverted.layout"
                                     : "$GAME_DATA/Gui/Layouts/Common/HorizontalSlider.layout";
  // Comes after the host check, so an unknown name leaves no empty entry. For a host that already
  // has a slider this is the old entry, whose slider is destroyed before the layout is loaded into
  // the host again.
  LuaSliderEntry& entry = m_mapSliders[sHost];
  entry.pSlider.reset();
  // A host that let the mouse through (a text) would keep it from the slider's track and handle.
  pHost->setNeedMouseFocus(true);
  if (g_rigworkGuiSystemManager != nullptr) g_rigworkGuiSystemManager->loadLayout(szLayout, pHost);
  entry.pHost = pHost;
  entry.bInverted = bInverted;
  const Color grey(float(0x88) / 255.0f, float(0x88) / 255.0f, float(0x88) / 255.0f, 1.0f);
  if (bVertical)
    entry.pSlider = std::make_unique<VerticalSlider>(pHost, bInverted, grey);
  else
    entry.pSlider = std::make_unique<HorizontalSlider>(pHost, bInverted, grey);
  // Negative ranges and positions become 0, as the cast to unsigned would make them huge.
  const uint64_t uRange = uint64_t(std::max(iRange, 0));
  entry.pSlider->setRange(uRange, bStepLabels);
  entry.pSlider->setRangeLimit(uRange);
  entry.pSlider->setPosition(uint64_t(std::max(iPosition, 0)));
  Slider* pSlider = entry.pSlider.get();
  // Attached after the range and position are set, so the script is not called for the values it
  // has just passed. The raw pointer is fine in here, because the slider owns this callback and
  // outlives it.
  pSlider->onPositionChanged = [pSlider, bInverted, onChange](uint64_t) {
    const int64_t iRangeNow = int64_t(pSlider->getRange());
    const int64_t iAt = int64_t(pSlider->getTrackPosition());
    // An inverted slider counts from the other end: with a range of 10, track position 3 is
    // reported as 10 - 3 - 1 = 6, and position 0 as 9.
    if (onChange) onChange(int32_t(bInverted ? iRangeNow - iAt - 1 : iAt));
  };
}

void GenericLuaGui::createVerticalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                                         const std::function<void(int32_t)>& onChange, bool bStepLabels,
                                         bool bInverted) {
  createSlider(true, sHost, iRange, iPosition, onChange, bStepLabels, bInverted);
}

void GenericLuaGui::createHorizontalSlider(const std::string& sHost, int32_t iRange, int32_t iPosition,
                                           const std::function<void(int32_t)>& onChange, bool bStepLabels,
                                           bool bInverted) {
  createSlider(false, sHost, iRange, iPosition, onChange, bStepLabels, bInverted);
}

void GenericLuaGui::setSliderPosition(const std::string& sName, int32_t iPosition) {
  Slider* pSlider = getSlider(sName);
  if (pSlider == nullptr) {
    // Logged once, so a script that sets the position every frame under a wrong name does not fill
    // the log.
    UTILS::logTextOnce(UTILS::sourcePrefix(__FILE__, __LINE__) + "setSliderPosition: '" + sName +
                           "' widget name not found",
                       UTILS::LogColour::Warning, UTILS::LogFlag::Warning);
    return;
  }
  pSlider->setPosition(uint64_t(std::max(iPosition, 0)));
}
