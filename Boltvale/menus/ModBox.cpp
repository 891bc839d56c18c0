/*
 * Keeps a MyGUI item box of content ids and, beside it, the ordered list of the ticked ones. init
 * hooks the box's request delegates, so MyGUI asks this class for the size, the widgets and the
 * contents of a row; a row stores just its id, and the rest is looked up at every draw. A click
 * reaches toggle, which edits the selection, reports it through onChanged and redraws. The wheel
 * and the scroll bar both end in onScroll, which shifts the box's view. Without a box from init
 * there are no rows to work on.
 */
#include "Boltvale/menus/ModBox.h"

#include "Boltvale/game/FrontEndContent.h"
#include "core/Log.h"
#include "core/io/DirectoryManager.h"
#include "gui/GuiHelpersCommon.h"
#include "gui/GuiSystemManager.h"
#include "ugc/SteamWorkshopManager.h"
#include "ugc/UgcBase.h"
#include "ugc/UgcManager.h"

#include <MyGUI.h>

#include <algorithm>

namespace {
// Without a GUI system the height is 1080, which makes the scale factor of the row sizes 1.
float guiHeight() {
  return g_rigworkGuiSystemManager != nullptr ? float(g_rigworkGuiSystemManager->getGuiHeight()) : 1080.0f;
}
const MyGUI::Colour kNormal(0.97f, 0.97f, 0.97f);
const MyGUI::Colour kHighlighted(1.0f, 0.831373f, 0.290196f);
const MyGUI::Colour kGreyed(0.560784f, 0.560784f, 0.568627f);
const MyGUI::Colour kTickedAuthor(0.623529f, 0.537255f, 0.247059f);
// Gives null both for a name the layout lacks and for a widget of another type, so the draw code
// skips that part of the row.
template <typename T> T* typed(MyGUI::Widget* pItem, const char* szName) {
  MyGUI::Widget* pWidget = pItem != nullptr ? pItem->findWidget(szName) : nullptr;
  return pWidget != nullptr ? pWidget->castType<T>(false) : nullptr;
}
} // namespace

ModBox::~ModBox() = default;

// Both halves have to match: contents with the file id 0 are told apart by their local id alone.
bool ModBox::sameId(const UgcIdPair& a, const UgcIdPair& b) {
  return a.m_uFileId == b.m_uFileId && a.m_localId == b.m_localId;
}

const char* const ModBox::kPreviewMissing = "custom_game_preview_missing.png";

std::string ModBox::previewOf(const UgcBase& content) {
  std::string sPath = content.getPreviewPath();
  if (sPath.empty() || !DirectoryManager::pathExists(sPath)) return kPreviewMissing;
  return sPath;
}

void ModBox::init(MyGUI::ItemBox* pBox, MyGUI::ScrollBar* pScroll, const std::string& sItemLayout,
                  int32_t iItemWidth, int32_t iItemHeight) {
  m_pBox = pBox;
  m_pScroll = pScroll;
  m_sItemLayout = sItemLayout;
  m_iItemWidth = iItemWidth;
  m_iItemHeight = iItemHeight;
  if (m_pBox != nullptr) {
    // A request delegate holds one handler and is assigned, while an event holds a list and is
    // added to. The handlers must be in place before the resize below, which already calls
    // onRequestCoord.
    m_pBox->requestCoordItem = MyGUI::newDelegate(this, &ModBox::onRequestCoord);
    m_pBox->requestCreateWidgetItem = MyGUI::newDelegate(this, &ModBox::onRequestCreate);
    m_pBox->requestDrawItem = MyGUI::newDelegate(this, &ModBox::onRequestDraw);
    m_pBox->eventMouseItemActivate += MyGUI::newDelegate(this, &ModBox::onItemActivated);
    if (MyGUI::Widget* pClient = m_pBox->getClientWidget())
      pClient->eventMouseWheel += MyGUI::newDelegate(this, &ModBox::onWheel);
    // A resize asks the box for the item size again.
    m_pBox->setSize(m_pBox->getSize());
  }
  if (m_pScroll != nullptr) {
    m_pScroll->eventScrollChangePosition += MyGUI::newDelegate(this, &ModBox::onScroll);
    // Keeps the draggable part of the bar from shrinking below about 50 pixels on a GUI 1080 high,
    // however many rows there are.
    m_pScroll->setMinTrackSize(int(guiHeight() * 0.046296295f));
  }
}

