/*
 * Turns the tool and shape listings into a column of foldable sections, each with its own item
 * grid. The listing is filtered, sorted and cut into groups first; a group whose content is found
 * then gets a row, a layout loaded into it and a filled grid. Fold sizes are measured from the
 * fresh layout and corrected once the grid's real height is known, and clicks on the button later
 * switch between them. Widget events reach a section through raw pointers, so sections live on the
 * heap and keep one address. The owner's hooks are copied while a section is built and must be set
 * before that.
 */
#include "Boltvale/items/InventoryModGui.h"

#include "core/Log.h"
#include "gameplay/ToolManagerBase.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "shape/ShapeManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"
#include "world/WorldManager.h"

#include <MyGUI.h>

#include <algorithm>

namespace {

constexpr int32_t kCellSize = 74; // at a GUI height of 720
constexpr const char* kSlotLayout = "$GAME_DATA/Gui/Layouts/Interactable/ItemSlot.layout";

// The hover look of a cell: its panel takes the focus and a highlight picture, when the slot has
// one, stands in for the icon.
void setHover(MyGUI::Widget* pCell, bool bHover) {
  if (pCell == nullptr) return;
  if (MyGUI::Widget* pPanel = pCell->findWidget("MainPanel"))
    pPanel->_setWidgetState(bHover ? "highlighted" : "normal");
  // Without a highlight picture the icon stays visible, since hiding it would leave the hovered
  // cell empty.
  MyGUI::Widget* pHighlight = pCell->findWidget("HighlightItemIcon");
  if (pHighlight == nullptr) return;
  pHighlight->setVisible(bHover);
  if (MyGUI::Widget* pIcon = pCell->findWidget("ItemIcon")) pIcon->setVisible(!bHover);
}

void onCellFocus(MyGUI::Widget* pCell, MyGUI::Widget*) { setHover(pCell, true); }
void onCellFocusLost(MyGUI::Widget* pCell, MyGUI::Widget*) { setHover(pCell, false); }

} // namespace

InventoryModGui::ModItem::ModItem() : grid(kCellSize, kSlotLayout) {}

// The button's selected state is the fold state itself: selected means open. The row takes one of
// the two sizes stored while the column was built, so a click measures no layout again.
void InventoryModGui::ModItem::onExpandClicked(MyGUI::Widget*) {
  if (pExpand == nullptr || pRow == nullptr) return;
  const bool bWas = pExpand->getStateSelected();
  pExpand->setStateSelected(!bWas);
  if (pItemPanel != nullptr) pItemPanel->setVisible(!bWas);
  if (!bWas) {
    pRow->setSize(expanded);
    // The background ends at the item panel's lower edge, so it follows a panel that was resized
    // to its items.
    if (pBackground != nullptr && pItemPanel != nullptr)
      pBackground->setSize(expanded.width, pItemPanel->getTop() + pItemPanel->getHeight());
  } else {
    pRow->setSize(collapsed);
    if (pBackground != nullptr && pLabelPanel != nullptr) pBackground->setSize(pLabelPanel->getSize());
  }
}

void InventoryModGui::ModItem::onMouseWheel(MyGUI::Widget*, int iDelta) {
  // The column scrolls wherever the pointer is over it.
  if (onWheel) onWheel(iDelta);
}

std::vector<InventoryModGui::Group> InventoryModGui::groupEntries(std::vector<InventoryEntry> vecEntries) {
  std::erase_if(vecEntries,
                [](const InventoryEntry& entry) { return entry.contentUuid.isNil() || !entry.bShown; });
  // The sort is stable, so entries with equal keys keep their listing order, which puts tools
  // before shapes as build() appends them.
  std::stable_sort(vecEntries.begin(), vecEntries.end(),
                   [](const InventoryEntry& a, const InventoryEntry& b) { return a.uSortKey < b.uSortKey; });
  std::vector<Group> vecGroups;
  for (const InventoryEntry& entry : vecEntries) {
    // Only the last group is compared, so a package stays in one group only while its entries are
    // neighbours after the sort. Keys 1, 2, 3 for packages A, B, A give three groups, not two.
    if (vecGroups.empty() || vecGroups.back().content != entry.contentUuid)
      vecGroups.push_back({entry.contentUuid, {}});
    ItemData item;
    item.uuid = entry.uuid;
    item.iInstanceId = -1;
    item.uQuantity = 1;
    vecGroups.back().vecItems.push_back(item);
  }
  return vecGroups;
}

