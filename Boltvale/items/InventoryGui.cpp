/*
 * Drives the player's inventory window and the hotbar strip of the HUD. The main grid is rebuilt
 * when the key of its source changes, and RequestRules::limitedInventory() decides whether that
 * source is the player's own container or the unlimited catalogue. Tabs and the search box both
 * lead to startSearch, whose filter task hands its result to onFilterResult, and the next update
 * of the open window puts it into the search grid. A press on a cell is remembered, becomes a drag
 * once the pointer has moved far enough, and on release is planned by InventoryMoves and carried
 * out by runMoves. The widget pointers are valid between initialize and shutdown, and the layout
 * may lack a widget, so nearly all of them are tested before use.
 */
#include "Boltvale/items/InventoryGui.h"
#include "Boltvale/items/InteractableGuiBase.h"

#include "Boltvale/items/ItemFilter.h"
#include "Boltvale/options/KeyBindings.h"
#include "Boltvale/player/GameGuiServices.h"
#include "Boltvale/player/MyPlayer.h"
#include "Boltvale/player/SledgehammerTool.h"
#include "MyGuiCommon/EffectWidget.h"
#include "core/Log.h"
#include "effect/AudioManager.h"
#include "gameplay/ContainerManager2.h"
#include "gameplay/InventoryItemDescriptions.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "request/RequestRules.h"
#include "shape/ShapeDefinition.h"
#include "shape/ShapeManager.h"
#include "world/WorldManager.h"

#include <MyGUI.h>

#include <algorithm>
#include <cstdlib>

namespace {

const MyGUI::Colour kSlotColour(0.05f, 0.06f, 0.1f);
const MyGUI::Colour kSelectedColour(1.0f, 0.76f, 0.2f);
const MyGUI::Colour kInk(0.94f, 0.95f, 0.96f);
const MyGUI::Colour kSelectedInk(0.06f, 0.07f, 0.1f);
const MyGUI::Colour kCellColour(0.09f, 0.1f, 0.14f);
constexpr float kSlotAlpha = 0.7f;
constexpr float kSelectedAlpha = 0.9f;
// The pointer moves this far (pixels) with the button down before a press becomes a drag.
constexpr int kDragThreshold = 4;

// Each name is at once the tab button's widget name in the layout and the category passed to
// selectCategory. Two are special: "All" is stored as an empty category, and "Mod" opens a page of
// its own instead of starting a filter.
const char* const kTabNames[] = {"All", "tool", "block", "interactive", "part", "consumable", "Mod"};

void playSound(const char* szEvent) {
  if (g_rigworkAudioManager != nullptr) g_rigworkAudioManager->playEvent(szEvent, 0xffff);
}

ItemData entryOf(const ContainerSlot& slot, uint32_t uIndex) {
  return ShapeGridGui::entryOfSlot(slot, uIndex);
}

// The tab row keeps its span and its gaps, shared out by the captions as the font draws them at
// this GUI size: each tab gets its caption's width and its skin's margins, and an equal part of
// what is left. Equal tabs would cut a long caption ("Consumables") at both ends while the short
// ones have room to spare. A row too narrow for all its captions keeps the layout's widths.
void shareRowByCaptions(std::vector<MyGUI::Button*> vecTabs) {
  // The tabs arrive in the order of kTabNames, while the sums below need them from left to right.
  // The vector is a copy, so the order of the caller's m_vecTabs stays as it was.
  std::sort(vecTabs.begin(), vecTabs.end(),
            [](const MyGUI::Button* a, const MyGUI::Button* b) { return a->getLeft() < b->getLeft(); });
  if (vecTabs.size() < 2) return;
  const int32_t iCount = int32_t(vecTabs.size());
  // The gap between the first two tabs stands for every gap of the row; tabs that overlap count as
  // having none.
  const int32_t iGap = std::max(0, vecTabs[1]->getLeft() - vecTabs[0]->getRight());
  const int32_t iSpan = vecTabs.back()->getRight() - vecTabs.front()->getLeft();
  std::vector<int32_t> vecNeeded;
  int32_t iNeeded = iGap * (iCount - 1);
  for (const MyGUI::Button* pTab : vecTabs) {
    // What the button's width has beyond its text region is the skin's margin. It has to be added
    // to the caption's width, or the text would fill the button and lose its ends.
    const int32_t iMargins = pTab->getWidth() - pTab->getTextRegion().width;
    vecNeeded.push_back(pTab->getTextSize().width + std::max(iMargins, 0));
    iNeeded += vecNeeded.back();
  }
  // With three tabs needing 50, 120 and 70 px, gaps of 10 and a span of 322, the need is 260 and
  // the spare 62. Each tab gets 62 / 3 = 20 and the first two one more, which gives 71, 141 and
  // 90; with the two gaps that is 322 again, so the row ends where it did before.
  const int32_t iSpare = iSpan - iNeeded;
  if (iSpare < 0) {
    RW_LOG_WARNING("The inventory's tab captions need ", iNeeded, " px of a row of ", iSpan, " px");
    return;
  }
  int32_t iLeft = vecTabs.front()->getLeft();
  for (int32_t i = 0; i < iCount; ++i) {
    // The pixels the division leaves go one each to the first tabs.
    const int32_t iWidth = vecNeeded[size_t(i)] + iSpare / iCount + (i < iSpare % iCount ? 1 : 0);
    MyGUI::Button* pTab = vecTabs[size_t(i)];
    pTab->setCoord(iLeft, pTab->getTop(), iWidth, pTab->getHeight());
    iLeft += iWidth + iGap;
  }
}

} // namespace

// Gives a text that may hold "#{...}" tags, so callers set it with setCaptionWithReplacing. The
// three built-in tools are answered before the general title lookup, and a nil item gives an empty
// string, which updateHud relies on to tell an empty slot.
std::string InventoryGui::itemName(const Uuid& item) {
  if (item.isNil()) return std::string();
  if (item == SledgehammerTool::kItem) return "#{HUD_TOOL_SLEDGEHAMMER}";
  if (item == MyPlayer::kPaintToolItem) return "#{HUD_TOOL_PAINT}";
  if (item == MyPlayer::kConnectToolItem) return "#{HUD_TOOL_CONNECT}";
  // Anything else by its title: a described item's, a tool's by its definition, a shape's name.
  return itemTitle(item);
}

// The grids get their cell layouts and callbacks here but no widgets yet; buildWindow attaches
// those. The callbacks capture this, which holds because the grids are members and go with the
// window.
InventoryGui::InventoryGui()
    : m_mainGrid(kCellSize, "$GAME_DATA/Gui/Layouts/Interactable/ItemSlot.layout"),
      m_searchGrid(kCellSize, "$GAME_DATA/Gui/Layouts/Interactable/ItemSlot.layout"),
      m_hotbarGrid(kCellSize, "$GAME_DATA/Gui/Layouts/Inventory/Hotbar_ItemSlot.layout") {
  for (ShapeGridGui* pGrid : {&m_mainGrid, &m_searchGrid, &m_hotbarGrid})
    pGrid->m_fnCreateItem = [this](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell) {
      onCellCreated(pBox, pCell);
    };
  for (ShapeGridGui* pGrid : {&m_mainGrid, &m_searchGrid, &m_hotbarGrid})
    pGrid->m_fnToolTip = [this](const ItemData* pItem, const MyGUI::ToolTipInfo& info) {
      onToolTip(pItem, info);
    };
  m_hotbarGrid.m_fnDrawItem = [this](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell,
                                     const MyGUI::IBDrawItemInfo& info) {
    onDrawHotbarCell(pBox, pCell, info);
  };
}

// The filter tasks are waited for before the window's members go (the vector's destructor).
InventoryGui::~InventoryGui() { giveBackPictureSources(); }

// A named type rather than a lambda, so that giveBackPictureSources can recognise this window's
// lookup inside a std::function and compare its owner.
std::string InventoryGui::PictureLookup::operator()(const Uuid& item) const {
  return pOwner->m_icons.textureFor(item);
}