void ModBox::release() {
  // Once MyGUI's widget manager is gone, so is the box, and the pointer may only be dropped, not
  // followed.
  if (m_pBox != nullptr && MyGUI::WidgetManager::getInstancePtr() != nullptr) {
    m_pBox->requestCoordItem.clear();
    m_pBox->requestCreateWidgetItem.clear();
    m_pBox->requestDrawItem.clear();
  }
  m_pBox = nullptr;
  m_pScroll = nullptr;
  m_vecSelected.clear();
  onChanged = nullptr;
}

size_t ModBox::getItemCount() const { return m_pBox != nullptr ? m_pBox->getItemCount() : 0; }

const ModBox::ItemData* ModBox::getItemData(size_t uIndex) const {
  if (m_pBox == nullptr || uIndex >= m_pBox->getItemCount()) return nullptr;
  return m_pBox->getItemDataAt<ItemData>(uIndex, false);
}

void ModBox::changed() {
  if (onChanged) onChanged();
}

void ModBox::addMod(const UgcIdPair& id) {
  if (m_pBox == nullptr) return;
  // Rows are found and ticked by id, so two rows with one id would always be ticked together; the
  // second is refused and logged.
  for (size_t u = 0; u < m_pBox->getItemCount(); ++u) {
    const ItemData* pData = getItemData(u);
    if (pData != nullptr && sameId(pData->id, id)) {
      RW_LOG_ERROR("Atempted to add a mod with the same content id as one that already exsists");
      return;
    }
  }
  m_pBox->addItem(ItemData{id});
  m_pBox->redrawAllItems();
}

void ModBox::removeMod(const UgcIdPair& id) {
  if (m_pBox == nullptr) return;
  // Runs from the last row to the first, so that a removal does not shift the rows still to be
  // visited.
  for (size_t u = m_pBox->getItemCount(); u-- > 0;) {
    const ItemData* pData = getItemData(u);
    if (pData != nullptr && sameId(pData->id, id)) m_pBox->removeItemAt(u);
  }
  // The selection shrinks before the redraw because the rows draw their numbers from it: with A, B
  // and C ticked, removing A makes B number 1. onChanged is called only if the removed mod was
  // ticked.
  const size_t uBefore = m_vecSelected.size();
  m_vecSelected.erase(std::remove_if(m_vecSelected.begin(), m_vecSelected.end(),
                                     [&](const UgcIdPair& each) { return sameId(each, id); }),
                      m_vecSelected.end());
  m_pBox->redrawAllItems();
  if (m_vecSelected.size() != uBefore) changed();
}

// Mods already ticked keep their places and the others follow in row order: rows A, B, C with C
// ticked give C, A, B. onChanged is called even if nothing was added.
void ModBox::selectAll() {
  for (size_t u = 0; u < getItemCount(); ++u) {
    const ItemData* pData = getItemData(u);
    if (pData == nullptr) continue;
    if (std::none_of(m_vecSelected.begin(), m_vecSelected.end(),
                     [&](const UgcIdPair& each) { return sameId(each, pData->id); }))
      m_vecSelected.push_back(pData->id);
  }
  changed();
  redraw();
}

void ModBox::clearSelection() {
  m_vecSelected.clear();
  changed();
  redraw();
}

// Empties the selection without calling onChanged, unlike clearSelection, so an owner that mirrors
// the selection has to update itself.
void ModBox::clearItems() {
  m_vecSelected.clear();
  if (m_pBox == nullptr) return;
  m_pBox->removeAllItems();
  m_pBox->redrawAllItems();
}

void ModBox::redraw() {
  if (m_pBox != nullptr) m_pBox->redrawAllItems();
}