void InventoryModGui::build(MyGUI::Widget* pPanel, MyGUI::ScrollBar* pScroll) {
  // Old sections are released before the stack is attached to the panel, and this also happens for
  // a null panel, which therefore leaves no sections behind.
  clear();
  m_pScroll = pScroll;
  m_stack.attach(pPanel, pScroll);
  if (pPanel == nullptr) return;
  std::vector<InventoryEntry> vecEntries;
  const uint32_t uMode = g_rigworkWorldManager != nullptr ? g_rigworkWorldManager->getGameMode() : 0;
  if (g_rigworkToolManager != nullptr) vecEntries = g_rigworkToolManager->getInventoryToolEntries(uMode);
  if (g_rigworkShapeManager != nullptr) {
    std::vector<InventoryEntry> vecShapes = g_rigworkShapeManager->getInventoryEntries();
    vecEntries.insert(vecEntries.end(), vecShapes.begin(), vecShapes.end());
  }
  for (Group& group : groupEntries(std::move(vecEntries))) {
    UgcIdPair id;
    id.m_localId = group.content;
    const std::shared_ptr<UgcBase> pContent =
        g_rigworkUgcManager != nullptr ? g_rigworkUgcManager->getContent(id) : nullptr;
    // The package is looked up before a row is added, so a group without one leaves no empty row
    // in the column.
    if (!pContent) continue;
    MyGUI::Widget* pRow = m_stack.addItem();
    if (pRow == nullptr) break;
    std::unique_ptr<ModItem> pSection = buildModBox(pRow);
    if (!pSection) continue;
    pSection->content = group.content;
    if (auto* pName = pSection->pLabelPanel != nullptr
                          ? GuiHelpersCommon::findWidget<MyGUI::TextBox>(pSection->pLabelPanel, "ModName")
                          : nullptr)
      pName->setCaption(pContent->getDescriptionString("name"));
    if (auto* pCreator = pSection->pLabelPanel != nullptr ? GuiHelpersCommon::findWidget<MyGUI::TextBox>(
                                                                pSection->pLabelPanel, "CreatorName")
                                                          : nullptr) {
      // The local workshop keeps no creator names: a package shows its description's, if any.
      pCreator->setCaption(pContent->getDescriptionString("creatorName"));
    }
    if (pSection->pItemGrid != nullptr && pSection->pItemPanel != nullptr) {
      // The height is read before the items go in, because the layout's panel and row sizes were
      // made for that height. With 74 before and 222 needed, the growth is 148, and the item panel
      // and the expanded row both become 148 taller. A grid that needs less gives a negative
      // growth and shrinks them.
      const int32_t iBefore = pSection->pItemGrid->getClientCoord().height;
      pSection->grid.setItems(std::move(group.vecItems));
      MyGUI::IntSize content;
      GuiHelpersCommon::getItemBoxContentSize(pSection->pItemGrid, content.width, content.height);
      const int32_t iGrowth = content.height - iBefore;
      pSection->pItemGrid->setSize(content);
      pSection->pItemPanel->setSize(pSection->pItemPanel->getWidth(),
                                    pSection->pItemPanel->getHeight() + iGrowth);
      pSection->expanded.height += iGrowth;
      // A folded section keeps its row as it is; the corrected expanded size is applied when it is
      // next opened.
      if (pSection->pExpand != nullptr && pSection->pExpand->getStateSelected()) {
        pRow->setSize(pSection->expanded);
        if (pSection->pBackground != nullptr)
          pSection->pBackground->setSize(pSection->pItemPanel->getWidth(),
                                         pSection->pItemPanel->getTop() + pSection->pItemPanel->getHeight());
      }
    }
    // Moving the pointer leaves the section itself in place, so the delegates and lambdas that
    // hold its address stay valid.
    m_vecSections.push_back(std::move(pSection));
  }
}