// Puts this window's lookup into the two shared picture sources and keeps the former ones for
// giveBackPictureSources. The flag makes a second call do nothing; without it the window's own
// lookup would be saved as the former source and put back later, still pointing at this window.
void InventoryGui::takePictureSources() {
  if (m_bOwnsPictureSources) return;
  m_previousIconSource = std::move(ShapeGridGui::iconSource());
  m_previousPictureSource = std::move(EffectWidget::pictureSource());
  ShapeGridGui::iconSource() = PictureLookup{this};
  // The station windows' effect widgets show the same pictures.
  EffectWidget::pictureSource() = PictureLookup{this};
  m_bOwnsPictureSources = true;
}

// Runs from both shutdown and the destructor, and the flag makes the second run do nothing.
// Leaving a lookup installed would keep a pointer to a window that is gone.
void InventoryGui::giveBackPictureSources() {
  if (!m_bOwnsPictureSources) return;
  m_bOwnsPictureSources = false;
  // A source is put back only while the installed one is still this window's. If another owner has
  // replaced it in the meantime, target() gives null or the owner differs, and the newer source
  // stays.
  const auto isMine = [this](const std::function<std::string(const Uuid&)>& source) {
    const PictureLookup* pLookup = source.target<PictureLookup>();
    return pLookup != nullptr && pLookup->pOwner == this;
  };
  if (isMine(ShapeGridGui::iconSource())) ShapeGridGui::iconSource() = std::move(m_previousIconSource);
  if (isMine(EffectWidget::pictureSource()))
    EffectWidget::pictureSource() = std::move(m_previousPictureSource);
  // A moved-from std::function is left in an unspecified state, and a source that was not put back
  // is still held, so both are emptied explicitly.
  m_previousIconSource = nullptr;
  m_previousPictureSource = nullptr;
}

// Does nothing when the window already exists or the GUI is not ready, so it can be called again
// until it succeeds. The window is built before the HUD hotbar, because buildHudHotbar centres the
// window panel again once the hotbar's top is known.
void InventoryGui::initialize() {
  if (m_pMainPanel != nullptr || g_rigworkGuiSystemManager == nullptr ||
      !g_rigworkGuiSystemManager->isCreated() || MyGUI::Gui::getInstancePtr() == nullptr)
    return;
  takePictureSources();
  buildWindow();
  buildHudHotbar();
  // Shown afresh by the next update.
  m_iSelectedSlot = -1;
  m_arrItems.fill(Uuid());
  m_arrNames.fill(std::string());
  m_arrIcons.fill(std::string());
  // Starting from the current mode keeps the first update from seeing a change of mode and
  // resetting the category and the search text.
  m_bLastLimited = RequestRules::limitedInventory();
}

// Expects the GUI manager and MyGUI to exist, which initialize has checked. The root is created
// over the GUI area for loading the layout and then widened to the whole view, so positions inside
// it count from the view's corner afterwards.
void InventoryGui::buildWindow() {
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pMainPanel = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty",
      MyGUI::IntCoord(gui.getGuiOffsetX(), gui.getGuiOffsetY(), gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Default, "Overlapped", "Inventory");
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Inventory/Inventory.layout", m_pMainPanel);
  m_pMainPanel->setCoord(0, 0, view.width, view.height);
  m_pMainPanel->setNeedKeyFocus(false);
  m_pWindowPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "InventoryPanel");
  if (m_pWindowPanel != nullptr) {
    // The panel keeps its place across the GUI area, centred in the height above the hotbar.
    const int32_t iFree = m_freeArea.height > 0 ? m_freeArea.height : view.height;
    // The panel's left was given relative to the GUI area, so the area's offset is added now that
    // the root starts at 0: an offset of 240 and a left of 100 give 340. On the first build
    // m_freeArea is still empty and the view's height stands in for it.
    m_pWindowPanel->setPosition(m_pWindowPanel->getLeft() + gui.getGuiOffsetX(),
                                std::max(0, (iFree - m_pWindowPanel->getHeight()) / 2));
  }
  for (const char* szTab : kTabNames) {
    auto* pTab = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, szTab);
    if (pTab == nullptr) continue;
    pTab->eventMouseButtonClick += MyGUI::newDelegate(this, &InventoryGui::onTabClicked);
    pTab->setStateSelected(std::string(szTab) == "All");
    m_vecTabs.push_back(pTab);
  }
  shareRowByCaptions(m_vecTabs);
  for (int32_t i = 0; i < int32_t(Inventory::kHotbarRowCount); ++i) {
    auto* pRow = GuiHelpersCommon::findWidget<MyGUI::Button>(m_pMainPanel, "Hotbar_" + std::to_string(i + 1));
    if (pRow == nullptr) continue;
    // The layout counts the row buttons from 1 and the inventory counts rows from 0: "Hotbar_1"
    // carries "0", which onRowClicked reads back as the row to select.
    pRow->setUserString("Row", std::to_string(i));
    pRow->eventMouseButtonClick += MyGUI::newDelegate(this, &InventoryGui::onRowClicked);
    m_vecRowButtons.push_back(pRow);
  }
  if (MyGUI::Widget* pPrev = GuiHelpersCommon::findWidget(m_pMainPanel, "PrevHotbar"))
    pPrev->eventMouseButtonClick += MyGUI::newDelegate(this, &InventoryGui::onPrevRow);
  if (MyGUI::Widget* pNext = GuiHelpersCommon::findWidget(m_pMainPanel, "NextHotbar"))
    pNext->eventMouseButtonClick += MyGUI::newDelegate(this, &InventoryGui::onNextRow);
  m_pModTab = nullptr;
  for (MyGUI::Button* pTab : m_vecTabs)
    if (pTab->getName() == "Mod") m_pModTab = pTab;
  if (m_pModTab != nullptr) m_pModTab->setVisible(modTabOffered());
  m_pIndicatorPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "IndicatorPanel");
  m_pSlider = GuiHelpersCommon::findWidget<MyGUI::ScrollBar>(m_pMainPanel, "Slider");
  m_pMainBox = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "MainItemGrid");
  m_pSearchBoxGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "SearchResultGrid");
  m_pHotbarBox = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(m_pMainPanel, "HotbarGrid");
  // The main and the search grid share one scroll bar, so whoever changes the visible grid must
  // fit the bar to it again, as startSearch does when it returns to the main grid. The hotbar grid
  // has no scroll bar.
  m_mainGrid.attach(m_pMainBox, m_pSlider, true);
  m_searchGrid.attach(m_pSearchBoxGrid, m_pSlider, true);
  m_hotbarGrid.attach(m_pHotbarBox, nullptr, true);
  if (m_pSearchBoxGrid != nullptr) m_pSearchBoxGrid->setVisible(false);
  m_pSearchBox = GuiHelpersCommon::findWidget<MyGUI::EditBox>(m_pMainPanel, "SearchBox");
  if (m_pSearchBox != nullptr) {
    m_pSearchBox->setMaxTextLength(kMaxSearchTextLength);
    m_pSearchBox->eventEditTextChange += MyGUI::newDelegate(this, &InventoryGui::onSearchEdited);
    m_pSearchBox->eventKeySetFocus += MyGUI::newDelegate(this, &InventoryGui::onSearchBoxFocus);
    m_pSearchBox->eventKeyLostFocus += MyGUI::newDelegate(this, &InventoryGui::onSearchBoxLostFocus);
  }
  // The "Mod" page: every installed package's items in a section of their own, whose cells drag
  // and show their tooltip like the window's own.
  m_pModPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "ModPanel");
  if (m_pModPanel != nullptr) {
    m_pModPanel->setVisible(false);
    // The callbacks are assigned before build runs, so any cell made during the build already has
    // its mouse handlers.
    m_modBox.onCellCreated = [this](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell) {
      onCellCreated(pBox, pCell);
    };
    m_modBox.onToolTip = [this](const ItemData* pItem, const MyGUI::ToolTipInfo& info) {
      onToolTip(pItem, info);
    };
    m_modBox.build(m_pModPanel, m_pSlider);
  }
  buildToolTip();
  // The root follows m_bActive, so a window built while closed stays hidden until open shows it.
  m_pMainPanel->setVisible(m_bActive);
}