// Adding or removing rows does not call this; whoever changes the rows calls it afterwards.
void ModBox::updateScrollBar() {
  GuiHelpersCommon::updateItemBoxScrollBar(m_pBox, m_pScroll);
  // The bar shows only while the rows need more room than the box has.
  if (m_pBox == nullptr || m_pScroll == nullptr) return;
  int32_t iWidth = 0, iHeight = 0;
  GuiHelpersCommon::getItemBoxContentSize(m_pBox, iWidth, iHeight);
  m_pScroll->setVisible(iHeight > m_pBox->getHeight());
}

// Unticking closes the gap and ticking appends: with A, B, C ticked, unticking B makes C number 2,
// and ticking B again makes it number 3. An index past the last row, MyGUI::ITEM_NONE included, is
// ignored.
void ModBox::toggle(size_t uIndex) {
  const ItemData* pData = getItemData(uIndex);
  if (pData == nullptr) return;
  const auto it = std::find_if(m_vecSelected.begin(), m_vecSelected.end(),
                               [&](const UgcIdPair& each) { return sameId(each, pData->id); });
  if (it != m_vecSelected.end())
    m_vecSelected.erase(it);
  else
    m_vecSelected.push_back(pData->id);
  changed();
  redraw();
}

void ModBox::onItemActivated(MyGUI::ItemBox* /*pSender*/, size_t uIndex) { toggle(uIndex); }

void ModBox::onRequestCoord(MyGUI::ItemBox* /*pSender*/, MyGUI::IntCoord& coord, bool /*bDrag*/) {
  const float H = guiHeight();
  // Scales from the 1080 design height and cuts off the fraction: a width of 200 on a GUI 1440
  // high becomes 266.
  coord.set(0, 0, int(float(m_iItemWidth) * H / 1080.0f), int(float(m_iItemHeight) * H / 1080.0f));
}

// MyGUI reuses row widgets for other rows while scrolling, so only what all rows share is set up
// here; what depends on the mod belongs in onRequestDraw.
void ModBox::onRequestCreate(MyGUI::ItemBox* /*pSender*/, MyGUI::Widget* pItem) {
  if (g_rigworkGuiSystemManager == nullptr) return;
  g_rigworkGuiSystemManager->loadLayout(m_sItemLayout, pItem);
  pItem->eventMouseWheel += MyGUI::newDelegate(this, &ModBox::onWheel);
  std::vector<MyGUI::Widget*> vecStack{pItem};
  while (!vecStack.empty()) {
    MyGUI::Widget* pWidget = vecStack.back();
    vecStack.pop_back();
    // Only the row itself may take the mouse; a child that took it would keep the click and the
    // wheel from the row.
    if (pWidget != pItem) pWidget->setNeedMouseFocus(false);
    for (size_t u = 0; u < pWidget->getChildCount(); ++u)
      vecStack.push_back(pWidget->getChildAt(u));
  }
}