// Loads the section layout into the row, finds its parts by name and connects their events. The
// background and the Expand button may be missing; without the label, item panel or grid it logs
// an error and returns null, and build() goes on with the next group.
std::unique_ptr<InventoryModGui::ModItem> InventoryModGui::buildModBox(MyGUI::Widget* pRow) {
  if (g_rigworkGuiSystemManager == nullptr) return nullptr;
  g_rigworkGuiSystemManager->loadLayout(kSectionLayout, pRow);
  auto pSection = std::make_unique<ModItem>();
  pSection->pRow = pRow;
  pSection->pBackground = pRow->findWidget("Background");
  pSection->pLabelPanel = pRow->findWidget("LabelPanel");
  pSection->pItemPanel = pRow->findWidget("ItemPanel");
  pSection->pExpand = GuiHelpersCommon::findWidget<MyGUI::Button>(pRow, "Expand");
  pSection->pItemGrid = GuiHelpersCommon::findWidget<MyGUI::ItemBox>(pRow, "ItemGrid");
  if (pSection->pLabelPanel == nullptr || pSection->pItemPanel == nullptr || pSection->pItemGrid == nullptr) {
    RW_LOG_ERROR("The mod section layout '", kSectionLayout, "' lacks its label, item panel or item grid");
    return nullptr;
  }
  ModItem* pItem = pSection.get();
  // The callback captures this object, so it must stay at its address for as long as its sections
  // exist.
  pItem->onWheel = [this](int32_t iDelta) { m_stack.scrollByWheel(iDelta); };
  // The wheel event goes to the widget under the pointer, so each part that can lie there is
  // connected; the cells get the same handler when they are created.
  for (MyGUI::Widget* pWidget :
       {pItem->pBackground, pItem->pLabelPanel, static_cast<MyGUI::Widget*>(pItem->pExpand),
        pItem->pItemGrid->getClientWidget()})
    if (pWidget != nullptr) pWidget->eventMouseWheel += MyGUI::newDelegate(pItem, &ModItem::onMouseWheel);
  if (pItem->pExpand != nullptr)
    pItem->pExpand->eventMouseButtonClick += MyGUI::newDelegate(pItem, &ModItem::onExpandClicked);
  const MyGUI::IntCoord label = pItem->pLabelPanel->getCoord(), items = pItem->pItemPanel->getCoord();
  // The folded height is the row without the stretch from the label's bottom to the item panel's
  // bottom, which keeps any margin below the panel. For a row of 300 with the label at 0 to 60 and
  // the items at 60 to 290, that is 300 - 230 - 60 + 0 + 60 = 70.
  pItem->collapsed =
      MyGUI::IntSize(label.width, pRow->getHeight() - items.height - items.top + label.top + label.height);
  pItem->expanded = MyGUI::IntSize(label.width, pRow->getHeight());
  pItem->grid.attach(pItem->pItemGrid, nullptr, false);
  // Each cell hovers like the window's own and hands the wheel to the column.
  pItem->onCellCreated = onCellCreated;
  pItem->grid.m_fnToolTip = onToolTip;
  // The lambda is stored in the section's own grid, so the captured section pointer lives as long
  // as the grid that calls it.
  pItem->grid.m_fnCreateItem = [pItem](MyGUI::ItemBox* pBox, MyGUI::Widget* pCell) {
    pCell->setNeedMouseFocus(true);
    pCell->eventMouseSetFocus += MyGUI::newDelegate(&onCellFocus);
    pCell->eventMouseLostFocus += MyGUI::newDelegate(&onCellFocusLost);
    pCell->eventMouseWheel += MyGUI::newDelegate(pItem, &ModItem::onMouseWheel);
    if (pItem->onCellCreated) pItem->onCellCreated(pBox, pCell);
  };
  return pSection;
}

void InventoryModGui::syncScrollBar(bool bVisible) {
  MyGUI::Widget* pPanel = m_stack.getParent();
  MyGUI::Widget* pClient = m_stack.getClient();
  MyGUI::ScrollBar* pScroll = m_pScroll;
  if (!bVisible || pScroll == nullptr || pPanel == nullptr || pClient == nullptr) return;
  // The stack is brought up to date first, as the range, track and position below are all read
  // from it.
  m_stack.update();
  // Scroll positions run from 0 to range - 1, hence the extra one: a furthest scroll of 300 needs
  // a range of 301. With nothing to scroll the range is 1.
  pScroll->setScrollRange(size_t(std::max(m_stack.getMaxScroll(), 0) + 1));
  pScroll->setScrollPage(size_t(std::max(m_stack.getScrollStep(), 1)));
  pScroll->setScrollViewPage(size_t(std::max(pPanel->getWidth(), 1)));
  // The track takes the same share of the line as the panel shows of the column: a panel of 400
  // over a column of 1600 on a line of 360 gives 90. The check keeps an empty column from dividing
  // by zero.
  if (pClient->getHeight() > 0)
    pScroll->setTrackSize(
        int32_t(float(pPanel->getHeight()) * float(pScroll->getLineSize()) / float(pClient->getHeight())));
  // A scrolled column has a negative top, so a top of -120 is position 120.
  pScroll->setScrollPosition(size_t(std::max(-pClient->getTop(), 0)));
}

void InventoryModGui::clear() {
  // Grids are detached while their sections still exist; the sections are destroyed only
  // afterwards.
  for (std::unique_ptr<ModItem>& pSection : m_vecSections)
    pSection->grid.detach();
  m_vecSections.clear();
}

std::vector<MyGUI::ItemBox*> InventoryModGui::getItemBoxes() const {
  std::vector<MyGUI::ItemBox*> vecOut;
  for (const std::unique_ptr<ModItem>& pSection : m_vecSections)
    if (pSection->pItemGrid != nullptr) vecOut.push_back(pSection->pItemGrid);
  return vecOut;
}

InventoryModGui::ModItem* InventoryModGui::sectionOf(const MyGUI::ItemBox* pBox) const {
  for (const std::unique_ptr<ModItem>& pSection : m_vecSections)
    if (pBox != nullptr && pSection->pItemGrid == pBox) return pSection.get();
  return nullptr;
}