// Decides from its two arguments alone. The limit matters for mode 15 only: there the page is
// offered with an unlimited inventory and refused with a limited one, while mode 4 offers it
// either way and a mode not listed, such as 3, refuses it.
bool InventoryGui::isModTabMode(uint32_t uGameMode, bool bLimited) {
  switch (uGameMode) {
  case 0:  // alpha terrain
  case 1:  // flat terrain
  case 2:  // classic terrain
  case 4:  // created terrain
  case 7:  // terrain
  case 8:  // menu creation
  case 16: // development
    return true;
  case 15: // custom
    return !bLimited;
  default:
    return false;
  }
}

// Asked again at each use rather than stored, because the game mode and the inventory limit can
// both differ between two openings of the window. Without a world manager the page is not offered.
bool InventoryGui::modTabOffered() const {
  return g_rigworkWorldManager != nullptr &&
         isModTabMode(g_rigworkWorldManager->getGameMode(), RequestRules::limitedInventory());
}

// Filters still running are dropped first: a late result would reach onFilterResult, which makes
// the search grid visible, and it would then show together with this page. A result already
// waiting for update is discarded for the same reason.
void InventoryGui::showModTab() {
  m_filterTasks.cancelAll();
  m_bFilterResultWaiting = false;
  m_modBox.syncScrollBar(true);
  if (m_pModPanel != nullptr) m_pModPanel->setVisible(true);
  if (m_pMainBox != nullptr) m_pMainBox->setVisible(false);
  if (m_pSearchBoxGrid != nullptr) m_pSearchBoxGrid->setVisible(false);
}

void InventoryGui::buildToolTip() {
  m_pToolTipPanel = GuiHelpersCommon::findWidget(m_pMainPanel, "ToolTipMainPanel");
  if (m_pToolTipPanel == nullptr) return;
  // A root of the tooltip layer of its own: inside the window's root the grids' cells, drawn in
  // the same layer node, would show through it.
  m_pToolTipPanel->detachFromWidget("ToolTip");
  // After the detach the panel no longer belongs to the window's root. Lookups therefore start at
  // the panel itself, and close and shutdown have to hide and destroy it separately from the root.
  m_pToolTipName = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pToolTipPanel, "ItemName");
  m_pToolTipDescription = GuiHelpersCommon::findWidget<MyGUI::EditBox>(m_pToolTipPanel, "ItemDescription");
  m_pColorLine = GuiHelpersCommon::findWidget(m_pToolTipPanel, "ItemColorLine");
  m_pFlammableText = GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pToolTipPanel, "FlammableText");
  const char* const arrRows[] = {"Weight", "Durability", "Friction", "Buoyancy"};
  for (size_t r = 0; r < m_arrRatingRows.size(); ++r) {
    m_arrRatingRows[r].clear();
    // The marks of a row are named from 1 to 10 and stored from 0, so "Weight_1" becomes entry 0.
    // A missing mark is left out and the row is simply shorter.
    for (int i = 1; i <= 10; ++i)
      if (MyGUI::Widget* p = m_pToolTipPanel->findWidget(std::string(arrRows[r]) + "_" + std::to_string(i)))
        if (auto* pButton = p->castType<MyGUI::Button>(false)) m_arrRatingRows[r].push_back(pButton);
  }
  // The panel never takes the pointer: the cell under it keeps the hover.
  std::vector<MyGUI::Widget*> vecStack{m_pToolTipPanel};
  while (!vecStack.empty()) {
    MyGUI::Widget* pWidget = vecStack.back();
    vecStack.pop_back();
    pWidget->setNeedMouseFocus(false);
    pWidget->setNeedKeyFocus(false);
    if (pWidget->getName() == "Line") pWidget->setSize(pWidget->getWidth(), 1);
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vecStack.push_back(pWidget->getChildAt(u));
  }
  if (auto* pCanvas = GuiHelpersCommon::findWidget<MyGUI::Canvas>(m_pToolTipPanel, "Preview"))
    m_itemPreview.setCanvas(pCanvas);
  m_pToolTipPanel->setVisible(false);
  m_bToolTipItem = false;
}

// Forgetting the shown item makes the next onToolTip fill in the texts and play the sound again,
// even if the pointer returns to the same cell.
void InventoryGui::hideToolTip() {
  if (m_pToolTipPanel != nullptr) m_pToolTipPanel->setVisible(false);
  m_bToolTipItem = false;
  m_itemPreview.hide();
}

// Places the panel on each call but fills it only when the item changes. A hide request, a closed
// window and an empty cell all end in hideToolTip.
void InventoryGui::onToolTip(const ItemData* pItem, const MyGUI::ToolTipInfo& info) {
  if (m_pToolTipPanel == nullptr) return;
  if (info.type == MyGUI::ToolTipInfo::Hide || !m_bActive || pItem == nullptr || pItem->uuid.isNil()) {
    hideToolTip();
    return;
  }
  m_pToolTipPanel->setVisible(true);
  // Beside the pointer, kept inside the view.
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  const MyGUI::IntSize size = m_pToolTipPanel->getSize();
  // In a view of 1920 by 1080, a panel of 300 by 400 with the pointer at (1700, 900) would start
  // at (1724, 924) and leave the view on both axes. It flips to the pointer's left, 1700 - 24 -
  // 300 = 1376, and moves up to 1080 - 400 = 680. A panel larger than the view starts at 0.
  int iLeft = info.point.left + 24, iTop = info.point.top + 24;
  if (iLeft + size.width > view.width) iLeft = info.point.left - 24 - size.width;
  if (iTop + size.height > view.height) iTop = view.height - size.height;
  m_pToolTipPanel->setPosition(std::max(0, iLeft), std::max(0, iTop));
  // The same item and instance keep their contents; otherwise each further call for one cell would
  // replay the sound and load the preview again. The instance is compared too, since two cells can
  // hold the same kind of item.
  if (m_bToolTipItem && pItem->uuid == m_toolTipItem && pItem->iInstanceId == m_iToolTipInstance) return;
  playSound("GUI Inventory highlight");
  const Uuid& item = pItem->uuid;
  if (m_pToolTipName != nullptr) m_pToolTipName->setCaptionWithReplacing(itemName(item));
  if (m_pToolTipDescription != nullptr) {
    const std::string sDescription = g_rigworkInventoryItemDescriptions != nullptr
                                         ? g_rigworkInventoryItemDescriptions->getDescription(item)
                                         : std::string();
    m_pToolTipDescription->setCaptionWithReplacing(sDescription);
  }
  if (m_pColorLine != nullptr) {
    const std::string sKind = getItemTypeName(item);
    // The line takes the skin state named after the item's type, and "normal" when the item has no
    // type name.
    m_pColorLine->_setWidgetState(sKind.empty() ? "normal" : sKind);
  }
  m_itemPreview.setItem(item);
  m_itemPreview.updateCamera();
  const ShapeDefinition* pShape =
      g_rigworkShapeManager != nullptr ? g_rigworkShapeManager->findDefinition(item) : nullptr;
  // A level is the number of marks lit from the left: level 3 selects marks 0, 1 and 2 and clears
  // the others. An item without a shape definition, such as a tool, gets 0 in every row, which
  // also clears the marks of the item shown before.
  const int32_t arrRatings[] = {pShape ? pShape->m_iDensityLevel : 0, pShape ? pShape->m_iDurabilityLevel : 0,
                                pShape ? pShape->m_iFrictionLevel : 0, pShape ? pShape->m_iBuoyancyLevel : 0};
  for (size_t r = 0; r < m_arrRatingRows.size(); ++r)
    for (size_t b = 0; b < m_arrRatingRows[r].size(); ++b)
      m_arrRatingRows[r][b]->setStateSelected(int32_t(b) < arrRatings[r]);
  // A found definition implies that the shape manager exists, so testing pShape also covers the
  // call on the manager.
  if (m_pFlammableText != nullptr)
    m_pFlammableText->setCaptionWithReplacing(
        pShape != nullptr && g_rigworkShapeManager->isFlammable(item) ? "#{MENU_YN_YES}" : "#{MENU_YN_NO}");
  m_toolTipItem = item;
  m_iToolTipInstance = pItem->iInstanceId;
  m_bToolTipItem = true;
}