// The widget may have shown another mod before, so the ticked and the unticked look are both
// written out in full.
void ModBox::onRequestDraw(MyGUI::ItemBox* pSender, MyGUI::Widget* pItem, const MyGUI::IBDrawItemInfo& info) {
  const ItemData* pData = pSender->getItemDataAt<ItemData>(info.index, false);
  if (pData == nullptr || g_rigworkUgcManager == nullptr) return;
  const std::shared_ptr<UgcBase> pContent = g_rigworkUgcManager->getContent(pData->id);
  if (!pContent || (pContent->m_uKind != UgcContentType::BlocksAndPartsMod &&
                    pContent->m_uKind != UgcContentType::CustomGameMod))
    return;
  bool bWorkshopItem = false;
  if (g_rigworkSteamWorkshopManager != nullptr && pData->id.m_uFileId != 0)
    bWorkshopItem = g_rigworkSteamWorkshopManager->getWorkshopItems().count(pData->id.m_uFileId) != 0;
  const auto it = std::find_if(m_vecSelected.begin(), m_vecSelected.end(),
                               [&](const UgcIdPair& each) { return sameId(each, pData->id); });
  const bool bTicked = it != m_vecSelected.end();
  // The place in ticking order, from 1: the second ticked mod gets "2. " before its name. For an
  // unticked row the number is one past the end and goes unused.
  const size_t n = size_t(it - m_vecSelected.begin()) + 1;
  // Custom game mods carry neither a number nor the check icons; their tick shows in the
  // background, the borders and the colours.
  const bool bMod = pContent->m_uKind == UgcContentType::BlocksAndPartsMod;
  if (auto* pBackground = typed<MyGUI::Button>(pItem, "Background")) pBackground->setStateSelected(bTicked);
  if (auto* pName = typed<MyGUI::TextBox>(pItem, "Name")) {
    const std::string sName =
        bTicked && bMod ? std::to_string(n) + ". " + getJsonName(*pContent) : getJsonName(*pContent);
    pName->setCaption(MyGUI::UString(GuiHelpersCommon::fitTextWithEllipsis(sName, pName)));
    pName->setTextColour(bTicked ? kHighlighted : kNormal);
  }
  for (const char* szBorder : {"SelectBorder", "PreviewSelectBorder"})
    if (MyGUI::Widget* pBorder = pItem->findWidget(szBorder)) pBorder->setVisible(bTicked);
  if (auto* pPreview = typed<MyGUI::ImageBox>(pItem, "Preview")) {
    const std::string sPath = previewOf(*pContent);
    // The path last loaded is kept on the widget, so a redraw sets the texture again only when the
    // picture differs.
    if (!sPath.empty() && sPath != pPreview->getUserString("lastLoadedPreviewPath")) {
      pPreview->setUserString("lastLoadedPreviewPath", sPath);
      pPreview->setImageTexture(sPath);
    }
  }
  if (auto* pByLine = typed<MyGUI::TextBox>(pItem, "ByLine")) {
    pByLine->setCaption(bWorkshopItem ? "by " + getContentAuthor(*pContent) : std::string());
    pByLine->setTextColour(bTicked ? kTickedAuthor : kGreyed);
  }
  if (MyGUI::Widget* pChecked = pItem->findWidget("CheckedIcon")) {
    pChecked->setColour(kHighlighted);
    pChecked->setVisible(bTicked && bMod);
  }
  if (MyGUI::Widget* pUnchecked = pItem->findWidget("UncheckedIcon")) {
    pUnchecked->setColour(kGreyed);
    pUnchecked->setVisible(!bTicked && bMod);
  }
  if (MyGUI::Widget* pModIcon = pItem->findWidget("ModIcon")) {
    pModIcon->setVisible(bWorkshopItem);
    pModIcon->setColour(bTicked ? kHighlighted : kGreyed);
  }
}

// Moves by one row a notch, within the content: with rows 100 high, content of 1000 and a view of
// 600, a step down from 350 stops at 400. Content that fits goes back to 0.
void ModBox::onWheel(MyGUI::Widget* /*pSender*/, int iDelta) {
  if (m_pScroll == nullptr || m_pBox == nullptr) return;
  int32_t iWidth = 0, iHeight = 0;
  GuiHelpersCommon::getItemBoxContentSize(m_pBox, iWidth, iHeight);
  const int32_t iView = m_pBox->getClientCoord().height;
  int32_t iPosition = 0;
  if (iHeight > iView) {
    const int32_t iStep = int32_t(float(m_iItemHeight) * guiHeight() / 1080.0f);
    iPosition = std::clamp(int32_t(m_pScroll->getScrollPosition()) + (iDelta > 0 ? -iStep : iStep), 0,
                           iHeight - iView);
  }
  m_pScroll->setScrollPosition(size_t(iPosition));
  // setScrollPosition does not raise the bar's scroll event, so the view is moved by hand.
  onScroll(m_pScroll, size_t(iPosition));
}

void ModBox::onScroll(MyGUI::ScrollBar* /*pSender*/, size_t uPosition) {
  // The offset is negative because the rows move up as the bar goes down: position 120 shifts them
  // by -120.
  if (m_pBox != nullptr) m_pBox->setViewOffset(MyGUI::IntPoint(0, -int32_t(uPosition)));
}