// Runs after buildWindow, whose panel it moves. The strip has a root of its own, so it can stay
// visible while the inventory window is hidden; neither the root's key focus nor its mouse focus
// is wanted, as it spans the whole view.
void InventoryGui::buildHudHotbar() {
  GuiSystemManager& gui = *g_rigworkGuiSystemManager;
  const int32_t iLeft = gui.getGuiOffsetX(), iTop = gui.getGuiOffsetY();
  m_pHudRoot = MyGUI::Gui::getInstance().createWidget<MyGUI::Widget>(
      "PanelEmpty", MyGUI::IntCoord(iLeft, iTop, gui.getGuiWidth(), gui.getGuiHeight()),
      MyGUI::Align::Left | MyGUI::Align::Top, "Back", "Hotbar");
  m_pHudRoot->setNeedKeyFocus(false);
  m_pHudRoot->setNeedMouseFocus(false);
  gui.loadLayout("$GAME_DATA/Gui/Layouts/Inventory/Hotbar.layout", m_pHudRoot);
  const MyGUI::IntSize view = MyGUI::RenderManager::getInstance().getViewSize();
  m_pHudRoot->setCoord(0, 0, view.width, view.height);
  m_pHotbarPanel = GuiHelpersCommon::findWidget(m_pHudRoot, "HotbarPanel");
  if (m_pHotbarPanel == nullptr) return;
  // The panel keeps its place on the GUI area, at the bottom of the view.
  m_pHotbarPanel->setPosition(m_pHotbarPanel->getLeft() + iLeft, m_pHotbarPanel->getTop() + iTop);
  // The free area reaches from the top of the view to the top of the hotbar. With the hotbar at
  // 920 and a window panel 700 high, the panel's top becomes (920 - 700) / 2 = 110; a panel higher
  // than the free area starts at 0.
  m_freeArea = MyGUI::IntCoord(0, 0, view.width, std::max(0, m_pHotbarPanel->getAbsoluteTop()));
  if (m_pWindowPanel != nullptr)
    m_pWindowPanel->setPosition(m_pWindowPanel->getLeft(),
                                std::max(0, (m_freeArea.height - m_pWindowPanel->getHeight()) / 2));
  // A slot, name or icon the layout does not have stays null, and updateHud tests each one before
  // using it.
  for (int32_t i = 0; i < kSlots; ++i) {
    m_arrSlots[size_t(i)] = GuiHelpersCommon::findWidget(m_pHotbarPanel, "Slot" + std::to_string(i));
    m_arrSlotNames[size_t(i)] =
        GuiHelpersCommon::findWidget<MyGUI::TextBox>(m_pHotbarPanel, "SlotName" + std::to_string(i));
    m_arrSlotIcons[size_t(i)] =
        GuiHelpersCommon::findWidget<MyGUI::ImageBox>(m_pHotbarPanel, "SlotIcon" + std::to_string(i));
  }
  m_pHotbarPanel->setVisible(m_bHotbarShown && !m_bActive);
}

// Filters are cancelled first, because their callback writes to the grids and widgets released
// below. The grids are detached while their item boxes still exist, and the base class's shutdown
// runs last, after this class has dropped its own pointers.
void InventoryGui::shutdown() {
  m_filterTasks.cancelAll();
  endDrag();
  m_mainGrid.detach();
  m_searchGrid.detach();
  m_hotbarGrid.detach();
  m_dragIcon.destroy();
  if (m_pHudRoot != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    MyGUI::Gui::getInstance().destroyWidget(m_pHudRoot);
  m_pHudRoot = nullptr;
  m_pHotbarPanel = nullptr;
  m_arrSlots.fill(nullptr);
  m_arrSlotNames.fill(nullptr);
  m_arrSlotIcons.fill(nullptr);
  m_pWindowPanel = nullptr;
  m_pMainBox = m_pSearchBoxGrid = m_pHotbarBox = nullptr;
  m_pSlider = nullptr;
  m_pSearchBox = nullptr;
  m_pIndicatorPanel = nullptr;
  m_modBox.clear();
  m_pModPanel = nullptr;
  m_pModTab = nullptr;
  m_pDragView = nullptr;
  m_itemPreview.release();
  // The tooltip became a root of its own in buildToolTip, so it has to be destroyed here like the
  // HUD root.
  if (m_pToolTipPanel != nullptr && MyGUI::Gui::getInstancePtr() != nullptr)
    MyGUI::Gui::getInstance().destroyWidget(m_pToolTipPanel);
  m_pToolTipPanel = nullptr;
  m_pToolTipName = nullptr;
  m_pToolTipDescription = nullptr;
  m_pColorLine = nullptr;
  m_pFlammableText = nullptr;
  for (std::vector<MyGUI::Button*>& vecRow : m_arrRatingRows)
    vecRow.clear();
  m_bToolTipItem = false;
  m_vecTabs.clear();
  m_vecRowButtons.clear();
  // Empty keys make the first refresh after another initialize fill the new grids; a kept key
  // could match the unchanged source and leave them empty.
  m_drawnMainKey.reset();
  m_drawnHotbarKey.reset();
  m_iDrawnRow = -1;
  m_sCategory.clear();
  m_bActive = false;
  // The picture sources go back before m_icons is emptied, so other grids no longer look up their
  // pictures through this window by then.
  giveBackPictureSources();
  m_icons.clear();
  m_arrIcons.fill(std::string());
  GuiBase::shutdown();
}

// Refuses without a player, without a character, with a downed character or before the window is
// built. The category and the search text are kept from the last opening, so the player returns to
// the same view.
bool InventoryGui::open() {
  if (g_rigworkMyPlayer == nullptr || g_rigworkMyPlayer->getCharacterId() < 0 ||
      g_rigworkMyPlayer->isCharacterDowned() || m_pMainPanel == nullptr)
    return false;
  m_bActive = true;
  m_pMainPanel->setVisible(true);
  if (m_pModTab != nullptr) m_pModTab->setVisible(modTabOffered());
  // The remembered page may belong to a mode that has since changed, so the category falls back to
  // "All" before the grids' visibility is decided.
  if (m_sCategory == "Mod" && !modTabOffered()) selectCategory("All");
  if (m_pHotbarPanel != nullptr) m_pHotbarPanel->setVisible(false);
  if (m_pIndicatorPanel != nullptr) m_pIndicatorPanel->setVisible(!RequestRules::limitedInventory());
  refreshMainGrid();
  refreshHotbarGrid();
  // One of three views ends up visible: with no category and no text the main grid, with "Mod" the
  // mod page, and with any other category or a text the search grid.
  const bool bSearch =
      !m_sCategory.empty() || (m_pSearchBox != nullptr && !m_pSearchBox->getOnlyText().empty());
  const bool bMod = m_sCategory == "Mod";
  if (m_pMainBox != nullptr) m_pMainBox->setVisible(!bSearch);
  if (m_pSearchBoxGrid != nullptr) m_pSearchBoxGrid->setVisible(bSearch && !bMod);
  if (m_pModPanel != nullptr) m_pModPanel->setVisible(bMod);
  playSound("GUI Backpack opened");
  return true;
}

// An unfinished drag is dropped, so letting the button go afterwards moves nothing. The HUD hotbar
// comes back only if setHotbarShown last asked for it.
bool InventoryGui::close() {
  endDrag();
  hideToolTip();
  m_bActive = false;
  if (m_pMainPanel != nullptr) m_pMainPanel->setVisible(false);
  if (m_pHotbarPanel != nullptr) m_pHotbarPanel->setVisible(m_bHotbarShown);
  // The hidden search box must not keep the key focus, or keys typed afterwards would still go to
  // it.
  if (MyGUI::InputManager::getInstancePtr() != nullptr && m_pSearchBox != nullptr &&
      MyGUI::InputManager::getInstance().getKeyFocusWidget() == m_pSearchBox)
    MyGUI::InputManager::getInstance().resetKeyFocusWidget();
  playSound("GUI Backpack closed");
  return true;
}

// The GUI service gets the first chance to close the window, and when it reports success the
// inventory's open state is cleared to match. If there is no service, or it declines, the window
// closes itself.
void InventoryGui::closeRequested() {
  if (g_rigworkGameGuiServices != nullptr && g_rigworkGameGuiServices->closeGui(this)) {
    if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->getInventory().clearGuiOpen();
  } else {
    close();
  }
}

// Selecting the whole text lets the next typed character replace it. Marking the search as entered
// makes that first edit search all items, see onSearchTextChanged.
void InventoryGui::focusSearchField() {
  if (!m_bActive || m_pSearchBox == nullptr) return;
  MyGUI::InputManager::getInstance().setKeyFocusWidget(m_pSearchBox);
  m_pSearchBox->setTextSelection(0, m_pSearchBox->getTextLength());
  m_bSearchEntered = true;
}

void InventoryGui::tick(float) { m_filterTasks.processFinished(); }

// True means the key stops at the window, false lets the game have it. The action is looked up
// first and the typing state then decides, so a letter bound to the inventory or a hotbar row is
// text while the search box has the focus.
bool InventoryGui::onKeyEvent(const InputEvent& event) {
  if (!m_bActive || g_rigworkKeyBindings == nullptr || event.eKind != InputEventKind::Key) return false;
  const int iAction = g_rigworkKeyBindings->getKeyAction(event.key.iVirtualKey, event.key.iModifiers);
  // Typing into the search box takes every key but the close keys' Escape.
  const bool bTyping = MyGUI::InputManager::getInstancePtr() != nullptr && m_pSearchBox != nullptr &&
                       MyGUI::InputManager::getInstance().getKeyFocusWidget() == m_pSearchBox;
  using K = KeyBindings;
  switch (iAction) {
  case K::kActionCancel:
    if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->getInventory().setGuiOpen(false);
    return true;
  case K::kActionInventory:
    if (bTyping) return true;
    if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->getInventory().setGuiOpen(false);
    return true;
  case K::kActionHandbook:
    if (!bTyping) InteractableGuiBase::switchTo(iAction);
    return true;
  case K::kActionForward:
  case K::kActionBackward:
  case K::kActionStrafeLeft:
  case K::kActionStrafeRight:
  case K::kActionJump:
  case K::kActionCrawl:
  case K::kActionSprint:
  case K::kActionLogbook:
    // The character keeps walking with the window open.
    return bTyping;
  case K::kActionSelectHotbar1:
  case K::kActionSelectHotbar1 + 1:
  case K::kActionSelectHotbar1 + 2:
    // The three actions follow one another, so the difference to the first is the row: the third
    // one gives 2. With a limited inventory the key is still consumed but changes nothing.
    if (!bTyping && !RequestRules::limitedInventory()) selectRow(iAction - K::kActionSelectHotbar1);
    return true;
  case K::kActionNextHotbar:
  case K::kActionPreviousHotbar:
    // Stepping past either end gives a row outside the range, which selectRow ignores, so the rows
    // do not wrap round.
    if (!bTyping && !RequestRules::limitedInventory() && g_rigworkMyPlayer != nullptr)
      selectRow(g_rigworkMyPlayer->getInventory().getHotbarRow() +
                (iAction == K::kActionNextHotbar ? 1 : -1));
    return true;
  default:
    return true;
  }
}

// A row out of range is ignored rather than clamped. The grid is refreshed at once, so the row
// buttons and cells do not wait for the next update.
void InventoryGui::selectRow(int32_t iRow) {
  if (g_rigworkMyPlayer == nullptr || iRow < 0 || iRow >= int32_t(Inventory::kHotbarRowCount)) return;
  g_rigworkMyPlayer->selectHotbarRow(iRow);
  refreshHotbarGrid();
}

// Keeps the wish even while the window is open and the strip must stay hidden; close applies it
// later.
void InventoryGui::setHotbarShown(bool bShown) {
  m_bHotbarShown = bShown;
  const bool bVisible = bShown && !m_bActive;
  if (m_pHotbarPanel != nullptr && m_pHotbarPanel->getVisible() != bVisible)
    m_pHotbarPanel->setVisible(bVisible);
}

// Reads the grid's own flag, not the inherited one, so a search still counts as shown while the
// whole window is hidden.
bool InventoryGui::isSearchShown() const {
  return m_pSearchBoxGrid != nullptr && m_pSearchBoxGrid->getVisible();
}

// The HUD strip and a change of the inventory limit are handled even while the window is closed;
// the grids are refreshed only while it is open.
void InventoryGui::update(float fDt) {
  updateHud();
  if (m_pToolTipPanel != nullptr && m_pToolTipPanel->getInheritedVisible()) {
    // The angle grows with the elapsed time, so the preview turns equally fast at any frame rate.
    m_itemPreview.m_fAngle += fDt * ItemPreview::kTurnSpeed;
    m_itemPreview.applyTransform(m_itemPreview.m_fAngle);
    m_itemPreview.updateCamera();
  }
  const bool bLimited = RequestRules::limitedInventory();
  // With the limit changed, the main list comes from another container, and an old search would
  // describe the wrong items. The text and the category are therefore reset, and the hotbar grid
  // is forced to fill again.
  if (bLimited != m_bLastLimited) {
    m_bLastLimited = bLimited;
    if (m_pSearchBox != nullptr) m_pSearchBox->setCaption("");
    selectCategory("All");
    if (m_pModTab != nullptr) m_pModTab->setVisible(modTabOffered());
    m_drawnHotbarKey.reset();
    if (m_pIndicatorPanel != nullptr) m_pIndicatorPanel->setVisible(!bLimited);
  }
  if (!m_bActive) return;
  // Takes over what onFilterResult left. If the window is closed in between, the result waits for
  // the next update with the window open, unless a new search discards it.
  if (m_bFilterResultWaiting) {
    m_bFilterResultWaiting = false;
    m_searchGrid.setItems(std::move(m_vecFilterResult));
    m_vecFilterResult.clear();
  }
  refreshMainGrid();
  refreshHotbarGrid();
}

// Compares each slot with what was drawn last and touches the widgets only on a difference, since
// it runs with every update.
void InventoryGui::updateHud() {
  if (g_rigworkMyPlayer == nullptr) return;
  const int32_t iSelected = g_rigworkMyPlayer->getInventory().getSelectedSlot();
  for (int32_t i = 0; i < kSlots; ++i) {
    const Uuid item = g_rigworkMyPlayer->getHotbarItem(i);
    // The icon key is part of the comparison: when the picture for an unchanged item turns up
    // later, the slot switches from its name to the icon. The name and the icon are never visible
    // together.
    const std::string sIcon = ShapeGridGui::iconKeyFor(item);
    if (item != m_arrItems[size_t(i)] || m_arrNames[size_t(i)].empty() != item.isNil() ||
        sIcon != m_arrIcons[size_t(i)]) {
      m_arrItems[size_t(i)] = item;
      m_arrNames[size_t(i)] = itemName(item);
      m_arrIcons[size_t(i)] = sIcon;
      if (MyGUI::TextBox* pName = m_arrSlotNames[size_t(i)]) {
        pName->setCaptionWithReplacing(m_arrNames[size_t(i)]);
        GuiHelpersCommon::wrapCaptionToWidth(pName);
        pName->setVisible(sIcon.empty());
      }
      if (MyGUI::ImageBox* pIcon = m_arrSlotIcons[size_t(i)]) {
        ShapeGridGui::applyIcon(pIcon, item, sIcon);
        pIcon->setVisible(!sIcon.empty());
      }
    }
  }
  // The colours depend on the selection alone, so they are set again only when it moves. The -1
  // from initialize makes the first update colour the slots.
  if (iSelected == m_iSelectedSlot) return;
  m_iSelectedSlot = iSelected;
  for (int32_t i = 0; i < kSlots; ++i) {
    MyGUI::Widget* pSlot = m_arrSlots[size_t(i)];
    if (pSlot == nullptr) continue;
    pSlot->setColour(i == iSelected ? kSelectedColour : kSlotColour);
    pSlot->setAlpha(i == iSelected ? kSelectedAlpha : kSlotAlpha);
    if (MyGUI::TextBox* pName = m_arrSlotNames[size_t(i)])
      pName->setTextColour(i == iSelected ? kSelectedInk : kInk);
  }
}

// Indices count from the start of the inventory part, not of the container: the slot at
// kInventoryStart + 3 gets index 3, and code that needs the container slot adds the start back.
// Empty slots stay in the list, so a cell's index always matches its slot.
std::vector<ItemData> InventoryGui::inventoryEntries() const {
  std::vector<ItemData> vec;
  if (g_rigworkMyPlayer == nullptr) return vec;
  const Container* pContainer = g_rigworkMyPlayer->getInventory().getContainer();
  if (pContainer == nullptr) return vec;
  for (uint16_t u = uint16_t(InventoryMoves::kInventoryStart); u < pContainer->getSize(); ++u)
    vec.push_back(entryOf(pContainer->getSlot(u), uint32_t(u - InventoryMoves::kInventoryStart)));
  return vec;
}

// With a limited inventory these are the player's slots, empty ones included; otherwise they are
// the catalogue's items without its empty slots. Catalogue entries all carry index 0, because the
// list leaves slots out and is no map of the container.
std::vector<ItemData> InventoryGui::mainCandidates() {
  if (RequestRules::limitedInventory()) return inventoryEntries();
  std::vector<ItemData> vec;
  const Container* pCatalogue =
      g_rigworkContainerManager2 != nullptr
          ? g_rigworkContainerManager2->getContainer(ContainerManager2::kUnlimitedContainerId)
          : nullptr;
  if (pCatalogue == nullptr) return vec;
  for (uint16_t u = 0; u < pCatalogue->getSize(); ++u) {
    const ItemData item = entryOf(pCatalogue->getSlot(u), 0);
    if (item.uuid.isNil()) continue;
    // A catalogue entry needs a shape or a tool behind it to be offered. One that has neither is
    // remembered in m_vecSkipped, so the error is logged once per item and not with each rebuild.
    const bool bKnown = (g_rigworkShapeManager != nullptr && g_rigworkShapeManager->exists(item.uuid)) ||
                        (g_rigworkToolManager != nullptr && g_rigworkToolManager->isTool(item.uuid));
    if (bKnown) {
      vec.push_back(item);
    } else if (std::find(m_vecSkipped.begin(), m_vecSkipped.end(), item.uuid) == m_vecSkipped.end()) {
      m_vecSkipped.push_back(item.uuid);
      RW_LOG_ERROR("The inventory leaves out catalogue item ", item.uuid.toString(),
                   ": no shape or tool has it");
    }
  }
  return vec;
}

// The leading 1 or 0 tells the two sources apart, so a change of the limit changes the key even
// when both containers are missing.
GridSourceKey InventoryGui::mainSourceKey() const {
  GridSourceKey key;
  if (RequestRules::limitedInventory())
    return key.add(1).add(g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getInventory().getContainer()
                                                       : nullptr);
  return key.add(int64_t(0))
      .add(g_rigworkContainerManager2 != nullptr
               ? g_rigworkContainerManager2->getContainer(ContainerManager2::kUnlimitedContainerId)
               : nullptr);
}

void InventoryGui::refreshMainGrid() {
  // The entries are built again only when what they are made from changed.
  GridSourceKey key = mainSourceKey();
  if (key == m_drawnMainKey) return;
  m_drawnMainKey = std::move(key);
  m_mainGrid.setItems(mainCandidates());
  // Results on show were filtered from the old entries, so the same search runs again over the new
  // ones.
  if (isSearchShown()) startSearch(m_pSearchBox != nullptr ? m_pSearchBox->getOnlyText() : "", m_sCategory);
}

std::vector<ItemData> InventoryGui::hotbarEntries() const { return ShapeGridGui::hotbarEntries(true); }

void InventoryGui::refreshHotbarGrid() {
  const int32_t iRow =
      g_rigworkMyPlayer != nullptr ? int32_t(g_rigworkMyPlayer->getInventory().getRequestedHotbarRow()) : 0;
  // The buttons follow the requested row, so a click shows before the change is confirmed
  // elsewhere. An unchanged row leaves them alone; -1 after shutdown makes the next refresh set
  // them.
  if (iRow != m_iDrawnRow)
    for (size_t u = 0; u < m_vecRowButtons.size(); ++u)
      m_vecRowButtons[u]->setStateSelected(int32_t(u) == iRow);
  m_iDrawnRow = iRow;
  GridSourceKey key = ShapeGridGui::hotbarSourceKey();
  if (key == m_drawnHotbarKey) return;
  m_drawnHotbarKey = std::move(key);
  m_hotbarGrid.setItems(hotbarEntries());
}

// "All" is kept as an empty string, which startSearch takes as no category, and is turned back
// into the name when marking the tabs. A refused "Mod" leaves the category and the tabs as they
// are.
void InventoryGui::selectCategory(const std::string& sCategory) {
  // The "Mod" page only where the game offers it.
  if (sCategory == "Mod" && !modTabOffered()) return;
  m_sCategory = sCategory == "All" ? std::string() : sCategory;
  for (MyGUI::Button* pTab : m_vecTabs)
    pTab->setStateSelected(pTab->getName() == (m_sCategory.empty() ? std::string("All") : m_sCategory));
  if (m_sCategory == "Mod") {
    showModTab();
    return;
  }
  if (m_pModPanel != nullptr) m_pModPanel->setVisible(false);
  startSearch(m_pSearchBox != nullptr ? std::string(m_pSearchBox->getOnlyText()) : std::string(),
              m_sCategory);
}

// The first edit after entering the search box drops the category: with "tool" selected, clicking
// into the box and typing "s" searches every item for "s". Later edits keep a category chosen
// since then, because the flag is cleared by that first edit.
void InventoryGui::onSearchTextChanged(const std::string& sText) {
  if (m_bSearchEntered) {
    m_bSearchEntered = false;
    m_sCategory.clear();
    for (MyGUI::Button* pTab : m_vecTabs)
      pTab->setStateSelected(pTab->getName() == "All");
    if (m_pModPanel != nullptr) m_pModPanel->setVisible(false);
  }
  // Typing while the "Mod" page shows searches nothing: the page stays.
  if (m_sCategory == "Mod") return;
  startSearch(sText, m_sCategory);
}

// Each call replaces the search before it. Without text and category the main grid returns at
// once; otherwise the visible grid stays until onFilterResult switches to the results, so nothing
// flickers while the filter runs.
void InventoryGui::startSearch(std::string sText, const std::string& sCategory) {
  if (sText.size() > kMaxSearchTextLength) sText.resize(kMaxSearchTextLength);
  // A cleared search also drops the filters still running: their results would bring the result
  // grid back with no search active.
  m_filterTasks.cancelAll();
  m_bFilterResultWaiting = false;
  if (sText.empty() && sCategory.empty()) {
    if (m_pMainBox != nullptr) m_pMainBox->setVisible(true);
    if (m_pSearchBoxGrid != nullptr) m_pSearchBoxGrid->setVisible(false);
    // The shared scroll bar may still have the range of the search results and is fitted to the
    // main grid again.
    if (m_pSlider != nullptr && m_pMainBox != nullptr)
      GuiHelpersCommon::updateItemBoxScrollBar(m_pMainBox, m_pSlider);
    return;
  }
  ItemFilterRequest request;
  request.sSearch = std::move(sText);
  request.sCategory = sCategory;
  if (RequestRules::limitedInventory()) {
    request.vecItems = inventoryEntries();
  } else {
    request.vecItems = mainCandidates();
  }
  if (request.vecItems.empty()) return;
  // The request owns copies of the text, the category and the entries, so the filter does not
  // depend on the grids while it works. The callback captures this, which is why shutdown cancels
  // the tasks.
  m_filterTasks.add(std::move(request),
                    [this](std::vector<ItemData>& vecItems) { onFilterResult(vecItems); });
}

// Only stores the result; update hands it to the grid. The search grid is emptied before it is
// shown, so the hits of the previous search do not appear in the meantime.
void InventoryGui::onFilterResult(std::vector<ItemData>& vecItems) {
  m_vecFilterResult = std::move(vecItems);
  m_bFilterResultWaiting = true;
  m_searchGrid.setItems({});
  if (m_pMainBox != nullptr) m_pMainBox->setVisible(false);
  if (m_pSearchBoxGrid != nullptr) m_pSearchBoxGrid->setVisible(true);
}

void InventoryGui::onTabClicked(MyGUI::Widget* pSender) {
  if (pSender != nullptr) selectCategory(pSender->getName());
}

void InventoryGui::onRowClicked(MyGUI::Widget* pSender) {
  if (pSender == nullptr || RequestRules::limitedInventory()) return;
  selectRow(std::atoi(pSender->getUserString("Row").c_str()));
}

void InventoryGui::onPrevRow(MyGUI::Widget*) {
  if (g_rigworkMyPlayer == nullptr || RequestRules::limitedInventory()) return;
  const int32_t iRow = g_rigworkMyPlayer->getInventory().getHotbarRow();
  // Rows run from 0, so there is nothing before row 0. onNextRow mirrors this at the other end:
  // from row 1 it goes to 2, and from row 2 it stays.
  if (iRow >= 1) selectRow(iRow - 1);
}

void InventoryGui::onNextRow(MyGUI::Widget*) {
  if (g_rigworkMyPlayer == nullptr || RequestRules::limitedInventory()) return;
  const int32_t iRow = g_rigworkMyPlayer->getInventory().getHotbarRow();
  if (iRow <= 1) selectRow(iRow + 1);
}

void InventoryGui::onSearchEdited(MyGUI::EditBox* pSender) {
  if (pSender != nullptr) onSearchTextChanged(pSender->getOnlyText());
}

void InventoryGui::onSearchBoxFocus(MyGUI::Widget*, MyGUI::Widget*) {
  m_bSearchEntered = true;
  // Keys typed into the box must not keep moving the character.
  if (g_rigworkMyPlayer != nullptr) g_rigworkMyPlayer->releaseHeldActions();
}

void InventoryGui::onSearchBoxLostFocus(MyGUI::Widget*, MyGUI::Widget*) { m_bSearchEntered = false; }

// The mod page has one grid per section, so the cell's parents are climbed until an item box
// belongs to a section. Root and None have no grid and give null.
ShapeGridGui* InventoryGui::viewOf(InventoryMoves::Grid eGrid, MyGUI::Widget* pCell) {
  switch (eGrid) {
  case InventoryMoves::Grid::Mod:
    for (MyGUI::Widget* p = pCell; p != nullptr; p = p->getParent())
      if (auto* pBox = p->castType<MyGUI::ItemBox>(false))
        if (InventoryModGui::ModItem* pSection = m_modBox.sectionOf(pBox)) return &pSection->grid;
    return nullptr;
  case InventoryMoves::Grid::Main:
    return &m_mainGrid;
  case InventoryMoves::Grid::Search:
    return &m_searchGrid;
  case InventoryMoves::Grid::Hotbar:
    return &m_hotbarGrid;
  default:
    return nullptr;
  }
}

// Climbs from the widget to its parents, since the pointer may be over a child deep inside a cell.
// Hidden grids are skipped. Reaching the window's root without meeting a grid gives Root, a place
// in the window but on no grid; a null widget or one outside the window gives None. The index
// stays -1 unless a cell sets it.
InventoryMoves::Grid InventoryGui::gridOf(MyGUI::Widget* pWidget, int32_t& iIndex) const {
  iIndex = -1;
  const std::pair<MyGUI::ItemBox*, InventoryMoves::Grid> grids[] = {
      {m_pMainBox, InventoryMoves::Grid::Main},
      {m_pSearchBoxGrid, InventoryMoves::Grid::Search},
      {m_pHotbarBox, InventoryMoves::Grid::Hotbar}};
  for (MyGUI::Widget* p = pWidget; p != nullptr; p = p->getParent()) {
    for (const auto& [pBox, eGrid] : grids) {
      if (pBox != nullptr && pBox->getInheritedVisible() &&
          GuiHelpersCommon::isItemBoxOrCell(pBox, p, iIndex))
        return eGrid;
    }
    if (m_pModPanel != nullptr && m_pModPanel->getInheritedVisible())
      for (MyGUI::ItemBox* pBox : m_modBox.getItemBoxes())
        if (GuiHelpersCommon::isItemBoxOrCell(pBox, p, iIndex)) return InventoryMoves::Grid::Mod;
    if (p == m_pMainPanel) return InventoryMoves::Grid::Root;
  }
  return InventoryMoves::Grid::None;
}

// The handlers are bound to the cell and not to an item, because an item box reuses its cells for
// other entries as it scrolls. Each press therefore looks up the index and the item afresh.
void InventoryGui::onCellCreated(MyGUI::ItemBox*, MyGUI::Widget* pCell) {
  pCell->eventMouseButtonPressed += MyGUI::newDelegate(this, &InventoryGui::onCellPressed);
  pCell->eventMouseDrag += MyGUI::newDelegate(this, &InventoryGui::onCellDragged);
  pCell->eventMouseButtonReleased += MyGUI::newDelegate(this, &InventoryGui::onCellReleased);
}

// The highlight is decided each time the cell is drawn, by comparing its index with the selected
// slot. Without a player the selected slot is -1 and no cell matches.
void InventoryGui::onDrawHotbarCell(MyGUI::ItemBox*, MyGUI::Widget* pCell,
                                    const MyGUI::IBDrawItemInfo& info) {
  const int32_t iSelected = g_rigworkMyPlayer != nullptr ? g_rigworkMyPlayer->getSelectedSlot() : -1;
  const bool bSelected = int32_t(info.index) == iSelected;
  if (auto* pBinding = pCell->findWidget("Binding"))
    if (auto* pText = pBinding->castType<MyGUI::TextBox>(false)) {
      GuiHelpersCommon::setHotbarBindingCaption(pCell, pText, hotbarSlotKeyText(uint32_t(info.index)));
      pText->setTextColour(bSelected ? kSelectedInk : kInk);
    }
  if (MyGUI::Widget* pPanel = pCell->findWidget("MainPanel")) {
    pPanel->setColour(bSelected ? kSelectedColour : kCellColour);
    pPanel->setAlpha(bSelected ? kSelectedAlpha : 0.85f);
  }
}

// Remembers what was pressed but moves nothing yet, unless Shift is held. A press with another
// button during a drag is ignored, so it cannot replace the item being dragged.
void InventoryGui::onCellPressed(MyGUI::Widget* pCell, int iLeft, int iTop, MyGUI::MouseButton eButton) {
  if (!m_bActive || m_bDragging) return;
  int32_t iIndex = -1;
  const InventoryMoves::Grid eGrid = gridOf(pCell, iIndex);
  ShapeGridGui* pView = viewOf(eGrid, pCell);
  const ItemData* pItem = pView != nullptr && iIndex >= 0 ? pView->getItem(size_t(iIndex)) : nullptr;
  if (pItem == nullptr) return;
  const bool bLimited = RequestRules::limitedInventory();
  const int32_t iButton = eButton == MyGUI::MouseButton::Right    ? 1
                          : eButton == MyGUI::MouseButton::Middle ? 2
                                                                  : 0;
  // The mouse button, as 0 for left, 1 for right and 2 for middle, helps decide how much of the
  // stack is taken; the amount is fixed now and not at the release.
  const uint32_t uQuantity = InventoryMoves::dragQuantity(pItem->uQuantity, iButton, bLimited);
  if (MyGUI::InputManager::getInstance().isShiftPressed()) {
    // The Shift-click quick move.
    InventoryMoves::QuickCase quick;
    quick.bLimited = bLimited;
    quick.eGrid = eGrid;
    quick.uIndex = uint32_t(iIndex);
    quick.uQuantity = uQuantity;
    quick.item = *pItem;
    quick.vecHotbar = hotbarEntries();
    quick.vecInventory = inventoryEntries();
    if (g_rigworkMyPlayer != nullptr) {
      const Inventory& inventory = g_rigworkMyPlayer->getInventory();
      // The room lists run parallel to the entry lists: entry u of the hotbar list belongs to
      // hotbar slot u of the current row, and entry u of the inventory list to container slot u +
      // kInventoryStart. The planner needs them to see where the pressed item still fits.
      for (uint32_t u = 0; u < quick.vecHotbar.size(); ++u)
        quick.vecHotbarRoom.push_back(inventory.getAddableQuantity(
            inventory.getHotbarContainerSlot(u), pItem->uuid, uint32_t(pItem->iInstanceId)));
      for (uint32_t u = 0; u < quick.vecInventory.size(); ++u)
        quick.vecInventoryRoom.push_back(inventory.getAddableQuantity(
            u + InventoryMoves::kInventoryStart, pItem->uuid, uint32_t(pItem->iInstanceId)));
    }
    // Without a fitting target the plan is empty, and neither a sound nor a move follows.
    if (const std::optional<InventoryMoves::Move> move = InventoryMoves::planQuickMove(quick)) {
      playSound("GUI Item released");
      runMoves({*move});
    }
    return;
  }
  if (pItem->uuid.isNil()) return;
  // An index of 0 or more marks a remembered press, which onCellDragged requires. The item is
  // copied, so the drag does not hang on a grid entry that a refresh may replace.
  m_eDragGrid = eGrid;
  m_pDragView = pView;
  m_iDragIndex = iIndex;
  m_uDragQuantity = uQuantity;
  m_iDragButton = iButton;
  m_dragItem = *pItem;
  m_pressPoint = MyGUI::IntPoint(iLeft, iTop);
}

void InventoryGui::onCellDragged(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton) {
  if (!m_bActive || m_iDragIndex < 0) return;
  if (!m_bDragging) {
    // The distance is the sum of both axes: 2 px right and 1 px down give 3 and remain a press, 2
    // and 2 give 4 and start the drag.
    if (std::abs(iLeft - m_pressPoint.left) + std::abs(iTop - m_pressPoint.top) < kDragThreshold) return;
    m_bDragging = true;
    playSound("GUI Item drag");
    m_dragIcon.begin(m_dragItem, m_uDragQuantity, false, m_mainGrid.getCellPixels());
  }
  m_dragIcon.moveTo(iLeft, iTop);
}

// A release without a drag just forgets the press, so a plain click moves nothing.
void InventoryGui::onCellReleased(MyGUI::Widget*, int iLeft, int iTop, MyGUI::MouseButton) {
  if (!m_bActive || !m_bDragging) {
    endDrag();
    return;
  }
  playSound("GUI Item released");
  // The drag icon follows the pointer, so it is hidden before the lookup to keep it from being
  // found in place of the cell beneath.
  m_dragIcon.hide();
  MyGUI::Widget* pUnder = MyGUI::LayerManager::getInstance().getWidgetFromPoint(iLeft, iTop);
  InventoryMoves::DropCase drop;
  drop.bLimited = RequestRules::limitedInventory();
  drop.eSender = m_eDragGrid;
  drop.iSender = m_iDragIndex;
  drop.uQuantity = m_uDragQuantity;
  drop.sender = m_dragItem;
  drop.bModTabMode = modTabOffered();
  drop.eReceiver = gridOf(pUnder, drop.iReceiver);
  // Accepted targets are a cell of the main grid or the hotbar, and the window's free surface. A
  // search cell is not a slot, as its index is a position among the hits, so its entry is passed
  // along instead.
  const bool bGridSlot =
      (drop.eReceiver == InventoryMoves::Grid::Main || drop.eReceiver == InventoryMoves::Grid::Hotbar) &&
      drop.iReceiver >= 0;
  drop.bAccepted = bGridSlot || drop.eReceiver == InventoryMoves::Grid::Root;
  if (drop.eReceiver == InventoryMoves::Grid::Search && drop.iReceiver >= 0)
    if (const ItemData* pEntry = m_searchGrid.getItem(size_t(drop.iReceiver))) drop.receiverEntry = *pEntry;
  const std::vector<ItemData> vecInventory = inventoryEntries();
  for (const ItemData& slot : vecInventory)
    if (slot.uuid.isNil()) {
      // The list's index is turned back into a container slot. With no empty slot the field stays
      // unset, which tells the planner that there is none.
      drop.firstEmptyInventorySlot = slot.uIndex + InventoryMoves::kInventoryStart;
      break;
    }
  const std::vector<InventoryMoves::Move> vecMoves = InventoryMoves::planDrop(drop);
  // endDrag clears m_pDragView, so the view is kept aside for the redraw. The plan is complete by
  // now and no longer needs the drag's fields either.
  ShapeGridGui* pSenderView = m_pDragView;
  endDrag();
  runMoves(vecMoves);
  if (pSenderView != nullptr) pSenderView->redraw();
}

// Returns to the state without a press; closing, shutdown and each release end here, so a later
// drag event finds index -1 and stops.
void InventoryGui::endDrag() {
  m_eDragGrid = InventoryMoves::Grid::None;
  m_iDragIndex = -1;
  m_uDragQuantity = 0;
  m_iDragButton = -1;
  m_pDragView = nullptr;
  m_bDragging = false;
  m_dragItem = ItemData();
  m_dragIcon.hide();
}

// Carries out the plan in its order. In unlimited mode a Move has an effect only between two
// hotbar slots, as catalogue items are not taken out of a container; there a quantity plays no
// part.
void InventoryGui::runMoves(const std::vector<InventoryMoves::Move>& vecMoves) {
  if (g_rigworkMyPlayer == nullptr) return;
  Inventory& inventory = g_rigworkMyPlayer->getInventory();
  const bool bLimited = RequestRules::limitedInventory();
  for (const InventoryMoves::Move& move : vecMoves) {
    switch (move.eKind) {
    case InventoryMoves::Kind::SetHotbar:
      inventory.setHotbarItem(move.uTo, move.item.uuid);
      break;
    case InventoryMoves::Kind::Move:
      if (bLimited) {
        inventory.moveItem(move.uFrom, move.uTo, move.uQuantity);
      } else if (move.uFrom < uint32_t(kSlots) && move.uTo < uint32_t(kSlots)) {
        // Two hotbar slots of the row trade their items.
        const Uuid from = g_rigworkMyPlayer->getHotbarItem(int32_t(move.uFrom));
        // Both items are read before either slot is written, since the first write would otherwise
        // overwrite the item meant for the other slot.
        const Uuid to = g_rigworkMyPlayer->getHotbarItem(int32_t(move.uTo));
        inventory.setHotbarItem(move.uTo, from);
        inventory.setHotbarItem(move.uFrom, to);
      }
      break;
    case InventoryMoves::Kind::Drop:
      inventory.dropItem(move.uFrom, move.uQuantity);
      break;
    }
  }
  refreshHotbarGrid();
}
